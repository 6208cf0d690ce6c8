/*
 * Implements cancellable one-shot timers and the real clock behind them. Scheduling returns a
 * handle that knows its timer only by clock and id; cancelling or querying goes back through the
 * clock, which maps pending ids to QTimers. The handle owns the timer's fate, so dropping it at
 * once means the callback never runs.
 */
#include "core/utils/clock.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QTimer>

namespace qm {

TimerHandle::TimerHandle(Clock* clock, quint64 id)
    : m_clock(clock), m_clockAlive(clock ? clock->lifetime() : std::weak_ptr<const void>()), m_id(id) {}

TimerHandle::TimerHandle(TimerHandle&& other) noexcept
    : m_clock(other.m_clock), m_clockAlive(std::move(other.m_clockAlive)), m_id(other.m_id) {
    // The source is emptied so that its destructor does not cancel the timer that now belongs to
    // this handle.
    other.m_clock = nullptr;
    other.m_id = 0;
}

TimerHandle& TimerHandle::operator=(TimerHandle&& other) noexcept {
    if (this != &other) {
        // The timer held so far is cancelled before its id is overwritten, as nothing else could
        // cancel it afterwards.
        cancel();
        m_clock = other.m_clock;
        m_clockAlive = std::move(other.m_clockAlive);
        m_id = other.m_id;
        other.m_clock = nullptr;
        other.m_id = 0;
    }
    return *this;
}

TimerHandle::~TimerHandle() { cancel(); }

void TimerHandle::cancel() {
    // The lifetime token is tested before `m_clock` is used, since the pointer dangles once the
    // clock is gone.
    if (m_clock && m_id && !m_clockAlive.expired())
        m_clock->cancel(m_id);
    m_clock = nullptr;
    m_clockAlive.reset();
    m_id = 0;
}

bool TimerHandle::isActive() const {
    return m_clock && m_id && !m_clockAlive.expired() && m_clock->isPending(m_id);
}

Clock::~Clock() = default;

namespace {

class SystemClock final : public Clock {
public:
    SystemClock() { m_elapsed.start(); }

    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    qint64 elapsedMs() const override { return m_elapsed.elapsed(); }

    TimerHandle schedule(std::chrono::milliseconds delay, std::function<void()> callback) override {
        const quint64 id = ++m_nextId;
        auto* timer = new QTimer;
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, cb = std::move(callback)] {
            // The id is removed before the callback runs, so the handle already reads as inactive
            // inside it, and destroying or reusing the handle there finds nothing to cancel. The
            // timer is emitting its own signal at this point, hence deleteLater instead of delete.
            m_timers.remove(id);
            timer->deleteLater();
            cb();
        });
        m_timers.insert(id, timer);
        // A negative delay is raised to 0 and fires on the next pass of the event loop.
        timer->start(std::max<qint64>(0, delay.count()));
        return TimerHandle(this, id);
    }

protected:
    void cancel(quint64 id) override {
        if (QTimer* timer = m_timers.take(id)) {
            timer->stop();
            timer->deleteLater();
        }
    }
    bool isPending(quint64 id) const override { return m_timers.contains(id); }

private:
    QElapsedTimer m_elapsed;
    quint64 m_nextId = 0;
    QHash<quint64, QTimer*> m_timers;
};

} // namespace

Clock& Clock::system() {
    static SystemClock* clock = new SystemClock; // lives for the process; timers may outlive statics
    return *clock;
}

} // namespace qm
