#include "presentation/state/sync_trigger_notifier.h"

#include "core/utils/app_logger.h"
#include "domain/repositories/sync_repository.h"

namespace qm {

namespace {

const QString kTag = QStringLiteral("SyncTrigger");

// The engine's failures are logged here and never reach the caller: a sync that did not run is retried
// by the next trigger.
QCoro::Task<void> runLogged(SyncRepository& repository, QString failureMessage) {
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

SyncTriggerNotifier::~SyncTriggerNotifier() = default;

QCoro::Task<void> SyncTriggerNotifier::triggerSync() {
    if (!isSyncableUser(m_currentUser())) {
        AppLogger::log(QStringLiteral("Skipping sync: no authenticated user"), kTag);
        co_return;
    }
    AppLogger::log(QStringLiteral("Sync trigger received (debounce window: 30s)"), kTag);
    // The user is checked now, not when the timer fires: the engine itself skips a missing or guest user.
    m_pending = m_clock.schedule(kDebounce, [this] { runDebouncedSync(); });
}

void SyncTriggerNotifier::runDebouncedSync() {
    AppLogger::log(QStringLiteral("Debounce window expired. Triggering differential sync."), kTag);
    runLogged(m_repository, QStringLiteral("Error during debounced sync"));
}

QCoro::Task<void> SyncTriggerNotifier::triggerBackgroundSync() {
    if (!isSyncableUser(m_currentUser()))
        co_return;
    AppLogger::log(QStringLiteral("App resumed. Triggering background sync (no debounce)."), kTag);
    co_await runLogged(m_repository, QStringLiteral("Error during background sync"));
}

void SyncTriggerNotifier::requestSync() {
    triggerSync();
}

void SyncTriggerNotifier::requestBackgroundSync() {
    triggerBackgroundSync();
}

} // namespace qm
