/*
 * Settles which workspace id stands for a user's personal workspace and moves the local rows to
 * it. reconcileIfNeeded tries three sources in order, the stored id, the local personal row and
 * the server's answer, and returns at the first that settles it. The first two lead to a repair of
 * rows still filed under the user id; the third moves the whole workspace, with media paths, sync
 * bookkeeping and the workspace row. Both ways share moveCollections, which merges tags and
 * categories inside the caller's transaction. An id from the last two sources is stored after its
 * rows have moved, so a failed move is tried again on a later run.
 */
#include "data/database/app_database.h"

#include "data/sync/personal_workspace_reconciler.h"

#include "core/network/mobile_api_client.h"
#include "core/services/secure_storage_service.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "data/database/connection/transaction.h"
#include "data/database/daos/sync_meta_dao.h"
#include "data/database/daos/workspaces_dao.h"

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kTag = u"PersonalWorkspaceReconciler"_s;
const QString kPersonal = u"personal"_s;
const QString kTeam = u"team"_s;

// Media paths that begin with "<from>/" are moved under "<to>/". The prefix is compared exactly, so an id
// holding LIKE wildcards cannot reach other rows.
const QString kMoveMediaPrefix =
    u"UPDATE links SET remote_media_path = ? || substr(remote_media_path, length(?) + 1) "
    "WHERE substr(remote_media_path, 1, length(?)) = ?"_s;

// Moves the tags and categories of workspace `from` to workspace `to`. Names are unique within a workspace:
// a row whose name `to` already holds would make the move fail, and the same move on every later run, so it
// folds into the row of `to` instead (its links follow; a deleted row of `to` comes back when a live one
// folds into it).
QCoro::Task<void> moveCollections(QueryExecutor& tx, QString to, QString from, QDateTime now) {
    // The order of the statements matters, because each one works out the name pairs again from
    // the tables. If `from` has a tag "work" with id a1 and `to` has "work" with id b7, the pair
    // is (a1, b7): links of a1 go to b7, then a1 is deleted, and the last statement moves the rows
    // without a partner. Deleting or moving rows earlier would lose the pairs that the links still
    // need.
    for (const QString& table : {u"tags"_s, u"categories"_s}) {
        // ?1 is `to` and ?2 is `from`. Numbered parameters let this text stand twice in one
        // statement and still take the same two arguments.
        const QString pairs =
            u"SELECT f.id AS old_id, t.id AS new_id, f.is_deleted AS old_deleted FROM %1 f "
            "JOIN %1 t ON t.workspace_id = ?1 AND t.name = f.name WHERE f.workspace_id = ?2"_s.arg(table);
        // A tag that comes back also loses its sync time, so it counts as not yet synced; the
        // category statement leaves that column alone.
        const QString revived = table == u"tags"_s ? u", synced_at = NULL"_s : QString();
        // Has to run while the old rows still exist, since old_deleted is read from them. A pair
        // whose old row is deleted too revives nothing, and a live row of `to` keeps its version.
        co_await tx.execute(u"UPDATE %1 SET is_deleted = 0, deleted_at = NULL, updated_at = ?3, "
                            "version = version + 1%2 WHERE is_deleted = 1 AND id IN (SELECT new_id FROM (%3) "
                            "WHERE old_deleted = 0)"_s.arg(table, revived, pairs),
                            sqlArgs(to, from, now));
        if (table == u"tags"_s) {
            // A link may carry both tags of a pair. OR IGNORE passes over the entry it already
            // has, and the next statement removes the old one, so the link ends with the target
            // tag once.
            co_await tx.execute(
                u"INSERT OR IGNORE INTO link_tags (link_id, tag_id) SELECT lt.link_id, p.new_id "
                "FROM link_tags lt JOIN (%1) p ON p.old_id = lt.tag_id"_s.arg(pairs),
                sqlArgs(to, from));
            co_await tx.execute(
                u"DELETE FROM link_tags WHERE tag_id IN (SELECT old_id FROM (%1))"_s.arg(pairs),
                sqlArgs(to, from));
        } else {
            // The outer WHERE is needed: for a link whose category has no partner the subquery
            // yields NULL, and without the condition that link would lose its category.
            co_await tx.execute(
                u"UPDATE links SET category_id = (SELECT new_id FROM (%1) WHERE old_id = "
                "links.category_id) WHERE category_id IN (SELECT old_id FROM (%1))"_s.arg(pairs),
                sqlArgs(to, from));
        }
        co_await tx.execute(u"DELETE FROM %1 WHERE id IN (SELECT old_id FROM (%2))"_s.arg(table, pairs),
                            sqlArgs(to, from));
        // By now the names that both workspaces held are gone from `from`, so this update cannot
        // collide with a name in `to`.
        co_await tx.execute(u"UPDATE %1 SET workspace_id = ? WHERE workspace_id = ?"_s.arg(table),
                            sqlArgs(to, from));
    }
}

} // namespace

