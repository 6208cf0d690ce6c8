#pragma once

#include "core/channels/event_channel.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace qm {

class HostedAuthClient;

// The listener of the app-links channel (opened URLs that the host forwards, one URL text per event): the
// sign-in callback goes to the hosted client's browser flow, every other link to the handler set for it
// (opened web addresses, invite links). Links that arrive before that handler is set (a launch argument is
// delivered during start-up) are held, up to kMaxHeldLinks, and handed over when it is set. The channel has
// one listener, so this is the only one; the callback's address is never logged (it carries the code).
class AuthCallbackRouter {
public:
    AuthCallbackRouter(HostedAuthClient& auth, std::shared_ptr<EventChannel> channel);
    ~AuthCallbackRouter();
    AuthCallbackRouter(const AuthCallbackRouter&) = delete;
    AuthCallbackRouter& operator=(const AuthCallbackRouter&) = delete;

    static constexpr int kMaxHeldLinks = 100;

    // Replaces the handler (empty: none) and hands it the links held so far, each as the text that arrived.
    void setOtherLinkHandler(std::function<void(const QString& link)> handler);

private:
    void route(const QString& link);

    HostedAuthClient& m_auth;
    std::function<void(const QString&)> m_otherLinks;
    QStringList m_heldLinks;
    EventSubscription m_subscription;
};

} // namespace qm
