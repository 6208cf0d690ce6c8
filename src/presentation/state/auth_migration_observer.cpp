/*
 * Reacts to account changes by running local cleanup, device resolution, data migration and sync
 * as one queued job per change. onTransition() compares the previous and next user, takes a hold
 * on the sync engine at once and queues a job; drain() runs the jobs one after another. A job
 * first deals with the earlier account's rows, releases the hold, and only then goes on to work
 * that needs sync runs. The stored last-synced user id lets a sign-in notice that the local cache
 * belongs to another account. The push before sign-out goes through the same queue.
 */
#include "presentation/state/auth_migration_observer.h"

#include "core/errors/error_text.h"
#include "core/network/mobile_api_client.h"
#include "core/services/connectivity_service.h"
#include "core/services/device_resolve_response.h"
#include "core/services/unified_device_service.h"
#include "core/storage/preference_store.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "core/utils/next_emission.h"
#include "data/sync/prior_account_cache_clear.h"
#include "data/sync/sync_engine.h"
#include "domain/repositories/sync_repository.h"
#include "domain/repositories/watch.h"
#include "presentation/state/auth_state_notifier.h"

#include <QElapsedTimer>

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kTag = u"AuthMigration"_s;

void log(const QString& message) {
    AppLogger::log(message, kTag);
}

// The fixed text, then what failed.
void logFailure(const QString& text, const std::exception_ptr& error) {
    log(text + errorText(error));
}

// An id shorter than eight characters comes back whole. The result is for log lines, not for
// comparing ids.
QString shortId(const QString& id) {
    return id.left(8);
}

// Taken when the account changes, released once the earlier account's rows are put aside (or the sequence
// is dropped): no sync run starts in between, so a new user's run never sends what the earlier one left.
class RunHold {
public:
    explicit RunHold(SyncEngine& engine) : m_engine(&engine) { engine.holdRuns(); }
    ~RunHold() { release(); }
    RunHold(const RunHold&) = delete;
    RunHold& operator=(const RunHold&) = delete;
    // A second call does nothing, because the pointer is cleared by the first; the destructor
    // after an explicit release therefore does not resume the engine twice.
    void release() {
        if (m_engine)
            m_engine->resumeRuns();
        m_engine = nullptr;
    }

private:
    // Not owned: the engine must outlive the hold. Null once released.
    SyncEngine* m_engine;
};

} // namespace

