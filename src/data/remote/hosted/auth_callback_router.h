#pragma once

#include "core/channels/event_channel.h"

#include <QUrl>

#include <functional>
#include <memory>

namespace qm {

class HostedAuthClient;

// The listener of the app-links channel (opened URLs that the host forwards, one URL text per event): the
// sign-in callback goes to the hosted client's browser flow, every other link to the handler set for it
// (invite links), or is dropped with a log line while none is set. The channel has one listener, so this is
// the only one; the callback's address is never logged (it carries the code).
class AuthCallbackRouter {
public:
    AuthCallbackRouter(HostedAuthClient& auth, std::shared_ptr<EventChannel> channel);
    ~AuthCallbackRouter();
    AuthCallbackRouter(const AuthCallbackRouter&) = delete;
    AuthCallbackRouter& operator=(const AuthCallbackRouter&) = delete;

    void setOtherLinkHandler(std::function<void(const QUrl&)> handler) { m_otherLinks = std::move(handler); }

private:
    void route(const QUrl& url);

    HostedAuthClient& m_auth;
    std::function<void(const QUrl&)> m_otherLinks;
    EventSubscription m_subscription;
};

} // namespace qm
