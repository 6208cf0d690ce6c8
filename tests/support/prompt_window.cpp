/*
 * Shows a PromptHost in a real window and works its prompts as a user would, with mouse and key
 * events. The constructor loads the window and starts recording notices; the other methods find
 * items by object name, wait for popups or send input. Finding an item and sending input to it are
 * separate steps, so most actions quietly do nothing when the item is absent.
 */
#include "support/prompt_window.h"

#include "presentation/base/prompt_host.h"
#include "presentation/base/snack_bar_queue.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <optional>
#include <utility>

namespace qmtest {

namespace {

// Key by key, as typed (the tests type plain ASCII).
void typeInto(QWindow* window, const QString& text) {
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

} // namespace

// Returns before m_host is assigned if the QML fails to load, the window is not exposed or the
// host is not the current one, so notices are recorded only for a window that came up fully.
PromptWindow::PromptWindow(const QStringList& importPaths) {
    // The program's style (its buttons and fields are Material's); read when the first control is made.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE"))
        qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
    // Setting the list replaces the engine's default paths, which is why the resource paths are
    // named again there; adding a path keeps the defaults.
    if (importPaths.isEmpty())
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    else
        m_engine.setImportPathList(importPaths + QStringList{QStringLiteral("qrc:/qt/qml"),
                                                             QStringLiteral("qrc:/qt-project.org/imports")});
    m_engine.loadData(R"(
import QtQuick
import QtQuick.Controls
import Quillmere
ApplicationWindow { width: 900; height: 700; visible: true; PromptHost { objectName: "host"; anchors.fill: parent } }
)");
    if (m_engine.rootObjects().isEmpty())
        return;
    m_window = qobject_cast<QQuickWindow*>(m_engine.rootObjects().first());
    if (!m_window || !QTest::qWaitForWindowExposed(m_window))
        return;
    m_window->requestActivate();
    auto* host = m_window->findChild<qm::PromptHost*>(QStringLiteral("host"));
    if (!host || qm::PromptHost::current() != host)
        return;
    m_host = host;
    qm::SnackBarQueue* queue = host->snackBars();
    // A notice comes to show when none showed before or when one left the queue of those waiting.
    QObject::connect(queue, &qm::SnackBarQueue::currentChanged, queue, [this, queue] {
        const bool showing = queue->isShowing();
        const int pending = queue->pendingCount();
        // With a notice showing, a pending count going from 1 to 0 means the waiting one took its
        // place, so its text is recorded. Going from 0 to 1 only means another is waiting, and
        // nothing is recorded.
        if (showing && (!m_wasShowing || pending < m_pending))
            m_notices << queue->text();
        m_wasShowing = showing;
        m_pending = pending;
    });
}

// Dismissing until nothing shows brings the waiting notices forward, so the handler set up in the
// constructor records them as well. The list is then handed over and left empty for the next call.
QStringList PromptWindow::takeNotices() {
    if (m_host) {
        while (m_host->snackBars()->isShowing())
            m_host->snackBars()->dismiss();
    }
    return std::exchange(m_notices, {});
}

PromptWindow::~PromptWindow() = default;

// Looks the popup up again on each poll, as it may be created late. Waiting for `opened`, which
// turns true after the enter transition, keeps later clicks from hitting a popup still in motion;
// on timeout the result is null.
QObject* PromptWindow::shownPopup(const char* name) {
    QObject* popup = nullptr;
    const bool open = QTest::qWaitFor([&] {
        popup = m_window ? m_window->contentItem()->findChild<QObject*>(QString::fromLatin1(name)) : nullptr;
        return popup && popup->property("opened").toBool();
    });
    return open ? popup : nullptr;
}

// Waits until the object can no longer be found, which is more than being closed or hidden.
bool PromptWindow::popupGone(const char* name) {
    return QTest::qWaitFor(
        [&] { return !m_window->contentItem()->findChild<QObject*>(QString::fromLatin1(name)); });
}

// Walks the visual tree depth first and returns the first match. findChild() follows object
// ownership instead, which can differ from where an item is shown.
QQuickItem* PromptWindow::item(const QString& name) const {
    const std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* root) -> QQuickItem* {
        if (!root)
            return nullptr;
        if (root->objectName() == name)
            return root;
        for (QQuickItem* child : root->childItems()) {
            if (QQuickItem* found = find(child))
                return found;
        }
        return nullptr;
    };
    // Starting from the parent, where there is one, includes siblings of the content item in the
    // search.
    return m_window ? find(m_window->contentItem()->parentItem() ? m_window->contentItem()->parentItem()
                                                                  : m_window->contentItem())
                    : nullptr;
}

std::optional<QPoint> PromptWindow::centreOf(const QString& name) const {
    QQuickItem* target = item(name);
    if (!target || !target->isVisible() || !target->isEnabled())
        return std::nullopt;
    // Scene coordinates are what the mouse events take: an unscaled 80 by 40 item at (100, 200)
    // gives (140, 220).
    return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
}

// True means the click was sent, not that the item reacted to it.
bool PromptWindow::click(const QString& name) {
    const std::optional<QPoint> centre = centreOf(name);
    if (centre)
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, *centre);
    return centre.has_value();
}

