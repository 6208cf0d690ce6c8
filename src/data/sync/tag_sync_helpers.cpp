#include "data/sync/tag_sync_helpers.h"

#include "core/utils/app_logger.h"

#include "core/errors/programming_error.h"
#include "core/models/mobile_content_hash_collision.h"
#include "data/database/app_database.h"
#include "data/database/connection/transaction.h"
#include "data/database/daos/sql_text.h"
#include "data/database/daos/tags_dao.h"
#include "data/database/tables/held_tags.h"
#include "data/database/tables/parked_tag_name.h"
#include "data/sync/link_sync_confirmation.h"
#include "data/sync/remote_row_fk_sanitize.h"
#include "data/sync/sync_mappers.h"
#include "data/sync/sync_workspace_scope.h"

#include <QJsonArray>
#include <QJsonDocument>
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

// Moves every tag link of `local` to `targetId` and removes the local row, inside `tx`. Every association
// moves, not just the user's: the tag row goes, and an association left on it would point at nothing.
QCoro::Task<void> foldTagInto(AppDatabase& db, QueryExecutor& tx, Tag local, QString targetId) {
    co_await db.tagsDao().on(tx).remapTagIdForUser(local.userId, local.id, targetId);
    co_await tx.execute(u"UPDATE OR IGNORE link_tags SET tag_id = ? WHERE tag_id = ?"_s, sqlArgs(targetId, local.id));
    co_await tx.execute(u"DELETE FROM link_tags WHERE tag_id = ?"_s, sqlArgs(local.id));
    co_await db.tagsDao().on(tx).deleteTag(local.id);
}

