/*
 * Decides which access token a request may use and runs at most one session refresh at a time.
 * Both public coroutines first look at the current session and fall back to sharedRefresh only
 * when its token will not do and a refresh token exists. Failures end as an empty token, not as an
 * exception.
 */
#include "core/network/access_token_resolver.h"

#include "core/network/access_token_source.h"
#include "core/utils/app_logger.h"
#include "core/utils/shared_future_wait.h"

#include <QFuture>
#include <QPromise>

namespace qm {

namespace {
const QString kTag = QStringLiteral("AccessToken");
}

struct AccessTokenResolver::State {
    std::shared_ptr<AccessTokenSource> source;
    // The refresh in flight, shared by every request that needs one meanwhile.
    std::optional<QFuture<QString>> inFlight;
    int refreshCount = 0;
};

AccessTokenResolver::AccessTokenResolver(std::shared_ptr<AccessTokenSource> source)
    : m_state(std::make_shared<State>()) {
    m_state->source = std::move(source);
}

AccessTokenResolver::~AccessTokenResolver() = default;

int AccessTokenResolver::refreshCount() const {
    return m_state->refreshCount;
}

QCoro::Task<AccessTokenResolver::Token> AccessTokenResolver::accessToken() {
    // sharedRefresh and both public methods hold their own reference to the state, so it outlives
    // a resolver destroyed while they are suspended.
    const auto state = m_state;
    if (!state->source)
        co_return Token{};
    std::optional<AccessTokenSnapshot> session;
    try {
        session = state->source->currentSession();
    } catch (...) {
        co_return Token{};
    }
    if (!session)
        co_return Token{};
    if (!session->isExpired && !session->accessToken.isEmpty())
        co_return Token{session->accessToken, false};
    if (!session->hasRefreshToken)
        co_return Token{};
    QString token = co_await sharedRefresh();
    // Also true for a request that only waited for a refresh started by another.
    const bool refreshed = !token.isEmpty();
    co_return Token{std::move(token), refreshed};
}

QCoro::Task<QString> AccessTokenResolver::tokenAfterRejection(QString rejectedToken) {
    const auto state = m_state;
    if (!state->source)
        co_return QString();
    std::optional<AccessTokenSnapshot> session;
    try {
        session = state->source->currentSession();
    } catch (...) {
        co_return QString();
    }
    if (!session)
        co_return QString();
    // Another request already refreshed after the same rejection: use its token.
    if (!session->accessToken.isEmpty() && session->accessToken != rejectedToken && !session->isExpired)
        co_return session->accessToken;
    if (!session->hasRefreshToken)
        co_return QString();
    co_return co_await sharedRefresh();
}

QCoro::Task<QString> AccessTokenResolver::sharedRefresh() {
    const auto state = m_state;
    if (state->inFlight) {
        // Copied because the refresh resets inFlight before it wakes the waiters.
        const QFuture<QString> pending = *state->inFlight;
        co_return co_await awaitSharedFuture(pending);
    }
    QPromise<QString> promise;
    promise.start();
    // Must be set before the first co_await below; a request arriving during the suspension would
    // otherwise start a second refresh.
    state->inFlight = promise.future();
    ++state->refreshCount;

    QString token;
    try {
        co_await state->source->refreshSession();
        if (const auto session = state->source->currentSession())
            token = session->accessToken;
    } catch (...) {
        AppLogger::log(QStringLiteral("Session refresh failed; sending without a token"), kTag);
    }
    // Cleared before finish(), so that a waiter resumed by it can start a new refresh instead of
    // joining this finished one. After a failure the token is empty, and the waiters get that same
    // empty result.
    state->inFlight.reset();
    promise.addResult(token);
    promise.finish();
    co_return token;
}

} // namespace qm