PersonalWorkspaceReconciler::PersonalWorkspaceReconciler(AppDatabase& database, WorkspacesDao& workspaces,
                                                         SyncMetaDao& syncMeta,
                                                         std::shared_ptr<MobileApiClient> api,
                                                         std::shared_ptr<SecureStorageService> storage)
    : m_db(database), m_workspaces(workspaces), m_syncMeta(syncMeta), m_api(std::move(api)),
      m_storage(std::move(storage)) {}

PersonalWorkspaceReconciler::~PersonalWorkspaceReconciler() = default;

// When the user id is returned for want of a better one, it is not stored, so the next run asks
// the server again.
QCoro::Task<QString> PersonalWorkspaceReconciler::reconcileIfNeeded(QString userId, QString deviceId) {
    // The user's id is the device's own name for the personal workspace, never the server's: whatever id this
    // run takes, no request names the user's id as a workspace.
    if (m_api)
        m_api->setPersonalWorkspaceStandIn(userId);
    const QString key = SecureStorageKeys::personalWorkspaceId(userId);
    const std::optional<QString> cached = co_await m_storage->read(key);
    // A stored value equal to the user id is treated like an empty one, because it tells nothing
    // about the server's id.
    if (cached && !cached->isEmpty() && *cached != userId) {
        const std::optional<WorkspaceEntry> row = co_await m_workspaces.getById(*cached);
        // A missing row does not disprove the stored id: secure storage can outlive the database,
        // and the row is then seeded again. A row of kind team does disprove it.
        if (!row || row->kind != kTeam) {
            co_await repairLegacyWorkspaceRows(*cached, userId);
            if (!row)
                co_await ensurePersonalWorkspaceRow(*cached, userId);
            co_return *cached;
        }
        // The value is dropped before going on, so a later failure in this run cannot leave the
        // team's id behind as the personal one.
        co_await m_storage->remove(key);
        AppLogger::log(u"Cleared personal_workspace_id cache pointing at team "_s + *cached, kTag);
    }

    const std::optional<WorkspaceEntry> localRow = co_await m_workspaces.getPersonalByOwnerId(userId);
    const QString localId = localRow ? localRow->id : userId;
    // A local personal row with an id of its own settles the matter without a request; rows may
    // still be filed under the user id, so they are repaired first.
    if (localId != userId) {
        co_await repairLegacyWorkspaceRows(localId, userId);
        co_await m_storage->write(key, localId);
        co_return localId;
    }

    // From here on localId equals the user id. No answer, or the same id again, moves nothing and
    // stores nothing.
    const std::optional<QString> probed = co_await m_api->probePersonalWorkspaceId();
    if (!probed || probed->isEmpty() || *probed == localId)
        co_return localId;
    // Taking the id of a known team would merge the user's private rows into that team's
    // workspace.
    const std::optional<WorkspaceEntry> probedRow = co_await m_workspaces.getById(*probed);
    if (probedRow && probedRow->kind == kTeam) {
        AppLogger::log(u"Ignoring probed workspace "_s + *probed + u" — kind=team"_s, kTag);
        co_return localId;
    }
    // The move commits before the id is stored. If storing fails, the next run finds the new id
    // through the local personal row and stores it then.
    co_await remapLocalPersonalWorkspace(deviceId, localRow, *probed, localId, userId);
    co_await m_storage->write(key, *probed);
    AppLogger::log(u"Personal workspace reconciled "_s + localId + u" → "_s + *probed, kTag);
    co_return *probed;
}

QCoro::Task<void> PersonalWorkspaceReconciler::repairLegacyWorkspaceRows(QString personalWorkspaceId,
                                                                         QString userId) {
    // The count serves the log line. The transaction below runs even when it is zero, since tags
    // or categories may still sit under the user id without any link there.
    const SqlResult count =
        co_await m_db.select(u"SELECT COUNT(*) AS c FROM links WHERE workspace_id = ?"_s, sqlArgs(userId));
    const qint64 legacy = std::get<qint64>(count.scalar());
    if (legacy > 0) {
        AppLogger::log(u"Repairing "_s + QString::number(legacy) + u" link(s) with legacy workspace_id="_s +
                           userId + u" → "_s + personalWorkspaceId,
                       kTag);
    }
    co_await m_db.transaction([&](QueryExecutor& tx) -> QCoro::Task<void> {
        const SqlArgs args = sqlArgs(personalWorkspaceId, userId);
        // The links go out again under their new workspace; collections keep their sync state.
        co_await tx.execute(u"UPDATE links SET workspace_id = ?, synced_at = NULL WHERE workspace_id = ?"_s,
                            args);
        co_await moveCollections(tx, personalWorkspaceId, userId, m_db.clock().now());
    });
}

