// The MobileApiClient operations on the synchronised resources: links, tags, the global category
// catalogue, link user state and devices.
#include "core/network/mobile_api_client.h"

#include "core/errors/app_exception.h"
#include "core/errors/mobile_api_exception.h"
#include "core/errors/programming_error.h"
#include "core/errors/quillmere_api_exception.h"
#include "core/models/mobile_batch_soft_delete_response.h"
#include "core/models/mobile_batch_upsert_response.h"
#include "core/models/mobile_devices_page.h"
#include "core/models/mobile_global_categories_page.h"
#include "core/models/mobile_id_records_page.h"
#include "core/models/mobile_link_status.h"
#include "core/models/mobile_link_user_state_batch_response.h"
#include "core/models/mobile_link_user_state_page.h"
#include "core/models/mobile_links_page.h"
#include "core/models/mobile_tags_page.h"
#include "core/models/wire_json.h"
#include "core/network/mobile_api_answer.h"
#include "core/network/mobile_links_pages.h"
#include "core/network/mobile_paged_rows.h"
#include "core/utils/display_text.h"
#include "core/utils/ordered_json_object.h"
#include "core/utils/ordered_json_writer.h"

#include <QJsonArray>
#include <QSet>

#include <type_traits>

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {

// What a paged read sends beyond "limit" and "cursor".
struct PagedQuery {
    // Used unchanged for each page of the read; only the query differs from page to page.
    QString path;
    // Already in wire form. Unset leaves the parameter out, which asks for the full list.
    std::optional<QString> updatedAfter;
    // Unset leaves the parameter out, as the tag reads and the link count do.
    std::optional<QString> locale;
    // The callers have already passed this through workspaceIdToSend; pageRequest only adds it to
    // the query.
    QString workspaceId;
    // "Mobile links GET", "Mobile tags GET", "Mobile links count": the start of the failure messages.
    QString what;
};

// The server's paging broke its own rules: a data fault of the answer, which ends this read (and the sync
// phase that asked for it) as a failure, never as a fault of our code.
[[noreturn]] void pagingFailure(const PagedQuery& query, const QString& problem) {
    // A full message reads, for example, "Mobile tags GET page 2 repeated an earlier cursor
    // (limit=N).", with pageLimit in place of N.
    throw NetworkException(QStringLiteral("%1 %2 (limit=%3).")
                               .arg(query.what, problem)
                               .arg(MobileApiClient::pageLimit));
}

// Reads pages of `Page` until the server has no more, handing each to `onPage`, which returns false to stop
// early. A server that keeps answering "more" without moving on fails instead of looping: a cursor that
// was already sent, a page that says "has_more" with neither rows nor a cursor, and the page cap.
// With an asynchronous `onPage` the next page is requested before this one is handed over, so the server
// prepares it while the caller works on this one.
template <typename Page, typename OnPage>
QCoro::Task<void> readPages(MobileApiClient& client, PagedQuery query, OnPage onPage) {
    // The callback's return type picks the mode at compile time: a bool result is used directly,
    // while any other type is awaited and turns on the early request for the next page.
    constexpr bool kAsync = !std::is_same_v<std::invoke_result_t<OnPage&, const Page&>, bool>;
    // Builds the request for one page; the first page has no cursor. The lambda refers to the
    // coroutine's own `query`, which lives in the same frame.
    auto pageRequest = [&query](const std::optional<QString>& cursor) {
        HttpRequest request("GET", query.path);
        request.query.append({u"limit"_s, QString::number(MobileApiClient::pageLimit)});
        if (cursor)
            request.query.append({u"cursor"_s, *cursor});
        if (query.updatedAfter)
            request.query.append({u"updated_after"_s, *query.updatedAfter});
        if (query.locale)
            request.query.append({u"locale"_s, *query.locale});
        MobileApiClient::withWorkspaceId(request.query, query.workspaceId);
        return request;
    };
    // The cursors the loop has moved on to. A server that answers with cursors A, B and A again is
    // caught on page 3, which a comparison with the last cursor alone would miss.
    QSet<QString> sentCursors;
    std::optional<QString> cursor;
    std::optional<QCoro::Task<HttpResponse>> prefetched;
    // Pages finished so far, so the page being read is number continued + 1 in the messages.
    int continued = 0;
    while (true) {
        // With a cap of 3, pages 1 to 3 are read and handed over, and a fourth round fails before
        // it sends anything.
        if (continued >= MobileApiClient::maxPages)
            pagingFailure(query, QStringLiteral("exceeded %1 pages").arg(MobileApiClient::maxPages));
        // Takes the request already under way if there is one. It was made with the same cursor
        // this round would use, since both come from the previous page's `next`.
        QCoro::Task<HttpResponse> pending =
            prefetched ? std::move(*prefetched) : client.execute(pageRequest(cursor));
        // A moved-from optional still holds a value, so without this the next round would take the
        // spent task again.
        prefetched.reset();
        // An error of an early request surfaces here, after the page before it was handed over.
        const HttpResponse response = co_await std::move(pending);
        const Page page = Page::fromJson(mobile_answer::requiredObject(response));

        // Where the next page starts is known before this one is handed over; a fault found here is
        // reported only after it was.
        const QString next = page.nextCursor().value_or(QString());
        std::optional<QString> fault;
        bool last = false;
        // Without a cursor the read ends, and this is a fault only if has_more is true and the
        // page is empty; has_more with rows is accepted as the end. With a cursor, has_more false
        // ends the read as well, while true or absent goes on unless the cursor was seen before.
        if (next.isEmpty()) {
            last = true;
            if (page.hasMore().value_or(false) && page.data().isEmpty())
                fault = QStringLiteral("page %1 says has_more but brought neither rows nor a cursor")
                            .arg(continued + 1);
        } else if (page.hasMore() == std::optional<bool>(false)) {
            last = true;
        } else if (sentCursors.contains(next)) {
            fault = QStringLiteral("page %1 repeated an earlier cursor").arg(continued + 1);
        }

        bool keepGoing = false;
        if constexpr (kAsync) {
            // QCoro tasks start at once, so this request is under way while onPage is awaited.
            // Nothing is requested after the last page, after a fault or past the cap, where the
            // next round would fail anyway.
            if (!last && !fault && continued + 1 < MobileApiClient::maxPages)
                prefetched.emplace(client.execute(pageRequest(next)));
            keepGoing = co_await onPage(page);
        } else {
            keepGoing = onPage(page);
        }
        // Stopping early comes before the fault: a caller that has enough rows gets a normal end
        // even if this page's paging was broken.
        if (!keepGoing)
            co_return;
        if (fault)
            pagingFailure(query, *fault);
        if (last)
            co_return;
        ++continued;
        // Recorded only once the page has passed the checks above; recording it earlier would make
        // each new cursor look like a repeated one.
        sentCursors.insert(next);
        cursor = next;
    }
}

// Used over all pages of a read, this leaves the latest time. A page without a time changes
// nothing, so `kept` stays unset only if no page had one.
void keepLaterTime(std::optional<QDateTime>& kept, const std::optional<QDateTime>& time) {
    if (time && (!kept || *time > *kept))
        kept = time;
}

// Gathers the rows of all pages in memory and returns them together. The collector returns a plain
// bool, so each page is requested only after the one before it was taken in. If a page fails, the
// exception ends the read and the rows gathered so far are dropped.
template <typename Page, typename Record>
QCoro::Task<MobilePagedRows<Record>> readAllPages(MobileApiClient& client, PagedQuery query) {
    MobilePagedRows<Record> rows;
    auto collect = [&rows](const Page& page) {
        rows.data.append(page.data());
        keepLaterTime(rows.serverTime, page.serverTime());
        // Decided at compile time, so a page type without locale texts, such as the tags page,
        // does not need these methods.
        if constexpr (std::is_same_v<Page, MobileLinksPage>) {
            rows.linkLocaleTexts.append(page.linkLocaleTexts());
            rows.clearedLinkLocaleTextIds.append(page.clearedLinkLocaleTextIds());
        }
        // Never stops early; the end comes from the server's paging or from a failure.
        return true;
    };
    co_await readPages<Page>(client, std::move(query), collect);
    co_return rows;
}

// A local time of 14:00 at UTC+2 is sent as 12:00 UTC.
QString updatedAfterText(const QDateTime& time) {
    return wire::timeText(time.toUTC());
}

// {"records": [...]} with every record's keys in its own order; a record's "workspace_id" that is the
// personal workspace's stand-in is left out.
QByteArray recordsBody(const MobileApiClient& client, const QList<OrderedJsonObject>& records) {
    OrderedJsonWriter writer;
    writer.beginObject();
    writer.key(u"records");
    writer.beginArray();
    for (const OrderedJsonObject& record : records) {
        if (client.isPersonalWorkspaceStandIn(record.value(u"workspace_id").toString())) {
            // The caller's records are const, so the key is removed from a copy and the original
            // keeps its workspace.
            OrderedJsonObject scoped = record;
            scoped.remove(u"workspace_id");
            scoped.writeTo(writer);
            continue;
        }
        record.writeTo(writer);
    }
    writer.endArray();
    writer.endObject();
    return writer.take();
}

// An upsert or delete by id: sending it twice stores the same rows, so the retry step may re-send it.
HttpRequest batchRequest(const QString& path, const QString& workspaceId, QByteArray body) {
    HttpRequest request("POST", path);
    request.query = MobileApiClient::workspaceOnlyQuery(workspaceId);
    request.setBody(std::move(body));
    // By HTTP's rules a POST does not count as idempotent, and onError of the retry step passes on
    // the failure of such a request. This flag is what opens the way to the retries.
    request.idempotent = true;
    return request;
}

// The ids "a" and "b" give {"ids":["a","b"]}; an empty list still gives a valid body with an empty
// array.
QByteArray idsBody(const QStringList& ids) {
    OrderedJsonWriter writer;
    writer.beginObject();
    writer.key(u"ids");
    writer.value(QJsonArray::fromStringList(ids));
    writer.endObject();
    return writer.take();
}

// Shared by the full and the changed-since reads of links: an unset time is the only difference
// between them.
PagedQuery linkQuery(std::optional<QDateTime> updatedAfter, QString workspaceId, QString locale) {
    PagedQuery query;
    query.path = u"/links"_s;
    if (updatedAfter)
        query.updatedAfter = updatedAfterText(*updatedAfter);
    query.locale = std::move(locale);
    query.workspaceId = std::move(workspaceId);
    query.what = u"Mobile links GET"_s;
    return query;
}

// Leaves the locale unset, unlike linkQuery, so tag requests carry no such parameter.
PagedQuery tagQuery(std::optional<QDateTime> updatedAfter, QString workspaceId) {
    PagedQuery query;
    query.path = u"/tags"_s;
    if (updatedAfter)
        query.updatedAfter = updatedAfterText(*updatedAfter);
    query.workspaceId = std::move(workspaceId);
    query.what = u"Mobile tags GET"_s;
    return query;
}

// Sends neither limit nor cursor, and the callers read the answer as one page instead of going
// through readPages.
HttpRequest deletedIdsRequest(const QString& path, const QString& workspaceId) {
    HttpRequest request("GET", path);
    request.query.append({u"is_deleted"_s, u"true"_s});
    MobileApiClient::withWorkspaceId(request.query, workspaceId);
    return request;
}

} // namespace

