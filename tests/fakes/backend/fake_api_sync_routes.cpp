// Links, tags, categories, the global catalogue, link user state, the sync delta and conflicts.
#include "fakes/backend/fake_api_backend.h"

#include "fakes/backend/fake_api_rows.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <vector>

namespace qmtest {

using namespace fakerows;

namespace {

// Serves both as the page size when a request names no limit and as the largest limit a request
// may name.
constexpr int kMaxPageSize = 500;
constexpr int kMaxBatchSize = 500;

// Rows in server order: updated_at, then id.
bool serverOrder(const QJsonObject& a, const QJsonObject& b) {
    // Times are compared as text, which matches time order only while the rows share one spelling
    // (UTC, milliseconds, "Z"). A missing key reads as an empty string and sorts first.
    const QString ta = a.value("updated_at").toString();
    const QString tb = b.value("updated_at").toString();
    if (ta != tb)
        return ta < tb;
    return a.value("id").toString() < b.value("id").toString();
}

// The server keeps apart what a person wrote from what its processing wrote: a description a client sends
// that differs from the stored one (or comes with a new row) is the user's own text, and processing leaves
// it alone from then on; a cleared description may be filled again. The flag is the server's to set: a
// client's value for it is not taken, and a push that leaves the description as it was keeps it.
bool contentEditedAfterPush(const QJsonObject& existing, const QJsonObject& record) {
    const bool stored = existing.value("content_edited").toBool(false);
    if (!record.contains("description"))
        return stored;
    // A null or non-string description reads as an empty string here, so sending null counts as
    // clearing the text.
    const QString sent = record.value("description").toString();
    // The comparison is skipped for a new row, so its text decides alone: a new row with "Hello"
    // gives true and one with "" gives false. For a stored "Hello", sending "Hello" again keeps
    // the stored flag, "Hi" gives true and blanks give false.
    if (!existing.isEmpty() && sent == existing.value("description").toString())
        return stored;
    return !sent.trimmed().isEmpty();
}

bool inWorkspace(const QJsonObject& row, const QString& workspaceId) {
    return row.value("workspace_id").toString() == workspaceId;
}

bool changedAfter(const QJsonObject& row, const std::optional<QDateTime>& after) {
    if (!after)
        return true;
    // The comparison is strict, so a row updated exactly at the given time is left out. A row
    // whose updated_at cannot be read is left out too once a time is given, but is included when
    // none is.
    const auto updated = parseTime(row.value("updated_at"));
    return updated && *updated > *after;
}

QJsonArray idsOf(const QList<QJsonObject>& rows) {
    QJsonArray ids;
    for (const QJsonObject& row : rows)
        ids.append(row.value("id"));
    return ids;
}

QJsonArray toArray(const QList<QJsonObject>& rows) {
    QJsonArray array;
    for (const QJsonObject& row : rows)
        array.append(row);
    return array;
}

// Reads the optional "updated_after" query value; false (with the answer filled) when unreadable.
bool readUpdatedAfter(const FakeHttpRequest& request, std::optional<QDateTime>& after,
                      FakeHttpResponse& error) {
    const auto text = request.queryValue(QStringLiteral("updated_after"));
    // A missing and an empty value both mean no lower bound, and the caller's time is left
    // untouched. Text of blanks alone is not empty, so it goes on to parseTime and ends in the 422
    // answer.
    if (!text || text->isEmpty())
        return true;
    after = parseTime(*text);
    if (!after) {
        error =
            FakeHttpResponse::error(422, "invalid_updated_after", "updated_after is not an ISO-8601 time");
        return false;
    }
    return true;
}

// The live rows of one workspace changed after a time, in server order. A paged read asks for the same list
// once per page; with 100,000 rows filtering and sorting it again for every page would make the fake, not
// the client, the slow side. The list is kept with a shallow copy of the rows it was made from: any change
// to the rows detaches them from that copy, which drops the list.
const QList<QJsonObject>& sortedMatching(const void* owner, const QHash<QString, QJsonObject>& rows,
                                         const QString& workspace, const std::optional<QDateTime>& after) {
    // One entry is kept for the whole process, so a read of another table, workspace or time
    // replaces it. The returned reference points into this entry, and a caller must be done with
    // it before the next call rebuilds the list.
    struct Cache {
        const void* owner = nullptr;
        const void* rowsAddress = nullptr;
        // Holding this copy keeps the shared hash data alive, so its address cannot be reused by
        // other data while the entry exists. The price is that the first write to the table after
        // a read copies the hash.
        QHash<QString, QJsonObject> snapshot;
        QString workspace;
        std::optional<QDateTime> after;
        QList<QJsonObject> sorted;
    };
    static Cache cache;
    // Sharing is what proves the rows unchanged: a non-const access that detaches the table is
    // enough to end it, even if no value changes. An empty table is worked out afresh each time,
    // which costs next to nothing.
    if (cache.owner == owner && cache.rowsAddress == &rows && cache.snapshot.isSharedWith(rows) &&
        !rows.isEmpty() && cache.workspace == workspace && cache.after == after)
        return cache.sorted;
    // Sorted by keys read once: reading them out of the rows at every comparison made one sort of 100,000
    // rows take seconds.
    struct Keyed {
        QString updatedAt;
        QString id;
        // Points into the hash passed in, which must stay unmodified until the rows have been
        // copied out below.
        const QJsonObject* row;
    };
    std::vector<Keyed> keyed;
    for (const QJsonObject& row : rows) {
        if (isLive(row) && inWorkspace(row, workspace) && changedAfter(row, after))
            keyed.push_back({row.value("updated_at").toString(), row.value("id").toString(), &row});
    }
    // This must stay the same order as serverOrder, because listRows runs a binary search with
    // serverOrder over the resulting list.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.updatedAt != b.updatedAt)
            return a.updatedAt < b.updatedAt;
        return a.id < b.id;
    });
    QList<QJsonObject> matching;
    matching.reserve(qsizetype(keyed.size()));
    for (const Keyed& entry : keyed)
        matching.append(*entry.row);
    cache = Cache{owner, &rows, rows, workspace, after, std::move(matching)};
    return cache.sorted;
}

} // namespace

