/*
 * Holds the rules that retry steps share: how long to wait, which failures mean that no answer
 * came, when to stop early, and a wait that a cancelled token ends. The decisions read only the
 * failure and its request's extras; the one side effect is the report to BackendTransportReporter.
 */
#include "core/network/retry_policy.h"

#include "core/network/backend_transport_reporter.h"
#include "core/network/cancel_token.h"
#include "core/network/http_failure.h"
#include "core/utils/clock.h"

#include <QCoreApplication>

#include <coroutine>

namespace qm::retry_policy {

namespace {
using Kind = HttpClientException::Kind;

// Set by the retry steps on every request they re-send: a retry count without it was preset by the caller.
const QString kResentKey = QStringLiteral("_retryResent");
} // namespace

const QString& resentKey() {
    return kResentKey;
}

std::chrono::milliseconds delayBeforeRetry(int retryCount) {
    // 0 gives 1000 ms and 2 gives 4000 ms. The clamp keeps the shift valid: a negative count acts
    // as 0 and one above 20 as 20.
    return baseDelay * (1 << std::clamp(retryCount, 0, 20));
}

bool isTransportFailure(const HttpFailure& failure) {
    switch (failure.kind()) {
    case Kind::cancel:
        return false;
    case Kind::connectionTimeout:
    case Kind::sendTimeout:
    case Kind::receiveTimeout:
    case Kind::connectionError:
        return true;
    case Kind::badResponse:
        return false;
    default:
        // Kinds without a case of their own count as transport failures only when no answer is
        // attached.
        return !failure.hasResponse();
    }
}

bool stopOfflineTransportRetry(const HttpFailure& failure, int retryCount) {
    // A first failure, with count 0, is neither reported nor stopped, so it still gets one retry.
    if (!isTransportFailure(failure) || retryCount < 1)
        return false;
    const HttpRequest& request = failure.request();
    const bool oneShot =
        !request.extraBool(kResentKey) || request.extraBool(QStringLiteral("noReceiveTimeoutRetry"));
    // A connection error at count 1 is reported. A receive time-out at count 3 without the resent
    // mark is not, yet the function returns true for both.
    if (!(failure.kind() == Kind::receiveTimeout && oneShot))
        BackendTransportReporter::report(false);
    return true;
}

bool retryAllowedFor(const HttpFailure& failure) {
    return !(failure.kind() == Kind::receiveTimeout &&
             failure.request().extraBool(QStringLiteral("noReceiveTimeoutRetry")));
}

namespace {

// Resumes after the delay, or at once when the token is cancelled.
class CancellableWait {
public:
    CancellableWait(Clock& clock, std::chrono::milliseconds delay, CancelToken token)
        : m_clock(clock), m_delay(delay), m_token(std::move(token)) {}
    // With a token that is already cancelled the coroutine does not suspend, and no timer is set.
    bool await_ready() const noexcept { return m_token.isCancelled(); }
    void await_suspend(std::coroutine_handle<> handle) {
        // The timer and the token share this callback, and both may fire. The flag lets only the
        // first one through, since resuming the same handle twice is undefined behaviour.
        auto resumeOnce = [this, handle] {
            if (m_resumed)
                return;
            m_resumed = true;
            m_timer.cancel();
            // Leave the callbacks of the clock or the token before the coroutine goes on.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        };
        // The timer is set before the token is watched, so a cancellation finds a timer that it
        // can stop.
        m_timer = m_clock.schedule(m_delay, resumeOnce);
        m_cancel = CancelToken::Registration(m_token, resumeOnce);
    }
    // Drops the registration, whose callback holds `this`, before the awaiter is destroyed.
    void await_resume() noexcept { m_cancel = {}; }

private:
    Clock& m_clock;
    std::chrono::milliseconds m_delay;
    CancelToken m_token;
    TimerHandle m_timer;
    CancelToken::Registration m_cancel;
    bool m_resumed = false;
};

} // namespace

QCoro::Task<void> waitUnlessCancelled(Clock& clock, std::chrono::milliseconds delay, CancelToken token) {
    co_await CancellableWait(clock, delay, std::move(token));
}

} // namespace qm::retry_policy
