/*
 * Settles the private flag from competing sources: defaults and attachments may set it until
 * onSwitchChanged runs, after which they leave it alone.
 */
#include "presentation/view_models/link_editor/link_editor_privacy.h"

#include "core/constants/app_constants.h"

namespace qm {

void LinkEditorPrivacySession::applyNewEntryDefault(bool value) {
    // A first default arriving after onFileAttached still replaces the files default, since
    // attaching does not set m_defaultApplied.
    if (m_userTouched || m_defaultApplied)
        return;
    m_defaultApplied = true;
    m_isPrivate = value;
}

void LinkEditorPrivacySession::onSwitchChanged(bool value) {
    m_userTouched = true;
    m_isPrivate = value;
    m_showAttachmentNote = false;
}

void LinkEditorPrivacySession::onFileAttached(bool filesDefault) {
    if (!m_userTouched)
        m_isPrivate = filesDefault;
    m_showAttachmentNote = !m_userTouched;
}

// The flag keeps the value the attachment gave it.
void LinkEditorPrivacySession::onAttachmentRemoved() {
    m_showAttachmentNote = false;
}

bool LinkEditorPrivacy::nextIsPrivate(bool isPrivate, bool teamWorkspace, const QString& sourceType) {
    if (teamWorkspace && !AppConstants::isFileCapture(sourceType))
        return false;
    return isPrivate;
}

} // namespace qm