// Answers the list routes of links, tags and categories. It settles the workspace, then either
// lists deleted ids or takes the matching list, finds the place after the cursor and cuts one page
// from it. withLocaleTexts is set for links alone and adds the caller's read state as well as the
// locale texts.
FakeHttpResponse FakeApiBackend::listRows(const FakeHttpRequest& request,
                                          const QHash<QString, QJsonObject>& rows, bool withLocaleTexts) {
    FakeHttpResponse denied;
    const auto workspace = scopeOf(request, denied);
    if (!workspace)
        return denied;

    // The deleted listing returns before the limit, updated_after and cursor are read, so it gives
    // the ids of every deleted row of the workspace in one answer.
    if (request.queryValueOr("is_deleted") == u"true") {
        QList<QJsonObject> deleted;
        for (const QJsonObject& row : rows) {
            if (!isLive(row) && inWorkspace(row, *workspace))
                deleted.append(row);
        }
        std::sort(deleted.begin(), deleted.end(), serverOrder);
        QJsonArray data;
        for (const QJsonObject& row : deleted)
            data.append(QJsonObject{{"id", row.value("id")}});
        return FakeHttpResponse::json(QJsonObject{
            {"data", data}, {"meta", QJsonObject{{"count", data.size()}}}, {"server_time", nowIso()}});
    }

    int limit = kMaxPageSize;
    if (const auto text = request.queryValue("limit")) {
        bool ok = false;
        limit = text->toInt(&ok);
        // A limit of 0, 501 or "abc" is refused instead of being clamped. The lower bound of 1
        // also guarantees that a page is not empty while rows remain.
        if (!ok || limit < 1 || limit > kMaxPageSize)
            return badRequest("invalid_limit",
                              QStringLiteral("limit must be between 1 and %1").arg(kMaxPageSize));
    }
    std::optional<QDateTime> after;
    FakeHttpResponse error;
    if (!readUpdatedAfter(request, after, error))
        return error;
    QString cursorTime;
    QString cursorId;
    const QString cursor = request.queryValueOr("cursor");
    if (!cursor.isEmpty() && !decodeCursor(cursor, cursorTime, cursorId))
        return FakeHttpResponse::error(400, "invalid_cursor", "The cursor is not valid");

    const QList<QJsonObject>& matching = sortedMatching(this, rows, *workspace, after);
    qsizetype start = 0;
    if (!cursor.isEmpty()) {
        const QJsonObject mark{{"updated_at", cursorTime}, {"id", cursorId}};
        // The search looks for the first row strictly after the mark, so paging goes on correctly
        // even if the marked row has since changed or been deleted. With rows (t1,a), (t1,b),
        // (t2,c) and a limit of 2, the first page ends at (t1,b) and the next starts at index 2.
        start = std::upper_bound(matching.begin(), matching.end(), mark, serverOrder) - matching.begin();
    }
    const QList<QJsonObject> page = matching.mid(start, limit);
    // With 5 rows and a limit of 2, start 2 gives 2 + 2 < 5, so more follow, while start 4 gives 4
    // + 1 = 5 and ends the paging. When this is true the page holds at least one row, which makes
    // page.last() valid for the next cursor.
    const bool hasMore = start + page.size() < matching.size();

    QJsonArray data;
    // Each row is taken by value, so the caller's read state goes into the answer without touching
    // the stored link, which other members of the workspace share.
    for (QJsonObject row : page) {
        if (withLocaleTexts) {
            const auto state =
                m_state.linkUserState.constFind(request.userId + u'/' + row.value("id").toString());
            if (state != m_state.linkUserState.constEnd()) {
                row.insert("is_read", state->value("is_read"));
                row.insert("read_at", state->value("read_at"));
            }
        }
        data.append(row);
    }
    QJsonObject meta{{"has_more", hasMore}, {"count", int(page.size())}};
    meta.insert("next_cursor", hasMore ? QJsonValue(encodeCursor(page.last().value("updated_at").toString(),
                                                                 page.last().value("id").toString()))
                                       : QJsonValue(QJsonValue::Null));
    // An empty page leaves max_updated_at out altogether, whereas next_cursor is present on every
    // page and null on the last one.
    if (!page.isEmpty())
        meta.insert("max_updated_at", page.last().value("updated_at"));
    QJsonObject body{{"data", data}, {"meta", meta}, {"server_time", nowIso()}};

    if (withLocaleTexts) {
        QJsonArray texts;
        const QString locale = request.queryValueOr("locale");
        if (!locale.isEmpty()) {
            // Texts are looked up for the rows of this page alone, so each page carries the texts
            // of its own links. Without a locale the list stays empty but is still sent.
            for (const QJsonObject& row : page) {
                const auto text = m_state.localeTexts.constFind(row.value("id").toString() + u'/' + locale);
                if (text != m_state.localeTexts.constEnd())
                    texts.append(*text);
            }
        }
        QJsonArray cleared;
        // Clearings are not tied to the rows of a page, so they go out once, with the first page,
        // instead of being repeated on each one.
        if (cursor.isEmpty()) {
            for (auto it = m_state.clearedLocaleTexts.cbegin(); it != m_state.clearedLocaleTexts.cend();
                 ++it) {
                // The link row supplies the workspace, since the clearing record holds only a
                // time. Deleted links are still in the table, so their clearings are reported too.
                const QJsonObject link = m_state.links.value(it.key());
                if (inWorkspace(link, *workspace) && (!after || it.value() > *after))
                    cleared.append(it.key());
            }
        }
        body.insert("link_locale_text", texts);
        body.insert("cleared_link_locale_text", cleared);
    }
    return FakeHttpResponse::json(body);
}

