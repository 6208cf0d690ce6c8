#pragma once

#include "core/utils/clock.h"
#include "presentation/state/current_user_reader.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>

namespace qm {

class ConnectivityService;
class SyncRepository;

// The application's two ways to ask for a differential sync: a debounced one for small local edits (a burst
// of edits gives one sync after the last of them) and an immediate one for moments when the user expects
// fresh data. Neither throws to its caller; nothing runs for the guest or a signed-out user.
//
// Both are automatic triggers (local edits, the processing queue falling idle, a resume, a workspace switch,
// a reconnect): while the user's automatic-sync setting is off on this device they start nothing, and a
// debounced sync already waiting does not run. A sync the user asks for (triggerUserSync) always runs.
class SyncTriggerNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDebounce{30'000};

    SyncTriggerNotifier(SyncRepository& repository, CurrentUserReader currentUser, Clock& clock,
                        QObject* parent = nullptr);
    // Drops a pending debounced sync.
    ~SyncTriggerNotifier() override;

    // Completes as soon as the debounce timer is set; the sync runs when it fires.
    QCoro::Task<void> triggerSync();
    // Completes when the sync has run or failed.
    QCoro::Task<void> triggerBackgroundSync();

    // Runs at once whatever the automatic-sync setting: the user asked for fresh data (pull to refresh, the
    // follow-up of an import). Completes when the sync has run or failed.
    QCoro::Task<void> triggerUserSync();

    Q_INVOKABLE void requestSync();
    Q_INVOKABLE void requestBackgroundSync();
    Q_INVOKABLE void requestUserSync();

    // Whether automatic triggers may start a sync now; empty (the default) means always.
    void setAutoSyncGate(std::function<bool()> gate);
    bool autoSyncAllowed() const { return !m_autoSyncGate || m_autoSyncGate(); }
    // Every return of connectivity starts an automatic background sync; the hook goes with this object.
    void followReconnects(ConnectivityService& connectivity);

    bool hasPendingSync() const { return m_pending.isActive(); }

private:
    void runDebouncedSync();
    QCoro::Task<void> runBackgroundSync(QString reason);

    SyncRepository& m_repository;
    CurrentUserReader m_currentUser;
    Clock& m_clock;
    TimerHandle m_pending;
    std::function<bool()> m_autoSyncGate;
    std::function<void()> m_unregisterReconnect;
};

} // namespace qm
