/*
 * Runs one sync at a time for the signed-in user and folds requests that arrive meanwhile into a
 * single follow-up. triggerSync takes the run, runOnce checks the user, and runWorkspaces settles
 * the personal workspace id, then puts the personal workspace and the teams through syncWorkspace:
 * deletes out, entity sync, remote deletes in, media up, media down. endOfRun frees the engine and
 * either announces idleness or schedules the follow-up. The flags for running, pending, held,
 * scheduled and shut down are shared by these steps without a lock and can change across an await.
 * Progress and results reach listeners through updateStatus.
 */
#include "data/database/app_database.h"

#include "data/sync/sync_engine.h"

#include "core/errors/error_text.h"
#include "core/services/connectivity_service.h"
#include "core/services/unified_device_service.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "core/utils/next_emission.h"
#include "data/database/daos/sync_meta_dao.h"
#include "data/database/daos/workspaces_dao.h"
#include "data/sync/full_sync_depth.h"
#include "data/sync/media_sync_service.h"
#include "data/sync/personal_workspace_reconciler.h"
#include "data/sync/sync_engine_services.h"
#include "data/sync/sync_result.h"
#include "data/sync/workspace_access_revoked.h"
#include "data/sync/workspace_revoked_purge.h"
#include "domain/entities/user_entity.h"
#include "domain/repositories/auth_repository.h"
#include "domain/repositories/workspace_repository.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kTag = u"SyncEngine"_s;
const QString kFeature = u"sync"_s;

void log(const QString& message) {
    AppLogger::log(message, kTag);
}

// Enough of an id to tell log lines apart: the first eight characters, or the whole id when it is
// shorter.
QString shortId(const QString& id) {
    return id.left(8);
}

QString timeText(const std::optional<QDateTime>& time) {
    return time ? time->toUTC().toString(Qt::ISODateWithMs) : u"null"_s;
}

} // namespace

