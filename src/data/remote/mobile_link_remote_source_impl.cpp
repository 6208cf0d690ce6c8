/*
 * Implements the sync engine's link access on top of the API client. Reads turn link records into
 * local-form rows through toMap, whether they come as one whole result, page by page or as a
 * single link. Both paged reads meet in readPaged, which differs only in the optional lower time
 * bound. Writes pass request lambdas to the remote_batch helpers, which drive the chunks and the
 * fallback. The requests use the client through a raw pointer or reference, so this object must
 * live until its calls have finished.
 */
#include "data/remote/mobile_link_remote_source_impl.h"

#include "core/errors/mobile_api_exception.h"
#include "core/errors/quillmere_api_exception.h"
#include "core/models/mobile_batch_soft_delete_response.h"
#include "core/models/mobile_batch_upsert_response.h"
#include "core/models/mobile_id_records_page.h"
#include "core/models/mobile_link_record.h"
#include "core/network/mobile_api_client.h"
#include "core/network/mobile_links_pages.h"
#include "core/network/mobile_paged_rows.h"
#include "data/remote/remote_batch_writes.h"

namespace qm {

using namespace Qt::Literals::StringLiterals;

MobileLinkRemoteSource::~MobileLinkRemoteSource() = default;

// The fallback for sources without real paging: `onPage` runs once, even with no rows, and not at
// all when the fetch throws.
QCoro::Task<void> MobileLinkRemoteSource::fetchAllPaged(QString workspaceId, PageCallback onPage) {
    RemoteSyncPage<OrderedJsonObject> page = co_await fetchAllWithMeta(std::move(workspaceId));
    co_await onPage(std::move(page));
}

QCoro::Task<void> MobileLinkRemoteSource::fetchChangesSincePaged(QDateTime since, QString workspaceId,
                                                                 PageCallback onPage) {
    RemoteSyncPage<OrderedJsonObject> page = co_await fetchChangesSinceWithMeta(since, std::move(workspaceId));
    co_await onPage(std::move(page));
}

namespace {

// Carries the server time, locale texts and cleared ids along with the rows, so whole and paged
// reads give pages of the same form.
RemoteSyncPage<OrderedJsonObject> toSyncPage(const MobilePagedRows<MobileLinkRecord>& rows) {
    RemoteSyncPage<OrderedJsonObject> page;
    page.records.reserve(rows.data.size());
    for (const MobileLinkRecord& record : rows.data)
        page.records.append(MobileLinkRemoteSourceImpl::toMap(record));
    page.serverTime = rows.serverTime;
    for (const QJsonObject& text : rows.linkLocaleTexts)
        page.linkLocaleTexts.append(OrderedJsonObject(text));
    page.clearedLinkLocaleTextIds = rows.clearedLinkLocaleTextIds;
    return page;
}

} // namespace

MobileLinkRemoteSourceImpl::MobileLinkRemoteSourceImpl(std::shared_ptr<MobileApiClient> client)
    : m_client(std::move(client)) {}

OrderedJsonObject MobileLinkRemoteSourceImpl::toMap(const MobileLinkRecord& record) {
    OrderedJsonObject map = record.toJson();
    // Tags "news" and "qt" become "news,qt". An empty list becomes JSON null rather than an empty
    // string, so a row without tags stays distinct from one with text.
    map.insert(u"ai_tags"_s, record.aiTags().isEmpty() ? QJsonValue(QJsonValue::Null)
                                                       : QJsonValue(record.aiTags().join(u',')));
    return map;
}

QCoro::Task<RemoteSyncPage<OrderedJsonObject>>
MobileLinkRemoteSourceImpl::fetchChangesSinceWithMeta(QDateTime since, QString workspaceId) {
    // Converting to UTC keeps the instant and changes only its form: 10:00 at +02:00 is sent as
    // 08:00 UTC.
    co_return toSyncPage(co_await m_client->getLinksUpdatedAfter(since.toUTC(), workspaceId));
}

QCoro::Task<RemoteSyncPage<OrderedJsonObject>>
MobileLinkRemoteSourceImpl::fetchAllWithMeta(QString workspaceId) {
    co_return toSyncPage(co_await m_client->getLinks(workspaceId));
}

QCoro::Task<void> MobileLinkRemoteSourceImpl::fetchAllPaged(QString workspaceId, PageCallback onPage) {
    // No lower bound means the full list; fetchChangesSincePaged uses the same reader with a time.
    co_await readPaged(std::move(workspaceId), std::move(onPage), std::nullopt);
}

QCoro::Task<void> MobileLinkRemoteSourceImpl::fetchChangesSincePaged(QDateTime since, QString workspaceId,
                                                                     PageCallback onPage) {
    co_await readPaged(std::move(workspaceId), std::move(onPage), since.toUTC());
}

QCoro::Task<void> MobileLinkRemoteSourceImpl::readPaged(QString workspaceId, PageCallback onPage,
                                                        std::optional<QDateTime> since) {
    // The outer lambda is not a coroutine: it converts the rows at once and passes all the inner
    // coroutine needs as parameters. Parameters are kept in the coroutine frame, while captures
    // would stay in the lambda object. The pointer to `onPage` remains valid because readPaged's
    // own frame holds it until the read ends.
    auto deliver = [&onPage](MobilePagedRows<MobileLinkRecord> rows) -> QCoro::Task<bool> {
        return [](PageCallback* callback, RemoteSyncPage<OrderedJsonObject> page) -> QCoro::Task<bool> {
            co_await (*callback)(std::move(page));
            // `onPage` returns nothing, so the answer is true for each page it completes; a throw
            // from it skips this line.
            co_return true;
        }(&onPage, toSyncPage(rows));
    };
    co_await readLinksPaged(*m_client, std::move(workspaceId), deliver, std::move(since));
}

QCoro::Task<QStringList> MobileLinkRemoteSourceImpl::fetchDeletedIds(QString workspaceId) {
    const MobileIdRecordsPage page = co_await m_client->getDeletedLinkIds(workspaceId);
    QStringList ids;
    for (const MobileIdRecord& record : page.data())
        ids.append(record.id());
    co_return ids;
}

QCoro::Task<std::optional<OrderedJsonObject>> MobileLinkRemoteSourceImpl::fetchById(QString id) {
    std::optional<MobileLinkRecord> record;
    try {
        record = co_await m_client->getLinkById(id);
    } catch (const MobileApiNotFoundException&) {
    } catch (const QuillmereApiException& error) {
        if (error.statusCode() != 404)
            throw;
    }
    if (!record)
        co_return std::nullopt;
    co_return toMap(*record);
}

QCoro::Task<qint64> MobileLinkRemoteSourceImpl::upsertBatch(QList<OrderedJsonObject> records,
                                                            QString workspaceId,
                                                            CollisionCallback onDroppedCollisions) {
    QList<MobileContentHashCollision> collisions;
    MobileApiClient* client = m_client.get();
    // Called once per chunk, so the workspace id is captured by value and copied into each
    // request.
    auto send = [client, workspaceId](QList<OrderedJsonObject> chunk) {
        return client->batchUpsertLinks(std::move(chunk), workspaceId);
    };
    const qint64 upserted = co_await remote_batch::upsertInChunks(std::move(records), send, &collisions);
    // Runs only after upsertInChunks has returned normally. If a chunk fails, the exception skips
    // this step and the collisions gathered so far are not reported.
    if (!collisions.isEmpty() && onDroppedCollisions)
        onDroppedCollisions(collisions);
    co_return upserted;
}

QCoro::Task<QStringList> MobileLinkRemoteSourceImpl::softDeleteBatch(QStringList ids, QString workspaceId) {
    MobileApiClient* client = m_client.get();
    remote_batch::SoftDeleteSteps steps;
    steps.batch = [client, workspaceId](QStringList chunk) {
        return client->batchSoftDeleteLinks(std::move(chunk), workspaceId);
    };
    steps.single = [client](QString id) { return client->softDeleteLink(std::move(id)); };
    // Sorts failures of single deletes: an API error counts as expected, anything else does not.
    // The rethrow is needed to see the type and never leaves the lambda.
    steps.singleFailureIsExpected = [](const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const QuillmereApiException&) {
            return true;
        } catch (...) {
            return false;
        }
    };
    co_return co_await remote_batch::softDeleteWithFallback(std::move(ids), std::move(steps));
}

QCoro::Task<void> MobileLinkRemoteSourceImpl::softDelete(QString id) {
    co_await m_client->softDeleteLink(id);
}

QCoro::Task<bool> MobileLinkRemoteSourceImpl::remoteLinkDiffExceeds(QDateTime since, int threshold,
                                                                    QString workspaceId) {
    const int changed = co_await m_client->countLinksUpdatedAfterCapped(since.toUTC(), workspaceId);
    // The comparison is strict: with a threshold of 100, 100 changed links give false and 101 give
    // true.
    co_return changed > threshold;
}

} // namespace qm
