#include "core/network/desktop_proxy_factory.h"

#include "core/network/desktop_proxy_state.h"

#include <QNetworkProxy>
#include <QUrl>

#include <atomic>

namespace qm {

namespace {
// The live factory, cleared by its destructor when Qt replaces it.
std::atomic<const DesktopProxyFactory*> g_installed{nullptr};
} // namespace

DesktopProxyFactory::DesktopProxyFactory(std::shared_ptr<const DesktopProxyState> state)
    : m_state(std::move(state)) {}

DesktopProxyFactory::~DesktopProxyFactory() {
    const DesktopProxyFactory* self = this;
    g_installed.compare_exchange_strong(self, nullptr);
}

QList<QNetworkProxy> DesktopProxyFactory::queryProxy(const QNetworkProxyQuery& query) {
    // Listening servers and datagrams never go through a proxy (an HTTP proxy cannot carry them).
    if (query.queryType() != QNetworkProxyQuery::UrlRequest &&
        query.queryType() != QNetworkProxyQuery::TcpSocket)
        return {QNetworkProxy(QNetworkProxy::NoProxy)};
    QUrl url = query.url();
    if (url.scheme().isEmpty()) {
        // A plain socket names only its peer; the https directive serves TLS and web-socket peers.
        const QString tag = query.protocolTag().toLower();
        const bool secure = tag == u"https" || tag == u"wss" || query.peerPort() == 443;
        url.setScheme(secure ? QStringLiteral("https") : QStringLiteral("http"));
        url.setHost(query.peerHostName());
    }
    return {networkProxyForDirective(m_state->settings()->directiveFor(url))};
}

bool DesktopProxyFactory::isInstalled() {
    return g_installed.load() != nullptr;
}

void DesktopProxyFactory::install(std::shared_ptr<const DesktopProxyState> state) {
    auto* factory = new DesktopProxyFactory(std::move(state));
    // Qt deletes the previous factory here, which clears the flag before it is set again.
    QNetworkProxyFactory::setApplicationProxyFactory(factory);
    g_installed.store(factory);
}

} // namespace qm
