/*
 * Turns both versions of a conflicting record into variant maps for the entity and passes the
 * identifying fields through as they are.
 */
#include "data/mappers/sync_conflict_mapper.h"

#include "core/models/mobile_sync_conflict.h"

namespace qm {

SyncConflictEntity SyncConflictMapper::fromDto(const MobileSyncConflict& conflict) {
    return SyncConflictEntity({conflict.id(), conflict.entityType(), conflict.entityId(),
                               conflict.localVersion().toVariantMap(),
                               conflict.remoteVersion().toVariantMap()});
}

} // namespace qm
