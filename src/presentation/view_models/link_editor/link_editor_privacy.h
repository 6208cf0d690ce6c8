#pragma once

#include <QString>

namespace qm {

// The private flag of one editor and how it was set: the user's own choice on the switch always wins over
// the defaults that follow the capture kind and attachments.
class LinkEditorPrivacySession {
public:
    bool isPrivate() const { return m_isPrivate; }
    bool userTouched() const { return m_userTouched; }
    bool defaultApplied() const { return m_defaultApplied; }
    bool showAttachmentNote() const { return m_showAttachmentNote; }

    // Edit mode starts from the stored flag.
    void setInitial(bool isPrivate) { m_isPrivate = isPrivate; }
    // Only the first call counts, and none after the user touched the switch.
    void applyNewEntryDefault(bool value);
    void onSwitchChanged(bool value);
    void onFileAttached(bool filesDefault);
    void onAttachmentRemoved();

private:
    bool m_isPrivate = false;
    bool m_userTouched = false;
    bool m_defaultApplied = false;
    bool m_showAttachmentNote = false;
};

struct LinkEditorPrivacy {
    // A link saved into a team workspace is never private; a file capture there may be kept out of AI.
    static bool nextIsPrivate(bool isPrivate, bool teamWorkspace, const QString& sourceType);
};

} // namespace qm