// Marks rows as deleted and keeps them in the table, so later reads can report the deletion. Ids
// that are unknown, belong to another workspace or are already deleted are passed over without an
// error and show only as the gap between the counts: 3 ids with one already deleted answer
// requested 3 and soft_deleted 2.
FakeHttpResponse FakeApiBackend::softDeleteBatch(const FakeHttpRequest& request,
                                                 QHash<QString, QJsonObject>& rows) {
    FakeHttpResponse denied;
    const auto workspace = scopeOf(request, denied);
    if (!workspace)
        return denied;
    const QJsonArray ids = request.json().toObject().value("ids").toArray();
    if (ids.size() > kMaxBatchSize)
        return badRequest("too_many_ids", QStringLiteral("At most %1 ids per request").arg(kMaxBatchSize));
    // This failure comes before the loop, so no row has changed when the client sees the 500.
    if (m_softDeleteMode == SoftDeleteMode::ServerError)
        return FakeHttpResponse::error(500, "internal_error", "Soft delete failed");

    // Partial mode handles the first ids by position, not by success. With a partial count of 2
    // and 5 ids, ids 3 to 5 are never looked at, and requested still says 5.
    const qsizetype applied = m_softDeleteMode == SoftDeleteMode::Partial
                                  ? std::min<qsizetype>(m_softDeletePartial, ids.size())
                                  : ids.size();
    int deleted = 0;
    for (qsizetype i = 0; i < applied; ++i) {
        auto it = rows.find(ids.at(i).toString());
        // An id listed twice is counted once, because the second time its row is no longer live.
        if (it == rows.end() || !inWorkspace(*it, *workspace) || !isLive(*it))
            continue;
        it->insert("is_deleted", true);
        it->insert("deleted_at", nowIso());
        // The new updated_at is what carries the deletion into a later delta, where deleted rows
        // are filtered by this time like live ones.
        it->insert("updated_at", nowIso());
        if (m_versionPolicy == VersionPolicy::Bump)
            it->insert("version", it->value("version").toInt(1) + 1);
        ++deleted;
    }
    // The rows have been changed by now; this mode only withholds the counts from the client.
    if (m_softDeleteMode == SoftDeleteMode::EmptyObject)
        return FakeHttpResponse::json(QJsonObject());
    return FakeHttpResponse::json(QJsonObject{{"requested", int(ids.size())}, {"soft_deleted", deleted}});
}

