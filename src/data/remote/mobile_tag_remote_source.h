#pragma once

#include "core/utils/ordered_json_object.h"
#include "data/remote/remote_sync_page.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace qm {

class MobileApiClient;
class MobileContentHashCollision;
class MobileTagRecord;

// The sync engine's access to tags on the server. Failures other than NetworkException and programming
// errors become NetworkException "<operation> failed" with the failure as cause ("Fetch tag changes
// failed"); softDeleteBatch passes the client's failures unchanged. An empty workspace id means no
// workspace filter.
class MobileTagRemoteSource {
public:
    explicit MobileTagRemoteSource(std::shared_ptr<MobileApiClient> client);
    virtual ~MobileTagRemoteSource();

    virtual QCoro::Task<RemoteSyncPage<OrderedJsonObject>> fetchChangesSinceWithMeta(QDateTime since,
                                                                                     QString workspaceId);
    virtual QCoro::Task<RemoteSyncPage<OrderedJsonObject>> fetchAllWithMeta(QString workspaceId);
    virtual QCoro::Task<QStringList> fetchDeletedIds(QString workspaceId);
    using DuplicateCallback = std::function<void(const QList<MobileContentHashCollision>&)>;
    // Chunks of 500. After the last chunk, `onDroppedDuplicates` (when given) gets every row the server did
    // not store because another live tag of the workspace holds its name (the dropped and the existing id).
    virtual QCoro::Task<qint64> upsertBatch(QList<OrderedJsonObject> records, QString workspaceId,
                                            DuplicateCallback onDroppedDuplicates = {});
    virtual QCoro::Task<QStringList> softDeleteBatch(QStringList ids, QString workspaceId);
    virtual QCoro::Task<void> softDelete(QString id);

    // "id", "user_id", "name", "workspace_id" and "created_by_device_id" (when set), "is_deleted",
    // "deleted_at", "created_at", "updated_at", "version".
    static OrderedJsonObject toMap(const MobileTagRecord& record);

private:
    std::shared_ptr<MobileApiClient> m_client;
};

} // namespace qm
