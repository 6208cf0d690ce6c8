#include "data/sync/tag_sync_helpers.h"

#include "core/utils/app_logger.h"

#include "core/errors/programming_error.h"
#include "data/database/app_database.h"
#include "data/database/connection/transaction.h"
#include "data/database/daos/sql_text.h"
#include "data/database/daos/tags_dao.h"
#include "data/sync/link_sync_confirmation.h"
#include "data/sync/remote_row_fk_sanitize.h"
#include "data/sync/sync_mappers.h"
#include "data/sync/sync_workspace_scope.h"

#include <QSet>
#include <QUuid>

#include <vector>

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kNameMatches = sqltext::lowerCased(u"name"_s) + u" = ?"_s;

QCoro::Task<std::vector<Tag>> tagsNamed(QueryExecutor& db, QString scopeCondition, SqlArgs args) {
    co_return co_await TableAccess::select<TagsTable>(db,
                                                      u"SELECT * FROM tags WHERE "_s + scopeCondition +
                                                          u" AND "_s + kNameMatches + u" ORDER BY rowid"_s,
                                                      std::move(args));
}

// Folds `locals` into the server's tag in one transaction. Every association of a folded tag moves, not just
// the user's: the tag row goes, and an association left on it would point at nothing.
QCoro::Task<void> collapseInto(AppDatabase& db, std::vector<Tag> locals, TagsCompanion remote) {
    const QString remoteId = remote.id.value();
    co_await db.transaction([&](QueryExecutor& tx) -> QCoro::Task<void> {
        // Associations reach the server's id before its row is written (the old row holds the name).
        co_await tx.execute(u"PRAGMA defer_foreign_keys = ON"_s);
        for (const Tag& local : locals) {
            if (local.id == remoteId)
                continue;
            co_await db.tagsDao().on(tx).remapTagIdForUser(local.userId, local.id, remoteId);
            co_await tx.execute(u"UPDATE OR IGNORE link_tags SET tag_id = ? WHERE tag_id = ?"_s,
                                sqlArgs(remoteId, local.id));
            co_await tx.execute(u"DELETE FROM link_tags WHERE tag_id = ?"_s, sqlArgs(local.id));
            co_await db.tagsDao().on(tx).deleteTag(local.id);
        }
        co_await db.tables().upsert(tx, remote);
    });
}

bool isUserNameCollision(const DatabaseError& error) {
    return error.message().contains(u"tags.user_id, tags.name"_s);
}

} // namespace

QDateTime tagConfirmedAt(const QDateTime& now, const std::optional<QDateTime>& updatedAt) {
    return syncConfirmedAt(now, updatedAt);
}

QCoro::Task<void> markTagsConfirmed(QueryExecutor& db, std::vector<Tag> sent, QDateTime now) {
    if (sent.empty())
        co_return;
    std::vector<SqlStatement> stamps;
    stamps.reserve(sent.size() * 2);
    for (const Tag& tag : sent) {
        const qint64 rev = tag.localRev.value_or(0);
        stamps.push_back(SqlStatement{
            u"UPDATE tags SET synced_at = ? WHERE id = ? AND synced_at IS NULL AND IFNULL(local_rev, 0) = ?"_s,
            sqlArgs(tagConfirmedAt(now, tag.updatedAt), tag.id, rev)});
        stamps.push_back(SqlStatement{u"UPDATE tags SET version = MAX(version, ? + 1) "
                                      "WHERE id = ? AND synced_at IS NULL AND IFNULL(local_rev, 0) <> ?"_s,
                                      sqlArgs(tag.version, tag.id, rev)});
    }
    co_await db.transaction(
        [&stamps](QueryExecutor& tx) -> QCoro::Task<void> { co_await tx.runBatch(std::move(stamps)); });
}

namespace {
QString parkedName(const QString& id) {
    return u"\u0001parked:"_s + id;
}
} // namespace

QCoro::Task<void> parkTagNames(QueryExecutor& db, std::vector<Tag> renamed) {
    if (renamed.empty())
        co_return;
    std::vector<SqlStatement> parks;
    for (const Tag& tag : renamed)
        parks.push_back(SqlStatement{u"UPDATE tags SET name = ? WHERE id = ? AND IFNULL(local_rev, 0) = ?"_s,
                                     sqlArgs(parkedName(tag.id), tag.id, tag.localRev.value_or(0))});
    co_await db.runBatch(std::move(parks));
}

