// The data headers come first: column_def.h calls the global qHash, which qm's entity overloads would hide.
#include "data/database/app_database.h"

#include "data/sync/link_sync_confirmation.h"

#include "data/database/connection/query_executor.h"
#include "data/database/connection/transaction.h"
#include "data/database/tables/links_table.h"
#include "data/database/tables/table_access.h"
#include "data/sync/link_duplicate_merge.h"

#include "core/utils/app_logger.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace qm {

using namespace Qt::Literals::StringLiterals;

// The later of the two times, so synced_at is never earlier than the row's own updated_at: with
// now at 10:00 and an edit stamped 10:05, the result is 10:05.
QDateTime syncConfirmedAt(const QDateTime& now, const std::optional<QDateTime>& updatedAt) {
    return updatedAt && *updatedAt > now ? *updatedAt : now;
}

// Queues two updates per link whose local_rev conditions exclude each other, so at most one
// applies. Both touch only rows still pending (synced_at null), and a null local_rev counts as 0
// on both sides of the comparison.
QCoro::Task<void> markLinksBeingSent(QueryExecutor& db, std::vector<LinkEntry> sent) {
    if (sent.empty())
        co_return;
    std::vector<SqlStatement> marks;
    marks.reserve(sent.size() * 2);
    for (const LinkEntry& link : sent) {
        const qint64 rev = link.localRev.value_or(0);
        // Edited since it was read: the newer edit must outrank the version about to be sent. With
        // version 4 sent, a row at 4 goes to 5, while one already at 7 stays there.
        marks.push_back(SqlStatement{u"UPDATE links SET version = MAX(version, ? + 1) "
                                     "WHERE id = ? AND synced_at IS NULL AND IFNULL(local_rev, 0) <> ?"_s,
                                     sqlArgs(link.version, link.id, rev)});
        // Unchanged since it was read: sent_rev records the revision going out. The -1 lets a null
        // sent_rev differ from revision 0, and a revision already recorded is not written again.
        marks.push_back(SqlStatement{u"UPDATE links SET sent_rev = ? WHERE id = ? AND synced_at IS NULL "
                                     "AND IFNULL(local_rev, 0) = ? AND IFNULL(sent_rev, -1) <> ?"_s,
                                     sqlArgs(rev, link.id, rev, rev)});
    }
    co_await db.transaction(
        [&marks](QueryExecutor& tx) -> QCoro::Task<void> { co_await tx.runBatch(std::move(marks)); });
}

QCoro::Task<std::optional<LinkEntry>> readLinkRow(QueryExecutor& db, QString linkId) {
    co_return co_await TableAccess::selectSingle<LinksTable>(db, u"SELECT * FROM links WHERE id = ?"_s,
                                                             sqlArgs(linkId));
}

QCoro::Task<DroppedDuplicates> settleDroppedDuplicateLinks(AppDatabase& db, QList<std::pair<QString, QString>> dropped) {
    DroppedDuplicates settled;
    for (const auto& [droppedId, survivorId] : std::as_const(dropped)) {
        if (droppedId.isEmpty())
            continue;
        // Recorded before any check or fold, because the push uses these ids to keep refused rows
        // from being confirmed, including those that could not be folded.
        settled.ids.insert(droppedId);
        if (survivorId.isEmpty() || survivorId == droppedId)
            continue;
        const QString from = droppedId;
        const QString into = survivorId;
        SurvivorFold fold = co_await foldDuplicateIntoSurvivor(db, from, into);
        if (!fold.folded) {
            AppLogger::log(u"Links: "_s + from + u" is a duplicate of "_s + into +
                               u", which is not here yet or holds another address now — it waits to be sent again"_s,
                           u"LinkSync"_s);
            continue;
        }
        AppLogger::log(u"Links: "_s + from + u" was a duplicate of "_s + into + u" — merged into it"_s, u"LinkSync"_s);
        if (fold.toPush) {
            // Several dropped links can share one survivor. Only the row from the latest merge is
            // kept, so the survivor is sent once.
            std::erase_if(settled.survivorsToPush, [&into](const LinkEntry& row) { return row.id == into; });
            settled.survivorsToPush.push_back(std::move(*fold.toPush));
        }
        if (fold.deletionToSend)
            settled.deletionsToSend.push_back(std::move(*fold.deletionToSend));
    }
    co_return settled;
}