// A function set in m_contentLocale decides the language; the device's locale counts only when
// there is none.
QString MobileApiClient::contentLocale() const {
    if (m_contentLocale)
        return m_contentLocale();
    // The qualifier is needed: inside this method the plain name would find the member itself and
    // hide the free function.
    return qm::contentLocale(deviceLocale(), std::nullopt);
}

QCoro::Task<MobilePagedRows<MobileLinkRecord>> MobileApiClient::getLinksUpdatedAfter(QDateTime updatedAfter,
                                                                                     QString workspaceId) {
    // The locale is read once, before the first page, so a change of language during the read
    // cannot mix two languages in one result.
    PagedQuery query = linkQuery(updatedAfter, workspaceIdToSend(workspaceId), contentLocale());
    co_return co_await readAllPages<MobileLinksPage, MobileLinkRecord>(*this, std::move(query));
}

QCoro::Task<MobilePagedRows<MobileLinkRecord>> MobileApiClient::getLinks(QString workspaceId) {
    // No time is given, so this reads the whole list of the workspace and not just the changes.
    PagedQuery query = linkQuery(std::nullopt, workspaceIdToSend(workspaceId), contentLocale());
    co_return co_await readAllPages<MobileLinksPage, MobileLinkRecord>(*this, std::move(query));
}

