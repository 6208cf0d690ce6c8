/*
 * Builds the main window in two stages: the constructor only stores references, and awake loads
 * the view and then connects the plug-ins. The messenger and both plug-ins are borrowed, so they
 * must outlive this object.
 */
#include "host/main_window.h"

#include "app/app_library.h"
#include "host/app_links_plugin.h"
#include "host/drop_view.h"
#include "host/share_intent_host_plugin.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>

namespace qm::host {

MainWindow::MainWindow(ChannelRegistry& messenger, AppLinksPlugin& links, ShareIntentHostPlugin& share,
                       QObject* parent)
    : QObject(parent), m_messenger(messenger), m_links(links), m_share(share) {}

MainWindow::~MainWindow() = default;

bool MainWindow::awake() {
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_window = loadMainWindow(*m_engine);
    // Leaving here keeps the plug-ins unregistered when there is no window to serve.
    if (!m_window)
        return false;
    new QuillmereDropView(*m_window, m_share);
    m_links.registerWith(m_messenger);
    m_share.registerWith(m_messenger);
    return true;
}

void MainWindow::bringToFront() {
    // Does nothing before awake or after a failed load.
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

} // namespace qm::host
