#pragma once

#include <QPoint>
#include <QQmlApplicationEngine>
#include <QString>
#include <QStringList>

#include <optional>

class QQuickItem;
class QQuickWindow;

namespace qm {
class PromptHost;
} // namespace qm

namespace qmtest {

// A window of the application's QML module in the program's style, holding a prompt host as the application
// frame does, so the application's prompter (PromptHost::current()) and the desktop's file dialogs answer from
// what a test does in the popups: clicks, typing, Enter and Escape.
class PromptWindow {
public:
    // `importPaths`, when given, are the only folders QML modules are found in besides the application's.
    explicit PromptWindow(const QStringList& importPaths = {});
    ~PromptWindow();
    PromptWindow(const PromptWindow&) = delete;
    PromptWindow& operator=(const PromptWindow&) = delete;

    // The window is shown and its host is the current one.
    bool ready() const { return m_host != nullptr; }
    qm::PromptHost* host() const { return m_host; }
    QQuickWindow* window() const { return m_window; }

    // The popup of that object name once it is open, or null when none opens.
    QObject* shownPopup(const char* name);
    // True once no popup of that name is left.
    bool popupGone(const char* name);
    // An item of that object name in the window (popups keep theirs in the overlay), or null.
    QQuickItem* item(const QString& name) const;
    // Clicks the item of that name as a person does: a press and release at its centre. False without it.
    bool click(const QString& name);
    bool doubleClick(const QString& name);

    // Every notice the host's snack bar queue was asked to show since the last call, in order; the queue is
    // emptied.
    QStringList takeNotices();

    // The program's own file dialog, once open, or null.
    QObject* fileDialog() { return shownPopup("filePrompt"); }
    // Types into the file dialog's name field over what it holds, as a person who selected it all.
    void retypeFileName(const QString& text);
    // Types into the name field as the dialog left it when it opened: over the part of the suggested name
    // it selected itself (a name being saved: the part before the extension).
    void typeFileName(const QString& text);
    // Pastes over the whole name in the field (select all, then paste), as a person who copied a name.
    void pasteOverFileName(const QString& text);
    // Types at the end of the name in the field.
    void appendToFileName(const QString& text);
    QString fileName() const;
    // The folder the file dialog shows.
    QString fileDialogFolder();
    // Enter in the focused field or list, Escape for the window.
    void pressEnter();
    void pressEscape();

private:
    // The centre of the item of that name in the window, while it is shown and enabled.
    std::optional<QPoint> centreOf(const QString& name) const;

    QQmlApplicationEngine m_engine;
    QQuickWindow* m_window = nullptr;
    qm::PromptHost* m_host = nullptr;
    QStringList m_notices;
    bool m_wasShowing = false;
    int m_pending = 0;
};

} // namespace qmtest
