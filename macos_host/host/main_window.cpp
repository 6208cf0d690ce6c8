#include "host/main_window.h"

#include "app/app_library.h"
#include "host/app_links_plugin.h"
#include "host/drop_view.h"
#include "host/share_intent_host_plugin.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>

namespace qm::host {

namespace {
const QByteArray kWindowQml = QByteArrayLiteral(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillmere

ApplicationWindow {
    visible: true
    width: 1100
    height: 760
    title: "Quillmere"
    // Popups live in the window's overlay and take the style's theme and font from the window, not the page.
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.scheme.primary
    Material.accent: Theme.scheme.primary
    Material.background: Theme.scheme.surface
    Material.foreground: Theme.scheme.onSurface
    font.family: Theme.fontFamily
    font.capitalization: Font.MixedCase
    App { anchors.fill: parent }
}
)");
} // namespace

MainWindow::MainWindow(ChannelRegistry& messenger, AppLinksPlugin& links, ShareIntentHostPlugin& share,
                       QObject* parent)
    : QObject(parent), m_messenger(messenger), m_links(links), m_share(share) {}

MainWindow::~MainWindow() = default;

bool MainWindow::awake() {
    m_engine = std::make_unique<QQmlApplicationEngine>();
    registerAppLibrary(*m_engine);
    m_engine->loadData(kWindowQml, QUrl(QStringLiteral("qrc:/quillmere-host/MainWindow.qml")));
    const QList<QObject*> roots = m_engine->rootObjects();
    m_window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
    if (!m_window)
        return false;
    new QuillmereDropView(*m_window, m_share);
    m_links.registerWith(m_messenger);
    m_share.registerWith(m_messenger);
    return true;
}

void MainWindow::bringToFront() {
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

} // namespace qm::host