AuthMigrationObserver::AuthMigrationObserver(AuthMigrationServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {}

AuthMigrationObserver::~AuthMigrationObserver() = default;

// Steps run in the order they were added, at the end of the post-auth sequence; the name only
// labels a failure in the log.
void AuthMigrationObserver::addPostSignInStep(QString name, PostSignInStep step) {
    m_postSignInSteps.emplace_back(std::move(name), std::move(step));
}

void AuthMigrationObserver::start() {
    if (m_started)
        return;
    // Without this flag a second call would connect again, and each transition would queue its job
    // twice.
    m_started = true;
    connect(&m_services.auth, &AuthStateNotifier::transitioned, this, &AuthMigrationObserver::onTransition);
}

void AuthMigrationObserver::onTransition(const std::optional<UserEntity>& previous,
                                         const std::optional<UserEntity>& next) {
    // The same real user twice, or two states without a real user, match no branch below and queue
    // nothing.
    const bool prevReal = isRealUser(previous);
    const bool nextReal = isRealUser(next);
    if (prevReal && !nextReal) {
        const QString prior = previous->id();
        log(u"Auth transition detected: "_s + prior +
            u" -> signed out. Clearing last-account local cache."_s);
        // Taken here and not inside the job, because the job may wait behind others while new sync
        // runs could still start. Copies of the lambda share the one hold, and it ends with the
        // last copy if the job never gets to release it.
        auto hold = std::make_shared<RunHold>(m_services.engine);
        enqueue([this, prior, hold]() -> QCoro::Task<void> {
            co_await runLogoutLocalCleanup(prior);
            hold->release();
        });
    } else if (nextReal && !prevReal) {
        const QString incoming = next->id();
        log(u"Auth transition detected: Guest/null -> "_s + incoming +
            u". Resolving device, migrating data, and triggering full sync."_s);
        auto hold = std::make_shared<RunHold>(m_services.engine);
        enqueue([this, incoming, hold]() -> QCoro::Task<void> {
            co_await purgeStaleDeviceCacheIfNeeded(incoming);
            // The hold has to end before the next call, which asks for sync runs that a hold keeps
            // from starting.
            hold->release();
            co_await runPostAuthSequence(incoming, true);
        });
    } else if (prevReal && nextReal && previous->id() != next->id()) {
        const QString prior = previous->id();
        const QString incoming = next->id();
        log(u"Auth transition detected: user changed ("_s + prior + u" -> "_s + incoming +
            u"). Clearing prior-account cache, then resolving device and full sync."_s);
        auto hold = std::make_shared<RunHold>(m_services.engine);
        enqueue([this, prior, incoming, hold]() -> QCoro::Task<void> {
            // The transition names the earlier user, so the stored id is not consulted here;
            // runAccountSwitchSequence() overwrites it afterwards.
            co_await clearPriorAccountLocalCache(prior);
            hold->release();
            co_await runAccountSwitchSequence(incoming);
        });
    }
}

void AuthMigrationObserver::enqueue(Job job) {
    m_jobs.push_back(std::move(job));
    // A drain under way picks the new job up in its loop; starting a second one would let two
    // account sequences overlap.
    if (!m_draining)
        drain();
}

QCoro::Task<void> AuthMigrationObserver::drain() {
    // Set before a job can suspend, so an enqueue() that happens meanwhile only appends.
    m_draining = true;
    while (!m_jobs.empty()) {
        // Moved into the coroutine frame because the job's coroutine reads its lambda's captures
        // from this object until it ends; the queue entry is removed right away.
        const Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        try {
            co_await job();
        } catch (...) {
            // The steps catch their own failures; this is the last guard of a fire-and-forget sequence.
            logFailure(u"Account sequence failed: "_s, std::current_exception());
        }
    }
    // Cleared before the signal, so a waiter that wakes and tests the flag finds the queue idle.
    m_draining = false;
    Q_EMIT becameIdle();
}

QCoro::Task<void> AuthMigrationObserver::waitUntilIdle() {
    // A loop, not a single wait: a new job may have started another drain before the waiter
    // resumes.
    while (m_draining)
        co_await nextEmission(this, &AuthMigrationObserver::becameIdle);
}

QCoro::Task<bool> AuthMigrationObserver::waitUntilIdle(std::chrono::milliseconds bound) {
    QElapsedTimer waited;
    waited.start();
    while (m_draining) {
        // The bound covers the whole wait and not each signal. With a bound of 1000 ms and 300 ms
        // gone, the next wait gets at most 700 ms. The queue is tested before the time, so
        // becoming idle right at the limit still gives true.
        const std::chrono::milliseconds left = bound - std::chrono::milliseconds(waited.elapsed());
        if (left <= std::chrono::milliseconds::zero())
            co_return false;
        co_await nextEmission(this, &AuthMigrationObserver::becameIdle, left);
    }
    co_return true;
}

QCoro::Task<void> AuthMigrationObserver::pushPendingChangesBeforeSignOut() {
    // Shared by the queued push and the timer; whichever comes first sets it. True means that the
    // push has ended, even if it failed, and false that the time ran out. Waiting behind earlier
    // jobs in the queue counts against the limit too.
    auto done = Watch<bool>::create();
    enqueue([this, done]() -> QCoro::Task<void> {
        co_await pushPendingChanges();
        if (!done->hasValue())
            done->set(true);
    });
    Clock& clock = m_services.clock ? *m_services.clock : Clock::system();
    // Running out of time ends only the wait: the queued push is not cancelled.
    const TimerHandle limit = clock.schedule(kSignOutPushWait, [done] {
        if (!done->hasValue())
            done->set(false);
    });
    if (!co_await firstValue(done))
        log(u"Signing out without waiting any longer for the push of pending changes; they stay pending."_s);
}

QCoro::Task<void> AuthMigrationObserver::pushPendingChanges() {
    try {
        const std::optional<UserEntity> user = m_services.auth.currentUser();
        // Without a real user or a connection the push ends at once, so the sign-out does not use
        // up its wait.
        if (!isRealUser(user) || !m_services.connectivity.isOnline())
            co_return;
        log(u"Pushing pending changes of "_s + shortId(user->id()) + u"… before sign-out."_s);
        // A run already going folds this request into one more run; both have ended when idle.
        co_await m_services.sync.triggerDifferentialSync();
        co_await m_services.engine.waitUntilIdle();
    } catch (...) {
        logFailure(u"Pushing pending changes before sign-out failed: "_s, std::current_exception());
    }
}

QCoro::Task<bool> AuthMigrationObserver::resolveDevice() {
    try {
        // The resolver gets its own share of the client, which keeps it alive for as long as the
        // resolver exists.
        std::shared_ptr<MobileApiClient> api = m_services.api;
        UnifiedDeviceService::ResolveFunction resolver =
            [api](UnifiedDeviceService::ResolveArgs args) -> QCoro::Task<DeviceResolveResponse> {
            co_return co_await postDevicesResolve(*api, args.deviceName, args.existingDeviceId,
                                                  args.platform);
        };
        co_await m_services.devices.resolveWithAccount(std::move(resolver));
        co_return true;
    } catch (...) {
        logFailure(u"Device resolve failed during post-auth sequence: "_s, std::current_exception());
        co_return false;
    }
}

// Each step catches and logs its own failure, so the ones after it still run. The order matters:
// links are released and guest data is migrated before the full sync, so that the sync finds both.
QCoro::Task<void> AuthMigrationObserver::runPostAuthSequence(QString userId, bool migrateGuest) {
    // What the device kept for this account while it was away is its own to send again.
    try {
        const int released = co_await m_services.cacheClear.releaseHeldLinks(userId);
        if (released > 0)
            log(QStringLiteral("Released %1 link(s) kept for %2….").arg(released).arg(shortId(userId)));
    } catch (...) {
        logFailure(u"Releasing the links kept for the account failed: "_s, std::current_exception());
    }
    // Only the full sync and the pending account link depend on this answer; the guest migration
    // and the added steps run either way.
    const bool resolved = co_await resolveDevice();
    if (migrateGuest) {
        try {
            co_await m_services.sync.migrateGuestData(userId);
        } catch (...) {
            logFailure(u"Guest data migration failed: "_s, std::current_exception());
        }
    }
    if (resolved) {
        try {
            // A full sync, pulling only what changed since each workspace's cursor: a new account has none (its
            // earlier data went with its cursors), so it pulls everything; after the guest's data was taken
            // over, the run that did so has just set them.
            co_await m_services.sync.triggerFullSyncSinceCursor();
            // A run that was going takes the request as a follow-up; the sequence ends after both.
            co_await m_services.engine.waitUntilIdle();
        } catch (...) {
            logFailure(u"Full sync failed during post-auth sequence: "_s, std::current_exception());
        }
        // Reached even after a failed full sync, as that failure was caught above. The hook is
        // optional.
        if (m_completePendingLink) {
            try {
                co_await m_completePendingLink(userId);
            } catch (...) {
                logFailure(u"Pending account-link completion failed during post-auth sequence: "_s,
                           std::current_exception());
            }
        }
    } else {
        log(u"Skipping post-auth full sync — device resolve failed (avoids sync_meta / header device split)."_s);
    }
    for (const auto& [name, step] : m_postSignInSteps) {
        try {
            co_await step(userId);
        } catch (...) {
            logFailure(name + u" failed during post-auth sequence: "_s, std::current_exception());
        }
    }
}

QCoro::Task<void> AuthMigrationObserver::runAccountSwitchSequence(QString newUserId) {
    // The caller has finished clearing the earlier account by now, so the device can be marked as
    // the new user's. The false below skips the guest migration, since a change between two real
    // accounts has no guest in between.
    writeLastSyncedUserId(newUserId);
    co_await runPostAuthSequence(newUserId, false);
}

QCoro::Task<void> AuthMigrationObserver::purgeStaleDeviceCacheIfNeeded(QString incomingUserId) {
    const std::optional<QString> stored = readLastSyncedUserId();
    // With "A" stored and "B" signing in, the cache of A is cleared. With "A" signing in again, or
    // nothing stored, the local rows stay.
    if (stored && *stored != incomingUserId) {
        log(u"Persisted last-synced user ("_s + shortId(*stored) + u"…) differs from incoming sign-in ("_s +
            shortId(incomingUserId) + u"…) — purging stale device cache before sync."_s);
        co_await clearPriorAccountLocalCache(*stored);
    }
    // Written after the clear: if the application ends in between, the old id is still stored and
    // the next sign-in purges again.
    writeLastSyncedUserId(incomingUserId);
}

QCoro::Task<void> AuthMigrationObserver::runLogoutLocalCleanup(QString priorUserId) {
    co_await clearPriorAccountLocalCache(priorUserId);
    // Removed last, so that a cleanup cut short leaves the id behind for
    // purgeStaleDeviceCacheIfNeeded() to compare at the next sign-in.
    clearLastSyncedUserId();
}

QCoro::Task<void> AuthMigrationObserver::clearPriorAccountLocalCache(QString priorUserId) {
    try {
        // A run of the earlier user stops at its next workspace boundary; nothing it writes may follow. No
        // other run starts meanwhile: the account change holds them until the clear is done.
        co_await m_services.engine.waitUntilIdle();
        // Unsynced links of the earlier user may be kept instead of cleared; releaseHeldLinks()
        // takes them up when that account signs in again.
        const PriorAccountCacheClearResult result = co_await m_services.cacheClear.clear(priorUserId);
        log(u"Cleared local cache for prior user "_s + shortId(priorUserId) + u"…"_s);
        if (result.linksKept > 0)
            log(QStringLiteral("Kept %1 unsynced link(s) of %2… for its next sign-in.")
                    .arg(result.linksKept)
                    .arg(shortId(priorUserId)));
    } catch (...) {
        logFailure(u"Prior-account cache clear failed: "_s, std::current_exception());
    }
}

std::optional<QString> AuthMigrationObserver::readLastSyncedUserId() {
    try {
        return m_services.preferences().getString(QString::fromLatin1(kLastSyncedUserKey));
    } catch (...) {
        // A failed read gives the same answer as a missing entry, so the sign-in goes on without a
        // purge.
        logFailure(u"Failed to read last-synced user id: "_s, std::current_exception());
        return std::nullopt;
    }
}

void AuthMigrationObserver::writeLastSyncedUserId(const QString& userId) {
    // The store is fetched inside the try as well, so a failure to obtain it is logged like a
    // failed write and does not stop the sequence.
    try {
        m_services.preferences().setString(QString::fromLatin1(kLastSyncedUserKey), userId);
    } catch (...) {
        logFailure(u"Failed to persist last-synced user id: "_s, std::current_exception());
    }
}

void AuthMigrationObserver::clearLastSyncedUserId() {
    try {
        // With the entry gone, the next sign-in has no earlier account to compare with and purges
        // nothing.
        m_services.preferences().remove(QString::fromLatin1(kLastSyncedUserKey));
    } catch (...) {
        logFailure(u"Failed to clear last-synced user id: "_s, std::current_exception());
    }
}

} // namespace qm
