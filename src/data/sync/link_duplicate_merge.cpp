#include "data/sync/link_duplicate_merge.h"

#include "core/models/wire_json.h"
#include "core/utils/clock.h"
#include "core/utils/unicode_text.h"
#include "data/database/app_database.h"
#include "data/database/connection/transaction.h"
#include "data/database/daos/links_dao.h"
#include "data/database/tables/held_links.h"
#include "data/sync/link_sync_confirmation.h"
#include "data/sync/remote_row_fk_sanitize.h"
#include "data/sync/sync_mappers.h"
#include "data/sync/sync_record_readers.h"
#include "data/sync/tag_sync_helpers.h"

#include <QJsonValue>

#include <algorithm>

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {

bool isEmptyText(const QJsonValue& value) {
    if (value.isNull() || value.isUndefined())
        return true;
    return value.isString() && unicodeTrimmed(value.toString()).isEmpty();
}

// Null stays null, text stays, anything else becomes its text form.
QJsonValue asNullableString(const QJsonValue& value) {
    if (value.isNull() || value.isUndefined())
        return QJsonValue::Null;
    if (value.isString())
        return value;
    return wire::textForm(value);
}

bool valuesEqual(const QJsonValue& merged, const QJsonValue& server) {
    const bool mergedNull = merged.isNull() || merged.isUndefined();
    const bool serverNull = server.isNull() || server.isUndefined();
    if (mergedNull || serverNull)
        return mergedNull && serverNull;
    if (server.isBool())
        return SyncRecordReaders::flag(merged) == server.toBool();
    return merged == server;
}

QString utcText(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

LinkDuplicateMergeResult mergeDuplicateLinkRecords(const OrderedJsonObject& local,
                                                   const OrderedJsonObject& remote) {
    LinkDuplicateMergeResult result;
    result.merged = remote;
    const QDateTime localTime = SyncRecordReaders::updatedAt(local);
    const QDateTime remoteTime = SyncRecordReaders::updatedAt(remote);
    const bool localNewer = localTime > remoteTime;

    for (const QString& key : {u"title"_s, u"description"_s, u"content_summary"_s, u"raw_information"_s}) {
        const QJsonValue mine = local.value(key);
        const QJsonValue theirs = remote.value(key);
        QJsonValue chosen;
        const bool mineEmpty = isEmptyText(mine);
        const bool theirsEmpty = isEmptyText(theirs);
        if (mineEmpty && theirsEmpty)
            chosen =
                (theirs.isNull() || theirs.isUndefined()) ? asNullableString(mine) : asNullableString(theirs);
        else if (theirsEmpty)
            chosen = asNullableString(mine);
        else if (mineEmpty)
            chosen = asNullableString(theirs);
        else
            chosen = asNullableString(localNewer ? mine : theirs);
        result.merged.insert(key, chosen);
        if (!valuesEqual(chosen, theirs))
            result.mergedFields.append(key);
    }

    {
        const QJsonValue mine = asNullableString(local.value(u"category_id"));
        const QJsonValue theirs = asNullableString(remote.value(u"category_id"));
        QJsonValue chosen;
        if (mine.isNull())
            chosen = theirs;
        else if (theirs.isNull() || mine == theirs)
            chosen = theirs.isNull() ? mine : theirs;
        else
            chosen = localNewer ? mine : theirs;
        result.merged.insert(u"category_id"_s, chosen);
        if (!valuesEqual(chosen, remote.value(u"category_id")))
            result.mergedFields.append(u"category_id"_s);
    }

    for (const QString& key : {u"is_favorite"_s, u"is_private"_s}) {
        const bool serverFlag = SyncRecordReaders::flag(remote.value(key));
        const bool chosen = SyncRecordReaders::flag(local.value(key)) || serverFlag;
        result.merged.insert(key, chosen);
        if (chosen != serverFlag)
            result.mergedFields.append(key);
    }

    const QString updated = utcText(localNewer ? localTime : remoteTime);
    result.merged.insert(u"updated_at"_s, updated);
    if (updated != utcText(remoteTime))
        result.mergedFields.append(u"updated_at"_s);

    result.needsPush = !result.mergedFields.isEmpty();
    const qint64 remoteVersion = SyncRecordReaders::version(remote);
    if (result.needsPush) {
        result.merged.insert(u"version"_s, std::max(SyncRecordReaders::version(local), remoteVersion) + 1);
        result.mergedFields.append(u"version"_s);
    } else {
        result.merged.insert(u"version"_s, remoteVersion);
    }
    return result;
}

LinksCompanion keepDroppedDuplicateFile(LinksCompanion merged, const LinkEntry& dropped,
                                        const std::optional<QString>& keptLocalMediaPath) {
    const bool keptHasFile = keptLocalMediaPath && !keptLocalMediaPath->isEmpty();
    if (!keptHasFile && dropped.localMediaPath && !dropped.localMediaPath->isEmpty())
        merged.localMediaPath = *dropped.localMediaPath;
    return merged;
}

QCoro::Task<LinkDuplicateMergeResult> foldLocalDuplicateLink(AppDatabase& db, LinkEntry dropped,
                                                             OrderedJsonObject remote) {
    LinkDuplicateMergeResult result =
        mergeDuplicateLinkRecords(LinkEntryToRemote::toRemoteMap(dropped), remote);
    LinksCompanion row = SyncLinkMapper::toLinksCompanion(result.merged, db.clock());
    const QString keptId = row.id.value();
    co_await db.transaction([&](QueryExecutor& tx) -> QCoro::Task<void> {
        const std::optional<LinkEntry> kept = co_await db.linksDao().on(tx).getLinkRowById(keptId);
        row = keepDroppedDuplicateFile(std::move(row), dropped, kept ? kept->localMediaPath : std::nullopt);
        std::vector<LinksCompanion> rows;
        rows.push_back(row);
        rows = co_await sanitizeRemoteLinkCompanions(tx, std::move(rows));
        co_await db.tables().insertOrReplace(tx, rows.front());
        co_await repointLinkTagsForDedup(tx, dropped.id, keptId);
        if (dropped.id != keptId)
            co_await tx.execute(u"DELETE FROM links WHERE id = ?"_s, sqlArgs(dropped.id));
    });
    co_return result;
}

bool droppedDuplicateLeavesDeletion(const LinkEntry& dropped) {
    return dropped.version > 1 && !dropped.isDeleted && !dropped.syncedAt;
}

std::vector<SqlStatement> droppedDuplicateStatements(const LinkEntry& dropped, const QString& survivorId,
                                                     bool fileMoved, QDateTime now) {
    // The hold is read before the row goes, which takes its hold with it: without it the survivor's change
    // would stand unheld, and the next account to sign out would hold it as its own.
    std::vector<SqlStatement> statements{
        SqlStatement{u"INSERT OR IGNORE INTO held_links (link_id, user_id) SELECT ?, user_id FROM held_links "
                     "WHERE link_id = ?"_s,
                     sqlArgs(survivorId, dropped.id)}};
    // A link the server may hold under its own id (changed here after the server had it, say its address
    // edited onto another link's): it stays live there, and on every other installation, unless its delete goes
    // out; so it stays here as a deletion to send. A link that never reached the server as one of its own, or
    // one confirmed here that the server no longer lists, simply goes.
    if (droppedDuplicateLeavesDeletion(dropped)) {
        statements.push_back(SqlStatement{
            u"UPDATE links SET is_deleted = 1, deleted_at = ?, updated_at = ?, synced_at = NULL, "
            "version = version + 1, local_media_path = CASE WHEN ? THEN NULL ELSE local_media_path "
            "END WHERE id = ?"_s,
            sqlArgs(now, now, fileMoved, dropped.id)});
        statements.push_back(SqlStatement{u"DELETE FROM extracted_urls WHERE link_id = ?"_s, sqlArgs(dropped.id)});
        statements.push_back(SqlStatement{u"DELETE FROM link_locale_texts WHERE link_id = ?"_s, sqlArgs(dropped.id)});
        return statements;
    }
    statements.push_back(SqlStatement{u"DELETE FROM links WHERE id = ?"_s, sqlArgs(dropped.id)});
    return statements;
}

namespace {

// The server refuses a link for the address another link held when the request reached it; the other may have
// moved to another address since (its own edit, sent in the same request). It no longer stands for this link's
// address then, and folding into it would throw away a link that has an address of its own: the refused link
// waits to be sent again instead.
bool holdsTheAddressOf(const LinkEntry& survivor, const LinkEntry& dropped) {
    return dropped.contentHash && survivor.contentHash == dropped.contentHash;
}

QCoro::Task<void> dropFoldedLink(QueryExecutor& tx, const LinkEntry& dropped, const QString& survivorId,
                                 bool fileMoved, QDateTime now) {
    for (const SqlStatement& statement : droppedDuplicateStatements(dropped, survivorId, fileMoved, std::move(now)))
        co_await tx.execute(statement.sql, statement.args);
}

// The dropped link's tag links go to the survivor; what else hangs on it goes, and so does the link.
QCoro::Task<void> retireDroppedLink(QueryExecutor& tx, const LinkEntry& dropped, const QString& survivorId,
                                    bool fileMoved, QDateTime now) {
    co_await repointLinkTagsForDedup(tx, dropped.id, survivorId);
    for (const QString& sql : {u"DELETE FROM extracted_urls WHERE link_id = ?"_s,
                               u"DELETE FROM link_locale_texts WHERE link_id = ?"_s})
        co_await tx.execute(sql, sqlArgs(dropped.id));
    co_await dropFoldedLink(tx, dropped, survivorId, fileMoved, std::move(now));
}

} // namespace

QCoro::Task<SurvivorFold> foldDuplicateIntoSurvivor(AppDatabase& db, QString droppedId, QString survivorId) {
    SurvivorFold fold;
    if (droppedId.isEmpty() || survivorId.isEmpty() || droppedId == survivorId)
        co_return fold;
    co_await db.transaction([&](QueryExecutor& tx) -> QCoro::Task<void> {
        const std::optional<LinkEntry> dropped = co_await readLinkRow(tx, droppedId);
        const std::optional<LinkEntry> survivor = co_await TableAccess::selectSingle<LinksTable>(
            tx, u"SELECT * FROM links WHERE id = ? AND is_deleted = 0 AND "_s + HeldLinks::notHeld(),
            sqlArgs(survivorId));
        // A deletion is no duplicate of anything: its delete goes out as it is.
        if (!dropped || dropped->isDeleted || !survivor || !holdsTheAddressOf(*survivor, *dropped))
            co_return;
        const LinkDuplicateMergeResult merge =
            mergeDuplicateLinkRecords(LinkEntryToRemote::toRemoteMap(*dropped), LinkEntryToRemote::toRemoteMap(*survivor));
        LinksCompanion change;
        if (merge.needsPush) {
            // Written as an edit made here: the survivor waits for its push, and its version rises as an edit's
            // does, above what the server holds.
            const LinksCompanion merged = SyncLinkMapper::toLinksCompanion(merge.merged, db.clock());
            change.title = merged.title;
            change.description = merged.description;
            change.contentSummary = merged.contentSummary;
            change.rawInformation = merged.rawInformation;
            change.categoryId = merged.categoryId;
            change.isFavorite = merged.isFavorite;
            change.isPrivate = merged.isPrivate;
            change.updatedAt = merged.updatedAt;
            change.syncedAt = Value<QDateTime>::null();
        }
        change = keepDroppedDuplicateFile(std::move(change), *dropped, survivor->localMediaPath);
        const bool fileMoved = change.localMediaPath.isPresent();
        co_await db.tables().update(tx, change, u"id = ?"_s, sqlArgs(survivorId)); // none: nothing runs
        co_await retireDroppedLink(tx, *dropped, survivorId, fileMoved, db.clock().now().toUTC());
        fold.folded = true;
        if (merge.needsPush)
            fold.toPush = co_await readLinkRow(tx, survivorId);
        if (droppedDuplicateLeavesDeletion(*dropped))
            fold.deletionToSend = co_await readLinkRow(tx, droppedId);
    });
    co_return fold;
}

QCoro::Task<SurvivorFold> foldDuplicateIntoServerRow(AppDatabase& db, QString droppedId, OrderedJsonObject remote) {
    SurvivorFold fold;
    const QString survivorId = remote.value(u"id").toString();
    if (droppedId.isEmpty() || survivorId.isEmpty() || droppedId == survivorId ||
        SyncRecordReaders::flag(remote.value(u"is_deleted")))
        co_return fold;
    co_await db.transaction([&](QueryExecutor& tx) -> QCoro::Task<void> {
        const std::optional<LinkEntry> dropped = co_await readLinkRow(tx, droppedId);
        const std::optional<LinkEntry> survivor = co_await TableAccess::selectSingle<LinksTable>(
            tx, u"SELECT * FROM links WHERE id = ? AND is_deleted = 0 AND synced_at IS NOT NULL AND "_s +
                    HeldLinks::notHeld(),
            sqlArgs(survivorId));
        if (!dropped || dropped->isDeleted || !survivor ||
            !dropped->contentHash || remote.value(u"content_hash").toString() != *dropped->contentHash)
            co_return;
        // An answer older than the survivor here (a pull brought a later version while it travelled) would
        // bring back what that version changed: the copy waits for a run, which merges it into what is here.
        if (SyncRecordReaders::version(remote) < survivor->version)
            co_return;
        const LinkDuplicateMergeResult merge =
            mergeDuplicateLinkRecords(LinkEntryToRemote::toRemoteMap(*dropped), remote);
        LinksCompanion row = SyncLinkMapper::toLinksCompanion(merge.merged, db.clock());
        // Changed by the merge: an edit made here, waiting for its push at the merge's version.
        if (merge.needsPush)
            row.syncedAt = Value<QDateTime>::null();
        row = keepDroppedDuplicateFile(std::move(row), *dropped, survivor->localMediaPath);
        const bool fileMoved = row.localMediaPath.isPresent();
        std::vector<LinksCompanion> rows;
        rows.push_back(std::move(row));
        rows = co_await sanitizeRemoteLinkCompanions(tx, std::move(rows));
        LinksCompanion columns = rows.front();
        columns.id = Value<QString>::absent();
        co_await db.tables().update(tx, columns, u"id = ?"_s, sqlArgs(survivorId));
        co_await retireDroppedLink(tx, *dropped, survivorId, fileMoved, db.clock().now().toUTC());
        fold.folded = true;
        if (merge.needsPush)
            fold.toPush = co_await readLinkRow(tx, survivorId);
        if (droppedDuplicateLeavesDeletion(*dropped))
            fold.deletionToSend = co_await readLinkRow(tx, droppedId);
    });
    co_return fold;
}

} // namespace qm
