/*
 * Merges interface changes, periodic probes and reports from real requests into one online or
 * offline state. Checks and interface changes pass through resolve(), while reports arrive
 * directly; all of them end in emitState(), which drops repeats, publishes the change and runs the
 * reconnect callbacks. The asynchronous paths note m_generation before they wait and publish only
 * if it is still the same afterwards. Since they may outlive the service, they test a QPointer
 * before touching members again.
 */
#include "core/services/connectivity_service.h"

#include "core/network/backend_transport_reporter.h"
#include "core/services/network_interface_monitor.h"
#include "core/utils/app_logger.h"

#include <QPointer>

#include <algorithm>

namespace qm {

namespace {
const QString kTag = QStringLiteral("ConnectivityService");
} // namespace

QString toString(AppConnectivityState state) {
    return state == AppConnectivityState::online ? QStringLiteral("AppConnectivityState.online")
                                                 : QStringLiteral("AppConnectivityState.offline");
}

// The clock is kept by reference, so an injected one must outlive the service.
ConnectivityService::ConnectivityService(Probe probe, Options options, QObject* parent)
    : QObject(parent), m_probe(std::move(probe)), m_clock(options.clock ? *options.clock : Clock::system()),
      m_interval(options.checkInterval), m_monitor(std::move(options.monitor)) {
    if (!m_monitor)
        m_monitor = std::make_shared<SystemNetworkInterfaceMonitor>();
}

ConnectivityService::~ConnectivityService() {
    dispose();
}

void ConnectivityService::installTransportReporter() {
    QPointer<ConnectivityService> self(this);
    // The reporter slot is process-wide and may be called after this object is gone, hence the
    // guarded pointer instead of a bare this. The id lets dispose() remove this very entry.
    m_reporterId = BackendTransportReporter::install([self](bool up) {
        if (self)
            self->reportTransport(up);
    });
}

void ConnectivityService::startListening() {
    if (m_listening || m_disposed)
        return;
    // Set before the first check, because that check can run reconnect callbacks, and one that
    // calls onReconnect() would otherwise subscribe a second time.
    m_listening = true;
    m_interfaceConnection = connect(m_monitor.get(), &NetworkInterfaceMonitor::interfacesChanged, this,
                                    [this](const QList<NetworkInterfaceKind>& kinds) {
                                        QCoro::Task<void> detached = onInterfacesChanged(kinds);
                                    });
    m_errorConnection =
        connect(m_monitor.get(), &NetworkInterfaceMonitor::errorOccurred, this, [this](const QString& error) {
            AppLogger::log(QStringLiteral("Connectivity error: ") + error, kTag);
            // A monitor error counts as offline until a check, an interface change or a report
            // says otherwise.
            emitState(AppConnectivityState::offline);
        });
    QCoro::Task<AppConnectivityState> first = checkConnectivity();
    if (!m_tick.isActive())
        scheduleTick();
}

// Every shot arms the next one, so cancelling the current m_tick ends the chain. With a period of
// 15 s and a probe of 4 s, checks start 15 s apart, not 19; a probe slower than the period makes
// checks overlap.
void ConnectivityService::scheduleTick() {
    // Re-armed before the check starts, so the period stays fixed however long a probe takes.
    m_tick = m_clock.schedule(m_interval, [this] {
        scheduleTick();
        QCoro::Task<AppConnectivityState> detached = checkConnectivity();
    });
}

std::function<void()> ConnectivityService::onReconnect(Callback callback) {
    // Ids start at 1 and are not reused, so the same function can be registered twice and each
    // registration removed by itself.
    const std::uint64_t id = ++m_nextCallbackId;
    m_callbacks.emplace_back(id, std::move(callback));
    // Listening starts after the callback is stored, so it also hears the first change to online.
    // The returned function does nothing when it is called again or after the service is gone.
    startListening();
    QPointer<ConnectivityService> self(this);
    return [self, id] {
        if (!self)
            return;
        auto& list = self->m_callbacks;
        list.erase(
            std::remove_if(list.begin(), list.end(), [id](const auto& entry) { return entry.first == id; }),
            list.end());
    };
}

QCoro::Task<AppConnectivityState> ConnectivityService::checkConnectivity() {
    QPointer<ConnectivityService> self(this);
    const std::uint64_t generation = m_generation;
    const std::shared_ptr<NetworkInterfaceMonitor> monitor = m_monitor;
    const QList<NetworkInterfaceKind> kinds = co_await monitor->currentInterfaces();
    if (!self)
        co_return AppConnectivityState::offline;
    // Compared twice: here to spare the probe when a report came in during the interface query,
    // and below to drop a result overtaken during the probe. If the generation was 4 at the start
    // and a report made it 5, the check publishes nothing and returns the state the report left.
    if (generation == m_generation) {
        const AppConnectivityState resolved = co_await resolve(kinds);
        if (!self)
            co_return AppConnectivityState::offline;
        if (generation == m_generation)
            emitState(resolved);
    }
    // A named copy: the coroutine library moves from a member named in co_return.
    const AppConnectivityState state = m_state;
    co_return state;
}

QCoro::Task<void> ConnectivityService::onInterfacesChanged(QList<NetworkInterfaceKind> kinds) {
    QPointer<ConnectivityService> self(this);
    const std::uint64_t generation = m_generation;
    const AppConnectivityState resolved = co_await resolve(std::move(kinds));
    if (self && generation == m_generation)
        emitState(resolved);
}

QCoro::Task<AppConnectivityState> ConnectivityService::resolve(QList<NetworkInterfaceKind> kinds) {
    // With the interfaces down the backend is not asked at all.
    if (NetworkInterfaceMonitor::interfaceDown(kinds))
        co_return AppConnectivityState::offline;
    // A copy: the service may go away while the probe runs.
    const Probe probe = m_probe;
    bool healthy = false;
    try {
        healthy = co_await probe();
    } catch (...) {
        healthy = false;
    }
    co_return healthy ? AppConnectivityState::online : AppConnectivityState::offline;
}

void ConnectivityService::reportTransport(bool up) {
    // Advanced even when the state stays the same: a report of online while online must still void
    // a running check that is about to say offline.
    ++m_generation;
    emitState(up ? AppConnectivityState::online : AppConnectivityState::offline);
}

void ConnectivityService::emitState(AppConnectivityState state) {
    if (m_disposed || state == m_state)
        return;
    const AppConnectivityState previous = m_state;
    // Stored before the signal and the callbacks, so both see the new state when they ask for it.
    m_state = state;
    AppLogger::log(QStringLiteral("Connectivity changed: ") + toString(state), kTag);
    Q_EMIT stateChanged(state);
    if (previous == AppConnectivityState::offline && state == AppConnectivityState::online) {
        // A copy: a callback may unregister itself or others.
        const auto callbacks = m_callbacks;
        // The copy fixes who is called in this round: an entry that an earlier callback
        // unregisters still runs once more.
        for (const auto& entry : callbacks)
            entry.second();
    }
}

void ConnectivityService::dispose() {
    if (m_disposed)
        return;
    // Set first, so that a check resuming later reaches emitState() and publishes nothing.
    m_disposed = true;
    m_tick.cancel();
    disconnect(m_interfaceConnection);
    disconnect(m_errorConnection);
    m_callbacks.clear();
    BackendTransportReporter::uninstall(m_reporterId);
    m_reporterId = 0;
}

} // namespace qm