QCoro::Task<void> unparkTagNames(QueryExecutor& db, std::vector<Tag> renamed) {
    for (const Tag& tag : renamed) {
        std::exception_ptr failure;
        try {
            co_await db.execute(u"UPDATE tags SET name = ? WHERE id = ? AND name = ?"_s,
                                sqlArgs(tag.name, tag.id, parkedName(tag.id)));
        } catch (const DatabaseError&) {
            failure = std::current_exception();
        }
        if (failure) // its old name was taken meanwhile: the tag keeps the parked one until the next pull
            AppLogger::error(u"Tags: the name of "_s + tag.id + u" could not be given back"_s, u"TagSync"_s,
                             {failure, {}, {}, {}});
    }
}

QCoro::Task<void> upsertRemoteTagResolvingNameCollision(AppDatabase& db, QString userId, QString workspaceId,
                                                        OrderedJsonObject remoteTag, QDateTime confirmedAt) {
    const QJsonValue idValue = remoteTag.value(u"id");
    const QJsonValue nameValue = remoteTag.value(u"name");
    if (!idValue.isString() || !nameValue.isString())
        throw ProgrammingError("A pulled tag needs a text id and name");
    withWorkspaceAndUser(remoteTag, workspaceId, userId);
    const QString remoteId = idValue.toString();
    const QString name = nameValue.toString().toLower();

    std::vector<Tag> candidates = co_await tagsNamed(db, u"workspace_id = ?"_s, sqlArgs(workspaceId, name));
    const std::vector<Tag> unscoped = co_await tagsNamed(db, u"workspace_id IS NULL"_s, sqlArgs(name));
    QSet<QString> seen;
    for (const Tag& tag : candidates)
        seen.insert(tag.id);
    for (const Tag& tag : unscoped) {
        if (!seen.contains(tag.id)) {
            seen.insert(tag.id);
            candidates.push_back(tag);
        }
    }

    std::vector<TagsCompanion> rows;
    rows.push_back(SyncTagMapper::toTagsCompanion(remoteTag));
    rows = co_await sanitizeRemoteTagCompanions(db, std::move(rows));
    TagsCompanion row = rows.front();
    row.syncedAt = tagConfirmedAt(confirmedAt, row.updatedAt.toOptional());

    const bool otherIdHoldsName =
        std::any_of(candidates.begin(), candidates.end(), [&](const Tag& tag) { return tag.id != remoteId; });
    if (otherIdHoldsName) {
        co_await collapseInto(db, std::move(candidates), std::move(row));
        co_return;
    }

    std::exception_ptr refused;
    try {
        co_await db.tables().upsert(db, row);
        co_return;
    } catch (const DatabaseError& error) {
        if (!isUserNameCollision(error))
            throw;
        refused = std::current_exception();
    }
    std::vector<Tag> holders =
        co_await tagsNamed(db, u"user_id = ? AND id <> ?"_s, sqlArgs(userId, remoteId, name));
    if (holders.empty())
        std::rethrow_exception(refused);
    co_await collapseInto(db, std::move(holders), std::move(row));
}

QCoro::Task<void> repointLinkTagsForDedup(QueryExecutor& executor, QString oldLinkId, QString newLinkId) {
    if (oldLinkId == newLinkId)
        co_return;
    co_await executor.transaction([&](QueryExecutor& tx) -> QCoro::Task<void> {
        co_await tx.execute(u"INSERT OR IGNORE INTO link_tags (link_id, tag_id) "
                            "SELECT ?, tag_id FROM link_tags WHERE link_id = ?"_s,
                            sqlArgs(newLinkId, oldLinkId));
        co_await tx.execute(u"DELETE FROM link_tags WHERE link_id = ?"_s, sqlArgs(oldLinkId));
    });
}

QCoro::Task<void> rebindLinkTagsToWorkspace(TagsDao& tags, QString sourceLinkId, QString targetLinkId,
                                            QString targetWorkspaceId, QString userId) {
    const std::vector<Tag> sourceTags = co_await tags.getTagsByLinkId(sourceLinkId);
    QSet<QString> namesSeen;
    QStringList boundIds;
    for (const Tag& source : sourceTags) {
        if (source.isDeleted)
            continue;
        const QString folded = source.name.toLower();
        if (namesSeen.contains(folded))
            continue;
        namesSeen.insert(folded);
        std::optional<Tag> target = co_await tags.findTagByNameInWorkspace(source.name, targetWorkspaceId);
        QString id;
        if (target) {
            id = target->id;
        } else {
            id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            TagsCompanion created = TagsCompanion::insert(source.name);
            created.id = id;
            created.userId = userId;
            created.workspaceId = targetWorkspaceId;
            co_await tags.insertTag(created);
        }
        if (!boundIds.contains(id))
            boundIds.append(id);
    }
    if (sourceLinkId == targetLinkId || !boundIds.isEmpty())
        co_await tags.setTagsForLink(targetLinkId, boundIds);
}

} // namespace qm
