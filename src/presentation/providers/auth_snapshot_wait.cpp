/*
 * Suspends a coroutine until the authentication source signals a change or a timer fires. Both
 * callbacks lead to finish(), which lets the first one through, records whether it was the timer
 * and resumes the waiter; that flag becomes the result of the co_await and decides whether a
 * time-out is logged.
 */
#include "presentation/providers/auth_snapshot_wait.h"

#include "core/routing/auth_state_source.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"

#include <QPointer>

#include <coroutine>
#include <memory>

namespace qm {

namespace {

// Resumes on the first change of the state or when the limit passes, whichever comes first.
class FirstChangeAwaiter {
public:
    FirstChangeAwaiter(AuthStateSource& auth, Clock& clock, std::chrono::milliseconds limit)
        : m_auth(&auth), m_clock(clock), m_limit(limit) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        m_state->handle = handle;
        // Each callback holds its own reference to the shared state, so one that fires late still
        // finds valid memory after the awaiter is gone.
        auto state = m_state;
        m_state->connection =
            QObject::connect(m_auth, &AuthStateSource::changed, m_auth, [state] { finish(state, false); });
        m_state->timer = m_clock.schedule(m_limit, [state] { finish(state, true); });
    }
    bool await_resume() const noexcept { return m_state->timedOut; }

private:
    struct State {
        std::coroutine_handle<> handle;
        QMetaObject::Connection connection;
        TimerHandle timer;
        bool done = false;
        bool timedOut = false;
    };

    // The done flag is set before anything else, because a coroutine handle may be resumed only
    // once per suspension; the loser of the race returns at the top.
    static void finish(const std::shared_ptr<State>& state, bool timedOut) {
        if (state->done)
            return;
        state->done = true;
        state->timedOut = timedOut;
        QObject::disconnect(state->connection);
        if (!timedOut)
            state->timer.cancel();
        // Comes last: the resumed coroutine may run to its end and destroy the awaiter inside this
        // call.
        state->handle.resume();
    }

    QPointer<AuthStateSource> m_auth;
    Clock& m_clock;
    std::chrono::milliseconds m_limit;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace

QCoro::Task<void> waitForAuthSnapshot(AuthStateSource& auth, Clock& clock, std::chrono::milliseconds limit) {
    if (!auth.isLoading())
        co_return;
    const bool timedOut = co_await FirstChangeAwaiter(auth, clock, limit);
    if (timedOut)
        AppLogger::log(QStringLiteral("Processing share before auth settled: TimeoutException after ") +
                           QString::number(limit.count()) + QStringLiteral(" ms"),
                       QStringLiteral("ShareIntentProvider"));
}

} // namespace qm