// Folds `locals` into the server's tag in one transaction (a savepoint inside the caller's).
QCoro::Task<void> collapseInto(AppDatabase& db, QueryExecutor& ex, std::vector<Tag> locals, TagsCompanion remote) {
    const QString remoteId = remote.id.value();
    co_await ex.transaction([&](QueryExecutor& tx) -> QCoro::Task<void> {
        // Associations reach the server's id before its row is written (the old row holds the name).
        co_await tx.execute(u"PRAGMA defer_foreign_keys = ON"_s);
        for (const Tag& local : locals) {
            if (local.id != remoteId)
                co_await foldTagInto(db, tx, local, remoteId);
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

QCoro::Task<std::vector<Tag>> parkTagNameHolders(QueryExecutor& tx, QString workspaceId,
                                                 QHash<QString, QString> takerIdByName) {
    std::vector<Tag> parked;
    if (takerIdByName.isEmpty())
        co_return parked;
    QJsonArray names;
    for (auto it = takerIdByName.cbegin(); it != takerIdByName.cend(); ++it)
        names.append(it.key());
    const QString list = QString::fromUtf8(QJsonDocument(names).toJson(QJsonDocument::Compact));
    const std::vector<Tag> holders = co_await TableAccess::select<TagsTable>(
        tx,
        u"SELECT * FROM tags WHERE workspace_id = ? AND "_s + sqltext::lowerCased(u"name"_s) +
            u" IN (SELECT value FROM json_each(?)) ORDER BY rowid"_s,
        sqlArgs(workspaceId, list));
    std::vector<SqlStatement> parks;
    for (const Tag& tag : holders) {
        // A held tag stands aside too: a name only its account's sign-in could free would fail the page on
        // every run until then.
        if (takerIdByName.value(tag.name.toLower()) == tag.id)
            continue;
        // Parking is no local change: a confirmation time stands in while the tag is parked, so that its
        // change counter stays the one read (and guarded writes of the batch still find it).
        parks.push_back(SqlStatement{u"UPDATE tags SET name = ?, synced_at = IFNULL(synced_at, 0) WHERE id = ?"_s,
                                     sqlArgs(parkedTagName(tag.id), tag.id)});
        parked.push_back(tag);
    }
    if (!parks.empty())
        co_await tx.runBatch(std::move(parks));
    co_return parked;
}

namespace {
// Gives a parked tag `name` and the confirmation it had, its change counter untouched.
QCoro::Task<void> unpark(QueryExecutor& tx, Tag tag, QString name) {
    if (tag.syncedAt) {
        co_await tx.execute(u"UPDATE tags SET name = ?, synced_at = ? WHERE id = ?"_s,
                            sqlArgs(name, *tag.syncedAt, tag.id));
        co_return;
    }
    // Unconfirmed again: moving the counter aside and back keeps the local-change trigger out of it.
    const qint64 rev = tag.localRev.value_or(0);
    co_await tx.execute(u"UPDATE tags SET name = ?, synced_at = NULL, local_rev = ? WHERE id = ?"_s,
                        sqlArgs(name, rev + 1, tag.id));
    co_await tx.execute(u"UPDATE tags SET local_rev = ? WHERE id = ?"_s,
                        sqlArgs(tag.localRev, tag.id));
}
} // namespace

namespace {
// Gives the parked tag `tag` (as it was, with its own name) its name back, or settles where it stands when
// another tag of the workspace holds that name now. True when it was folded into that tag and is gone.
QCoro::Task<bool> settleParkedTag(AppDatabase& db, QueryExecutor& tx, Tag tag, bool held) {
    const std::optional<Tag> now = co_await TableAccess::selectSingle<TagsTable>(
        tx, u"SELECT * FROM tags WHERE id = ?"_s, sqlArgs(tag.id));
    if (!now || !isParkedTagName(now->name, tag.id))
        co_return false; // the batch wrote it
    const std::vector<Tag> holders =
        co_await tagsNamed(tx, u"workspace_id = ? AND id <> ?"_s, sqlArgs(tag.workspaceId, tag.id, tag.name.toLower()));
    const std::optional<Tag> holder = holders.empty() ? std::nullopt : std::optional<Tag>(holders.front());
    if (!holder) {
        co_await unpark(tx, tag, tag.name);
    } else if (holder->isDeleted && holder->syncedAt) {
        // A confirmed tombstone gives way to a live tag of the same name: it keeps nothing worth a name.
        co_await tx.execute(u"DELETE FROM link_tags WHERE tag_id = ?"_s, sqlArgs(holder->id));
        co_await db.tagsDao().on(tx).deleteTag(holder->id);
        co_await unpark(tx, tag, tag.name);
    } else if (held) {
        // Its account is not signed in: the tag keeps its hold, its links and its own name for that account's
        // sync, which gives the name back or folds it then.
        co_await unpark(tx, tag, heldParkedTagName(tag.id, tag.name));
        AppLogger::log(u"Tags: the held tag "_s + tag.id + u" stands aside until its account is back, its name is taken"_s,
                       u"TagSync"_s);
    } else if (tag.isDeleted && !tag.syncedAt) {
        // A delete still to be sent keeps its row (and so its push); its name no longer matters.
        co_await unpark(tx, tag, parkedTagName(tag.id));
        AppLogger::log(u"Tags: the deleted tag "_s + tag.id + u" keeps a stand-in name, its own is taken"_s,
                       u"TagSync"_s);
    } else if (tag.syncedAt) {
        // A confirmed tag is on the server under its own id, with another name there or deleted: it is
        // no duplicate of the tag that took its name, so its links stay with it. Its own row or its delete
        // arrives with the rest of the pull; until then only its name stands aside.
        co_await unpark(tx, tag, parkedTagName(tag.id));
        AppLogger::log(u"Tags: "_s + tag.id + u" keeps a stand-in name until the server's row for it arrives, "
                                               u"its own is taken"_s,
                       u"TagSync"_s);
    } else {
        AppLogger::log(u"Tags: "_s + tag.id + u" folded into "_s + holder->id + u", which holds its name"_s,
                       u"TagSync"_s);
        co_await foldTagInto(db, tx, *now, holder->id);
        co_return true;
    }
    co_return false;
}
} // namespace

QCoro::Task<QSet<QString>> settleParkedTagNames(AppDatabase& db, QueryExecutor& tx, std::vector<Tag> parked,
                                                QSet<QString> held) {
    QSet<QString> gone;
    for (const Tag& tag : parked) {
        if (co_await settleParkedTag(db, tx, tag, held.contains(tag.id)))
            gone.insert(tag.id);
    }
    co_return gone;
}

QCoro::Task<QSet<QString>> settleReleasedTagNames(AppDatabase& db, QString workspaceId) {
    QSet<QString> gone;
    co_await db.transaction([&](QueryExecutor& tx) -> QCoro::Task<void> {
        const std::vector<Tag> standing = co_await TableAccess::select<TagsTable>(
            tx,
            u"SELECT * FROM tags WHERE workspace_id = ? AND substr(name, 1, 1) = char(1) AND "_s + HeldTags::notHeld() +
                u" ORDER BY rowid"_s,
            sqlArgs(workspaceId));
        for (const Tag& stored : standing) {
            const std::optional<QString> own = parkedTagOwnName(stored.name);
            if (!own)
                continue; // it waits for the server's row or delete
            Tag tag = stored;
            tag.name = *own;
            if (co_await settleParkedTag(db, tx, tag, false))
                gone.insert(tag.id);
        }
    });
    co_return gone;
}

QCoro::Task<QSet<QString>> foldTagsRefusedAsDuplicates(AppDatabase& db,
                                                       QList<MobileContentHashCollision> refused) {
    QSet<QString> ids;
    for (const MobileContentHashCollision& duplicate : std::as_const(refused)) {
        if (duplicate.droppedId().isEmpty())
            continue;
        ids.insert(duplicate.droppedId());
        const QString existingId = duplicate.existingId().value_or(QString());
        if (existingId.isEmpty() || existingId == duplicate.droppedId())
            continue;
        const QString droppedId = duplicate.droppedId();
        co_await db.transaction([&](QueryExecutor& tx) -> QCoro::Task<void> {
            const std::optional<Tag> dropped = co_await TableAccess::selectSingle<TagsTable>(
                tx, u"SELECT * FROM tags WHERE id = ?"_s, sqlArgs(droppedId));
            const std::optional<Tag> existing = co_await TableAccess::selectSingle<TagsTable>(
                tx, u"SELECT * FROM tags WHERE id = ? AND is_deleted = 0"_s, sqlArgs(existingId));
            if (!dropped || !existing)
                co_return; // the pull that brings the server's tag folds it
            AppLogger::log(u"Tags: "_s + droppedId + u" was refused as a duplicate of "_s + existingId +
                               u" and folded into it"_s,
                           u"TagSync"_s);
            co_await foldTagInto(db, tx, *dropped, existingId);
        });
    }
    co_return ids;
}

QCoro::Task<void> upsertRemoteTagResolvingNameCollision(AppDatabase& db, QString userId, QString workspaceId,
                                                        OrderedJsonObject remoteTag, QDateTime confirmedAt) {
    co_await upsertRemoteTagResolvingNameCollision(db, db, std::move(userId), std::move(workspaceId),
                                                   std::move(remoteTag), std::move(confirmedAt));
}

QCoro::Task<void> upsertRemoteTagResolvingNameCollision(AppDatabase& db, QueryExecutor& tx, QString userId,
                                                        QString workspaceId, OrderedJsonObject remoteTag,
                                                        QDateTime confirmedAt) {
    const QJsonValue idValue = remoteTag.value(u"id");
    const QJsonValue nameValue = remoteTag.value(u"name");
    if (!idValue.isString() || !nameValue.isString())
        throw ProgrammingError("A pulled tag needs a text id and name");
    withWorkspaceAndUser(remoteTag, workspaceId, userId);
    const QString remoteId = idValue.toString();
    const QString name = nameValue.toString().toLower();

    std::vector<Tag> candidates = co_await tagsNamed(tx, u"workspace_id = ?"_s, sqlArgs(workspaceId, name));
    const std::vector<Tag> unscoped = co_await tagsNamed(tx, u"workspace_id IS NULL"_s, sqlArgs(name));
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
    rows = co_await sanitizeRemoteTagCompanions(tx, std::move(rows));
    TagsCompanion row = rows.front();
    row.syncedAt = tagConfirmedAt(confirmedAt, row.updatedAt.toOptional());

    // A confirmed tag holding the name is on the server under its own id (renamed or deleted there), not a
    // duplicate of this one: it stands aside under a stand-in name, keeping its links, until its own row or its
    // delete arrives. Only a tag that never reached the server folds into the one that took its name.
    // A tag held for an account that is not signed in is not this sync's to fold: it stands aside too, keeping
    // its own name for its account's sync.
    QSet<QString> held;
    if (!candidates.empty())
        held = co_await HeldTags::ids(tx);
    std::vector<Tag> heldAside;
    std::vector<SqlStatement> standAside;
    std::erase_if(candidates, [&](const Tag& tag) {
        if (tag.id == remoteId)
            return false;
        if (held.contains(tag.id)) {
            heldAside.push_back(tag);
            return true;
        }
        if (!tag.syncedAt)
            return false;
        standAside.push_back(
            SqlStatement{u"UPDATE tags SET name = ? WHERE id = ?"_s, sqlArgs(parkedTagName(tag.id), tag.id)});
        return true;
    });
    if (!standAside.empty())
        co_await tx.runBatch(std::move(standAside));
    for (const Tag& tag : heldAside)
        co_await unpark(tx, tag, heldParkedTagName(tag.id, tag.name));
    const bool otherIdHoldsName =
        std::any_of(candidates.begin(), candidates.end(), [&](const Tag& tag) { return tag.id != remoteId; });
    if (otherIdHoldsName) {
        co_await collapseInto(db, tx, std::move(candidates), std::move(row));
        co_return;
    }

    std::exception_ptr refused;
    try {
        // A savepoint of its own: a refused write leaves the caller's transaction as it was.
        co_await tx.transaction([&](QueryExecutor& sp) -> QCoro::Task<void> { co_await db.tables().upsert(sp, row); });
        co_return;
    } catch (const DatabaseError& error) {
        if (!isUserNameCollision(error))
            throw;
        refused = std::current_exception();
    }
    std::vector<Tag> holders =
        co_await tagsNamed(tx, u"user_id = ? AND id <> ?"_s, sqlArgs(userId, remoteId, name));
    if (holders.empty())
        std::rethrow_exception(refused);
    co_await collapseInto(db, tx, std::move(holders), std::move(row));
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
