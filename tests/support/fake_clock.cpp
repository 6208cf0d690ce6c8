/*
 * Keeps time as a fixed start plus elapsed milliseconds, which advance() moves from one due timer
 * to the next.
 */
#include "support/fake_clock.h"

namespace qmtest {

FakeClock::FakeClock(QDateTime start) : m_start(std::move(start)) {}

QDateTime FakeClock::now() const { return m_start.addMSecs(m_elapsed); }

qm::TimerHandle FakeClock::schedule(std::chrono::milliseconds delay, std::function<void()> callback) {
    const quint64 id = ++m_nextId;
    m_timers.emplace(id, Entry{m_elapsed + std::max<qint64>(0, delay.count()), std::move(callback)});
    return qm::TimerHandle(this, id);
}

void FakeClock::advance(std::chrono::milliseconds by) {
    const qint64 target = m_elapsed + by.count();
    // Searched afresh each round, since a callback may add or cancel timers. With timers at 100
    // and 50, advancing by 200 runs the one at 50 first, with the elapsed time at 50.
    for (;;) {
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            if (it->second.due <= target && (next == m_timers.end() || it->second.due < next->second.due))
                next = it;
        }
        if (next == m_timers.end())
            break;
        m_elapsed = std::max(m_elapsed, next->second.due);
        // Taken out before the call, so the timer no longer counts as pending while its callback
        // runs.
        auto callback = std::move(next->second.callback);
        m_timers.erase(next);
        callback();
    }
    m_elapsed = target;
}

void FakeClock::cancel(quint64 id) { m_timers.erase(id); }

bool FakeClock::isPending(quint64 id) const { return m_timers.count(id) > 0; }

} // namespace qmtest
