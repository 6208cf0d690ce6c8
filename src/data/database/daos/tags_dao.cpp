/*
 * Runs the statements on tags and their associations with links. Single statements go straight to
 * executor(), while changes that need several steps run in a transaction whose lambda must send
 * its statements through the tx it is given. Those lambdas capture locals by reference, which
 * holds because the method awaits the transaction before its own frame ends. Text arguments are
 * lower-cased here and compared with a column lower-cased by the database, so both sides must keep
 * folding alike. Watches are opened on the attached database instead of the executor.
 */
#include "data/database/daos/tags_dao.h"

#include "core/utils/clock.h"
#include "core/utils/unicode_text.h"
#include "data/database/app_database.h"
#include "data/database/connection/transaction.h"
#include "data/database/daos/sql_text.h"
#include "data/database/tables/held_links.h"
#include "data/database/tables/parked_tag_name.h"
#include "data/database/tables/table_access.h"

#include <QUuid>

namespace qm {

namespace {

// Ends right after the column name so that the caller can append "= ?" for one link or "IN (...)"
// for many. The alias is the name associationLinkId looks up, so the two must change together.
const QString kJoinSelect =
    QStringLiteral("SELECT tags.*, link_tags.link_id AS association_link_id FROM tags "
                   "INNER JOIN link_tags ON link_tags.tag_id = tags.id WHERE link_tags.link_id ");

// A name lookup ignoring case, bound to the name lower-cased by the application.
const QString kNameIs = sqltext::lowerCased(QStringLiteral("name")) + QStringLiteral(" = ? LIMIT 1");

// The association of each row of a kJoinSelect result, by row.
QString associationLinkId(const SqlResult& result, size_t row) {
    return readText(*result.find(row, QStringLiteral("association_link_id")));
}

} // namespace

// Looks at the association alone, so a soft-deleted tag that is still attached counts as present.
QCoro::Task<bool> TagsDao::linkHasTag(QString linkId, QString tagId) {
    QueryExecutor& db = executor();
    const SqlResult result =
        co_await db.select(QStringLiteral("SELECT 1 FROM link_tags WHERE link_id = ? AND tag_id = ? LIMIT 1"),
                           sqlArgs(linkId, tagId));
    co_return !result.isEmpty();
}

QCoro::Task<void> TagsDao::addTagToLink(QString linkId, QString tagId) {
    QueryExecutor& db = executor();
    TableAccess& access = tables();
    const LinkTagsCompanion row = LinkTagsCompanion::insert(std::move(linkId), std::move(tagId));
    co_await access.upsert(db, row);
}

QCoro::Task<qint64> TagsDao::removeTagFromLink(QString linkId, QString tagId) {
    QueryExecutor& db = executor();
    co_return co_await db.execute(QStringLiteral("DELETE FROM link_tags WHERE link_id = ? AND tag_id = ?"),
                                  sqlArgs(linkId, tagId));
}

// Does no search for a soft-deleted tag of the same name; insertOrReviveTag is the method that
// does.
QCoro::Task<qint64> TagsDao::insertTag(TagsCompanion row) {
    QueryExecutor& db = executor();
    TableAccess& access = tables();
    co_return co_await access.insert(db, row);
}

QCoro::Task<QString> TagsDao::insertOrReviveTag(TagsCompanion row) {
    QueryExecutor& db = executor();
    TableAccess& access = tables();
    const Clock& clock = attachedDatabase().clock();
    // Checked up front because the revive path ends in a plain UPDATE and never reaches
    // access.insert with this row.
    auto failures = TagsTable::validateIntegrity(row, true);
    if (!failures.empty())
        throw InvalidDataError(QStringLiteral("insert into tags"), std::move(failures));
    // The id has to be fixed before the insert, since access.insert returns a row number and not
    // the id this method must return.
    if (row.id.isAbsent())
        row.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const std::optional<QString> workspaceId = row.workspaceId.toOptional();
    if (!workspaceId) { // without a workspace the unique key never collides
        co_await access.insert(db, row);
        co_return row.id.value();
    }

    // The lookup and the write that depends on it share one transaction, so no other write can
    // take or revive the name between them.
    co_return co_await db.transaction([&](QueryExecutor& tx) -> QCoro::Task<QString> {
        // The name is compared as written, not lower-cased: with a deleted "Work", saving "work"
        // does not revive it but inserts a new tag. Only deleted rows are asked for, so a live
        // namesake falls through to the insert and fails there.
        const SqlResult deleted = co_await tx.select(
            QStringLiteral(
                "SELECT id FROM tags WHERE workspace_id = ? AND name = ? AND is_deleted = 1 LIMIT 1"),
            sqlArgs(*workspaceId, row.name.value()));
        if (deleted.isEmpty()) {
            co_await access.insert(tx, row);
            co_return row.id.value();
        }
        const QString revivedId = readText(deleted.at(0, 0));
        // Apart from the workspace and name used to find the tag, nothing of the passed row is
        // used, and its id is dropped. A deleted tag at version 3 comes back as version 4 with
        // synced_at cleared.
        co_await tx.execute(
            QStringLiteral("UPDATE tags SET is_deleted = 0, deleted_at = NULL, updated_at = ?, "
                           "version = version + 1, synced_at = NULL WHERE id = ?"),
            sqlArgs(clock.now(), revivedId));
        co_return revivedId;
    });
}

QCoro::Task<std::optional<Tag>> TagsDao::findTagByName(QString name, QString userId) {
    QueryExecutor& db = executor();
    // There is no ORDER BY, so when a user has both "Work" and "work", or the same name in two
    // workspaces, which one comes back is up to SQLite.
    const std::vector<Tag> rows = co_await TableAccess::select<TagsTable>(
        db, QStringLiteral("SELECT * FROM tags WHERE user_id = ? AND ") + kNameIs,
        sqlArgs(userId, name.toLower()));
    co_return rows.empty() ? std::nullopt : std::optional<Tag>(rows.front());
}

QCoro::Task<std::optional<Tag>> TagsDao::findTagByNameInWorkspace(QString name, QString workspaceId) {
    QueryExecutor& db = executor();
    const std::vector<Tag> rows = co_await TableAccess::select<TagsTable>(
        db, QStringLiteral("SELECT * FROM tags WHERE workspace_id = ? AND ") + kNameIs,
        sqlArgs(workspaceId, name.toLower()));
    co_return rows.empty() ? std::nullopt : std::optional<Tag>(rows.front());
}

QCoro::Task<qint64> TagsDao::deleteTag(QString tagId) {
    QueryExecutor& db = executor();
    co_return co_await db.execute(QStringLiteral("DELETE FROM tags WHERE id = ?"), sqlArgs(tagId));
}

QCoro::Task<void> TagsDao::setTagsForLink(QString linkId, QStringList tagIds) {
    QueryExecutor& db = executor();
    TableAccess& access = tables();
    // The rows are built before the transaction opens, which then holds just the delete and the
    // inserts.
    std::vector<LinkTagsCompanion> rows;
    rows.reserve(size_t(tagIds.size()));
    for (const QString& tagId : tagIds)
        rows.push_back(LinkTagsCompanion::insert(linkId, tagId));
    co_await db.transaction([&](QueryExecutor& tx) -> QCoro::Task<void> {
        // The delete must come first: going from tags {a, b} to {b, c}, inserting b while its old
        // association is still there would collide on the key.
        co_await tx.execute(QStringLiteral("DELETE FROM link_tags WHERE link_id = ?"), sqlArgs(linkId));
        co_await access.insertAll(tx, rows);
    });
}

QCoro::Task<std::vector<Tag>> TagsDao::getTagsByLinkId(QString linkId) {
    QueryExecutor& db = executor();
    co_return co_await TableAccess::select<TagsTable>(db, kJoinSelect + QStringLiteral("= ?"),
                                                      sqlArgs(linkId));
}

QCoro::Task<std::vector<Tag>> TagsDao::searchTags(QString searchText, QString userId,
                                                  std::optional<QString> workspaceId,
                                                  bool includeNullWorkspace) {
    QueryExecutor& db = executor();
    // The pattern is the first argument because the name condition is the first "?" in the
    // statement; the scope's value is pushed after it. Trimming and lower-casing come before
    // escaping, so " 50% " is bound as "%50\%%".
    SqlArgs args = sqlArgs(sqltext::likeContaining(unicodeTrimmed(searchText).toLower()));
    QString scope;
    // Just one of the two ids is bound: with a workspace id the userId plays no part in the
    // search.
    if (workspaceId) {
        scope = sqltext::workspaceCondition(QStringLiteral("workspace_id"), includeNullWorkspace);
        args.push_back(*workspaceId);
    } else {
        scope = QStringLiteral("user_id = ?");
        args.push_back(userId);
    }
    const QString sql = QStringLiteral("SELECT * FROM tags WHERE (is_deleted = 0 AND ") +
                        sqltext::lowerCasedContains(QStringLiteral("name")) + QStringLiteral(") AND ") +
                        tagNameNotParked() + QStringLiteral(" AND ") + scope +
                        QStringLiteral(" ORDER BY name ASC");
    co_return co_await TableAccess::select<TagsTable>(db, sql, std::move(args));
}

std::unique_ptr<QueryWatch<std::vector<Tag>>> TagsDao::watchAllTags(bool includeNullWorkspace,
                                                                    QString workspaceId) {
    // The flag changes the condition but not the number of placeholders, so one argument fits both
    // forms.
    return TableAccess::watch<TagsTable>(
        attachedDatabase(),
        QStringLiteral("SELECT * FROM tags WHERE is_deleted = 0 AND ") + tagNameNotParked() +
            QStringLiteral(" AND ") +
            sqltext::workspaceCondition(QStringLiteral("workspace_id"), includeNullWorkspace) +
            QStringLiteral(" ORDER BY name ASC"),
        sqlArgs(workspaceId));
}

QCoro::Task<QHash<QString, std::vector<Tag>>> TagsDao::tagsByLinkIds(QStringList linkIds) {
    QueryExecutor& db = executor();
    QHash<QString, std::vector<Tag>> byLink;
    // An id listed twice would otherwise read its tags twice when the copies fall into different chunks.
    linkIds.removeDuplicates();
    // SQLite limits the parameters of one statement, so the ids are split up: 900 distinct ids are
    // read as 400, 400 and 100, mid() cutting the last chunk short. An empty list never enters the
    // loop.
    for (qsizetype start = 0; start < linkIds.size(); start += kLinkIdChunkSize) {
        const QStringList chunk = linkIds.mid(start, kLinkIdChunkSize);
        SqlArgs args;
        args.reserve(size_t(chunk.size()));
        for (const QString& id : chunk)
            args.push_back(id);
        const SqlResult result = co_await db.select(
            kJoinSelect + QStringLiteral("IN (") + sqltext::placeholders(chunk.size()) + QLatin1Char(')'),
            std::move(args));
        // The tags and the raw result are walked with the same index, the tag from one and its
        // link id from the other, so mapAll has to give one tag per row in row order.
        const std::vector<Tag> rows = TagsTable::mapAll(result);
        for (size_t i = 0; i < rows.size(); ++i)
            byLink[associationLinkId(result, i)].push_back(rows[i]);
    }
    co_return byLink;
}

QCoro::Task<QHash<QString, int>> TagsDao::liveLinkCountsInScope(bool includeNullWorkspace, QString workspaceId,
                                                               QString userId) {
    QueryExecutor& db = executor();
    QString scope;
    SqlArgs args;
    if (includeNullWorkspace) {
        // The placeholders take, in order, the workspace, the user id as a workspace id, and the
        // user id as the link's owner. The inner parentheses keep the owner test on both personal
        // forms, so another user's link without a workspace is not counted.
        scope = QStringLiteral("(links.workspace_id = ? OR ((links.workspace_id IS NULL OR links.workspace_id = ?) "
                               "AND links.user_id = ?))");
        args = sqlArgs(workspaceId, userId, userId);
    } else {
        scope = QStringLiteral("links.workspace_id = ? AND links.workspace_id <> ''");
        args = sqlArgs(workspaceId);
    }
    // A link held for another account until it signs in again is not in this user's list: not counted either.
    args.push_back(userId);
    // The userId pushed last belongs to the condition from HeldLinks, so that condition must stay
    // behind the scope. The join drops associations whose link row is gone.
    const SqlResult result = co_await db.select(
        QStringLiteral("SELECT link_tags.tag_id, COUNT(*) FROM link_tags JOIN links ON links.id = link_tags.link_id "
                       "WHERE links.is_deleted = 0 AND ") +
            scope + QStringLiteral(" AND ") + HeldLinks::notHeldForAnother() +
            QStringLiteral(" GROUP BY link_tags.tag_id"),
        std::move(args));
    QHash<QString, int> counts;
    counts.reserve(qsizetype(result.rowCount()));
    // GROUP BY gives one row per tag, so no insert here overwrites an earlier count.
    for (size_t i = 0; i < result.rowCount(); ++i)
        counts.insert(readText(result.at(i, 0)), int(readInteger(result.at(i, 1))));
    co_return counts;
}

QCoro::Task<QHash<QString, int>> TagsDao::getTagLinkCounts() {
    QueryExecutor& db = executor();
    // Reads link_tags without joining links, which is why deleted links are counted here but not
    // in liveLinkCountsInScope.
    const SqlResult result = co_await db.select(QStringLiteral(
        "SELECT link_tags.tag_id, COUNT(link_tags.tag_id) FROM link_tags GROUP BY link_tags.tag_id"));
    QHash<QString, int> counts;
    counts.reserve(qsizetype(result.rowCount()));
    for (size_t i = 0; i < result.rowCount(); ++i)
        counts.insert(readText(result.at(i, 0)), int(readInteger(result.at(i, 1))));
    co_return counts;
}

QCoro::Task<void> TagsDao::remapTagIdForUser(QString userId, QString oldTagId, QString newTagId) {
    // This check protects data: with equal ids the DELETE below would match every association of
    // that tag on the user's links and remove them all.
    if (oldTagId == newTagId)
        co_return;
    QueryExecutor& db = executor();
    // A link that already carries the new tag would collide on the (link_id, tag_id) key; it just drops
    // the old association, which is what the move means for it.
    co_await db.transaction([&](QueryExecutor& tx) -> QCoro::Task<void> {
        // Must run before the UPDATE. If link 1 has both tags and link 2 only the old one, this
        // removes the old tag from link 1, and the UPDATE then has only link 2 to move.
        co_await tx.execute(QStringLiteral("DELETE FROM link_tags WHERE tag_id = ? AND link_id IN "
                                           "(SELECT link_id FROM link_tags WHERE tag_id = ?) "
                                           "AND link_id IN (SELECT id FROM links WHERE user_id = ?)"),
                            sqlArgs(oldTagId, newTagId, userId));
        // The new id is bound first here, whereas the DELETE takes the old one first.
        co_await tx.execute(
            QStringLiteral("UPDATE link_tags SET tag_id = ?\n"
                           "WHERE tag_id = ? AND link_id IN (SELECT id FROM links WHERE user_id = ?)\n"),
            sqlArgs(newTagId, oldTagId, userId));
    });
}

} // namespace qm
