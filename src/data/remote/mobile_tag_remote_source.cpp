/*
 * Reads and writes tags through the API client and hands results on as ordered JSON maps, id lists
 * or counts. Single requests and the chunked upsert run through mapped(), which awaits the task
 * and gives a failure the operation's message. Page reads then pass through toSyncPage() and
 * toMap(). Batch deletes leave the chunking to softDeleteWithFallback(), which calls back into
 * softDelete() for one id at a time when a batch is not confirmed.
 */
#include "data/remote/mobile_tag_remote_source.h"

#include "core/errors/app_exception.h"
#include "core/errors/error_text.h"
#include "core/errors/rethrow_wrapped.h"
#include "core/models/mobile_batch_soft_delete_response.h"
#include "core/models/mobile_batch_upsert_response.h"
#include "core/models/mobile_id_records_page.h"
#include "core/models/mobile_tag_record.h"
#include "core/models/wire_json.h"
#include "core/network/mobile_api_client.h"
#include "core/network/mobile_paged_rows.h"
#include "data/remote/remote_batch_writes.h"

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {

// A NetworkException passes unchanged; another failure becomes "<operation> failed" with it as cause;
// programming errors pass unchanged.
[[noreturn]] void rethrowMapped(const std::exception_ptr& error, const QString& operation) {
    // Rethrowing inside a try makes the stored failure the current exception again, so that its
    // type can be matched and rethrowWrapped() runs inside a handler.
    try {
        std::rethrow_exception(error);
    } catch (const NetworkException&) {
        throw;
    } catch (...) {
        rethrowWrapped<NetworkException>(operation + u" failed"_s);
    }
}

// The task and the operation are taken by value, so this coroutine owns both while it is
// suspended. With the operation "Fetch all tags", a wrapped failure reads "Fetch all tags failed".
template <typename T> QCoro::Task<T> mapped(QCoro::Task<T> task, QString operation) {
    std::exception_ptr error;
    try {
        co_return co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    rethrowMapped(error, operation);
}

QCoro::Task<void> mapped(QCoro::Task<void> task, QString operation) {
    std::exception_ptr error;
    try {
        co_await std::move(task);
        // Without this return a success would go on to rethrowMapped() with a null error, which
        // std::rethrow_exception does not accept.
        co_return;
    } catch (...) {
        error = std::current_exception();
    }
    rethrowMapped(error, operation);
}

// Fills only the rows and the server time; the page's link fields do not apply to tags and stay
// empty.
RemoteSyncPage<OrderedJsonObject> toSyncPage(const MobilePagedRows<MobileTagRecord>& rows) {
    RemoteSyncPage<OrderedJsonObject> page;
    page.records.reserve(rows.data.size());
    for (const MobileTagRecord& record : rows.data)
        page.records.append(MobileTagRemoteSource::toMap(record));
    page.serverTime = rows.serverTime;
    return page;
}

} // namespace

MobileTagRemoteSource::MobileTagRemoteSource(std::shared_ptr<MobileApiClient> client)
    : m_client(std::move(client)) {}

MobileTagRemoteSource::~MobileTagRemoteSource() = default;

OrderedJsonObject MobileTagRemoteSource::toMap(const MobileTagRecord& record) {
    OrderedJsonObject map;
    map.insert(u"id"_s, record.id());
    map.insert(u"user_id"_s, record.userId());
    map.insert(u"name"_s, record.name());
    // An unset workspace or device leaves its key out of the map, whereas "deleted_at" is always
    // written.
    if (record.workspaceId())
        map.insert(u"workspace_id"_s, *record.workspaceId());
    if (record.createdByDeviceId())
        map.insert(u"created_by_device_id"_s, *record.createdByDeviceId());
    map.insert(u"is_deleted"_s, record.isDeleted());
    map.insert(u"deleted_at"_s, wire::timeOrNull(record.deletedAt()));
    map.insert(u"created_at"_s, wire::timeText(record.createdAt()));
    map.insert(u"updated_at"_s, wire::timeText(record.updatedAt()));
    map.insert(u"version"_s, record.version());
    return map;
}

QCoro::Task<RemoteSyncPage<OrderedJsonObject>>
MobileTagRemoteSource::fetchChangesSinceWithMeta(QDateTime since, QString workspaceId) {
    const auto rows =
        co_await mapped(m_client->getTagsUpdatedAfter(since.toUTC(), workspaceId), u"Fetch tag changes"_s);
    co_return toSyncPage(rows);
}

QCoro::Task<RemoteSyncPage<OrderedJsonObject>> MobileTagRemoteSource::fetchAllWithMeta(QString workspaceId) {
    const auto rows = co_await mapped(m_client->getTags(workspaceId), u"Fetch all tags"_s);
    co_return toSyncPage(rows);
}

QCoro::Task<QStringList> MobileTagRemoteSource::fetchDeletedIds(QString workspaceId) {
    const MobileIdRecordsPage page =
        co_await mapped(m_client->getDeletedTagIds(workspaceId), u"Fetch deleted tag IDs"_s);
    QStringList ids;
    for (const MobileIdRecord& record : page.data())
        ids.append(record.id());
    co_return ids;
}

QCoro::Task<qint64> MobileTagRemoteSource::upsertBatch(QList<OrderedJsonObject> records, QString workspaceId,
                                                       DuplicateCallback onDroppedDuplicates) {
    // Collects the collisions of all chunks. It lives in this coroutine's frame, so the pointer
    // handed to the upsert stays valid until the await below ends.
    QList<MobileContentHashCollision> duplicates;
    MobileApiClient* client = m_client.get();
    auto send = [client, workspaceId](QList<OrderedJsonObject> chunk) {
        return client->batchUpsertTags(std::move(chunk), workspaceId);
    };
    const qint64 upserted = co_await mapped(remote_batch::upsertInChunks(std::move(records), send, &duplicates),
                                            u"Upsert tag batch"_s);
    // Reached only when every chunk succeeded. 1200 records go out as 500, 500 and 200; if the
    // third request fails, the callback is not called for collisions found in the first two.
    if (!duplicates.isEmpty() && onDroppedDuplicates)
        onDroppedDuplicates(duplicates);
    co_return upserted;
}

QCoro::Task<QStringList> MobileTagRemoteSource::softDeleteBatch(QStringList ids, QString workspaceId) {
    MobileApiClient* client = m_client.get();
    remote_batch::SoftDeleteSteps steps;
    steps.batch = [client, workspaceId](QStringList chunk) {
        return client->batchSoftDeleteTags(std::move(chunk), workspaceId);
    };
    // The steps hold plain pointers to the client and to this object, so the source has to live
    // until the operation ends. softDelete() is virtual, so an override also handles these single
    // deletes.
    steps.single = [this](QString id) { return softDelete(std::move(id)); };
    // softDelete has wrapped its failures already; only programming errors end the operation.
    steps.singleFailureIsExpected = [](const std::exception_ptr& error) { return isExpectedFailure(error); };
    co_return co_await remote_batch::softDeleteWithFallback(std::move(ids), std::move(steps));
}

// A wrapped failure stays available as the cause, which is where the fallback of softDeleteBatch()
// looks for a revoked workspace.
QCoro::Task<void> MobileTagRemoteSource::softDelete(QString id) {
    co_await mapped(m_client->softDeleteTag(id), u"Soft delete tag"_s);
}

} // namespace qm