// Registers the handlers for the sync part of the API. They capture this and read m_state when a
// request arrives, so a test can change the state between requests, and the routes must not be
// called after the backend is gone.
void FakeApiBackend::registerSyncRoutes() {
    // --- links ---
    mobileRoute("GET", "/links",
                [this](const FakeHttpRequest& request) { return listRows(request, m_state.links, true); });
    // An unknown or inaccessible link gives an empty data array here, not the not-found answer
    // that DELETE gives. A deleted link is still returned, with its is_deleted key.
    mobileRoute("GET", "/links/{id}", [this](const FakeHttpRequest& request) {
        const QJsonObject row = m_state.links.value(request.param("id"));
        if (row.isEmpty() || !canAccess(request.userId, row.value("workspace_id").toString()))
            return FakeHttpResponse::json(QJsonObject{{"data", QJsonArray()}});
        return FakeHttpResponse::json(QJsonObject{{"data", QJsonArray{row}}});
    });
    mobileRoute("GET", "/links/{id}/status", [this](const FakeHttpRequest& request) {
        const QString id = request.param("id");
        auto script = m_state.linkStatusScript.find(id);
        // A script wins over the stored row and is answered before the lookup and the access
        // check, so it works for an id that has no row. Entries are used up until one is left: a
        // script of A, B answers A, B, B and so on.
        if (script != m_state.linkStatusScript.end() && !script->isEmpty()) {
            QJsonObject status = script->size() > 1 ? script->takeFirst() : script->first();
            if (!status.contains("id"))
                status.insert("id", id);
            return FakeHttpResponse::json(QJsonObject{{"data", status}});
        }
        const QJsonObject row = m_state.links.value(id);
        if (row.isEmpty() || !canAccess(request.userId, row.value("workspace_id").toString()))
            return notFound("Link not found");
        // Without a script the status is read from the link itself, so the suggested title and
        // description are simply the current ones.
        QJsonObject status{{"id", id},
                           {"ai_processing_state", row.value("ai_processing_state")},
                           {"ai_processed_at", row.value("ai_processed_at")},
                           {"suggested_title", row.value("title")},
                           {"suggested_description", row.value("description")},
                           {"suggested_tag_names", row.value("ai_tags")},
                           {"content_language", row.value("content_language")},
                           {"category_id", row.value("category_id")}};
        return FakeHttpResponse::json(QJsonObject{{"data", status}});
    });
    // Merges pushed links into the table. Size and blocked URLs are checked for the whole batch
    // first; after that each record is judged alone, and one that is dropped does not stop the
    // others.
    mobileRoute("POST", "/links/batch", [this](const FakeHttpRequest& request) {
        FakeHttpResponse denied;
        const auto workspace = scopeOf(request, denied);
        if (!workspace)
            return denied;
        const QJsonArray records = request.json().toObject().value("records").toArray();
        if (records.size() > kMaxBatchSize)
            return badRequest("too_many_records",
                              QStringLiteral("At most %1 records per request").arg(kMaxBatchSize));
        // The whole batch is scanned before anything is written, so one blocked URL leaves every
        // record unwritten. The answer lists each blocked record, not just the first.
        QJsonArray blocked;
        for (const QJsonValue& record : records) {
            const QString url = record.toObject().value("url").toString();
            if (m_state.blockedUrls.contains(url))
                blocked.append(QJsonObject{{"url", url}});
        }
        if (!blocked.isEmpty())
            return FakeHttpResponse::error(422, "url_blocked", "One or more URLs are blocked",
                                           FakeEnvelopeShape::Standard, QJsonObject{{"blocked", blocked}});
        int upserted = 0;
        QJsonArray collisions;
        for (const QJsonValue& value : records) {
            QJsonObject record = value.toObject();
            const QString id = record.value("id").toString();
            if (id.isEmpty())
                continue;
            const QString hash = record.value("content_hash").toString();
            // A record whose content hash another live link of the workspace already has is
            // dropped, and the pair of ids is reported. A record that is itself deleted skips this
            // test, so a client can still push the deletion of a duplicate.
            if (!hash.isEmpty() && !flag(record.value("is_deleted"))) {
                QString existingId;
                // The search reads the live table, so links written earlier in this batch take
                // part in it. The const view keeps the loop from detaching the hash, which would
                // copy it and drop the list kept by sortedMatching.
                for (const QJsonObject& row : std::as_const(m_state.links)) {
                    if (isLive(row) && inWorkspace(row, *workspace) &&
                        row.value("content_hash").toString() == hash && row.value("id").toString() != id) {
                        existingId = row.value("id").toString();
                        break;
                    }
                }
                if (!existingId.isEmpty()) {
                    collisions.append(QJsonObject{{"dropped_id", id}, {"existing_id", existingId}});
                    continue;
                }
            }
            const QJsonObject existing = m_state.links.value(id);
            // An id is no way into another workspace: a row there is the caller's only if they may write it.
            if (!mayOverwrite(request.userId, existing))
                continue;
            // The sent keys are laid over the stored row, so keys the client leaves out survive:
            // stored title A and url U with a sent title B give title B and url U. The fields the
            // server decides are set after this merge, because setting them earlier would let the
            // sent values win.
            QJsonObject row = existing;
            for (auto it = record.begin(); it != record.end(); ++it)
                row.insert(it.key(), it.value());
            row.insert("content_edited", contentEditedAfterPush(existing, record));
            row.insert("workspace_id", *workspace);
            // The owner is the server's to say: the existing row's, else the caller's own, never one sent.
            row.insert("user_id", existing.isEmpty() || existing.value("user_id").toString().isEmpty()
                                      ? request.userId
                                      : existing.value("user_id").toString());
            // An existing row gets its stored creation time back after the merge, while a new row
            // keeps the one the client sent.
            if (!existing.isEmpty())
                row.insert("created_at", existing.value("created_at"));
            row.insert("updated_at", nowIso());
            // The next version counts from the stored one, whatever the client sent: stored 3
            // becomes 4, and a row without a version counts as 1 and becomes 2. A new row keeps
            // the version it came with.
            if (m_versionPolicy == VersionPolicy::Bump && !existing.isEmpty())
                row.insert("version", existing.value("version").toInt(1) + 1);
            if (flag(row.value("is_deleted")) && row.value("deleted_at").isNull())
                row.insert("deleted_at", nowIso());
            m_state.links.insert(id, normalisedLink(row));
            ++upserted;
        }
        return batchAnswer(QJsonObject{{"upserted", upserted}, {"content_hash_collisions", collisions}});
    });
    mobileRoute("DELETE", "/links/{id}", [this](const FakeHttpRequest& request) {
        // Access is checked here because serverDeleteLink is given only the id. An unknown link
        // and one the caller may not access get the same answer.
        const QJsonObject row = m_state.links.value(request.param("id"));
        if (row.isEmpty() || !canAccess(request.userId, row.value("workspace_id").toString()))
            return notFound("Link not found");
        serverDeleteLink(request.param("id"));
        return FakeHttpResponse::empty(204);
    });
    mobileRoute("POST", "/links/soft-delete-batch",
                [this](const FakeHttpRequest& request) { return softDeleteBatch(request, m_state.links); });

    // --- tags ---
    mobileRoute("GET", "/tags",
                [this](const FakeHttpRequest& request) { return listRows(request, m_state.tags, false); });
    // Follows the same steps as the link batch, but with the name in place of the content hash and
    // without the blocked URL check and the content_edited flag.
    mobileRoute("POST", "/tags/batch", [this](const FakeHttpRequest& request) {
        FakeHttpResponse denied;
        const auto workspace = scopeOf(request, denied);
        if (!workspace)
            return denied;
        const QJsonArray records = request.json().toObject().value("records").toArray();
        if (records.size() > kMaxBatchSize)
            return badRequest("too_many_records",
                              QStringLiteral("At most %1 records per request").arg(kMaxBatchSize));
        int upserted = 0;
        QJsonArray collisions;
        for (const QJsonValue& value : records) {
            const QJsonObject record = value.toObject();
            const QString id = record.value("id").toString();
            if (id.isEmpty())
                continue;
            // Names are unique per workspace among live tags, ignoring case.
            const QString name = record.value("name").toString().toLower();
            QString existingId;
            // A deleted record is not tested, so a tag can be removed even while another live tag
            // has its name.
            if (!flag(record.value("is_deleted"))) {
                for (const QJsonObject& row : std::as_const(m_state.tags)) {
                    if (isLive(row) && inWorkspace(row, *workspace) &&
                        row.value("name").toString().toLower() == name && row.value("id").toString() != id) {
                        existingId = row.value("id").toString();
                        break;
                    }
                }
            }
            if (!existingId.isEmpty()) {
                collisions.append(QJsonObject{{"dropped_id", id}, {"existing_id", existingId}});
                continue;
            }
            const QJsonObject existing = m_state.tags.value(id);
            if (!mayOverwrite(request.userId, existing))
                continue;
            QJsonObject row = existing;
            // As with links, the merge comes first and the server's own fields follow, so sent
            // values for workspace, owner and update time do not last.
            for (auto it = record.begin(); it != record.end(); ++it)
                row.insert(it.key(), it.value());
            row.insert("workspace_id", *workspace);
            // The owner is the server's to say: the existing row's, else the caller's own, never one sent.
            row.insert("user_id", existing.isEmpty() || existing.value("user_id").toString().isEmpty()
                                      ? request.userId
                                      : existing.value("user_id").toString());
            if (!existing.isEmpty())
                row.insert("created_at", existing.value("created_at"));
            row.insert("updated_at", nowIso());
            if (m_versionPolicy == VersionPolicy::Bump && !existing.isEmpty())
                row.insert("version", existing.value("version").toInt(1) + 1);
            if (flag(row.value("is_deleted")) && row.value("deleted_at").isNull())
                row.insert("deleted_at", nowIso());
            m_state.tags.insert(id, normalisedTag(row));
            ++upserted;
        }
        // Name collisions travel under the same key as the hash collisions of links, so both batch
        // answers have one shape.
        return batchAnswer(QJsonObject{{"upserted", upserted}, {"content_hash_collisions", collisions}});
    });
    mobileRoute("DELETE", "/tags/{id}", [this](const FakeHttpRequest& request) {
        const QJsonObject row = m_state.tags.value(request.param("id"));
        if (row.isEmpty() || !canAccess(request.userId, row.value("workspace_id").toString()))
            return notFound("Tag not found");
        serverDeleteTag(request.param("id"));
        return FakeHttpResponse::empty(204);
    });
    mobileRoute("POST", "/tags/soft-delete-batch",
                [this](const FakeHttpRequest& request) { return softDeleteBatch(request, m_state.tags); });

    // --- categories ---
    mobileRoute("GET", "/categories", [this](const FakeHttpRequest& request) {
        return listRows(request, m_state.categories, false);
    });
    mobileRoute("GET", "/global-categories", [this](const FakeHttpRequest& request) {
        QString locale = request.queryValueOr("locale");
        if (locale.isEmpty())
            locale = QStringLiteral("en");
        QJsonArray data;
        // Each category is a copy, so a translated name does not replace the stored one. A
        // category without a translation for the locale keeps its stored name, and inactive or
        // merged entries are listed as well.
        for (QJsonObject category : std::as_const(m_state.globalCategories)) {
            const QString translated = category.value("translations").toObject().value(locale).toString();
            if (!translated.isEmpty())
                category.insert("name", translated);
            data.append(category);
        }
        return FakeHttpResponse::json(
            QJsonObject{{"data", data},
                        {"meta", QJsonObject{{"count", data.size()}, {"locale", locale}}},
                        {"server_time", nowIso()}});
    });

    // --- link user state ---
    mobileRoute("GET", "/link-user-state", [this](const FakeHttpRequest& request) {
        FakeHttpResponse denied;
        const auto workspace = scopeOf(request, denied);
        if (!workspace)
            return denied;
        std::optional<QDateTime> after;
        FakeHttpResponse error;
        if (!readUpdatedAfter(request, after, error))
            return error;
        QList<QJsonObject> rows;
        // The slash belongs to the prefix: without it, user "u1" would also match the keys of user
        // "u12".
        const QString prefix = request.userId + u'/';
        for (auto it = m_state.linkUserState.cbegin(); it != m_state.linkUserState.cend(); ++it) {
            if (!it.key().startsWith(prefix))
                continue;
            // The workspace of a state is taken from its link, so a state whose link has no row
            // matches no named workspace.
            const QJsonObject link = m_state.links.value(it->value("link_id").toString());
            if (inWorkspace(link, *workspace) && changedAfter(*it, after))
                rows.append(*it);
        }
        std::sort(rows.begin(), rows.end(), [](const QJsonObject& a, const QJsonObject& b) {
            // Joining the two texts orders by time and then by link id, as long as the times have
            // equal length, which the server's spelling gives them.
            return a.value("updated_at").toString() + a.value("link_id").toString() <
                   b.value("updated_at").toString() + b.value("link_id").toString();
        });
        return FakeHttpResponse::json(QJsonObject{{"records", toArray(rows)}, {"server_time", nowIso()}});
    });
    mobileRoute("POST", "/link-user-state/batch", [this](const FakeHttpRequest& request) {
        FakeHttpResponse denied;
        const auto workspace = scopeOf(request, denied);
        if (!workspace)
            return denied;
        int upserted = 0;
        for (const QJsonValue& value : request.json().toObject().value("records").toArray()) {
            QJsonObject record = value.toObject();
            if (record.value("link_id").toString().isEmpty())
                continue;
            // The server's time replaces any sent one, so the change shows up in later reads by
            // updated_after. The user comes from the request and not from the record.
            record.insert("updated_at", nowIso());
            seedLinkUserState(request.userId, record);
            ++upserted;
        }
        return FakeHttpResponse::json(QJsonObject{{"upserted", upserted}});
    });

    // --- sync delta ---
    mobileRoute("GET", "/sync/delta", [this](const FakeHttpRequest& request) {
        if (m_deltaMode == DeltaMode::NotFound)
            return notFound("Not Found");
        if (m_deltaMode == DeltaMode::ServerError)
            return FakeHttpResponse::error(500, "internal_error", "Delta failed");
        // This route insists on an explicit workspace id before scopeOf is asked.
        if (request.queryValueOr(QStringLiteral("workspace_id")).isEmpty())
            return badRequest("workspace_id_required", "workspace_id is required");
        FakeHttpResponse denied;
        const auto workspace = scopeOf(request, denied);
        if (!workspace)
            return denied;
        std::optional<QDateTime> after;
        FakeHttpResponse error;
        if (!readUpdatedAfter(request, after, error))
            return error;

        QJsonObject truncated;
        auto cut = [&](QList<QJsonObject> rows, const char* flagName) {
            // Sorting before cutting keeps the earliest changes, so what is missing lies at the
            // later end. With a row limit of 2 and updates at t3, t1, t2, the answer holds t1 and
            // t2 and the flag is true.
            std::sort(rows.begin(), rows.end(), serverOrder);
            // A limit of 0 means no limit, and a list of exactly the limit's length does not count
            // as cut.
            const bool cutShort = m_deltaRowLimit > 0 && rows.size() > m_deltaRowLimit;
            if (cutShort)
                rows = rows.mid(0, m_deltaRowLimit);
            // The flag is written for every list, true or false. A forced flag reports truncation
            // although no row is missing, which lets a test drive the client's handling with
            // little data.
            truncated.insert(QLatin1String(flagName),
                             cutShort || m_forcedTruncation.contains(QLatin1String(flagName)));
            return rows;
        };
        auto changed = [&](const QHash<QString, QJsonObject>& table, bool live) {
            QList<QJsonObject> rows;
            for (const QJsonObject& row : table) {
                // The live argument picks one side of the table: true gives rows to store, false
                // gives rows whose ids go into the deleted lists.
                if (isLive(row) == live && inWorkspace(row, *workspace) && changedAfter(row, after))
                    rows.append(row);
            }
            return rows;
        };
        const QList<QJsonObject> links = cut(changed(m_state.links, true), "links");
        const QList<QJsonObject> categories = cut(changed(m_state.categories, true), "categories");
        const QList<QJsonObject> tags = cut(changed(m_state.tags, true), "tags");
        QList<QJsonObject> states;
        const QString prefix = request.userId + u'/';
        for (auto it = m_state.linkUserState.cbegin(); it != m_state.linkUserState.cend(); ++it) {
            const QJsonObject link = m_state.links.value(it->value("link_id").toString());
            if (it.key().startsWith(prefix) && inWorkspace(link, *workspace) && changedAfter(*it, after)) {
                QJsonObject row = *it;
                // serverOrder breaks ties by id, so the link id is lent to the copy under that key
                // and taken out again once cut has sorted the list.
                row.insert("id", row.value("link_id")); // orders like the other lists
                states.append(row);
            }
        }
        states = cut(states, "link_user_state");
        for (QJsonObject& row : states)
            row.remove("id");
        // Deleted rows are limited and flagged apart from the live ones, under names such as
        // deleted_links. Only their ids are sent.
        const QJsonObject deleted{
            {"links", idsOf(cut(changed(m_state.links, false), "deleted_links"))},
            {"categories", idsOf(cut(changed(m_state.categories, false), "deleted_categories"))},
            {"tags", idsOf(cut(changed(m_state.tags, false), "deleted_tags"))}};
        // This has to follow the cuts, since cut would write a proper boolean over it. The text
        // "false" lets a test see how a client treats a flag of the wrong type.
        if (m_deltaMode == DeltaMode::NonBooleanFlag)
            truncated.insert("links", "false");

        QJsonArray texts;
        const QString locale = request.queryValueOr("locale");
        // Runs over the list after the cut, so no text is sent for a link that was left out of
        // this answer.
        for (const QJsonObject& row : links) {
            const auto text = m_state.localeTexts.constFind(row.value("id").toString() + u'/' + locale);
            if (!locale.isEmpty() && text != m_state.localeTexts.constEnd())
                texts.append(*text);
        }
        QJsonArray cleared;
        // Clearings are filtered by workspace and time but not by the row limit, and they have no
        // truncation flag.
        for (auto it = m_state.clearedLocaleTexts.cbegin(); it != m_state.clearedLocaleTexts.cend(); ++it) {
            if (inWorkspace(m_state.links.value(it.key()), *workspace) && (!after || it.value() > *after))
                cleared.append(it.key());
        }
        return FakeHttpResponse::json(QJsonObject{{"links", toArray(links)},
                                                  {"categories", toArray(categories)},
                                                  {"tags", toArray(tags)},
                                                  {"link_user_state", toArray(states)},
                                                  {"deleted", deleted},
                                                  {"truncated", truncated},
                                                  {"server_time", nowIso()},
                                                  {"link_locale_text", texts},
                                                  {"cleared_link_locale_text", cleared}});
    });

    // --- conflicts ---
    mobileRoute("GET", "/sync/conflicts", [this](const FakeHttpRequest& request) {
        // Without a resolution the caller gets all their conflicts. A value that no conflict has
        // gives an empty list, not an error.
        const QString resolution = request.queryValueOr("resolution");
        QJsonArray data;
        for (const QJsonObject& conflict : std::as_const(m_state.conflicts)) {
            if (conflict.value("user_id").toString() != request.userId)
                continue;
            if (!resolution.isEmpty() && conflict.value("resolution").toString() != resolution)
                continue;
            data.append(conflict);
        }
        return FakeHttpResponse::json(
            QJsonObject{{"data", data}, {"meta", QJsonObject{{"count", data.size()}}}});
    });
    mobileRoute("PATCH", "/sync/conflicts/{id}", [this](const FakeHttpRequest& request) {
        const QString resolution = request.json().toObject().value("resolution").toString();
        if (resolution != u"local_wins" && resolution != u"remote_wins")
            return badRequest("invalid_resolution", "resolution must be local_wins or remote_wins");
        // The loop takes references, so the inserts below change the stored conflict itself. Only
        // the decision and its time are recorded; no link, tag or category is altered, and a later
        // request may replace the decision.
        for (QJsonObject& conflict : m_state.conflicts) {
            // A conflict of another user is passed over like one with a different id, so both end
            // in the same not-found answer.
            if (conflict.value("id").toString() != request.param("id") ||
                conflict.value("user_id").toString() != request.userId)
                continue;
            conflict.insert("resolution", resolution);
            conflict.insert("resolved_at", nowIso());
            return FakeHttpResponse::json(QJsonObject{{"data", conflict}});
        }
        return notFound("Conflict not found");
    });
}

} // namespace qmtest
