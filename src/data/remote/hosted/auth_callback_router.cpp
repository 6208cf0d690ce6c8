/*
 * Sorts each opened link in a fixed order: the sign-in callback first, then the handler for other
 * links, then the held list, and once that is full a log line that names only the scheme.
 */
#include "data/remote/hosted/auth_callback_router.h"

#include "core/utils/app_logger.h"
#include "data/remote/hosted/hosted_auth_client.h"

#include <QUrl>

#include <utility>

namespace qm {

AuthCallbackRouter::AuthCallbackRouter(HostedAuthClient& auth, std::shared_ptr<EventChannel> channel)
    : m_auth(auth) {
    EventListener listener;
    listener.onEvent = [this](const QVariant& event) { route(event.toString()); };
    m_subscription = channel->listen({}, std::move(listener));
}

AuthCallbackRouter::~AuthCallbackRouter() = default;

void AuthCallbackRouter::route(const QString& link) {
    const QUrl url(link);
    if (m_auth.isAuthCallback(url)) {
        m_auth.handleCallback(url); // logs and signals its own outcome
        return;
    }
    if (m_otherLinks) {
        m_otherLinks(link);
        return;
    }
    if (m_heldLinks.size() < kMaxHeldLinks) {
        m_heldLinks.append(link);
        return;
    }
    AppLogger::log(QStringLiteral("Opened link ignored: no handler for scheme \"%1\"").arg(url.scheme()),
                   QStringLiteral("AppLinks"));
}

void AuthCallbackRouter::setOtherLinkHandler(std::function<void(const QString& link)> handler) {
    m_otherLinks = std::move(handler);
    if (!m_otherLinks)
        return;
    // The list is emptied before the first call, and the handler is already in place, so a link
    // routed while the handler runs goes straight to it and cannot disturb this loop.
    const QStringList held = std::exchange(m_heldLinks, {});
    for (const QString& link : held)
        m_otherLinks(link);
}

} // namespace qm
