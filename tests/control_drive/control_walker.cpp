/*
 * Presses the controls of a page, and of the popups they open, and records whether a visible
 * effect followed. walk() shows the page and notes its location and stack depth; explore() lists
 * the controls as text keys, finds each one again, presses it and compares a Sight from before
 * with one from after. Keys are kept instead of item pointers because a press can destroy items
 * and recover() can replace the whole program. A popup is reached again by replaying the keys that
 * opened it, and explore() calls itself for each opener. The results gather in pressed, idle and
 * lost.
 */
#include "control_drive/control_walker.h"

#include "app/router.h"
#include "control_drive/running_program.h"

#include <QHash>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace qmtest {

namespace {

// How long a press may take to show its effect (a request to the fake backend, a sheet's opening, a list
// queried again on the database's thread). Only a press that shows nothing waits this long, so the bound is
// wide: on a loaded machine under the sanitizers an effect can take seconds.
constexpr int kEffectMs = 15000;
// A page, the popup one of its controls opens, and a popup that one opens.
constexpr int kDepth = 3;

// Cuts the suffix that the QML engine adds to class names, so "SettingsAboutRow_QMLTYPE_42"
// becomes "SettingsAboutRow". The number can differ from run to run, and a key containing it would
// match neither a later look nor an inert pattern.
QString kindOf(const QObject* object) {
    static const QRegularExpression kGenerated(QStringLiteral("_QML(TYPE)?_[0-9]+$"));
    QString kind = QString::fromLatin1(object->metaObject()->className());
    kind.remove(kGenerated);
    return kind;
}

bool isOverlay(const QQuickItem* item) {
    return item->inherits("QQuickOverlay");
}

// Opacity is the item's own value, not its parents'. The recursive callers stop at an unseen item,
// which leaves out everything below a transparent parent too.
bool seen(const QQuickItem* item) {
    return item->isVisible() && item->opacity() > 0.0;
}

bool isControl(const QQuickItem* item) {
    return item->inherits("QQuickAbstractButton") && item->isEnabled() && item->width() > 0 && item->height() > 0;
}

QQuickItem* pageStack(QQuickWindow* window) {
    return window ? window->findChild<QQuickItem*>(QStringLiteral("pageStack")) : nullptr;
}

void describe(const QQuickItem* item, QString& out) {
    if (!seen(item))
        return;
    out += kindOf(item);
    // Properties are read by name, so any item type will do: one that lacks a property returns an
    // invalid value and is skipped.
    for (const char* name : {"text", "checked", "currentIndex", "count", "title"}) {
        const QVariant value = item->property(name);
        if (value.isValid())
            out += QLatin1Char(' ') + QLatin1String(name) + QLatin1Char('=') + value.toString();
    }
    out += QLatin1Char('\n');
    for (const QQuickItem* child : item->childItems())
        describe(child, out);
}

QList<QObject*> openPopups(QQuickWindow* window) {
    QList<QObject*> found;
    if (!window)
        return found;
    // A popup can belong to the window or to an item below its content, so both object trees are
    // searched. The contains() check drops a popup found twice.
    QList<QObject*> candidates = window->findChildren<QObject*>();
    candidates += window->contentItem()->findChildren<QObject*>();
    for (QObject* object : candidates) {
        if (object->inherits("QQuickPopup") && object->property("visible").toBool() && !found.contains(object))
            found << object;
    }
    return found;
}

} // namespace

// Names what changed, for the log. Popups are compared as a set of objects, so one popup replacing
// another still counts and reads "popups 1 -> 1".
QString Sight::differenceFrom(const Sight& before) const {
    QStringList parts;
    if (location != before.location)
        parts << QStringLiteral("page ") + before.location + QStringLiteral(" -> ") + location;
    if (pages != before.pages)
        parts << QStringLiteral("pages %1 -> %2").arg(before.pages).arg(pages);
    if (popups != before.popups)
        parts << QStringLiteral("popups %1 -> %2").arg(before.popups.size()).arg(popups.size());
    if (clipboardWrites != before.clipboardWrites)
        parts << QStringLiteral("clipboard written");
    if (fileDialogs != before.fileDialogs)
        parts << QStringLiteral("file dialog asked");
    if (urlsOpened != before.urlsOpened)
        parts << QStringLiteral("address opened");
    if (shown != before.shown)
        parts << QStringLiteral("shown items changed");
    return parts.join(QStringLiteral(", "));
}

