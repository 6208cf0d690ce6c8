/*
 * Writes to the system clipboard and keeps the trimmed text of the last write in one static
 * string, against which holdsOwnCopy compares.
 */
#include "presentation/base/program_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace qm {

namespace {

QClipboard* systemClipboard() {
    // A program without a graphical application object gets null here instead of asking Qt for a
    // clipboard.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

// Only the event loop's thread copies and reads the clipboard.
QString& lastCopy() {
    static QString text;
    return text;
}

} // namespace

bool ProgramClipboard::setText(const QString& text) {
    QClipboard* clipboard = systemClipboard();
    if (!clipboard)
        return false;
    lastCopy() = text.trimmed();
    clipboard->setText(text);
    return true;
}

bool ProgramClipboard::setMimeData(QMimeData* data) {
    QClipboard* clipboard = systemClipboard();
    if (!clipboard) {
        delete data;
        return false;
    }
    // Read before setMimeData, which takes the data over. Data without text leaves a null string,
    // which holdsOwnCopy matches with nothing.
    lastCopy() = data->hasText() ? data->text().trimmed() : QString();
    clipboard->setMimeData(data);
    return true;
}

bool ProgramClipboard::holdsOwnCopy(const QString& text) {
    return !lastCopy().isNull() && text.trimmed() == lastCopy();
}

} // namespace qm
