/*
 * Declares the link source that works over the mobile API client. It overrides the paged reads as
 * well as the whole ones, so large results need not be gathered into one page first. Both paged
 * overrides run through the private readPaged.
 */
#pragma once

#include "data/remote/mobile_link_remote_source.h"

#include <memory>
#include <optional>

namespace qm {

// Forward declarations are enough here, since the client is held by shared_ptr and the record is
// taken by reference.
class MobileApiClient;
class MobileLinkRecord;

class MobileLinkRemoteSourceImpl : public MobileLinkRemoteSource {
public:
    explicit MobileLinkRemoteSourceImpl(std::shared_ptr<MobileApiClient> client);

    QCoro::Task<RemoteSyncPage<OrderedJsonObject>> fetchChangesSinceWithMeta(QDateTime since,
                                                                             QString workspaceId) override;
    QCoro::Task<RemoteSyncPage<OrderedJsonObject>> fetchAllWithMeta(QString workspaceId) override;
    QCoro::Task<void> fetchAllPaged(QString workspaceId, PageCallback onPage) override;
    QCoro::Task<void> fetchChangesSincePaged(QDateTime since, QString workspaceId, PageCallback onPage) override;
    QCoro::Task<QStringList> fetchDeletedIds(QString workspaceId) override;
    QCoro::Task<std::optional<OrderedJsonObject>> fetchById(QString id) override;
    // The default argument repeats the one in the base class; defaults follow the static type of
    // the call, so the two must stay equal.
    QCoro::Task<qint64> upsertBatch(QList<OrderedJsonObject> records, QString workspaceId,
                                    CollisionCallback onDroppedCollisions = {}) override;
    QCoro::Task<QStringList> softDeleteBatch(QStringList ids, QString workspaceId) override;
    QCoro::Task<void> softDelete(QString id) override;
    QCoro::Task<bool> remoteLinkDiffExceeds(QDateTime since, int threshold, QString workspaceId) override;

    // The row the sync engine gets: the record's map with "ai_tags" joined by "," (null without tags).
    static OrderedJsonObject toMap(const MobileLinkRecord& record);

private:
    // Without `since` it reads all links, otherwise those changed after it; callers pass the time
    // in UTC.
    QCoro::Task<void> readPaged(QString workspaceId, PageCallback onPage, std::optional<QDateTime> since);

    std::shared_ptr<MobileApiClient> m_client;
};

} // namespace qm
