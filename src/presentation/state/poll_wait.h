#pragma once

#include "core/utils/clock.h"

#include <chrono>
#include <coroutine>

namespace qm {

// The one pending wait between two polls of a server job. Cutting it short resumes the waiting coroutine at
// once with false, so that a superseded or disposed poll loop ends instead of staying suspended for ever
// (a plain cancelled timer would never resume it).
class PollWait {
public:
    class Awaiter {
    public:
        Awaiter(PollWait& owner, std::chrono::milliseconds delay) : m_owner(owner), m_delay(delay) {}
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle);
        // True when the delay passed, false when the wait was cut short.
        bool await_resume() const noexcept { return m_elapsed; }

    private:
        friend class PollWait;
        PollWait& m_owner;
        std::chrono::milliseconds m_delay;
        bool m_elapsed = false;
    };

    explicit PollWait(Clock& clock) : m_clock(clock) {}
    // Cuts a pending wait short.
    ~PollWait();
    PollWait(const PollWait&) = delete;
    PollWait& operator=(const PollWait&) = delete;

    // co_await wait(delay): cuts an earlier pending wait short first.
    Awaiter wait(std::chrono::milliseconds delay) { return Awaiter(*this, delay); }
    // Resumes the pending waiter, if any, with false.
    void cancel() { finish(false); }
    bool isPending() const { return bool(m_handle); }

private:
    void finish(bool elapsed);

    Clock& m_clock;
    std::coroutine_handle<> m_handle;
    Awaiter* m_awaiter = nullptr;
    TimerHandle m_timer;
};

} // namespace qm
