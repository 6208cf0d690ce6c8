#pragma once

#include <QString>

class QMimeData;

namespace qm {

// The one way the program puts something on the system clipboard: a copy button, a share that copies, a
// copied passage. What went there is remembered, so that the clipboard offer can tell a text the program
// copied itself (a sign-in address, an invite link, diagnostics) from one the person brought from elsewhere.
class ProgramClipboard {
public:
    // False where there is no clipboard (no graphical application).
    static bool setText(const QString& text);
    // Takes the data over, also when there is no clipboard.
    static bool setMimeData(QMimeData* data);
    // Whether `text` is the text the program last put on the clipboard.
    static bool holdsOwnCopy(const QString& text);
};

} // namespace qm
