/*
 * Merges an update into a copy of the status and leaves this one unchanged.
 */
#include "domain/entities/sync_status_entity.h"

#include "domain/entities/value_getter.h"

namespace qm {

SyncStatusEntity SyncStatusEntity::copyWith(const Update& u) const {
    Fields f = m;
    detail::replaceIfGiven(f.isSyncing, u.isSyncing);
    if (u.lastSyncAt)
        f.lastSyncAt = u.lastSyncAt;
    if (u.lastFullSyncAt)
        f.lastFullSyncAt = u.lastFullSyncAt;
    if (u.lastSyncKind)
        f.lastSyncKind = u.lastSyncKind;
    // Copied even when empty, so an update that omits phase and progress wipes the earlier ones.
    f.currentPhase = u.currentPhase;
    f.progress = u.progress;
    // Clearing comes before setting, so an update with both the flag and a new message ends with
    // the new message.
    if (u.clearErrorMessage)
        f.errorMessage.reset();
    if (u.errorMessage)
        f.errorMessage = u.errorMessage;
    if (u.clearSyncFailedPhases)
        f.syncFailedPhases.reset();
    if (u.syncFailedPhases)
        f.syncFailedPhases = u.syncFailedPhases;
    return SyncStatusEntity(std::move(f));
}

} // namespace qm
