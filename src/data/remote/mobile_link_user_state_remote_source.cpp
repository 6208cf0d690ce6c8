/*
 * Pulls and pushes the user's read state of links through the API client. The pull is a single
 * request whose records become a sync page, and the push goes through the shared chunking helper.
 * Failures pass through both unchanged.
 */
#include "data/remote/mobile_link_user_state_remote_source.h"

#include "core/models/mobile_link_user_state_batch_response.h"
#include "core/models/mobile_link_user_state_page.h"
#include "core/network/mobile_api_client.h"
#include "data/remote/remote_batch_writes.h"

namespace qm {

MobileLinkUserStateRemoteSource::~MobileLinkUserStateRemoteSource() = default;

MobileLinkUserStateRemoteSourceImpl::MobileLinkUserStateRemoteSourceImpl(
    std::shared_ptr<MobileApiClient> client)
    : m_client(std::move(client)) {}

QCoro::Task<RemoteSyncPage<OrderedJsonObject>>
MobileLinkUserStateRemoteSourceImpl::fetchChangesSinceWithMeta(QDateTime since, QString workspaceId) {
    const MobileLinkUserStatePage answer =
        co_await m_client->getLinkUserStateUpdatedAfter(since.toUTC(), workspaceId);
    // Only the rows and the server time are filled; the locale texts and cleared ids of the page
    // type keep their defaults.
    RemoteSyncPage<OrderedJsonObject> page;
    for (const MobileLinkUserStateRecord& record : answer.records())
        page.records.append(record.toJson());
    page.serverTime = answer.serverTime();
    co_return page;
}

QCoro::Task<qint64> MobileLinkUserStateRemoteSourceImpl::upsertBatch(QList<OrderedJsonObject> records,
                                                                     QString workspaceId) {
    // The raw pointer relies on `m_client`, so this object must live until the upload has ended.
    MobileApiClient* client = m_client.get();
    auto send = [client, workspaceId](QList<OrderedJsonObject> chunk) {
        return client->batchUpsertLinkUserState(std::move(chunk), workspaceId);
    };
    // No collision list is passed, unlike in the link upload, so only the count comes back.
    co_return co_await remote_batch::upsertInChunks(std::move(records), send);
}

} // namespace qm