// Hands over the links page by page instead of gathering them, so the caller can store one page
// while the next is on its way. A false from the callback ends the read without an error.
QCoro::Task<void> readLinksPaged(MobileApiClient& client, QString workspaceId, LinksPageCallback onPage,
                                 std::optional<QDateTime> updatedAfter) {
    PagedQuery query = linkQuery(updatedAfter, client.workspaceIdToSend(workspaceId), client.contentLocale());
    // Not a coroutine itself: it builds the rows and returns the callback's own task. The
    // Task<bool> return type is what makes readPages await it and request the next page early.
    auto deliver = [&onPage](const MobileLinksPage& page) -> QCoro::Task<bool> {
        MobilePagedRows<MobileLinkRecord> rows;
        rows.data = page.data();
        // The time of this page alone; unlike readAllPages, nothing here keeps the latest one over
        // the pages.
        rows.serverTime = page.serverTime();
        rows.linkLocaleTexts = page.linkLocaleTexts();
        rows.clearedLinkLocaleTextIds = page.clearedLinkLocaleTextIds();
        return onPage(std::move(rows));
    };
    co_await readPages<MobileLinksPage>(client, std::move(query), deliver);
}

// Counts changed links by reading their pages and adding up the rows, without keeping them. A
// result equal to the cap means "at least this many". With a cap of 1000 and pages of 400 rows,
// the third page brings the sum to 1200, the read stops and 1000 is returned.
QCoro::Task<int> MobileApiClient::countLinksUpdatedAfterCapped(QDateTime updatedAfter, QString workspaceId) {
    PagedQuery query;
    query.path = u"/links"_s;
    query.updatedAfter = updatedAfterText(updatedAfter);
    query.workspaceId = workspaceIdToSend(workspaceId);
    query.what = u"Mobile links count"_s;
    qint64 count = 0;
    auto add = [&count](const MobileLinksPage& page) {
        count += page.data().size();
        // False stops the read as soon as the cap is reached. The callback is a plain one, so no
        // further page has been requested by then.
        return count < changedLinksCap;
    };
    co_await readPages<MobileLinksPage>(*this, std::move(query), add);
    // The conversion to int runs only for a sum below the cap, so it loses nothing.
    co_return count >= changedLinksCap ? changedLinksCap : int(count);
}

