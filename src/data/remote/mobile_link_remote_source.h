#pragma once

#include "core/utils/ordered_json_object.h"
#include "data/remote/remote_sync_page.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qm {

class MobileContentHashCollision;

// The sync engine's access to links on the server. Rows are the link maps of the mobile API, with
// "ai_tags" as one comma-separated text (or null), the form the local database keeps. Nothing is wrapped:
// QuillmereApiException, MobileApiNotFoundException and the type and paging errors reach the caller
// unchanged. An empty workspace id means no workspace filter.
class MobileLinkRemoteSource {
public:
    using CollisionCallback = std::function<void(const QList<MobileContentHashCollision>&)>;

    virtual ~MobileLinkRemoteSource();

    virtual QCoro::Task<RemoteSyncPage<OrderedJsonObject>> fetchChangesSinceWithMeta(QDateTime since,
                                                                                     QString workspaceId) = 0;
    virtual QCoro::Task<RemoteSyncPage<OrderedJsonObject>> fetchAllWithMeta(QString workspaceId) = 0;
    // The rows of fetchAllWithMeta handed over page by page, in order; the next page is read only when
    // `onPage` has finished with this one. Each handed page carries its own server time, locale texts and
    // cleared ids. By default one page with everything.
    using PageCallback = std::function<QCoro::Task<void>(RemoteSyncPage<OrderedJsonObject>)>;
    virtual QCoro::Task<void> fetchAllPaged(QString workspaceId, PageCallback onPage);
    // The rows of fetchChangesSinceWithMeta handed over page by page in the same way. By default one page.
    virtual QCoro::Task<void> fetchChangesSincePaged(QDateTime since, QString workspaceId, PageCallback onPage);
    virtual QCoro::Task<QStringList> fetchDeletedIds(QString workspaceId) = 0;
    // The server's current row of one link, deleted ones too, in the form of the pulled rows; nothing when the
    // server holds no such link for the user.
    virtual QCoro::Task<std::optional<OrderedJsonObject>> fetchById(QString id) = 0;
    // The number of rows the server stored. Rows go in chunks of 500; a failing chunk ends the call (earlier
    // chunks stay stored). After the last chunk, `onDroppedCollisions` (when given) gets every content-hash
    // collision of all answers, once.
    virtual QCoro::Task<qint64> upsertBatch(QList<OrderedJsonObject> records, QString workspaceId,
                                            CollisionCallback onDroppedCollisions = {}) = 0;
    // The ids whose deletion the server confirmed, in order.
    virtual QCoro::Task<QStringList> softDeleteBatch(QStringList ids, QString workspaceId) = 0;
    virtual QCoro::Task<void> softDelete(QString id) = 0;
    // True when more than `threshold` links changed after `since` (the count stops at 1001).
    virtual QCoro::Task<bool> remoteLinkDiffExceeds(QDateTime since, int threshold, QString workspaceId) = 0;
};

} // namespace qm
