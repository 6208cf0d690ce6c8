/*
 * Compares the two rows' versions and deletion flags and returns the winning map whole, without
 * merging fields from the losing side.
 */
#include "data/sync/conflict_resolver.h"

#include "data/sync/sync_record_readers.h"

namespace qm {

ConflictResolution ConflictResolver::resolveConflict(const OrderedJsonObject& local,
                                                     const OrderedJsonObject& remote,
                                                     const QDateTime& since) const {
    const qint64 localVersion = SyncRecordReaders::version(local);
    const qint64 remoteVersion = SyncRecordReaders::version(remote);
    const bool localDeleted = SyncRecordReaders::flag(local.value(u"is_deleted"));
    const bool remoteDeleted = SyncRecordReaders::flag(remote.value(u"is_deleted"));
    const auto localWins = [&] {
        return ConflictResolution{ConflictWinner::local, ConflictResolutionType::push, local};
    };
    const auto remoteWins = [&] {
        return ConflictResolution{ConflictWinner::remote, ConflictResolutionType::autoResolved, remote};
    };

    // A one-sided delete wins a tie: deleted at version 5 beats live at 5. A delete with the lower
    // version matches neither branch and falls through to the general rule.
    if (localDeleted != remoteDeleted) {
        if (localDeleted && localVersion >= remoteVersion)
            return localWins();
        if (remoteDeleted && remoteVersion >= localVersion)
            return remoteWins();
    }
    // Strictly greater, so equal versions go to the remote side, as does a higher local version
    // whose "updated_at" is not after `since`.
    if (SyncRecordReaders::updatedAt(local) > since && localVersion > remoteVersion)
        return localWins();
    return remoteWins();
}

} // namespace qm