// The answer carries "data" as an array even for one id; the first item is the link, and an empty
// array is reported as not found.
QCoro::Task<MobileLinkRecord> MobileApiClient::getLinkById(QString id) {
    HttpRequest request("GET", u"/links/"_s + HttpRequest::encodePathSegment(id));
    const HttpResponse response = co_await execute(std::move(request));
    const QJsonObject body = mobile_answer::requiredObject(response);
    const QJsonArray data = wire::arrayOrEmpty(body, "data"_L1, "MobileApiClient.getLinkById");
    if (data.isEmpty())
        throw MobileApiNotFoundException();
    co_return MobileLinkRecord::fromJson(
        wire::itemObject(data.first(), "data"_L1, "MobileApiClient.getLinkById"));
}

QCoro::Task<MobileLinkStatus> MobileApiClient::getLinkStatus(QString id) {
    HttpRequest request("GET", u"/links/"_s + HttpRequest::encodePathSegment(id) + u"/status"_s);
    const HttpResponse response = co_await execute(std::move(request));
    const QJsonObject body = mobile_answer::requiredObject(response);
    const QJsonValue data = body.value("data"_L1);
    // Tested before requiredObject, so a null or missing "data" is reported as not found and not
    // as a malformed answer.
    if (data.isNull() || data.isUndefined())
        throw MobileApiNotFoundException();
    co_return MobileLinkStatus::fromJson(
        wire::requiredObject(body, "data"_L1, "MobileApiClient.getLinkStatus"));
}

// Has no co_await of its own: the request is built right away and the caller receives the task of
// the read itself.
QCoro::Task<MobileIdRecordsPage> MobileApiClient::getDeletedLinkIds(QString workspaceId) {
    return mobile_answer::read<MobileIdRecordsPage>(
        *this, deletedIdsRequest(u"/links"_s, workspaceIdToSend(workspaceId)));
}