// The services are shared because the log flush begun in endOfRun may outlast the engine. The
// other collaborators are held by reference and must outlive it. Without a clock in the options
// the system clock is used.
SyncEngine::SyncEngine(std::shared_ptr<SyncEngineServices> services, SyncMetaDao& syncMeta,
                       WorkspacesDao& workspaces, WorkspaceRepository& workspaceRepository,
                       PersonalWorkspaceReconciler& reconciler, WorkspaceRevokedPurge& purge,
                       ConnectivityService& connectivity, AuthRepository& auth, UnifiedDeviceService& devices,
                       Options options, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_syncMeta(syncMeta), m_workspaces(workspaces),
      m_workspaceRepository(workspaceRepository), m_reconciler(reconciler), m_purge(purge),
      m_connectivity(connectivity), m_auth(auth), m_devices(devices),
      m_clock(options.clock ? *options.clock : Clock::system()) {}

SyncEngine::~SyncEngine() = default;

void SyncEngine::startAutoSync() {
    // The hook lives as long as the process; its removal function is not needed.
    m_connectivity.onReconnect([this] {
        log(u"Device reconnected to network. Triggering sync."_s);
        // A reconnect in the middle of a run starts nothing now; triggerSync notes it for the
        // follow-up.
        triggerSync(false);
    });
}

// Each caller gets a stream of its own that starts with the current status. The stream is the
// connection's context object, so the connection ends with it, and the slot holds a raw pointer
// because a shared one would keep the stream alive through its own connection.
std::shared_ptr<Watch<SyncStatusEntity>> SyncEngine::syncStatusStream() {
    auto stream = Watch<SyncStatusEntity>::of(m_status);
    Watch<SyncStatusEntity>* target = stream.get();
    connect(this, &SyncEngine::statusPublished, target, [this, target] { target->set(m_status); });
    return stream;
}

// The merged status is stored before the signal goes out, because the slots of syncStatusStream
// read m_status rather than take an argument.
void SyncEngine::updateStatus(const SyncStatusEntity::Update& update) {
    m_status = m_status.copyWith(update);
    Q_EMIT statusPublished();
}

// A request that meets a run or a hold is remembered, not queued: three triggers during one run
// give one follow-up, with the greatest FullSync among them. Awaiting this call covers a run only
// when one was free to start; otherwise it returns at once.
QCoro::Task<void> SyncEngine::triggerSync(FullSync full) {
    if (m_shutDown)
        co_return;
    if (m_running || m_holds > 0) {
        m_pending = true;
        m_pendingFull = std::max(m_pendingFull, full);
        co_return;
    }
    // A follow-up is about to start: this trigger joins it rather than running ahead of it.
    if (m_followUpScheduled) {
        m_followUpFull = std::max(m_followUpFull, full);
        co_return;
    }
    // Set before the first await, so a trigger that arrives while runOnce is suspended finds the
    // run taken.
    m_running = true;
    co_await runOnce(full);
    endOfRun();
}

void SyncEngine::endOfRun() {
    // The flush is started but not awaited, so a slow one does not delay the end of the run. The
    // services go in as a parameter because a coroutine keeps its parameters in its frame, while a
    // capture would die with the temporary lambda. It catches its own failures, as nobody awaits
    // them.
    [](std::shared_ptr<SyncEngineServices> services) -> QCoro::Task<void> {
        try {
            co_await services->flushSyncLog();
        } catch (...) {
            log(u"sync log flush failed: "_s + errorText(std::current_exception()));
        }
    }(m_services);
    m_running = false;
    if (m_shutDown)
        m_pending = false;
    // Under a hold m_pending stays set, so resumeRuns can start the request later. When a
    // follow-up is scheduled becameIdle is left out: waiters would only find m_followUpScheduled
    // set and wait again.
    if (!m_pending || m_holds > 0) {
        Q_EMIT becameIdle();
        return;
    }
    scheduleFollowUp();
}

// Holds are counted, so two holders need two calls of resumeRuns before runs start again. A run
// already going is not interrupted.
void SyncEngine::holdRuns() {
    ++m_holds;
}

void SyncEngine::resumeRuns() {
    if (m_holds == 0)
        return;
    --m_holds;
    // Nothing is scheduled while a run or a follow-up is still due to end, because endOfRun will
    // then find m_pending and schedule it. A second timer here would start a run too many.
    if (m_holds == 0 && m_pending && !m_running && !m_followUpScheduled && !m_shutDown)
        scheduleFollowUp();
}

void SyncEngine::scheduleFollowUp() {
    // The request moves from the pending fields to the follow-up fields, which leaves the pending
    // ones free to collect requests made after this point.
    m_followUpFull = m_pendingFull;
    m_pending = false;
    m_pendingFull = FullSync::no;
    m_followUpScheduled = true;
    // The follow-up starts on a later turn of the event loop, after this run's end has been seen.
    QTimer::singleShot(0, this, [this] {
        // Cleared before triggerSync is called, which would otherwise join the follow-up it is
        // meant to start and never run. The strength is read only now, so triggers that joined
        // since scheduling count too.
        m_followUpScheduled = false;
        const FullSync full = m_followUpFull;
        m_followUpFull = FullSync::no;
        if (m_shutDown || m_holds > 0) {
            // Held meanwhile: the request waits for the runs to resume.
            if (!m_shutDown) {
                m_pending = true;
                m_pendingFull = std::max(m_pendingFull, full);
            }
            // Waiters were not told of idleness when the follow-up was scheduled, so they must be
            // told here that it will not run.
            Q_EMIT becameIdle();
            return;
        }
        triggerSync(full);
    });
}

// The condition is checked again after each emission, since another listener may have started a
// new run by then. A request waiting under a hold does not count as busy.
QCoro::Task<void> SyncEngine::waitUntilIdle() {
    while (m_running || m_followUpScheduled)
        co_await nextEmission(this, &SyncEngine::becameIdle);
}

// Stops new runs at once and waits up to the bound for the current one, which ends itself at its
// next stoppedEarly check. Returns false when the bound passes first; the run is then still going
// and still uses the engine.
QCoro::Task<bool> SyncEngine::shutDown(std::chrono::milliseconds bound) {
    m_shutDown = true;
    m_pending = false;
    QElapsedTimer waited;
    waited.start();
    while (m_running || m_followUpScheduled) {
        // The bound covers the whole wait, not one emission: with 5000 ms allowed and 3200 ms
        // gone, the next wait gets 1800 ms.
        const std::chrono::milliseconds left = bound - std::chrono::milliseconds(waited.elapsed());
        if (left <= std::chrono::milliseconds::zero())
            break;
        co_await nextEmission(this, &SyncEngine::becameIdle, left);
    }
    const bool idle = !m_running && !m_followUpScheduled;
    if (!idle)
        log(u"Shutting down while a sync run is still going"_s);
    co_return idle;
}

// Lets no exception out: triggerSync calls endOfRun only after this returns, and m_running left
// set would turn later triggers into requests that never start.
QCoro::Task<void> SyncEngine::runOnce(FullSync full) {
    try {
        const std::optional<UserEntity> user = co_await m_auth.getCurrentUser();
        if (!user || user->id() == kGuestUserId) {
            log(u"No authenticated user or guest — skipping sync"_s);
            co_return;
        }
        co_await runWorkspaces(full, user->id());
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        const QString text = errorText(error);
        log(u"=== SYNC ERROR === "_s + text + u'\n');
        AppLogger::error(u"Sync Engine Error"_s, kTag, {error, {}, {}, kFeature});
        // Meant for failures that end the whole run, such as a failed reconcile. A failure inside
        // one workspace is caught in runWorkspaces and listed as a failed phase, so here the phase
        // list is cleared and the message stands alone.
        SyncStatusEntity::Update failed;
        failed.isSyncing = false;
        failed.errorMessage = text;
        failed.clearSyncFailedPhases = true;
        updateStatus(failed);
    }
}

QCoro::Task<void> SyncEngine::runWorkspaces(FullSync full, QString userId) {
    const bool forceFullSync = full != FullSync::no;
    const QString deviceId = co_await m_devices.deviceIdForHeaders(true);
    log(u"=== SYNC START === user="_s + shortId(userId) + u"… device="_s + shortId(deviceId) + u"… force="_s +
        (forceFullSync ? u"true"_s : u"false"_s));
    {
        SyncStatusEntity::Update start;
        start.isSyncing = true;
        start.currentPhase = u"preparing"_s;
        start.progress = 0.0;
        start.clearErrorMessage = true;
        start.clearSyncFailedPhases = true;
        updateStatus(start);
    }
    OrderedJsonObject triggered;
    triggered.insert(u"forceFull"_s, forceFullSync);
    triggered.insert(u"strategy"_s, u"merge"_s);
    co_await m_services->logSyncEvent(deviceId, u"sync_triggered"_s, userId, triggered, true);

    // The id has to be settled before the list is built from it, and the refresh comes before the
    // list so that it can pick up team changes. While the workspace's own id is unknown this is
    // the user id.
    QString personalId = co_await m_reconciler.reconcileIfNeeded(userId, deviceId);
    co_await m_workspaceRepository.refreshFromRemote(WorkspaceRefreshOptions{});
    const QStringList workspaceIds = co_await workspaceIdsForSync(userId, personalId);
    log(u"Workspace sync scope: "_s + QString::number(workspaceIds.size()) + u" workspace(s)"_s);

    const qint64 startedMs = m_clock.elapsedMs();
    QStringList failedPhases;
    {
        // Shows the stored times while the run is going. With no stored row the update carries
        // nothing.
        const std::optional<SyncMetaData> meta =
            co_await m_syncMeta.getSyncMeta(deviceId, userId, personalId);
        SyncStatusEntity::Update known;
        if (meta) {
            known.lastSyncAt = meta->lastSyncAt;
            known.lastFullSyncAt = meta->lastFullSyncAt;
            known.lastSyncKind = meta->lastSyncStatus;
        }
        updateStatus(known);
    }

    for (const QString& workspaceId : workspaceIds) {
        // Checked before each workspace, because the user may sign out or the application may
        // close during an await. A workspace already begun is carried through, so this is how
        // finely a run can be stopped.
        if (co_await stoppedEarly(userId))
            co_return;
        // The exception is carried out of the handler because co_await is not allowed inside a
        // catch block, and handling a revoked workspace has to await.
        std::exception_ptr failure;
        try {
            const SyncResult result =
                co_await syncWorkspace(deviceId, full, personalId, userId, workspaceId);
            // Phases are added without the workspace's name, so two workspaces with failed uploads
            // give "media-upload" twice. Only an exception adds an entry that names the workspace.
            failedPhases += result.failedPhases;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure)
            continue;
        std::optional<QString> revokedId;
        try {
            std::rethrow_exception(failure);
        } catch (const WorkspaceAccessRevokedException& revoked) {
            revokedId = revoked.workspaceId(); // not a failed phase: purged or remapped below
        } catch (...) {
            AppLogger::error(u"Workspace "_s + workspaceId + u" sync failed — continuing other workspaces"_s,
                             kTag, {failure, {}, {}, kFeature});
            failedPhases << u"workspace:"_s + workspaceId;
        }
        if (revokedId)
            co_await handleRevokedWorkspace(*revokedId, userId, deviceId, personalId);
    }
    // Repeated after the last workspace, so that a run is not recorded as completed for a user who
    // left during it.
    if (co_await stoppedEarly(userId))
        co_return;
    if (personalId == userId) {
        // The personal workspace's own id was not known: what this run sent may have given the server its
        // first row, which tells it. The rows and the run's bookkeeping move to it now, so the next run names
        // the workspace (and may pull by delta) instead of syncing without its id again.
        personalId = co_await m_reconciler.reconcileIfNeeded(userId, deviceId);
    }

    const QDateTime recordedAt = m_clock.now();
    // Recorded even when some phases failed: this is the time of the run, while lastSyncAt is the
    // cursor and is read back unchanged for the log. The personal workspace's row stands for the
    // run as a whole.
    co_await m_syncMeta.recordSyncRunCompleted(deviceId, userId, recordedAt, personalId);
    const std::optional<SyncMetaData> meta = co_await m_syncMeta.getSyncMeta(deviceId, userId, personalId);
    const std::optional<QDateTime> lastSyncAt = meta ? meta->lastSyncAt : std::nullopt;
    // The run time is preferred for display; a row without one shows its cursor, and with neither
    // the time just taken is shown.
    const QDateTime shown =
        meta && meta->lastSyncRunAt ? *meta->lastSyncRunAt : lastSyncAt.value_or(recordedAt);
    log(u"=== SYNC COMPLETE === "_s + QString::number(m_clock.elapsedMs() - startedMs) +
        u"ms total, lastSyncAt="_s + timeText(lastSyncAt) + u" lastRunAt="_s + timeText(shown));
    SyncStatusEntity::Update done;
    done.isSyncing = false;
    done.lastSyncAt = shown;
    if (meta) {
        done.lastFullSyncAt = meta->lastFullSyncAt;
        done.lastSyncKind = meta->lastSyncStatus;
    }
    // A run with failed phases still ends without an error message; the phase list alone reports
    // them.
    done.clearErrorMessage = true;
    if (failedPhases.isEmpty())
        done.clearSyncFailedPhases = true;
    else
        done.syncFailedPhases = failedPhases;
    updateStatus(done);
}

// Being signed out counts as no, just as another account does.
QCoro::Task<bool> SyncEngine::isStillSignedIn(QString userId) {
    const std::optional<UserEntity> user = co_await m_auth.getCurrentUser();
    co_return user && user->id() == userId;
}

// When this returns true the caller must simply return: the status has already been set to not
// syncing, and no completion is recorded. Shutdown is tested first, which spares the user lookup
// while closing.
QCoro::Task<bool> SyncEngine::stoppedEarly(QString userId) {
    if (m_shutDown)
        log(u"Application closing during sync — run stopped"_s);
    else if (co_await isStillSignedIn(userId))
        co_return false;
    else
        log(u"Signed-in user changed during sync — run stopped"_s);
    SyncStatusEntity::Update stopped;
    stopped.isSyncing = false;
    updateStatus(stopped);
    co_return true;
}

// The personal workspace comes first and no id appears twice. With personal p1 and teams t1, p1,
// t1 the result is p1, t1. A team row that carries the user id is left out, as that id only stands
// in for the personal workspace.
QCoro::Task<QStringList> SyncEngine::workspaceIdsForSync(QString userId, QString personalWorkspaceId) {
    QStringList ids{personalWorkspaceId};
    for (const WorkspaceEntry& team : co_await m_workspaces.getAllTeams()) {
        if (team.id == userId || team.id == personalWorkspaceId || ids.contains(team.id))
            continue;
        ids << team.id;
    }
    co_return ids;
}

// Decides between leaving the local rows alone and purging them. The user id used as a workspace
// id is never purged, and a personal workspace is purged only if the reconcile still gives the
// refused id. A refused team goes straight to the purge.
QCoro::Task<void> SyncEngine::handleRevokedWorkspace(QString revokedId, QString userId, QString deviceId,
                                                     QString personalWorkspaceId) {
    // A refusal met after another account signed in says nothing of this user's workspaces: the next session's
    // is not this run's to remap (the reconcile would point the client at this user's personal workspace and
    // seed its row again) nor to purge.
    if (!co_await isStillSignedIn(userId))
        co_return;
    if (revokedId == userId) {
        log(u"Legacy personal workspace id equals user id — skip purge"_s);
        OrderedJsonObject data;
        data.insert(u"old_workspace_id"_s, revokedId);
        data.insert(u"reason"_s, u"user_id_sentinel"_s);
        co_await m_services->logSyncEvent(deviceId, u"personal_workspace_remap_skip_purge"_s, userId, data,
                                          true);
        co_return;
    }
    if (revokedId == personalWorkspaceId) {
        // A different id means the refusal concerned an outdated one. The rows belong to the
        // user's workspace under its new id, so purging them would throw away live data.
        const QString current = co_await m_reconciler.reconcileIfNeeded(userId, deviceId);
        if (current != revokedId) {
            log(u"Personal workspace remapped "_s + revokedId + u" → "_s + current + u"; skip purge"_s);
            OrderedJsonObject data;
            data.insert(u"old_workspace_id"_s, revokedId);
            data.insert(u"new_workspace_id"_s, current);
            co_await m_services->logSyncEvent(deviceId, u"personal_workspace_remap_skip_purge"_s, userId,
                                              data, true);
            co_return;
        }
    }
    // A purge for a user who signed out meanwhile would remove the next user's view of nothing useful.
    if (!co_await isStillSignedIn(userId))
        co_return;
    log(u"Workspace access revoked for "_s + revokedId + u" — purging local cache"_s);
    co_await m_purge.purge(revokedId, userId, personalWorkspaceId);
    OrderedJsonObject data;
    data.insert(u"workspace_id"_s, revokedId);
    co_await m_services->logSyncEvent(deviceId, u"workspace_revoked_purge"_s, userId, data, true);
}

// Fills the status from stored bookkeeping without starting a run. It publishes nothing for a
// guest, a device without a stored id, or a user who has no recorded sync time.
QCoro::Task<void> SyncEngine::hydrateFromLocalMeta() {
    const std::optional<UserEntity> user = co_await m_auth.getCurrentUser();
    if (!user || user->id() == kGuestUserId)
        co_return;
    const std::optional<QString> deviceId = co_await m_devices.getStoredDeviceId();
    if (!deviceId || deviceId->isEmpty())
        co_return;
    const std::optional<WorkspaceEntry> personal = co_await m_workspaces.getPersonalByOwnerId(user->id());
    const QString personalId = personal ? personal->id : user->id();
    const std::optional<SyncMetaData> meta =
        co_await m_syncMeta.getSyncMeta(*deviceId, user->id(), personalId);
    if (!meta || (!meta->lastSyncRunAt && !meta->lastSyncAt))
        co_return;
    SyncStatusEntity::Update hydrated;
    // Same preference as at the end of a run, so the time shown does not jump between cursor and
    // run time after a restart.
    hydrated.lastSyncAt = meta->lastSyncRunAt ? meta->lastSyncRunAt : meta->lastSyncAt;
    hydrated.lastFullSyncAt = meta->lastFullSyncAt;
    hydrated.lastSyncKind = meta->lastSyncStatus;
    updateStatus(hydrated);
}

// --- one workspace ------------------------------------------------------------------------------------

QCoro::Task<void> SyncEngine::logWorkspaceSyncContext(QString deviceId, QString userId, QString workspaceId) {
    try {
        const std::optional<WorkspaceEntry> row = co_await m_workspaces.getById(workspaceId);
        if (!row)
            co_return;
        const bool isTeam = row->kind == u"team";
        // Ownership is tested first, so a user's own personal workspace is logged as "owner" too.
        // "personal" is left for a row that is neither a team nor owned by this user.
        const QString role = row->ownerId == userId ? u"owner"_s : isTeam ? u"member"_s : u"personal"_s;
        OrderedJsonObject data;
        data.insert(u"workspace_id"_s, workspaceId);
        data.insert(u"is_team"_s, isTeam);
        data.insert(u"team_id"_s, isTeam ? QJsonValue(workspaceId) : QJsonValue());
        data.insert(u"owner_id"_s, row->ownerId);
        data.insert(u"role"_s, role);
        if (isTeam)
            data.insert(u"max_team_size"_s, row->maxTeamSize);
        co_await m_services->logSyncEvent(deviceId, u"workspace_sync_context"_s, userId, data, true);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // A log entry is not worth losing a workspace's sync over, so expected failures end here.
        // Others go on to runWorkspaces, which counts the workspace as failed.
        if (!isExpectedFailure(error))
            throw;
        log(u"workspace_sync_context log skipped: "_s + errorText(error));
    }
}

// Serves both a planned full sync and the fallback from a differential one; the prefix, "full-" or
// "fallback-full-", tells them apart in the status. With sinceCursor the services pull from the
// cursor instead of from the beginning.
QCoro::Task<SyncResult> SyncEngine::runFullSync(QString prefix, QString userId, QString deviceId,
                                                QString workspaceId, bool isPersonal, bool sinceCursor) {
    log(u"[1/5] FULL SYNC starting…"_s);
    std::optional<SyncResult> result;
    std::exception_ptr failure;
    {
        // The scope spans the awaited sync and closes before the failure is passed on.
        const FullSyncDepthScope depth;
        try {
            SyncEngineServices::Progress progress = [this, prefix](const QString& phase, double value) {
                SyncStatusEntity::Update update;
                update.currentPhase = prefix + phase;
                update.progress = value;
                updateStatus(update);
            };
            if (sinceCursor)
                result = co_await m_services->performFullSyncSinceCursor(userId, deviceId, workspaceId,
                                                                         std::move(progress), isPersonal);
            else
                result = co_await m_services->performFullSync(userId, deviceId, workspaceId, std::move(progress),
                                                              isPersonal);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // A failure has to leave the method here, because result is empty then and is dereferenced
    // below.
    if (failure)
        rethrowIfWorkspaceRevoked(failure, workspaceId);
    log(u"[1/5] FULL SYNC done"_s);
    co_return *result;
}

// Takes one workspace through its steps in a fixed order and reports what failed. Failures counted
// by the media steps become failed phases, while an exception ends this workspace and goes to
// runWorkspaces.
QCoro::Task<SyncResult> SyncEngine::syncWorkspace(QString deviceId, FullSync fullSync,
                                                  QString personalWorkspaceId, QString userId,
                                                  QString workspaceId) {
    const QString workspaceShort = shortId(workspaceId);
    log(u"--- workspace "_s + workspaceShort + u"… ---"_s);
    co_await logWorkspaceSyncContext(deviceId, userId, workspaceId);

    const std::optional<SyncMetaData> meta = co_await m_syncMeta.getSyncMeta(deviceId, userId, workspaceId);
    const std::optional<QDateTime> lastSyncAt = meta ? meta->lastSyncAt : std::nullopt;
    // A workspace without a cursor has no starting point for a differential sync, so its first
    // sync is full whatever was asked.
    bool full = fullSync != FullSync::no || !lastSyncAt;
    if (!full) {
        std::exception_ptr failure;
        try {
            if (co_await m_services->remoteLinkDiffExceedsFullSyncThreshold(*lastSyncAt, workspaceId)) {
                log(u"Remote link diff > "_s + QString::number(kFullSyncThreshold) +
                    u" (heuristic) → FULL for workspace "_s + workspaceShort + u"…"_s);
                full = true;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // The heuristic only picks the mode, so an expected failure leaves the differential
            // sync in place. A revoked workspace must not go on, and an unexpected error is not
            // hidden.
            if (isWorkspaceAccessRevoked(failure) || !isExpectedFailure(failure))
                rethrowIfWorkspaceRevoked(failure, workspaceId);
            log(u"Diff volume heuristic skipped (continuing DIFF): "_s + errorText(failure) + u'\n');
        }
    }
    log(u"workspace="_s + workspaceShort + u"… lastSyncAt="_s + timeText(lastSyncAt) + u" → mode="_s +
        (full ? u"FULL"_s : u"DIFF"_s));

    log(u"Pushing local tombstones before entity sync…"_s);
    {
        SyncStatusEntity::Update phase;
        phase.currentPhase = u"delete-push"_s;
        updateStatus(phase);
    }
    // Sent before either kind of entity sync, so the server has been told of this device's deletes
    // before it is asked for rows.
    co_await m_services->pushLocalDeletes(userId, workspaceId);
    log(u"Local tombstone push done"_s);

    const bool isPersonal = workspaceId == personalWorkspaceId;
    SyncResult entity;
    if (full) {
        // Only a full sync of everything (the manual one, a new list text mode, an accepted invite) pulls
        // what this device already holds again; the others pull what changed since the cursor.
        entity = co_await runFullSync(u"full-"_s, userId, deviceId, workspaceId, isPersonal,
                                      fullSync != FullSync::everything);
    } else {
        log(u"[1/5] DIFF SYNC starting…"_s);
        std::optional<DifferentialSyncOutcome> outcome;
        std::exception_ptr failure;
        try {
            SyncEngineServices::Progress progress = [this](const QString& phase, double value) {
                SyncStatusEntity::Update update;
                update.currentPhase = u"diff-"_s + phase;
                update.progress = value;
                updateStatus(update);
            };
            outcome = co_await m_services->performDifferentialSync(userId, deviceId, workspaceId,
                                                                   std::move(progress));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            rethrowIfWorkspaceRevoked(failure, workspaceId);
        // The optional text is both the signal and the reason. The variable full stays false
        // through this fallback, so the media retry below is left to runs that began as full.
        if (outcome->fullSyncRequired) {
            log(u"[1/5] DIFF → fallback to FULL: "_s + *outcome->fullSyncRequired);
            entity = co_await runFullSync(u"fallback-full-"_s, userId, deviceId, workspaceId, isPersonal, true);
            log(u"[1/5] FALLBACK FULL done"_s);
        } else {
            entity = outcome->result;
            log(u"[1/5] DIFF SYNC done"_s);
        }
    }

    if (entity.remoteDeletesApplied) {
        log(u"[2/5] Remote soft-deletes already applied via sync delta — skip"_s);
    } else {
        log(u"[2/5] Pulling remote soft-deletes…"_s);
        SyncStatusEntity::Update phase;
        phase.currentPhase = u"soft-deletes"_s;
        updateStatus(phase);
        // Suppose the run began at cursor 10:00, the entity sync moved it to 12:00 and this pull
        // failed: the cursor returns to 10:00, and the next delta covers the missed deletes. The
        // price is that rows since 10:00 are fetched again.
        if (!co_await m_services->pullRemoteDeletes(workspaceId) && co_await isStillSignedIn(userId)) {
            // The entity sync has moved the cursor past deletes that did not arrive, and the delta of a
            // later differential sync starts at the cursor: it goes back to where this run began. (Not once
            // another account has signed in: its clear took the user's cursors with the rows they covered.)
            log(u"[2/5] Remote soft-delete pull incomplete — cursor back to "_s + timeText(lastSyncAt));
            SyncMetaCompanion cursor = SyncMetaCompanion::insert(deviceId, userId, workspaceId);
            cursor.lastSyncAt = Value<QDateTime>::fromOptional(lastSyncAt);
            co_await m_syncMeta.upsertSyncMeta(std::move(cursor));
        }
        log(u"[2/5] Remote soft-delete pull done"_s);
    }

    log(u"[3/5] Media upload…"_s);
    {
        SyncStatusEntity::Update phase;
        phase.currentPhase = u"media-upload"_s;
        updateStatus(phase);
    }
    const MediaUploadResult upload = co_await m_services->uploadPendingMedia(userId, workspaceId);
    log(u"[3/5] Media upload done"_s);

    log(u"[4/5] Media download…"_s);
    {
        SyncStatusEntity::Update phase;
        phase.currentPhase = u"media-download"_s;
        updateStatus(phase);
    }
    MediaDownloadResult download = co_await m_services->downloadMissingMedia(userId, workspaceId);
    // One retry, and its result replaces the first. With 5 files missing at first and none after
    // the retry, no phase is reported as failed.
    if (full && download.failed > 0) {
        log(u"Full sync media catch-up: "_s + QString::number(download.failed) +
            u" file(s) still missing — retry download"_s);
        download = co_await m_services->downloadMissingMedia(userId, workspaceId);
    }
    log(u"[4/5] Media download done present="_s + QString::number(download.present) + u" downloaded="_s +
        QString::number(download.downloaded) + u" failed="_s + QString::number(download.failed));

    QStringList failedPhases;
    if (!entity.success)
        failedPhases += entity.failedPhases;
    if (upload.failed > 0)
        failedPhases << u"media-upload"_s;
    if (download.failed > 0)
        failedPhases << u"media-download"_s;

    // Counts and times are the entity sync's own; media adds nothing to them. Success is worked
    // out again, so an entity sync that went well but left 2 uploads failed gives false with
    // "media-upload" listed.
    SyncResult result;
    result.pushed = entity.pushed;
    result.pulled = entity.pulled;
    result.conflicts = entity.conflicts;
    result.maxRemoteUpdatedAt = entity.maxRemoteUpdatedAt;
    result.serverTime = entity.serverTime;
    result.remoteDeletesApplied = entity.remoteDeletesApplied;
    result.failedPhases = failedPhases;
    result.success = failedPhases.isEmpty();
    co_return result;
}

} // namespace qm
