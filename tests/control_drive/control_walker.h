#pragma once

// Presses every control a page shows, and every control of the menus, sheets and dialogs those controls open,
// over a running program, and tells which of them changed nothing a person can see. The controls are read from
// the live item tree (every enabled, shown button: push and tool buttons, menu entries, switches, check boxes,
// chips, item delegates), so a control added later is pressed without a change here.

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class QQuickItem;

namespace qmtest {

class RunningProgram;

// What a person can see of the program, and what it asked of the platform.
struct Sight {
    QString location;
    int pages = 0;
    QSet<QObject*> popups;
    QString shown; // every shown item's kind, text and state, in tree order
    int clipboardWrites = 0;
    int fileDialogs = 0;
    int urlsOpened = 0;

    bool operator==(const Sight&) const = default;
    // The differences, worded for a failure message.
    QString differenceFrom(const Sight& before) const;
};

// A control that legitimately does nothing in the state the drive leaves it in.
struct Inert {
    QString route;   // the route pattern ("" for every route)
    QString control; // a pattern (regular expression) matching the control's key
    QString reason;
};

class ControlWalker {
public:
    // `restart` starts a fresh program signed in as before, for when a press ended the session or gave up the
    // team (a sign-out, a deletion confirmed): the walk goes on there.
    ControlWalker(std::function<RunningProgram&()> restart, QList<Inert> inert);

    // Shows `address` afresh over the home page (the whole page stack replaced) and waits until its page stands.
    bool show(const QString& address);
    // Presses every control of the page at `address` once, and every control of each popup one of them opens.
    // `route` is the pattern the inert list names. A page of many controls is walked in `parts` walks: this one
    // presses the page's controls whose place in the page's order leaves `part` when divided by `parts`, and
    // the popups those open; the walks of every part together press every control.
    void walk(const QString& route, const QString& address, int part = 0, int parts = 1);

    Sight sight() const;
    // Every control of the page or popup under `root` (the whole window without one), by key.
    QList<QPair<QString, QPointer<QQuickItem>>> controls(QQuickItem* root) const;
    // Presses `control` as a click does: its action, or its check state and then its signals.
    static void press(QQuickItem* control);
    // Closes every open popup.
    void closePopups();
    // The item of an open popup, in the window's overlay.
    static QQuickItem* popupItem(QObject* popup);

    // Controls that changed nothing, with what was pressed.
    QStringList idle;
    // Controls pressed (and what each did) for the log.
    QStringList pressed;
    // Controls found at first but not found again after a fresh start of their page.
    QStringList lost;

private:
    bool isInert(const QString& route, const QString& key) const;
    // Waits until what is shown stops changing.
    void settle();
    // Presses and waits for a visible change; true when one came.
    bool pressAndSee(QQuickItem* control, const QString& what, Sight* after = nullptr);
    // Back to the page at `address` with nothing open over it; false when that could not be done.
    bool reset(const QString& address);
    QQuickItem* find(QQuickItem* root, const QString& key) const;
    // Shows the page afresh and presses the controls of `trail` in turn, each opening the popup the next one is
    // in; the item of the last popup opened, or null when one did not open.
    QQuickItem* replay(const QString& address, const QStringList& trail);
    // Presses every control of the page (`trail` empty) or of the popup `trail` opens, then walks the popups
    // they open.
    void explore(const QString& route, const QString& address, const QStringList& trail);
    // Keeps the program usable: starts it again when a press ended the session or gave up the team.
    void recover();

    std::function<RunningProgram&()> m_restart;
    RunningProgram* m_program;
    QString m_baseLocation; // where the page walked stands (after its redirect)
    int m_basePages = 0;
    QList<Inert> m_inert;
    int m_part = 0;
    int m_parts = 1;
};

} // namespace qmtest
