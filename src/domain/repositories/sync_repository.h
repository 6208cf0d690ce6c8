#pragma once

#include "domain/entities/sync_conflict_entity.h"
#include "domain/entities/sync_status_entity.h"
#include "domain/repositories/watch.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>

namespace qm {

// Façade over the sync engine and the server's conflict list.
class SyncRepository {
public:
    virtual ~SyncRepository() = default;

    // Completes when the run it started has ended, or at once when a run was going (one more follows it).
    virtual QCoro::Task<void> triggerDifferentialSync() = 0;
    // As triggerDifferentialSync, forcing a full sync of every workspace.
    virtual QCoro::Task<void> triggerFullSync() = 0;
    // As triggerFullSync, pulling only what changed on the server since each workspace's cursor (everything
    // where there is none). By default as triggerFullSync.
    virtual QCoro::Task<void> triggerFullSyncSinceCursor() { return triggerFullSync(); }
    // Sends the one link now when online and a real user is signed in; true when it was sent.
    virtual QCoro::Task<bool> pushLinkToRemoteIfOnline(QString linkId) = 0;
    // The stored last sync times first, then every status the engine publishes.
    virtual std::shared_ptr<Watch<SyncStatusEntity>> watchSyncStatus() = 0;
    // Moves the guest's local data to the user, then a full sync. DatabaseException "Failed to migrate guest
    // data".
    virtual QCoro::Task<void> migrateGuestData(QString userId) = 0;
    // ValidationException "Must be authenticated to fetch conflicts" when signed out; NetworkException
    // "Failed to fetch unresolved conflicts".
    virtual QCoro::Task<QList<SyncConflictEntity>> getUnresolvedConflicts() = 0;
    // ValidationException "Must be authenticated to resolve conflicts"; NetworkException "Failed to resolve
    // conflict".
    virtual QCoro::Task<void> resolveConflict(QString conflictId, QString resolution) = 0;
};

} // namespace qm
