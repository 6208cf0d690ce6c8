#pragma once

#include "core/utils/ordered_json_object.h"
#include "data/remote/remote_sync_page.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

namespace qm {

class MobileApiClient;

// The signed-in user's read state of links on the server (the only channel of read state for team links).
// Failures reach the caller unchanged. An empty workspace id means no workspace filter.
class MobileLinkUserStateRemoteSource {
public:
    virtual ~MobileLinkUserStateRemoteSource();
    // One request, no paging; the page's server time is the answer's "server_time".
    virtual QCoro::Task<RemoteSyncPage<OrderedJsonObject>> fetchChangesSinceWithMeta(QDateTime since,
                                                                                     QString workspaceId) = 0;
    // Chunks of 500; the summed "upserted" counts.
    virtual QCoro::Task<qint64> upsertBatch(QList<OrderedJsonObject> records, QString workspaceId) = 0;
};

class MobileLinkUserStateRemoteSourceImpl : public MobileLinkUserStateRemoteSource {
public:
    explicit MobileLinkUserStateRemoteSourceImpl(std::shared_ptr<MobileApiClient> client);
    QCoro::Task<RemoteSyncPage<OrderedJsonObject>> fetchChangesSinceWithMeta(QDateTime since,
                                                                             QString workspaceId) override;
    QCoro::Task<qint64> upsertBatch(QList<OrderedJsonObject> records, QString workspaceId) override;

private:
    std::shared_ptr<MobileApiClient> m_client;
};

} // namespace qm
