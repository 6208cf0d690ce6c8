#include "platform/share_intent/share_intent_source.h"

#include "core/channels/channel_names.h"
#include "core/channels/channel_registry.h"
#include "core/channels/event_channel.h"
#include "core/channels/method_channel.h"
#include "core/config/define_table.h"
#include "core/errors/app_exception.h"
#include "core/routing/join_invite.h"
#include "core/services/supabase_client_service.h"
#include "core/utils/app_logger.h"
#include "core/utils/web_url_policy.h"
#include "data/remote/hosted/auth_callback_router.h"

#include <QUrl>

#include <coroutine>

namespace qm {

namespace {

// Awaits the one answer of a method call, whether the handler answers at once or later.
class MethodCallAwaiter {
public:
    MethodCallAwaiter(std::shared_ptr<MethodChannel> channel, QString method)
        : m_channel(std::move(channel)), m_method(std::move(method)) {}

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> handle) {
        // Shared with the callback, so an answer that comes after the awaiting coroutine is gone lands
        // safely.
        auto state = m_state;
        state->suspending = true;
        m_channel->invoke(m_method, {}, [state, handle](const MethodResult& result) {
            state->result = result;
            if (!state->suspending)
                handle.resume();
        });
        state->suspending = false;
        return !state->result.has_value();
    }
    MethodResult await_resume() { return *m_state->result; }

private:
    struct State {
        bool suspending = false;
        std::optional<MethodResult> result;
    };
    std::shared_ptr<MethodChannel> m_channel;
    QString m_method;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

std::optional<QString> mediaText(const QVariant& value) {
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    if (value.typeId() != QMetaType::QString)
        throw ValidationException(QStringLiteral("Shared media is not a text"));
    return value.toString();
}

// The application's scheme ("quillmere", or one that starts with the bundle identifier) with the host "join"
// or a "/join/" path; whether its token is usable is the router's to decide.
bool isAppInviteLink(const QString& address) {
    const QUrl uri(address);
    if (!uri.isValid() || !joinInviteTokenFromIncomingUri(uri))
        return false;
    const QString scheme = uri.scheme().toLower();
    const QString bundle = DefineTable::productionBundleIdentifier().toLower();
    return scheme == QLatin1String("quillmere") || (!bundle.isEmpty() && scheme.startsWith(bundle));
}

class ChannelSubscription final : public ShareIntentSource::Subscription {
public:
    ChannelSubscription(EventSubscription media, EventSubscription links, AuthCallbackRouter* router)
        : m_media(std::move(media)), m_links(std::move(links)), m_router(router) {}
    ~ChannelSubscription() override {
        if (m_router)
            m_router->setOtherLinkHandler({});
    }

private:
    EventSubscription m_media;
    EventSubscription m_links;
    AuthCallbackRouter* m_router = nullptr;
};

} // namespace

ChannelShareIntentSource::ChannelShareIntentSource(ChannelRegistry& messenger, InviteOpener openInvite)
    : m_messenger(messenger), m_openInvite(std::move(openInvite)) {}

QCoro::Task<QList<SharedMediaRecord>> ChannelShareIntentSource::getInitialMedia() {
    const MethodResult result = co_await MethodCallAwaiter(
        m_messenger.methodChannel(shareMethodChannelName()), QLatin1String(kGetInitialMediaMethod));
    if (result.kind != MethodResult::Kind::Success)
        throw ValidationException(QStringLiteral("getInitialMedia failed: ") + result.errorCode +
                                  QLatin1Char(' ') + result.errorMessage);
    co_return SharedMediaJson::decode(mediaText(result.value));
}

std::unique_ptr<ShareIntentSource::Subscription> ChannelShareIntentSource::listen(BatchHandler onBatch,
                                                                                  ErrorHandler onError) {
    EventListener listener;
    listener.onEvent = [onBatch, onError](const QVariant& event) {
        QList<SharedMediaRecord> batch;
        try {
            batch = SharedMediaJson::decode(mediaText(event));
        } catch (...) {
            onError(std::current_exception());
            return;
        }
        onBatch(std::move(batch));
    };
    listener.onError = [onError](const QString& code, const QString& message) {
        onError(std::make_exception_ptr(ValidationException(code + QLatin1Char(' ') + message)));
    };
    // A web address opened with the application (a launch argument, a forwarded second launch) arrives as
    // an opened link; it is shared like a URL. An invite link of the application's own scheme goes to the
    // screens, which apply the invite token rule. Other opened links are not the intake's: they are left
    // alone, with a line in the log so that a link that went nowhere can be traced.
    EventListener links;
    auto shareWebAddress = [onBatch, openInvite = m_openInvite](const QString& text) {
        const QString url = text.trimmed();
        if (!isSafeWebUrl(url)) {
            if (openInvite && isAppInviteLink(url)) {
                openInvite(url);
                return;
            }
            // Only the scheme: the address may carry a sign-in code or an invite token.
            AppLogger::log(QStringLiteral("Opened link ignored: neither a web address, an invite nor the "
                                          "sign-in callback (scheme \"%1\")")
                               .arg(QUrl(url).scheme()),
                           QStringLiteral("AppLinks"));
            return;
        }
        SharedMediaRecord record;
        record.type = SharedMediaRecord::Type::url;
        record.path = url;
        onBatch({record});
    };
    EventSubscription media =
        m_messenger.eventChannel(shareEventChannelName())->listen({}, std::move(listener));
    // Once the hosted client runs, its callback router owns the opened-links channel (the channel has one
    // listener) and hands on every link that is not a sign-in callback, including those held since start-up.
    if (&m_messenger == &ChannelRegistry::instance() && SupabaseClientService::isInitialized()) {
        AuthCallbackRouter& router = SupabaseClientService::callbackRouter();
        router.setOtherLinkHandler(shareWebAddress);
        return std::make_unique<ChannelSubscription>(std::move(media), EventSubscription(), &router);
    }
    links.onEvent = [shareWebAddress](const QVariant& event) {
        if (event.typeId() == QMetaType::QString)
            shareWebAddress(event.toString());
    };
    return std::make_unique<ChannelSubscription>(
        std::move(media), m_messenger.eventChannel(appLinksEventChannelName())->listen({}, std::move(links)),
        nullptr);
}

void ChannelShareIntentSource::reset() {
    m_messenger.methodChannel(shareMethodChannelName())
        ->invoke(QLatin1String(kResetMethod), {}, [](const MethodResult&) {});
}

} // namespace qm
