/*
 * Decides when the device itself runs link health batches and adds up how many links they
 * examined. The user and sync status signals lead to syncTimerToPolicy(), which cancels the
 * periodic timer or, if it is not running, arms it together with one delayed first run. Both
 * timers end in runQuietly(), which asks the policy once more, awaits one batch of the service and
 * adds its result to the count.
 */
#include "presentation/state/link_health_scheduler.h"

#include "core/utils/app_logger.h"
#include "domain/entities/sync_status_entity.h"
#include "domain/repositories/watch.h"
#include "presentation/state/current_user.h"
#include "presentation/state/link_health_service.h"
#include "presentation/state/sync_status_state.h"

#include <QPointer>

#include <algorithm>

namespace qm {

LinkHealthScheduler::LinkHealthScheduler(LinkHealthService& service, CurrentUser& user,
                                         SyncStatusState& syncStatus, Clock& clock, Options options,
                                         QObject* parent)
    : QObject(parent), m_service(service), m_user(user), m_syncStatus(syncStatus), m_clock(clock),
      m_options(options) {
    connect(&m_user, &CurrentUser::changed, this, &LinkHealthScheduler::syncTimerToPolicy);
    connect(&m_syncStatus, &SyncStatusState::statusChanged, this, &LinkHealthScheduler::syncTimerToPolicy);
    connect(&m_syncStatus, &SyncStatusState::watchReplaced, this, &LinkHealthScheduler::syncTimerToPolicy);
    syncTimerToPolicy();
}

LinkHealthScheduler::LinkHealthScheduler(LinkHealthService& service, CurrentUser& user,
                                         SyncStatusState& syncStatus, Clock& clock, QObject* parent)
    : LinkHealthScheduler(service, user, syncStatus, clock, Options(), parent) {}

LinkHealthScheduler::~LinkHealthScheduler() = default;

bool LinkHealthScheduler::shouldRunLocalLinkHealth() const {
    if (m_user.isGuest())
        return true;
    // A signed-in user: the server checks synced links, so the device does only until a first sync.
    const std::shared_ptr<Watch<SyncStatusEntity>> status = m_syncStatus.watch();
    if (!status || status->error() || !status->hasValue())
        return true; // still loading, or the status could not be read
    return !status->current().lastSyncAt().has_value();
}

void LinkHealthScheduler::syncTimerToPolicy() {
    if (!shouldRunLocalLinkHealth()) {
        m_periodic.cancel();
        return;
    }
    // Already armed: a further signal must neither restart the period nor add another first run.
    if (m_periodic.isActive())
        return;
    schedulePeriodic();
    // Drops the handles of first runs that are over, so the list does not grow each time the
    // checks become allowed again. Several may still be pending: allowed at 0 s, refused at 5 s
    // and allowed at 8 s gives first runs at 15 s and 23 s.
    std::erase_if(m_firstRuns, [](const TimerHandle& run) { return !run.isActive(); });
    QPointer<LinkHealthScheduler> self(this);
    m_firstRuns.push_back(m_clock.schedule(m_options.firstRunDelay, [self] {
        if (self)
            self->runQuietly();
    }));
}

void LinkHealthScheduler::schedulePeriodic() {
    m_periodic = m_clock.schedule(m_options.period, [this] {
        // Armed again before the batch starts, so the period does not stretch by the time a batch
        // takes.
        schedulePeriodic();
        runQuietly();
    });
}

QCoro::Task<void> LinkHealthScheduler::runQuietly() {
    QPointer<LinkHealthScheduler> self(this);
    try {
        if (!shouldRunLocalLinkHealth())
            co_return;
        const int examined = co_await m_service.runBatch();
        // The scheduler may have been destroyed during the await, so `self` is tested before any
        // member is touched.
        if (!self || examined <= 0)
            co_return;
        m_examined += examined;
        Q_EMIT examinedCountChanged();
    } catch (...) {
        // Both callers drop the task, so a failure has to end here; only the logger is used, as
        // the scheduler may be gone.
        AppLogger::ErrorOptions logOptions;
        logOptions.error = std::current_exception();
        AppLogger::error(QStringLiteral("Scheduled health check failed"),
                         QStringLiteral("LinkHealthProvider"), logOptions);
    }
}

} // namespace qm
