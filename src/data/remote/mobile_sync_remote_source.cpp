/*
 * Loads the unresolved sync conflicts and resolves single ones through the shared API client,
 * turning the answers into entities with the mapper. Both operations catch whatever the request or
 * the mapping throws and pass it on as the cause of a NetworkException.
 */
#include "data/remote/mobile_sync_remote_source.h"

#include "core/errors/app_exception.h"
#include "core/models/mobile_sync_conflicts_page.h"
#include "core/network/mobile_api_client.h"
#include "data/mappers/sync_conflict_mapper.h"

namespace qm {

MobileSyncRemoteSource::~MobileSyncRemoteSource() = default;

MobileSyncRemoteSourceImpl::MobileSyncRemoteSourceImpl(std::shared_ptr<MobileApiClient> client)
    : m_client(std::move(client)) {}

// An unreadable answer is wrapped too: the screen can only say that the list could not be loaded.
QCoro::Task<QList<SyncConflictEntity>> MobileSyncRemoteSourceImpl::getUnresolvedConflicts() {
    // Success leaves by co_return inside the try, so the throw at the end is reached only after
    // the handler has stored a failure here.
    std::exception_ptr error;
    try {
        const MobileSyncConflictsPage page = co_await m_client->getUnresolvedConflicts();
        QList<SyncConflictEntity> conflicts;
        // Mapping stays inside the try: one conflict that cannot be mapped fails the whole list,
        // not just its own entry.
        for (const MobileSyncConflict& conflict : page.data())
            conflicts.append(SyncConflictMapper::fromDto(conflict));
        co_return conflicts;
    } catch (...) {
        error = std::current_exception();
    }
    throw NetworkException(QStringLiteral("Failed to fetch unresolved conflicts"), error);
}

QCoro::Task<SyncConflictEntity> MobileSyncRemoteSourceImpl::resolveConflict(QString conflictId,
                                                                            QString resolution) {
    std::exception_ptr error;
    try {
        const MobileSyncConflict conflict = co_await m_client->resolveConflict(conflictId, resolution);
        co_return SyncConflictMapper::fromDto(conflict);
    } catch (...) {
        error = std::current_exception();
    }
    throw NetworkException(QStringLiteral("Failed to resolve conflict"), error);
}

} // namespace qm