bool PromptWindow::doubleClick(const QString& name) {
    const std::optional<QPoint> centre = centreOf(name);
    if (centre)
        QTest::mouseDClick(m_window, Qt::LeftButton, Qt::NoModifier, *centre);
    return centre.has_value();
}

void PromptWindow::retypeFileName(const QString& text) {
    QQuickItem* field = item(QStringLiteral("fileNameField"));
    if (!field)
        return;
    field->forceActiveFocus();
    // With everything selected, the first typed key replaces the old name.
    QMetaObject::invokeMethod(field, "selectAll");
    typeInto(m_window, text);
}

void PromptWindow::pasteOverFileName(const QString& text) {
    QQuickItem* field = item(QStringLiteral("fileNameField"));
    if (!field)
        return;
    field->forceActiveFocus();
    // The text stays on the clipboard afterwards. Selecting and pasting go through key sequences,
    // so the field's own key handling is exercised.
    QGuiApplication::clipboard()->setText(text);
    QTest::keySequence(m_window, QKeySequence::SelectAll);
    QTest::keySequence(m_window, QKeySequence::Paste);
}

void PromptWindow::typeFileName(const QString& text) {
    QQuickItem* field = item(QStringLiteral("fileNameField"));
    // Focus is awaited and not forced, so text arrives only if the prompt focuses the field by
    // itself.
    if (!field || !QTest::qWaitFor([&] { return field->hasActiveFocus(); }))
        return;
    typeInto(m_window, text);
}

void PromptWindow::appendToFileName(const QString& text) {
    QQuickItem* field = item(QStringLiteral("fileNameField"));
    if (!field)
        return;
    field->forceActiveFocus();
    // End drops any selection, so the typed text is added and does not replace the name.
    QTest::keyClick(m_window, Qt::Key_End);
    typeInto(m_window, text);
}

QString PromptWindow::fileName() const {
    QQuickItem* field = item(QStringLiteral("fileNameField"));
    return field ? field->property("text").toString() : QString();
}

// Yields an empty string when there is no dialog or it has no chooser.
QString PromptWindow::fileDialogFolder() {
    QObject* dialog = fileDialog();
    QObject* chooser = dialog ? dialog->property("chooser").value<QObject*>() : nullptr;
    return chooser ? chooser->property("folder").toString() : QString();
}

void PromptWindow::pressEnter() {
    QTest::keyClick(m_window, Qt::Key_Return);
}

void PromptWindow::pressEscape() {
    QTest::keyClick(m_window, Qt::Key_Escape);
}

} // namespace qmtest