QCoro::Task<void> PersonalWorkspaceReconciler::ensurePersonalWorkspaceRow(QString workspaceId,
                                                                          QString userId) {
    WorkspacesCompanion row = WorkspacesCompanion::insert(kPersonal, userId);
    row.id = workspaceId;
    const QDateTime now = m_db.clock().now();
    row.createdAt = now;
    row.updatedAt = now;
    // OrIgnore keeps a row that already has this id instead of failing on it or resetting its
    // times.
    co_await m_db.tables().insert(m_db, row, TableAccess::InsertMode::OrIgnore);
    AppLogger::log(
        u"Seeded missing personal workspaces row "_s + workspaceId + u" (keychain cache, fresh DB)"_s, kTag);
}

// Unlike the repair, this move leaves synced_at of the links as it is and rewrites their media
// paths along with the workspace id.
QCoro::Task<void> PersonalWorkspaceReconciler::remapLocalPersonalWorkspace(
    QString deviceId, std::optional<WorkspaceEntry> localRow, QString newId, QString oldId, QString userId) {
    const QDateTime now = m_db.clock().now();
    co_await m_db.transaction([&](QueryExecutor& tx) -> QCoro::Task<void> {
        co_await tx.execute(u"UPDATE links SET workspace_id = ? WHERE workspace_id = ?"_s,
                            sqlArgs(newId, oldId));
        // The slash belongs to the prefix, so that moving "u1" does not catch paths of "u12".
        const QString newPrefix = newId + u'/';
        const QString oldPrefix = oldId + u'/';
        // The arguments are the new prefix once and the old one three times, for the two lengths
        // and the comparison. With "u1/" and "w7/", the path "u1/a.jpg" is cut from its fourth
        // character and becomes "w7/a.jpg".
        co_await tx.execute(kMoveMediaPrefix, sqlArgs(newPrefix, oldPrefix, oldPrefix, oldPrefix));
        if (userId != oldId) {
            const QString userPrefix = userId + u'/';
            co_await tx.execute(kMoveMediaPrefix, sqlArgs(newPrefix, userPrefix, userPrefix, userPrefix));
        }
        co_await moveCollections(tx, newId, oldId, now);

        // The DAO is bound to this transaction, so its read and write commit or roll back together
        // with the moved rows.
        SyncMetaDao syncMeta = m_syncMeta.on(tx);
        // The sync times follow the workspace to its new id, so the next sync can go on from them
        // instead of starting without a cursor. With no entry under the old id there is nothing to
        // carry over.
        const std::optional<SyncMetaData> meta = co_await syncMeta.getSyncMeta(deviceId, userId, oldId);
        if (meta) {
            SyncMetaCompanion moved = SyncMetaCompanion::insert(deviceId, userId, newId);
            moved.lastSyncAt = Value<QDateTime>::fromOptional(meta->lastSyncAt);
            moved.lastFullSyncAt = Value<QDateTime>::fromOptional(meta->lastFullSyncAt);
            moved.lastSyncStatus = meta->lastSyncStatus;
            moved.lastSyncRunAt = Value<QDateTime>::fromOptional(meta->lastSyncRunAt);
            co_await syncMeta.upsertSyncMeta(moved);
            co_await tx.execute(
                u"DELETE FROM sync_meta WHERE device_id = ? AND user_id = ? AND workspace_id = ?"_s,
                sqlArgs(deviceId, userId, oldId));
        }

        co_await tx.execute(u"DELETE FROM workspaces WHERE id = ?"_s, sqlArgs(oldId));
        WorkspacesCompanion personal = WorkspacesCompanion::insert(kPersonal, userId);
        personal.id = newId;
        // Creation time and version come from the old row when there was one; otherwise the
        // workspace starts now at version 1.
        personal.createdAt = localRow ? localRow->createdAt : now;
        personal.updatedAt = now;
        personal.version = localRow ? localRow->version : qint64(1);
        personal.isDeleted = false;
        personal.deletedAt = Value<QDateTime>::null();
        // Replaces a row that already has the new id; the caller has ruled out that it is a
        // team's.
        co_await m_db.tables().insertOrReplace(tx, personal);
    });
}

} // namespace qm
