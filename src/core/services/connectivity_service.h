#pragma once

#include "core/utils/clock.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qm {

class NetworkInterfaceMonitor;
enum class NetworkInterfaceKind;

enum class AppConnectivityState { offline, online };
// "AppConnectivityState.offline" / "AppConnectivityState.online"
QString toString(AppConnectivityState state);

struct ConnectivityServiceOptions {
    // The period of the health check.
    std::chrono::milliseconds checkInterval{15'000};
    // Null: the system clock.
    Clock* clock = nullptr;
    // Null: the platform's (QNetworkInformation).
    std::shared_ptr<NetworkInterfaceMonitor> monitor;
};

// Whether the application is online: an interface is up and the application's backend answers. Three
// sources decide: interface changes of the platform, a health probe every 15 seconds (also while online),
// and what real API requests showed (reportTransport, through the process-wide transport reporter). A
// report voids every check still running, so a probe overtaken by a report cannot undo it.
//
// Starts offline with nothing running; the first startListening() or onReconnect() subscribes to the
// interface changes, checks at once and starts the periodic check. State changes are published by
// stateChanged() (listeners hear later changes only, never the current state); reconnect callbacks run on
// every change from offline to online.
class ConnectivityService final : public QObject {
    Q_OBJECT
public:
    using Probe = std::function<QCoro::Task<bool>()>;
    using Callback = std::function<void()>;

    static constexpr std::chrono::milliseconds kCheckInterval{15'000};
    using Options = ConnectivityServiceOptions;

    // `probe` answers true when the backend is healthy; it may throw (counted as unhealthy).
    explicit ConnectivityService(Probe probe, Options options = {}, QObject* parent = nullptr);
    ~ConnectivityService() override;

    AppConnectivityState currentState() const { return m_state; }
    bool isOnline() const { return m_state == AppConnectivityState::online; }

    // Subscribes to interface changes, checks once now and starts the periodic check; at most once.
    void startListening();
    // Registers a callback for offline → online; the returned function removes it again. Starts listening.
    std::function<void()> onReconnect(Callback callback);
    // One check now; the state afterwards (unchanged when a transport report overtook the check).
    QCoro::Task<AppConnectivityState> checkConnectivity();
    // A report of a real request: true when the backend answered, false on a transport failure.
    void reportTransport(bool up);

    // Puts reportTransport into the process-wide transport reporter slot; dispose() (or destruction)
    // empties the slot again when it still holds this service's report.
    void installTransportReporter();
    // Stops the timer and the interface subscription, forgets the callbacks and publishes nothing more.
    void dispose();

Q_SIGNALS:
    void stateChanged(qm::AppConnectivityState state);

private:
    QCoro::Task<void> onInterfacesChanged(QList<NetworkInterfaceKind> kinds);
    QCoro::Task<AppConnectivityState> resolve(QList<NetworkInterfaceKind> kinds);
    void scheduleTick();
    void emitState(AppConnectivityState state);

    Probe m_probe;
    Clock& m_clock;
    std::chrono::milliseconds m_interval;
    std::shared_ptr<NetworkInterfaceMonitor> m_monitor;
    AppConnectivityState m_state = AppConnectivityState::offline;
    std::uint64_t m_generation = 0;
    std::vector<std::pair<std::uint64_t, Callback>> m_callbacks;
    std::uint64_t m_nextCallbackId = 0;
    bool m_listening = false;
    bool m_disposed = false;
    TimerHandle m_tick;
    QMetaObject::Connection m_interfaceConnection;
    QMetaObject::Connection m_errorConnection;
    std::uint64_t m_reporterId = 0;
};

} // namespace qm

Q_DECLARE_METATYPE(qm::AppConnectivityState)
