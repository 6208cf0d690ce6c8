#pragma once

#include "data/database/tables/table_macros.h"

// Table `sync_meta`: sync bookkeeping per device, user and workspace.
#define QM_SYNC_META_COLUMNS(X) \
    X(deviceId, "device_id", Text, false, nullptr, None, nullptr, false) \
    X(userId, "user_id", Text, false, nullptr, None, nullptr, false) \
    X(workspaceId, "workspace_id", Text, false, nullptr, None, nullptr, false) \
    X(lastSyncAt, "last_sync_at", DateTime, true, nullptr, None, nullptr, false) \
    X(lastFullSyncAt, "last_full_sync_at", DateTime, true, nullptr, None, nullptr, false) \
    X(lastSyncStatus, "last_sync_status", Text, false, "'none'", None, nullptr, false) \
    X(lastSyncRunAt, "last_sync_run_at", DateTime, true, nullptr, None, nullptr, false)

namespace qm {
QM_DECLARE_TABLE(SyncMetaTable, SyncMetaData, SyncMetaCompanion, QM_SYNC_META_COLUMNS,
                 // The insert form: the required columns as plain values, every other column absent.
                 static SyncMetaCompanion insert(QString deviceId, QString userId, QString workspaceId);)
} // namespace qm
