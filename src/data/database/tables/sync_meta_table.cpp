/*
 * Defines the sync bookkeeping table, keyed by device, user and workspace together, so each
 * combination has one row. The insert form takes just those three; `last_sync_status` then starts
 * as 'none' and the times stay NULL.
 */
#include "data/database/tables/sync_meta_table.h"

namespace qm {

const TableDef& SyncMetaTable::definition() {
    static const TableDef table{QStringLiteral("sync_meta"), {QM_SYNC_META_COLUMNS(QM_COLUMN_DEF)}, {QStringLiteral("device_id"), QStringLiteral("user_id"), QStringLiteral("workspace_id")}, {}};
    return table;
}

QM_IMPLEMENT_TABLE(SyncMetaTable, SyncMetaData, SyncMetaCompanion, QM_SYNC_META_COLUMNS)

SyncMetaCompanion SyncMetaCompanion::insert(QString deviceId, QString userId, QString workspaceId) {
    SyncMetaCompanion row;
    row.deviceId = std::move(deviceId);
    row.userId = std::move(userId);
    row.workspaceId = std::move(workspaceId);
    return row;
}

} // namespace qm
