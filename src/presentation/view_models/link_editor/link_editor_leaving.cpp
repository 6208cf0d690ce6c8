// Leaving the editor: cancel, back, the add-link session, the move-or-copy sheet.

#include "presentation/view_models/link_editor/link_editor_view_model.h"

#include "presentation/base/prompter.h"
#include "presentation/providers/add_link_session.h"
#include "presentation/view_models/link_editor/link_editor_shared.h"

#include <QFile>

namespace qm {

using namespace link_editor_shared;

void LinkEditorViewModel::releaseSession(bool cancelled) {
    if (editMode() || m_released || !m_deps.session)
        return;
    m_released = true;
    // A share that replaced this editor may hold the session by now: only this editor's prefill is released.
    const AddLinkSessionState& state = m_deps.session->state();
    if (state.activePrefill && m_prefill && state.activePrefill->identityKey() != m_prefill->identityKey())
        return;
    m_deps.session->release(cancelled);
}

void LinkEditorViewModel::removeCameraFiles() {
    for (const QString& file : std::as_const(m_cameraFiles)) {
        if (file != m_pickedPath)
            QFile::remove(file);
    }
    m_cameraFiles.removeIf([this](const QString& file) { return file != m_pickedPath; });
}

void LinkEditorViewModel::leave() {
    // A running save ends by itself (and closes the editor when it succeeds); leaving now would drop its
    // last steps.
    if (m_saving || m_leaving)
        return;
    if (!m_dirty) {
        cancel();
        return;
    }
    m_leaving = true;
    runAction(kTag, [this] { return runLeave(); }, {});
}

void LinkEditorViewModel::escape() {
    if (m_tagInput->closeSuggestions())
        return;
    leave();
}

QCoro::Task<void> LinkEditorViewModel::runLeave() {
    ConfirmRequest request = wordedConfirm([](ConfirmRequest& r) {
        r.title = texts().editorDiscardTitle();
        r.message = texts().editorDiscardMessage();
        r.confirmLabel = texts().editorDiscardConfirm();
        r.cancelLabel = texts().editorKeepEditing();
    });
    request.destructive = true;
    bool discard = false;
    try {
        discard = co_await shown(prompter().confirm(request));
    } catch (const ViewGone&) {
        throw;
    } catch (...) {
        m_leaving = false;
        throw;
    }
    m_leaving = false;
    if (discard && !m_saving)
        cancel();
}

void LinkEditorViewModel::cancel() {
    if (m_saving)
        return;
    releaseSession(!m_savedLinkId);
    Q_EMIT closeRequested();
}

void LinkEditorViewModel::openMoveCopy(const QString& mode) {
    if (!m_link || m_moveCopyOpen || m_saving || (mode != u"move" && mode != u"copy") ||
        (mode == u"move" ? !canMove() : !canCopy()))
        return;
    m_moveCopyOpen = true;
    Q_EMIT moveCopyRequested(mode, m_link->workspaceId().value_or(m_link->userId()), m_link->isPrivate(),
                             m_link->id(), m_link->sourceType());
}

void LinkEditorViewModel::moveCopyFinished(const QString& linkId, bool succeeded) {
    // The sheet is shared: only the one this editor opened, for its own link, answers here.
    if (!m_moveCopyOpen || !m_link || linkId != m_link->id())
        return;
    m_moveCopyOpen = false;
    if (succeeded)
        Q_EMIT closeRequested();
}

} // namespace qm
