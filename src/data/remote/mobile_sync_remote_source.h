#pragma once

#include "domain/entities/sync_conflict_entity.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>

namespace qm {

class MobileApiClient;

// The conflicts the server keeps, for the sync conflicts screen. Every failure, an unreadable answer
// included, becomes NetworkException with the operation's message and the failure as cause.
class MobileSyncRemoteSource {
public:
    virtual ~MobileSyncRemoteSource();
    // "Failed to fetch unresolved conflicts" on failure.
    virtual QCoro::Task<QList<SyncConflictEntity>> getUnresolvedConflicts() = 0;
    // `resolution` is "local_wins" or "remote_wins"; "Failed to resolve conflict" on failure.
    virtual QCoro::Task<SyncConflictEntity> resolveConflict(QString conflictId, QString resolution) = 0;
};

class MobileSyncRemoteSourceImpl : public MobileSyncRemoteSource {
public:
    explicit MobileSyncRemoteSourceImpl(std::shared_ptr<MobileApiClient> client);
    QCoro::Task<QList<SyncConflictEntity>> getUnresolvedConflicts() override;
    QCoro::Task<SyncConflictEntity> resolveConflict(QString conflictId, QString resolution) override;

private:
    std::shared_ptr<MobileApiClient> m_client;
};

} // namespace qm