// Compares the revisions read earlier with the current ones and throws at the first difference,
// say 3 read and 4 now. It has to run in the transaction that does the writing, or an edit could
// slip in between. A link no longer in the table returns no row and does not throw.
QCoro::Task<void> throwIfEditedSince(QueryExecutor& tx, QHash<QString, qint64> readRevs) {
    if (readRevs.isEmpty())
        co_return;
    // One JSON array bound as a single parameter keeps the statement the same for any number of
    // ids.
    QJsonArray ids;
    for (auto it = readRevs.cbegin(); it != readRevs.cend(); ++it)
        ids.append(it.key());
    const SqlResult now = co_await tx.select(
        u"SELECT id, IFNULL(local_rev, 0) FROM links WHERE id IN (SELECT value FROM json_each(?))"_s,
        sqlArgs(QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact))));
    for (size_t i = 0; i < now.rowCount(); ++i) {
        if (readInteger(now.at(i, 1)) != readRevs.value(readText(now.at(i, 0))))
            throw LinkEditedDuringPull();
    }
}

// The condition is appended as text, so the statement must end in its DO UPDATE SET list and have
// no WHERE after it, and readRev must be the last argument bound. On a conflict with a row of
// another revision the update is skipped; a row that is new is still inserted.
void guardUpsertByLocalRev(SqlStatement& upsert, const QString& table, qint64 readRev) {
    upsert.sql += u" WHERE IFNULL(\""_s + table + u"\".local_rev, 0) = ?"_s;
    upsert.args.push_back(readRev);
}

QCoro::Task<void> markLinksConfirmed(QueryExecutor& db, std::vector<LinkEntry> sent, QDateTime now) {
    if (sent.empty())
        co_return;
    std::vector<SqlStatement> stamps;
    stamps.reserve(sent.size() * 2);
    for (const LinkEntry& link : sent) {
        const qint64 rev = link.localRev.value_or(0);
        // Only the exact revision that was sent gets confirmed: if revision 3 went out and the row
        // is now at 4, it stays pending and the next statement handles it.
        stamps.push_back(SqlStatement{
            u"UPDATE links SET synced_at = ?, sync_blocked_reason = NULL "
            "WHERE id = ? AND synced_at IS NULL AND IFNULL(local_rev, 0) = ?"_s,
            sqlArgs(syncConfirmedAt(now, link.updatedAt), link.id, rev)});
        // Changed while the push was on its way: the server now holds the version that was sent, so the
        // later edit must outrank it to survive the echo.
        stamps.push_back(SqlStatement{u"UPDATE links SET version = MAX(version, ? + 1) "
                                      "WHERE id = ? AND synced_at IS NULL AND IFNULL(local_rev, 0) <> ?"_s,
                                      sqlArgs(link.version, link.id, rev)});
    }
    co_await db.transaction(
        [&stamps](QueryExecutor& tx) -> QCoro::Task<void> { co_await tx.runBatch(std::move(stamps)); });
}

// Returns true only when the whole row was written and that row carried a synced_at, so false can
// also mean a successful write that still waits for its push.
QCoro::Task<bool> writeLinkMergeIfUnchanged(AppDatabase& db, LinksCompanion row, QString id, qint64 readRev) {
    const bool confirms = row.syncedAt.isPresent();
    // The revision test sits in the update itself, so no edit can come between check and write.
    const qint64 written = co_await db.tables().update(db, row, u"id = ? AND IFNULL(local_rev, 0) = ?"_s,
                                                       sqlArgs(id, readRev));
    if (written > 0)
        co_return confirms;
    // Edited since it was read: what the person wrote stands and stays pending; only processing's own
    // results (its state, summary, tags, error) land beside it.
    row.syncedAt = Value<QDateTime>::absent();
    row.updatedAt = Value<QDateTime>::absent();
    row.title = Value<QString>::absent();
    row.description = Value<QString>::absent();
    row.categoryId = Value<QString>::absent();
    row.contentLanguage = Value<QString>::absent();
    row.id = Value<QString>::absent();
    co_await db.tables().update(db, row, u"id = ?"_s, sqlArgs(id));
    co_return false;
}

} // namespace qm
