/*
 * Gives the connectivity tests a clock that counts its timers, and a service whose health probes
 * go to a local fake server. Probes run in real time and timers on the fake clock, so tick()
 * advances the clock and then waits for running probes to end.
 */
#include "connectivity_fixture.h"

#include "support/wait_for.h"

namespace qmtest {

qm::TimerHandle CountingClock::schedule(std::chrono::milliseconds delay, std::function<void()> callback) {
    const quint64 id = ++m_nextId;
    ++scheduled;
    m_handles.emplace(id, inner.schedule(delay, [this, id, callback = std::move(callback)] {
        ++wakeUps;
        // Removed before the callback runs, so the timer no longer counts as pending and the
        // callback may schedule a new one.
        m_handles.erase(id);
        callback();
    }));
    return qm::TimerHandle(this, id);
}

bool CountingClock::isPending(quint64 id) const {
    const auto it = m_handles.find(id);
    return it != m_handles.end() && it->second.isActive();
}

namespace {
// A free coroutine (parameters by value): the service may drop the probe function while this runs.
QCoro::Task<bool> countedProbe(QString baseUrl, qm::Clock* clock, int* running, int* done) {
    ++*running;
    qm::HealthProbeOptions options;
    options.clock = clock;
    const bool healthy = co_await qm::probeQuillmereHealth(std::move(baseUrl), options);
    // Not reached if the probe throws, and settle() would then wait in vain.
    --*running;
    ++*done;
    co_return healthy;
}
} // namespace

void ConnectivityTest::SetUp() {
    ASSERT_TRUE(api.listen());
}

void ConnectivityTest::TearDown() {
    if (m_service)
        m_service->dispose();
    // Probes still waiting on the server end now, before the clock their limits run on goes away.
    api.clearAllFaults();
    api.dropHeld();
    settle();
    m_service.reset();
}

// Built on first use, after SetUp() has the server listening.
qm::ConnectivityService& ConnectivityTest::service() {
    if (!m_service) {
        qm::ConnectivityService::Options options;
        options.clock = &clock;
        options.monitor = monitor;
        const QString base = api.baseUrl().toString();
        m_service = std::make_unique<qm::ConnectivityService>(
            [this, base] { return countedProbe(base, &clock, &probesRunning, &probesDone); }, options);
    }
    return *m_service;
}

void ConnectivityTest::settle() {
    if (!waitFor([this] { return probesRunning == 0; }, 10000))
        ADD_FAILURE() << "a probe never finished";
}

void ConnectivityTest::tick(std::chrono::milliseconds by) {
    clock.advance(by);
    settle();
}

} // namespace qmtest
