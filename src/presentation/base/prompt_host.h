#pragma once

#include "presentation/base/platform_actions.h"
#include "presentation/base/prompter.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace qm {

class SnackBarQueue;

// The application's prompter: an item of the window (the application frame holds one) that shows the
// confirm dialog, the context menu and bottom sheets as QML popups over the window, and feeds the window's
// snack bar queue. The process-wide `current()` is the one view models are given.
class PromptHost : public QQuickItem, public Prompter {
    Q_OBJECT
    Q_MOC_INCLUDE("presentation/base/snack_bar_queue.h")
    QML_ELEMENT
    Q_PROPERTY(qm::SnackBarQueue* snackBars READ snackBars CONSTANT)
public:
    explicit PromptHost(QQuickItem* parent = nullptr);
    ~PromptHost() override;

    // The most recently completed host that still exists, or null.
    static PromptHost* current();
    // A notice that stays until the person closes it, in the window's queue; without one (or when the window's
    // queue is not to be used, as with a prompter given in its place) the fallback shows it as any notice.
    static void showUntilClosed(SnackBarMessage notice, Prompter& fallback, bool useWindow = true);
    // The same through a screen's prompter: the window's queue when that is the application's own prompter
    // (a host, or the prompter that asks the window's host); a prompter given in its place shows it.
    static void showUntilClosedThrough(SnackBarMessage notice, Prompter& prompter);

    SnackBarQueue* snackBars() const { return m_snackBars; }

    QCoro::Task<bool> confirm(ConfirmRequest request) override;
    void showSnackBar(SnackBarMessage message) override;
    void showContextMenu(QList<AdaptiveMenuItem> items, QPointF position) override;
    QCoro::Task<std::optional<int>> chooseInSheet(SheetRequest sheet) override;

    // The file dialogs of the desktop platform actions: the desktop's own dialog where the platform offers
    // one, else the program's (FilePrompt.qml). It opens in the folder of the last file chosen, else (saving)
    // the documents folder, else the home folder, with `suggestedName` to save under. The chosen local path,
    // or none when cancelled; an answer that is not a local file is none too, after a notice that says so.
    QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList nameFilters, bool save,
                                                 QString suggestedName);

    // Invokable forms for QML callers.
    Q_INVOKABLE void showSnack(const QString& text, bool isError = false);

    // Creates the popup at `url` over this host's window, placed in it from the start; null (and a log line)
    // when that fails. The caller opens it.
    QObject* createPopupAt(const QUrl& url, const QVariantMap& properties);
    // Opens the popup (unless `open` is false: it is open already) and waits for its resolved(var) signal, or
    // for its destruction (answered as null); the popup is deleted afterwards.
    static QCoro::Task<QVariant> awaitResolved(QObject* popup, bool open = true);

protected:
    void componentComplete() override;

private:
    // A popup of the shared widgets' folder.
    QObject* createPopup(const QString& file, const QVariantMap& properties);
    // The desktop's own file dialog, opened; null when the platform offers none.
    QObject* openPlatformDialog(const QString& title, const QStringList& patterns, bool save, const QString& folder,
                                const QString& suggestedName);

    SnackBarQueue* m_snackBars;
};

// The prompter the application's services are given: it asks the window's prompt host of the moment
// (PromptHost::current()), so it can be made before any window exists and follows a reloaded one. Without a
// host nobody can answer: a confirm answers false, a sheet is dismissed, a menu shows nothing, and a snack
// bar is only logged.
class CurrentHostPrompter final : public Prompter {
public:
    QCoro::Task<bool> confirm(ConfirmRequest request) override;
    void showSnackBar(SnackBarMessage message) override;
    void showContextMenu(QList<AdaptiveMenuItem> items, QPointF position) override;
    QCoro::Task<std::optional<int>> chooseInSheet(SheetRequest sheet) override;
};

// The desktop's platform actions: the browser and mail program through the desktop services, the system
// clipboard, the file dialogs of a prompt host, and no haptics.
class DesktopPlatformActions final : public PlatformActions {
public:
    // `roots` are the application's own media and documents folders.
    explicit DesktopPlatformActions(QStringList roots) : m_roots(std::move(roots)) {}

    void copyText(const QString& text) override;
    QString clipboardText() const override;
    QCoro::Task<std::optional<QString>> pickOpenFile(QString title, QStringList nameFilters) override;
    QCoro::Task<std::optional<QString>> pickSaveFile(QString title, QString suggestedName,
                                                     QStringList nameFilters) override;
    QStringList ownFileRoots() const override { return m_roots; }

protected:
    bool launchUrl(const QUrl& url) override;
    bool revealFile(const QString& canonicalPath) override;

private:
    QStringList m_roots;
};

} // namespace qm