// Starts the first program through the stored m_restart, because the parameter has already been
// moved from. This needs m_restart to be declared before m_program.
ControlWalker::ControlWalker(std::function<RunningProgram&()> restart, QList<Inert> inert)
    : m_restart(std::move(restart)), m_program(&m_restart()), m_inert(std::move(inert)) {}

// Takes a snapshot of what a person could notice. Without a window, router or page stack the
// matching fields keep their defaults, so it can be called while a program is still starting.
Sight ControlWalker::sight() const {
    Sight sight;
    QQuickWindow* window = m_program->window();
    if (qm::Router* router = m_program->router())
        sight.location = router->currentLocation();
    if (QQuickItem* stack = pageStack(window))
        sight.pages = stack->property("depth").toInt();
    for (QObject* popup : openPopups(window))
        sight.popups.insert(popup);
    if (window)
        describe(window->contentItem(), sight.shown);
    sight.clipboardWrites = m_program->platform.clipboardWrites;
    sight.fileDialogs = m_program->platform.fileDialogs;
    sight.urlsOpened = int(m_program->platform.opened.size());
    return sight;
}

// Builds each key from the kinds and object names along the item's path, plus its text. Without a
// root it covers the window's content; with one, only that popup. The walk follows childItems()
// order, so an unchanged page gives the same keys again.
QList<QPair<QString, QPointer<QQuickItem>>> ControlWalker::controls(QQuickItem* root) const {
    QList<QPair<QString, QPointer<QQuickItem>>> found;
    QHash<QString, int> repeats;
    const std::function<void(QQuickItem*, const QString&)> visit = [&](QQuickItem* item, const QString& path) {
        // Open popups live in the overlay. Skipping it in a walk of the page keeps their controls
        // out of the page's list, so they are reached only through their opener.
        if (!seen(item) || (root == nullptr && isOverlay(item)))
            return;
        QString segment = kindOf(item);
        if (!item->objectName().isEmpty())
            segment += QLatin1Char('#') + item->objectName();
        const QString here = path.isEmpty() ? segment : path + QLatin1Char('/') + segment;
        if (isControl(item)) {
            QString key = here;
            const QString text = item->property("text").toString();
            if (!text.isEmpty())
                key += QStringLiteral(" \"") + text + QLatin1Char('"');
            // Copies (the rows of a list, buttons with neither name nor text) are told apart by their order.
            const int repeat = repeats[key]++;
            // The first copy keeps the plain key and later ones are numbered from 1: two equal
            // buttons become "Row/Button" and "Row/Button @1".
            if (repeat > 0)
                key += QStringLiteral(" @") + QString::number(repeat);
            found.append({key, item});
        }
        for (QQuickItem* child : item->childItems())
            visit(child, here);
    };
    QQuickItem* start = root ? root : (m_program->window() ? m_program->window()->contentItem() : nullptr);
    if (start)
        visit(start, QString());
    return found;
}

// Works through the meta-object instead of mouse events, so a control scrolled out of sight can be
// pressed too.
void ControlWalker::press(QQuickItem* control) {
    if (QObject* action = control->property("action").value<QObject*>()) {
        QMetaObject::invokeMethod(action, "trigger");
        return;
    }
    const bool checked = control->property("checked").toBool();
    // A chosen option of an exclusive group stays chosen when pressed, so it must not be toggled
    // off; it only gets its click.
    const bool keepsChoice = control->property("autoExclusive").toBool() && checked;
    if (control->property("checkable").toBool() && !keepsChoice) {
        QSignalSpy toggled(control, SIGNAL(toggled()));
        QMetaObject::invokeMethod(control, "toggle");
        // Changing the state from code need not emit toggled, on which a page's handler may
        // depend. It is sent here only if the state did change and the spy saw no signal, so the
        // handler does not run twice.
        if (toggled.isEmpty() && control->property("checked").toBool() != checked)
            QMetaObject::invokeMethod(control, "toggled");
    }
    QMetaObject::invokeMethod(control, "clicked");
}

// Climbs from the content item to the item directly below the overlay, which also holds a popup's
// header and footer. Returns null when the popup is not in the overlay.
QQuickItem* ControlWalker::popupItem(QObject* popup) {
    QQuickItem* item = popup->property("contentItem").value<QQuickItem*>();
    while (item && item->parentItem() && !isOverlay(item->parentItem()))
        item = item->parentItem();
    return item && item->parentItem() ? item : nullptr;
}

