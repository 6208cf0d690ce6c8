#pragma once

#include "core/utils/clock.h"

#include <map>

namespace qmtest {

// A clock whose time moves only when the test advances it; due callbacks run in time order.
class FakeClock final : public qm::Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC));

    QDateTime now() const override;
    qint64 elapsedMs() const override { return m_elapsed; }
    qm::TimerHandle schedule(std::chrono::milliseconds delay, std::function<void()> callback) override;

    // Moves time forward, running every callback that falls due (including ones scheduled meanwhile).
    void advance(std::chrono::milliseconds by);
    // Runs callbacks already due at the current time.
    void runDue() { advance(std::chrono::milliseconds(0)); }
    int pendingCount() const { return int(m_timers.size()); }

protected:
    void cancel(quint64 id) override;
    bool isPending(quint64 id) const override;

private:
    struct Entry {
        qint64 due;
        std::function<void()> callback;
    };
    QDateTime m_start;
    qint64 m_elapsed = 0;
    quint64 m_nextId = 0;
    std::map<quint64, Entry> m_timers; // by id: ids grow, so equal due times run in scheduling order
};

} // namespace qmtest
