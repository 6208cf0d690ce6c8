#pragma once

#include "domain/entities/sync_status_entity.h"
#include "domain/repositories/watch.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>

#include <memory>

namespace qm {

class AuthRepository;
class Clock;
class ConnectivityService;
class PersonalWorkspaceReconciler;
class SyncEngineServices;
class SyncMetaDao;
class UnifiedDeviceService;
class WorkspaceRepository;
class WorkspaceRevokedPurge;
class WorkspacesDao;
struct SyncResult;

struct SyncEngineOptions {
    // Null: the system clock (run times and the stopwatch).
    Clock* clock = nullptr;
};

// Synchronises every workspace of the signed-in user with the application's own API, one run at a time,
// and publishes the progress and outcome of runs as SyncStatusEntity values.
//
// A trigger that arrives during a run is remembered (a full-sync request among them wins) and produces
// exactly one follow-up run after the current one; it never starts a second run nor waits for the running
// one. A run goes over the personal workspace first, then every local team workspace by name; a workspace
// that fails is recorded as "workspace:<id>" and the others still sync; a team workspace the user lost
// access to is purged. Failures end in the status, never at the caller. When the signed-in user changes
// (or signs out) during a run, the run stops at the next workspace boundary and writes nothing more for
// the earlier user. The engine itself starts no run: triggers come from the sync repository and from the
// reconnect hook that startAutoSync() registers.
class SyncEngine final : public QObject {
    Q_OBJECT
public:
    static constexpr int kFullSyncThreshold = 1000;

    // How much of every workspace a run pulls.
    enum class FullSync {
        // A differential sync, unless the engine finds a full one needed (no cursor, too many remote changes).
        no,
        // A full sync that pulls only what changed on the server since each workspace's cursor (everything
        // where there is none); local changes are found and sent as by any full sync.
        sinceCursor,
        // A full sync that pulls everything the server holds.
        everything,
    };

    using Options = SyncEngineOptions;

    SyncEngine(std::shared_ptr<SyncEngineServices> services, SyncMetaDao& syncMeta, WorkspacesDao& workspaces,
               WorkspaceRepository& workspaceRepository, PersonalWorkspaceReconciler& reconciler,
               WorkspaceRevokedPurge& purge, ConnectivityService& connectivity, AuthRepository& auth,
               UnifiedDeviceService& devices, Options options = {}, QObject* parent = nullptr);
    ~SyncEngine() override;

    // Runs a whole sync when none is running and completes when it has ended; otherwise remembers the
    // request and completes at once. Requests remembered together run once, with the widest pull asked.
    QCoro::Task<void> triggerSync(FullSync full);
    // `forceFullSync`: a full sync of everything.
    QCoro::Task<void> triggerSync(bool forceFullSync = false) {
        return triggerSync(forceFullSync ? FullSync::everything : FullSync::no);
    }
    // Registers the reconnect hook: every change from offline to online triggers a run (not forced).
    void startAutoSync();

    // A new stream: the current status first, then every status published later.
    std::shared_ptr<Watch<SyncStatusEntity>> syncStatusStream();
    const SyncStatusEntity& currentStatus() const { return m_status; }
    // Fills the status from the stored bookkeeping of the personal workspace, before any run.
    QCoro::Task<void> hydrateFromLocalMeta();

    bool isRunning() const { return m_running; }
    // Completes when no run is going and no follow-up run is waiting to start (at once when idle).
    QCoro::Task<void> waitUntilIdle();
    // The signed-in account is changing and the earlier account's rows are not yet put aside: no run starts
    // until as many resumeRuns() as holdRuns() were called. A trigger meanwhile is remembered and runs once
    // afterwards, for whoever is signed in then; a run already going goes on (it stops when its user is gone).
    void holdRuns();
    void resumeRuns();
    // The application is closing: no run starts from now on, a waiting follow-up is dropped and a running
    // run stops at its next workspace boundary. Completes when no run is going, or once `bound` has passed;
    // true when the engine is idle by then.
    QCoro::Task<bool> shutDown(std::chrono::milliseconds bound);

Q_SIGNALS:
    // A new status was published (read currentStatus()).
    void statusPublished();
    // A run ended and no follow-up run is waiting.
    void becameIdle();

private:
    QCoro::Task<void> runOnce(FullSync full);
    QCoro::Task<void> runWorkspaces(FullSync full, QString userId);
    QCoro::Task<QStringList> workspaceIdsForSync(QString userId, QString personalWorkspaceId);
    QCoro::Task<SyncResult> syncWorkspace(QString deviceId, FullSync full, QString personalWorkspaceId,
                                          QString userId, QString workspaceId);
    // `sinceCursor`: the full sync may pull only what changed since the workspace's cursor.
    QCoro::Task<SyncResult> runFullSync(QString prefix, QString userId, QString deviceId, QString workspaceId,
                                        bool isPersonal, bool sinceCursor);
    QCoro::Task<void> logWorkspaceSyncContext(QString deviceId, QString userId, QString workspaceId);
    QCoro::Task<void> handleRevokedWorkspace(QString revokedId, QString userId, QString deviceId,
                                             QString personalWorkspaceId);
    QCoro::Task<bool> isStillSignedIn(QString userId);
    // True (and the run's end published) when the run's user is no longer the signed-in one, or the engine
    // is shutting down.
    QCoro::Task<bool> stoppedEarly(QString userId);
    void endOfRun();
    // The remembered trigger starts on a later turn of the event loop.
    void scheduleFollowUp();
    void updateStatus(const SyncStatusEntity::Update& update);

    std::shared_ptr<SyncEngineServices> m_services;
    SyncMetaDao& m_syncMeta;
    WorkspacesDao& m_workspaces;
    WorkspaceRepository& m_workspaceRepository;
    PersonalWorkspaceReconciler& m_reconciler;
    WorkspaceRevokedPurge& m_purge;
    ConnectivityService& m_connectivity;
    AuthRepository& m_auth;
    UnifiedDeviceService& m_devices;
    Clock& m_clock;

    bool m_running = false;
    bool m_shutDown = false;
    int m_holds = 0;
    bool m_pending = false;
    FullSync m_pendingFull = FullSync::no;
    bool m_followUpScheduled = false;
    FullSync m_followUpFull = FullSync::no;
    SyncStatusEntity m_status;
};

} // namespace qm
