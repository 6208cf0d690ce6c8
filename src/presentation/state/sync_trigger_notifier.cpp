/*
 * Turns requests for a differential sync into repository runs, all of them through runLogged().
 * triggerSync() checks the user and the automatic-sync gate and then sets a timer, after which
 * runDebouncedSync() checks the gate once more. Resumes and reconnects share runBackgroundSync(),
 * which runs without delay, and a sync asked for by the user passes by the gate. The request
 * methods launch the same coroutines without waiting for them.
 */
#include "presentation/state/sync_trigger_notifier.h"

#include "core/services/connectivity_service.h"
#include "core/utils/app_logger.h"
#include "domain/repositories/sync_repository.h"

#include <QPointer>

namespace qm {

namespace {

const QString kTag = QStringLiteral("SyncTrigger");

// The engine's failures are logged here and never reach the caller: a sync that did not run is retried
// by the next trigger.
QCoro::Task<void> runLogged(SyncRepository& repository, QString failureMessage) {
    // runDebouncedSync() drops the returned task, so nobody there could receive an exception; it
    // has to end here.
    try {
        co_await repository.triggerDifferentialSync();
    } catch (...) {
        AppLogger::ErrorOptions options;
        options.error = std::current_exception();
        AppLogger::error(failureMessage, kTag, options);
    }
}

} // namespace

SyncTriggerNotifier::SyncTriggerNotifier(SyncRepository& repository, CurrentUserReader currentUser,
                                         Clock& clock, QObject* parent)
    : QObject(parent), m_repository(repository), m_currentUser(std::move(currentUser)), m_clock(clock) {}

SyncTriggerNotifier::~SyncTriggerNotifier() {
    if (m_unregisterReconnect)
        m_unregisterReconnect();
}

void SyncTriggerNotifier::setAutoSyncGate(std::function<bool()> gate) {
    m_autoSyncGate = std::move(gate);
}

void SyncTriggerNotifier::followReconnects(ConnectivityService& connectivity) {
    // Following again replaces the earlier hook; with both in place one reconnect would start two
    // syncs.
    if (m_unregisterReconnect)
        m_unregisterReconnect();
    // The callback is kept by the service, hence the guarded pointer instead of a bare this.
    m_unregisterReconnect = connectivity.onReconnect([self = QPointer<SyncTriggerNotifier>(this)] {
        if (self)
            self->runBackgroundSync(QStringLiteral("Device reconnected to network. Triggering sync."));
    });
}

// Each accepted trigger puts a new timer in m_pending in place of the waiting one, so the window
// starts over: edits at 0, 10 and 25 seconds give one sync at 55 seconds. A trigger refused by the
// checks leaves a waiting timer as it is.
QCoro::Task<void> SyncTriggerNotifier::triggerSync() {
    if (!isSyncableUser(m_currentUser())) {
        AppLogger::log(QStringLiteral("Skipping sync: no authenticated user"), kTag);
        co_return;
    }
    if (!autoSyncAllowed()) {
        AppLogger::log(QStringLiteral("Automatic sync is off: sync trigger ignored"), kTag);
        co_return;
    }
    AppLogger::log(QStringLiteral("Sync trigger received (debounce window: 30s)"), kTag);
    // The user is checked now, not when the timer fires: the engine itself skips a missing or guest user.
    m_pending = m_clock.schedule(kDebounce, [this] { runDebouncedSync(); });
}

void SyncTriggerNotifier::runDebouncedSync() {
    // The setting may have been turned off while the window ran.
    if (!autoSyncAllowed()) {
        AppLogger::log(QStringLiteral("Automatic sync is off: debounced sync dropped"), kTag);
        return;
    }
    AppLogger::log(QStringLiteral("Debounce window expired. Triggering differential sync."), kTag);
    // The task is not awaited, as a timer callback has no one waiting for it. It works on the
    // repository and not on this object, so a run under way does not depend on the notifier, but
    // the repository must outlive it.
    runLogged(m_repository, QStringLiteral("Error during debounced sync"));
}

QCoro::Task<void> SyncTriggerNotifier::triggerBackgroundSync() {
    return runBackgroundSync(QStringLiteral("App resumed. Triggering background sync (no debounce)."));
}

// Both checks are made once, when the trigger arrives; turning the setting off later does not stop
// a run already started.
QCoro::Task<void> SyncTriggerNotifier::runBackgroundSync(QString reason) {
    if (!isSyncableUser(m_currentUser()))
        co_return;
    if (!autoSyncAllowed()) {
        AppLogger::log(QStringLiteral("Automatic sync is off: background sync skipped"), kTag);
        co_return;
    }
    AppLogger::log(reason, kTag);
    co_await runLogged(m_repository, QStringLiteral("Error during background sync"));
}

// The gate is deliberately absent here, but a syncable user is still required.
QCoro::Task<void> SyncTriggerNotifier::triggerUserSync() {
    if (!isSyncableUser(m_currentUser()))
        co_return;
    AppLogger::log(QStringLiteral("Sync requested by the user"), kTag);
    co_await runLogged(m_repository, QStringLiteral("Error during requested sync"));
}

// Dropping the task does not cancel it: the coroutine runs on, and a failure ends in the log.
void SyncTriggerNotifier::requestUserSync() {
    triggerUserSync();
}

void SyncTriggerNotifier::requestSync() {
    triggerSync();
}

void SyncTriggerNotifier::requestBackgroundSync() {
    triggerBackgroundSync();
}

} // namespace qm