// The body is written before the task is returned, so the records are not needed while the request
// runs.
QCoro::Task<MobileBatchUpsertResponse> MobileApiClient::batchUpsertLinks(QList<OrderedJsonObject> records,
                                                                         QString workspaceId) {
    return mobile_answer::read<MobileBatchUpsertResponse>(
        *this, batchRequest(u"/links/batch"_s, workspaceIdToSend(workspaceId), recordsBody(*this, records)));
}

// The answer is not read; a failure reaches the caller as the exception that execute throws.
QCoro::Task<void> MobileApiClient::softDeleteLink(QString id) {
    co_await execute(HttpRequest("DELETE", u"/links/"_s + HttpRequest::encodePathSegment(id)));
}

// Goes through batchRequest and so may be sent again after a failure: deleting the same ids twice
// leaves the same rows deleted.
QCoro::Task<MobileBatchSoftDeleteResponse> MobileApiClient::batchSoftDeleteLinks(QStringList ids,
                                                                                 QString workspaceId) {
    return mobile_answer::read<MobileBatchSoftDeleteResponse>(
        *this, batchRequest(u"/links/soft-delete-batch"_s, workspaceIdToSend(workspaceId), idsBody(ids)));
}

QCoro::Task<MobilePagedRows<MobileTagRecord>> MobileApiClient::getTagsUpdatedAfter(QDateTime updatedAfter,
                                                                                   QString workspaceId) {
    // Pages like the link reads, but with no locale in the query and no locale texts to collect.
    co_return co_await readAllPages<MobileTagsPage, MobileTagRecord>(
        *this, tagQuery(updatedAfter, workspaceIdToSend(workspaceId)));
}

QCoro::Task<MobilePagedRows<MobileTagRecord>> MobileApiClient::getTags(QString workspaceId) {
    co_return co_await readAllPages<MobileTagsPage, MobileTagRecord>(
        *this, tagQuery(std::nullopt, workspaceIdToSend(workspaceId)));
}

QCoro::Task<MobileIdRecordsPage> MobileApiClient::getDeletedTagIds(QString workspaceId) {
    return mobile_answer::read<MobileIdRecordsPage>(
        *this, deletedIdsRequest(u"/tags"_s, workspaceIdToSend(workspaceId)));
}

QCoro::Task<MobileBatchUpsertResponse> MobileApiClient::batchUpsertTags(QList<OrderedJsonObject> records,
                                                                        QString workspaceId) {
    return mobile_answer::read<MobileBatchUpsertResponse>(
        *this, batchRequest(u"/tags/batch"_s, workspaceIdToSend(workspaceId), recordsBody(*this, records)));
}

QCoro::Task<void> MobileApiClient::softDeleteTag(QString id) {
    co_await execute(HttpRequest("DELETE", u"/tags/"_s + HttpRequest::encodePathSegment(id)));
}

QCoro::Task<MobileBatchSoftDeleteResponse> MobileApiClient::batchSoftDeleteTags(QStringList ids,
                                                                                QString workspaceId) {
    return mobile_answer::read<MobileBatchSoftDeleteResponse>(
        *this, batchRequest(u"/tags/soft-delete-batch"_s, workspaceIdToSend(workspaceId), idsBody(ids)));
}

QCoro::Task<MobileGlobalCategoriesPage> MobileApiClient::getGlobalCategories(QString locale) {
    HttpRequest request("GET", u"/global-categories"_s);
    // An empty locale falls back to English, so the parameter is never sent empty.
    request.query.append({u"locale"_s, locale.isEmpty() ? u"en"_s : locale});
    co_return co_await mobile_answer::read<MobileGlobalCategoriesPage>(*this, std::move(request));
}

// A single request without limit or cursor, so the caller gets the page itself and not gathered
// rows.
QCoro::Task<MobileLinkUserStatePage> MobileApiClient::getLinkUserStateUpdatedAfter(QDateTime updatedAfter,
                                                                                   QString workspaceId) {
    HttpRequest request("GET", u"/link-user-state"_s);
    request.query.append({u"updated_after"_s, updatedAfterText(updatedAfter)});
    withWorkspaceId(request.query, workspaceIdToSend(workspaceId));
    co_return co_await mobile_answer::read<MobileLinkUserStatePage>(*this, std::move(request));
}

