#pragma once

#include <QDateTime>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

namespace qm {

class Clock;

// Cancels its scheduled callback when destroyed or reset; move-only. A handle that outlives its clock does
// nothing.
class TimerHandle {
public:
    TimerHandle() = default;
    TimerHandle(Clock* clock, quint64 id);
    TimerHandle(TimerHandle&& other) noexcept;
    TimerHandle& operator=(TimerHandle&& other) noexcept;
    TimerHandle(const TimerHandle&) = delete;
    TimerHandle& operator=(const TimerHandle&) = delete;
    ~TimerHandle();

    void cancel();
    bool isActive() const;

private:
    Clock* m_clock = nullptr;
    std::weak_ptr<const void> m_clockAlive;
    quint64 m_id = 0;
};

// Time and timers for every debounce, poll interval and time-out, injectable so tests control time.
// Callbacks run on the thread's event loop (the UI thread for the application).
class Clock {
public:
    virtual ~Clock();

    // Wall-clock time in UTC.
    virtual QDateTime now() const = 0;
    // Monotonic milliseconds, for measuring elapsed time.
    virtual qint64 elapsedMs() const = 0;

    // Runs `callback` once after `delay`; the returned handle cancels it.
    [[nodiscard]] virtual TimerHandle schedule(std::chrono::milliseconds delay, std::function<void()> callback) = 0;

    // The process-wide real clock.
    static Clock& system();

    // Expires when this clock is destroyed, for work that may outlive it (a transfer still on its way).
    std::weak_ptr<const void> lifetime() const { return m_lifetime; }

protected:
    friend class TimerHandle;
    virtual void cancel(quint64 id) = 0;
    virtual bool isPending(quint64 id) const = 0;

private:
    std::shared_ptr<const char> m_lifetime = std::make_shared<const char>('\0');
};

// co_await sleepFor(clock, 2s): resumes the coroutine after the delay on the event loop.
// Destroying the suspended coroutine cancels the timer.
class SleepAwaiter {
public:
    SleepAwaiter(Clock& clock, std::chrono::milliseconds delay) : m_clock(clock), m_delay(delay) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        m_timer = m_clock.schedule(m_delay, [handle] { handle.resume(); });
    }
    void await_resume() noexcept {}

private:
    Clock& m_clock;
    std::chrono::milliseconds m_delay;
    TimerHandle m_timer;
};

inline SleepAwaiter sleepFor(Clock& clock, std::chrono::milliseconds delay) { return {clock, delay}; }

} // namespace qm
