#include "data/remote/hosted/auth_callback_router.h"

#include "core/utils/app_logger.h"
#include "data/remote/hosted/hosted_auth_client.h"

namespace qm {

AuthCallbackRouter::AuthCallbackRouter(HostedAuthClient& auth, std::shared_ptr<EventChannel> channel)
    : m_auth(auth) {
    EventListener listener;
    listener.onEvent = [this](const QVariant& event) { route(QUrl(event.toString())); };
    m_subscription = channel->listen({}, std::move(listener));
}

AuthCallbackRouter::~AuthCallbackRouter() = default;

void AuthCallbackRouter::route(const QUrl& url) {
    if (m_auth.isAuthCallback(url)) {
        m_auth.handleCallback(url); // logs and signals its own outcome
        return;
    }
    if (m_otherLinks) {
        m_otherLinks(url);
        return;
    }
    AppLogger::log(QStringLiteral("Opened link ignored: no handler for scheme \"%1\"").arg(url.scheme()),
                   QStringLiteral("AppLinks"));
}

} // namespace qm