// Closing one popup can bring up another, hence up to three rounds, each with a bounded wait for
// the popups to go.
void ControlWalker::closePopups() {
    for (int round = 0; round < 3; ++round) {
        const QList<QObject*> open = openPopups(m_program->window());
        if (open.isEmpty())
            return;
        for (QObject* popup : open)
            QMetaObject::invokeMethod(popup, "close");
        m_program->until([&] { return openPopups(m_program->window()).isEmpty(); }, 3000);
    }
}

bool ControlWalker::show(const QString& address) {
    closePopups();
    qm::Router* router = m_program->router();
    if (!router)
        return false;
    // The page over the home page, as a person reaches it: its Back has a page to go back to.
    QQuickItem* stack = pageStack(m_program->window());
    // True once the stack has finished its transition, has a current page and stands at exactly
    // the given depth. Looking earlier could find the controls of the page that is leaving.
    const auto standing = [&](int depth) {
        return m_program->until([&] {
            return stack && !stack->property("busy").toBool() && stack->property("currentItem").value<QQuickItem*>() &&
                   stack->property("depth").toInt() == depth && !router->currentLocation().isEmpty();
        });
    };
    router->go(QStringLiteral("/"));
    bool stands = standing(1);
    if (stands && address != QStringLiteral("/")) {
        router->push(address);
        // The page normally stands on the home page, at depth 2. An address that ends with a
        // single page on the stack is accepted as well, after the wait for two has run out.
        stands = standing(2) || standing(1);
    }
    settle();
    return stands;
}

void ControlWalker::settle() {
    // Settled: what the page loads (its rows, its counts, a sync's changes) has arrived when three looks a
    // moment apart agree.
    Sight last = sight();
    int same = 0;
    m_program->until(
        [&] {
            QTest::qWait(60);
            Sight now = sight();
            // Any difference starts the count again: looks A, B, B, B give 0, 1, 2 and end the
            // wait. A page that never comes to rest is let go after the time limit, and the caller
            // carries on.
            same = now == last ? same + 1 : 0;
            last = std::move(now);
            return same >= 2;
        },
        3000);
}

// Keeps the page if closing the popups is enough to be back at the base location and depth, and
// loads it again only otherwise. The base values must have been set by walk().
bool ControlWalker::reset(const QString& address) {
    closePopups();
    const Sight now = sight();
    if (now.pages == m_basePages && now.location == m_baseLocation)
        return true;
    return show(address);
}

// Searches a fresh list, so the item belongs to the present page. A control whose text has changed
// has another key and is not found.
QQuickItem* ControlWalker::find(QQuickItem* root, const QString& key) const {
    for (const auto& [found, item] : controls(root)) {
        if (found == key)
            return item;
    }
    return nullptr;
}

// An empty route applies to all routes. The pattern may match anywhere in the text, which
// explore() passes with the route and the opening keys in front, so only a $ ties it to the
// control itself.
bool ControlWalker::isInert(const QString& route, const QString& key) const {
    for (const Inert& inert : m_inert) {
        if ((inert.route.isEmpty() || inert.route == route) && QRegularExpression(inert.control).match(key).hasMatch())
            return true;
    }
    return false;
}

bool ControlWalker::pressAndSee(QQuickItem* control, const QString& what, Sight* after) {
    // settle() runs the event loop, which can delete the control. The guard turns null then, and
    // the press is given up without an entry in pressed or idle.
    QPointer<QQuickItem> guard(control);
    settle();
    if (!guard)
        return false;
    // Taken after settling, so that rows still loading are not mistaken for the effect of the
    // press.
    const Sight before = sight();
    press(control);
    Sight now;
    const bool changed = m_program->until(
        [&] {
            now = sight();
            // Stops at the first difference, so the Sight handed back shows the start of the
            // effect, not necessarily its end.
            return !(now == before);
        },
        kEffectMs);
    pressed << what + QStringLiteral(" => ") + (changed ? now.differenceFrom(before) : QStringLiteral("nothing"));
    if (!changed)
        idle << what;
    if (after)
        *after = std::move(now);
    return changed;
}

// A press may sign out, leave the team or delete the sample link, all of which later controls rely
// on. After a restart the item pointers of the old program must not be used; explore() goes on
// with keys.
void ControlWalker::recover() {
    if (m_program->signedIn() && m_program->sampleKept())
        return;
    pressed << QStringLiteral("(the session, the team or the sample link ended: the program starts afresh)");
    m_program = &m_restart();
}

