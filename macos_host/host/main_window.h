#pragma once

#include <QObject>

#include <memory>

class QQmlApplicationEngine;
class QQuickWindow;

namespace qm {
class ChannelRegistry;
}

namespace qm::host {

class AppLinksPlugin;
class ShareIntentHostPlugin;

// The main window: the application library's root view, the drop view over all of it, and the plug-ins,
// the share plug-in last so that everything it replays finds the other plug-ins in place.
class MainWindow final : public QObject {
    Q_OBJECT
public:
    MainWindow(ChannelRegistry& messenger, AppLinksPlugin& links, ShareIntentHostPlugin& share,
               QObject* parent = nullptr);
    ~MainWindow() override;

    // Loads the root view and installs the drop view and the plug-ins; false when the view fails to load.
    bool awake();
    QQuickWindow* window() const { return m_window; }
    void bringToFront();

private:
    ChannelRegistry& m_messenger;
    AppLinksPlugin& m_links;
    ShareIntentHostPlugin& m_share;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow* m_window = nullptr;
};

} // namespace qm::host
