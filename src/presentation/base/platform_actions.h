#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace qm {

// The platform services a screen reaches for: browser, mail program, clipboard, file dialogs, the system file
// opener and haptics. The public calls hold the rules every screen keeps (only web addresses go to the
// browser, only the application's own files go to the system opener); the protected hooks do the platform
// work, so a scripted fake keeps the rules too.
class PlatformActions {
public:
    virtual ~PlatformActions();

    // Opens an http or https address with a host in the user's browser; anything else is refused (false).
    bool openWebUrl(const QString& address);
    // Opens a "mailto:" address in the mail program; any other scheme is refused (false).
    bool openMailto(const QUrl& address);
    // Opens a file with the system viewer only when it resolves inside one of ownFileRoots().
    bool openLocalFile(const QString& path);
    // Shows the folder that holds a file (in the file manager, the file chosen where it can), only when the
    // file resolves inside one of ownFileRoots(); false when nothing could show it.
    bool showFileInFolder(const QString& path);
    // True when `path`, with links resolved, lies inside one of the given folders.
    static bool isInsideRoots(const QString& path, const QStringList& roots);

    virtual void copyText(const QString& text) = 0;
    virtual QString clipboardText() const = 0;
    // A file to read: its local path, or none when the dialog was cancelled. Filters as "JSON (*.json)".
    virtual QCoro::Task<std::optional<QString>> pickOpenFile(QString title, QStringList nameFilters) = 0;
    // Where to save: the chosen local path, or none when cancelled.
    virtual QCoro::Task<std::optional<QString>> pickSaveFile(QString title, QString suggestedName,
                                                             QStringList nameFilters) = 0;
    // A light haptic impact; desktops have none, so it does nothing unless a test records it.
    virtual void lightHaptic() {}
    // The folders whose files may be handed to the system viewer (media and documents).
    virtual QStringList ownFileRoots() const = 0;

protected:
    // The platform launch of an address already checked; false when nothing took it.
    virtual bool launchUrl(const QUrl& url) = 0;
    // Shows an own file already checked (a canonical path) in its folder; by default the folder is launched.
    virtual bool revealFile(const QString& canonicalPath);
};

} // namespace qm
