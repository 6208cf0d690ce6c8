/*
 * Lets a coroutine wait for a timer that can be cut short; both endings go through finish.
 */
#include "presentation/state/poll_wait.h"

#include <utility>

namespace qm {

void PollWait::Awaiter::await_suspend(std::coroutine_handle<> handle) {
    m_owner.cancel();
    m_owner.m_handle = handle;
    m_owner.m_awaiter = this;
    PollWait* owner = &m_owner;
    m_owner.m_timer = m_owner.m_clock.schedule(m_delay, [owner] { owner->finish(true); });
}

PollWait::~PollWait() {
    cancel();
}

void PollWait::finish(bool elapsed) {
    // Cleared before resuming, because the resumed coroutine may start a new wait or destroy this
    // object.
    const std::coroutine_handle<> handle = std::exchange(m_handle, {});
    Awaiter* awaiter = std::exchange(m_awaiter, nullptr);
    m_timer.cancel();
    if (!handle)
        return;
    awaiter->m_elapsed = elapsed;
    handle.resume();
}

} // namespace qm
