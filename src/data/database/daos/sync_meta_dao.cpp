/*
 * Reads and writes the sync_meta row of a device, user and workspace. The record methods build a
 * partial row from that key, set just their own columns and pass it to upsertSyncMeta, which does
 * the writing. getSyncMeta finds the row again by the same three values.
 */
#include "data/database/daos/sync_meta_dao.h"

#include "data/database/app_database.h"
#include "data/database/tables/table_access.h"

namespace qm {

QCoro::Task<std::optional<SyncMetaData>> SyncMetaDao::getSyncMeta(QString deviceId, QString userId,
                                                                  QString workspaceId) {
    QueryExecutor& db = executor();
    co_return co_await TableAccess::selectSingle<SyncMetaTable>(
        db,
        QStringLiteral("SELECT * FROM sync_meta WHERE device_id = ? AND user_id = ? AND workspace_id = ?"),
        sqlArgs(deviceId, userId, workspaceId));
}

QCoro::Task<void> SyncMetaDao::upsertSyncMeta(SyncMetaCompanion row) {
    QueryExecutor& db = executor();
    TableAccess& access = tables();
    co_await access.upsert(db, row);
}

QCoro::Task<void> SyncMetaDao::recordSyncRunCompleted(QString deviceId, QString userId, QDateTime runAt,
                                                      QString workspaceId) {
    SyncMetaCompanion row =
        SyncMetaCompanion::insert(std::move(deviceId), std::move(userId), std::move(workspaceId));
    // The cursor and status stay absent here, so noting a finished run cannot move the point the
    // next sync starts from.
    row.lastSyncRunAt = std::move(runAt);
    co_await upsertSyncMeta(std::move(row));
}

QCoro::Task<void> SyncMetaDao::recordDifferentialSyncSuccess(QString deviceId, QString userId,
                                                             QDateTime cursor, QString workspaceId) {
    SyncMetaCompanion row =
        SyncMetaCompanion::insert(std::move(deviceId), std::move(userId), std::move(workspaceId));
    // lastFullSyncAt is left absent on purpose: a full sync with cursor 10:00 and then a
    // differential one with 11:00 leave last_sync_at 11:00 and last_full_sync_at 10:00.
    row.lastSyncAt = std::move(cursor);
    row.lastSyncStatus = kStatusDifferential;
    co_await upsertSyncMeta(std::move(row));
}

QCoro::Task<void> SyncMetaDao::recordFullSyncSuccess(QString deviceId, QString userId, QDateTime cursor,
                                                     QString workspaceId) {
    SyncMetaCompanion row =
        SyncMetaCompanion::insert(std::move(deviceId), std::move(userId), std::move(workspaceId));
    // Copied here and moved on the next line; moving it first would leave the second column a
    // moved-from value.
    row.lastSyncAt = cursor;
    row.lastFullSyncAt = std::move(cursor);
    row.lastSyncStatus = kStatusFull;
    co_await upsertSyncMeta(std::move(row));
}

} // namespace qm
