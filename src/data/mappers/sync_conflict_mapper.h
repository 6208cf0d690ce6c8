#pragma once

#include "domain/entities/sync_conflict_entity.h"

namespace qm {

class MobileSyncConflict;

// From the server's conflict records to what the conflicts screen shows.
class SyncConflictMapper {
public:
    static SyncConflictEntity fromDto(const MobileSyncConflict& conflict);
};

} // namespace qm
