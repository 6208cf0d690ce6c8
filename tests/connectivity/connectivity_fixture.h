#pragma once

#include "core/services/backend_health_probe.h"
#include "core/services/connectivity_service.h"
#include "core/services/network_interface_monitor.h"
#include "core/utils/clock.h"

#include "app/log_capture.h"
#include "fakes/backend/fake_api_backend.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace qmtest {

// A fake clock that counts its wake-ups: timer callbacks that actually ran.
class CountingClock final : public qm::Clock {
public:
    QDateTime now() const override { return inner.now(); }
    qint64 elapsedMs() const override { return inner.elapsedMs(); }
    qm::TimerHandle schedule(std::chrono::milliseconds delay, std::function<void()> callback) override;
    void advance(std::chrono::milliseconds by) { inner.advance(by); }

    FakeClock inner;
    int scheduled = 0;
    int wakeUps = 0;

protected:
    void cancel(quint64 id) override { m_handles.erase(id); }
    bool isPending(quint64 id) const override;

private:
    quint64 m_nextId = 0;
    std::map<quint64, qm::TimerHandle> m_handles;
};

// The platform's interface list as the test sets it.
class FakeInterfaceMonitor final : public qm::NetworkInterfaceMonitor {
    Q_OBJECT
public:
    QCoro::Task<QList<qm::NetworkInterfaceKind>> currentInterfaces() override {
        const QList<qm::NetworkInterfaceKind> copy = kinds;
        co_return copy;
    }
    // Sets the list and announces it.
    void change(QList<qm::NetworkInterfaceKind> next) {
        kinds = std::move(next);
        Q_EMIT interfacesChanged(kinds);
    }
    void fail(const QString& error) { Q_EMIT errorOccurred(error); }

    QList<qm::NetworkInterfaceKind> kinds{qm::NetworkInterfaceKind::wifi};
};

// A connectivity service over the fake API's health route, a fake interface monitor and a counting clock.
// Probes are real HTTP requests on loopback with their limits on the fake clock.
class ConnectivityTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    qm::ConnectivityService& service();
    // Waits (event loop) until no probe is running.
    void settle();
    // Moves the fake clock on and lets the probes it started finish.
    void tick(std::chrono::milliseconds by = qm::ConnectivityService::kCheckInterval);
    int healthCalls() const { return api.callCount(FakeApiBackend::healthKey()); }

    CountingClock clock;
    FakeApiBackend api;
    std::shared_ptr<FakeInterfaceMonitor> monitor = std::make_shared<FakeInterfaceMonitor>();
    LogCapture log;
    int probesRunning = 0;
    int probesDone = 0;

private:
    std::unique_ptr<qm::ConnectivityService> m_service;
};

} // namespace qmtest