// Opens a chain of popups again, looking up each key inside the popup the key before it opened.
// With two keys, the first is found on the page and the second in the first one's popup. Returns
// null as soon as a step fails.
QQuickItem* ControlWalker::replay(const QString& address, const QStringList& trail) {
    if (!reset(address))
        return nullptr;
    QQuickItem* root = nullptr;
    for (const QString& key : trail) {
        QQuickItem* control = find(root, key);
        if (!control)
            return nullptr;
        // Popups opened by earlier steps may still be open; this set tells the new one from them.
        const QSet<QObject*> before = sight().popups;
        press(control);
        QObject* popup = nullptr;
        m_program->until(
            [&] {
                for (QObject* open : openPopups(m_program->window())) {
                    if (!before.contains(open))
                        popup = open;
                }
                return popup != nullptr;
            },
            kEffectMs);
        // Its controls take input once it has opened.
        if (popup)
            m_program->until([&] { return popup->property("opened").toBool(); }, 1500);
        root = popup ? popupItem(popup) : nullptr;
        if (!root)
            return nullptr;
    }
    return root;
}

void ControlWalker::explore(const QString& route, const QString& address, const QStringList& trail) {
    QQuickItem* root = trail.isEmpty() ? nullptr : replay(address, trail);
    const QString prefix = route + QStringLiteral(": ") + trail.join(QStringLiteral(" > ")) +
                           (trail.isEmpty() ? QString() : QStringLiteral(" > "));
    if (!trail.isEmpty() && !root) {
        lost << prefix + QStringLiteral("(its popup did not open again)");
        return;
    }
    // The keys are collected before the first press, because the items behind them may not survive
    // it.
    QStringList keys;
    int place = 0;
    // The place counter advances only for the page's own controls. With three parts, part 0 takes
    // places 0, 3, 6 and part 1 takes 1, 4, 7, so the parts together cover the list without
    // overlap.
    for (const auto& [key, item] : controls(root)) {
        // The page's own controls are shared among the parts of its walk; a popup's all belong to its opener's.
        if (!trail.isEmpty() || place++ % m_parts == m_part)
            keys << key;
    }

    QStringList openers;
    for (const QString& key : keys) {
        const QString what = prefix + key;
        if (isInert(route, what))
            continue;
        QQuickItem* control = nullptr;
        if (trail.isEmpty()) {
            if (reset(address))
                control = find(nullptr, key);
            // The kept page may have been changed by an earlier press, so a missing control gets a
            // second chance on a newly shown page before it counts as lost.
            if (!control && show(address))
                control = find(nullptr, key);
        } else if (QQuickItem* popup = replay(address, trail)) {
            control = find(popup, key);
        }
        if (!control) {
            lost << what;
            continue;
        }
        const Sight before = sight();
        Sight after;
        // The rows of a list open the same popups: the first row's are walked.
        const bool copy = key.contains(QStringLiteral(" @"));
        // A popup that comes with a change of page is not followed, since its trail has to start
        // from this page.
        if (pressAndSee(control, what, &after) && after.location == before.location && !copy) {
            for (QObject* popup : after.popups) {
                if (!before.popups.contains(popup)) {
                    openers << key;
                    break;
                }
            }
        }
        recover();
    }
    // The menus, sheets and dialogs these controls open, each of their controls pressed once.
    if (trail.size() + 1 >= kDepth)
        return;
    // Trail lengths 0, 1 and 2 stand for the page, its popup and that popup's popup; at length 2
    // the return above has ended the descent.
    for (const QString& opener : openers)
        explore(route, address, trail + QStringList{opener});
}

// Needs parts of at least 1 and part from 0 to parts - 1, as both go into the remainder that
// shares out the controls.
void ControlWalker::walk(const QString& route, const QString& address, int part, int parts) {
    m_part = part;
    m_parts = parts;
    if (!show(address)) {
        // Entered as idle so that a page that fails to show fails the test instead of passing with
        // nothing pressed.
        idle << route + QStringLiteral(": the page did not show");
        return;
    }
    // Read from the program after showing, not copied from the address, because the router may
    // have ended up at another location.
    m_baseLocation = sight().location;
    m_basePages = sight().pages;
    explore(route, address, {});
    closePopups();
}

} // namespace qmtest