QCoro::Task<MobileLinkUserStateBatchResponse>
MobileApiClient::batchUpsertLinkUserState(QList<OrderedJsonObject> records, QString workspaceId) {
    return mobile_answer::read<MobileLinkUserStateBatchResponse>(
        *this, batchRequest(u"/link-user-state/batch"_s, workspaceIdToSend(workspaceId),
                            recordsBody(*this, records)));
}

QCoro::Task<MobileDevicesPage> MobileApiClient::getDevices() {
    return mobile_answer::read<MobileDevicesPage>(*this, HttpRequest("GET", u"/devices"_s));
}

QCoro::Task<MobileDeviceRecord> MobileApiClient::upsertDevice(OrderedJsonObject device) {
    HttpRequest request("POST", u"/devices"_s);
    request.setBody(device.toJson());
    const HttpResponse response = co_await execute(std::move(request));
    const QJsonObject body = mobile_answer::requiredObject(response);
    // The record returned is the one in the answer, which the caller should use in place of the
    // one it sent.
    co_return MobileDeviceRecord::fromJson(
        wire::requiredObject(body, "data"_L1, "MobileApiClient.upsertDevice"));
}

// Unset and empty mean different things: unset says the teams could not be read, empty says there
// are none. probePersonalWorkspaceId gives up on the first and goes on with the second.
QCoro::Task<std::optional<QStringList>> MobileApiClient::teamIdsForProbe() {
    QStringList ids;
    std::optional<HttpResponse> response;
    try {
        response.emplace(co_await execute(HttpRequest("GET", u"/teams"_s)));
    } catch (const QuillmereApiException&) {
        co_return std::nullopt;
    }
    // Read outside the try block, so a fault in the shape of the answer is thrown to the caller
    // and not turned into "unknown".
    const QJsonObject body = mobile_answer::requiredObject(*response);
    for (const QJsonValue& team : wire::arrayOrEmpty(body, "data"_L1, "MobileApiClient.listTeams")) {
        const QJsonObject object = wire::itemObject(team, "data"_L1, "MobileApiClient.listTeams");
        ids.append(wire::requiredString(object, "id"_L1, "MobileApiClient.listTeams"));
    }
    co_return ids;
}

// Infers the personal workspace from rows the server returns: the first row of each list is looked
// at, and the first workspace id that is no team's wins. If the first link belongs to a team and
// the first category does not, the category's id is returned and the tags are not asked for.
QCoro::Task<std::optional<QString>> MobileApiClient::probePersonalWorkspaceId() {
    // Without the team list a team row cannot be told from a personal one, and trusting it would move the
    // personal workspace onto a team.
    const std::optional<QStringList> teamIds = co_await teamIdsForProbe();
    if (!teamIds)
        co_return std::nullopt;
    const QStringList paths{u"/links"_s, u"/categories"_s, u"/tags"_s};
    for (const QString& path : paths) {
        HttpRequest request("GET", path);
        // One row is enough, since only the first row of the answer is looked at.
        request.query.append({u"limit"_s, u"1"_s});
        std::optional<HttpResponse> response;
        try {
            response.emplace(co_await execute(std::move(request)));
        } catch (const QuillmereApiException&) {
            // One list that cannot be read does not end the probe; the next path may still give an
            // id.
            continue;
        }
        // The shape is checked by hand here, so an unexpected answer or an empty list moves on to
        // the next path instead of throwing.
        if (!response->data.isObject())
            continue;
        const QJsonValue data = response->data.toObject().value("data"_L1);
        if (!data.isArray() || data.toArray().isEmpty() || !data.toArray().first().isObject())
            continue;
        const QJsonObject first = data.toArray().first().toObject();
        const std::optional<QString> workspaceId =
            wire::stringOrNull(first, "workspace_id"_L1, "MobileApiClient.probePersonalWorkspaceId");
        // A row without a workspace id proves nothing, and a team's id is the wrong one, so both
        // let the loop go on.
        if (workspaceId && !workspaceId->isEmpty() && !teamIds->contains(*workspaceId))
            co_return workspaceId;
    }
    // None of the lists gave a usable id, so the personal workspace stays unknown.
    co_return std::nullopt;
}

} // namespace qm
