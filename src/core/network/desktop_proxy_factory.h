#pragma once

#include <QNetworkProxyFactory>

#include <memory>

namespace qm {

class DesktopProxyState;

// The application-wide proxy factory: every connection of the process (QNetworkAccessManager, sockets,
// web sockets) gets its proxy from the shared proxy setting. Qt owns the installed factory and deletes it
// when another one replaces it, which is how DesktopProxy notices a replacement.
class DesktopProxyFactory final : public QNetworkProxyFactory {
public:
    explicit DesktopProxyFactory(std::shared_ptr<const DesktopProxyState> state);
    ~DesktopProxyFactory() override;

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override;

    // True while a DesktopProxyFactory is the application's proxy factory.
    static bool isInstalled();
    // Makes a new factory the application's proxy factory.
    static void install(std::shared_ptr<const DesktopProxyState> state);

private:
    std::shared_ptr<const DesktopProxyState> m_state;
};

} // namespace qm
