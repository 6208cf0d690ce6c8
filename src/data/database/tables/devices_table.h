/*
 * Gives the columns of `devices` as one list, from which the description and the row types are
 * expanded.
 */
#pragma once

#include "data/database/tables/table_macros.h"

// Table `devices`: the devices known for the user.
#define QM_DEVICES_COLUMNS(X) \
    X(id, "id", Text, false, nullptr, Uuid, nullptr, false) \
    X(userId, "user_id", Text, false, "'00000000-0000-4000-a000-000000000001'", None, nullptr, false) \
    X(deviceName, "device_name", Text, true, nullptr, None, nullptr, false) \
    X(platform, "platform", Text, true, nullptr, None, nullptr, false) \
    X(alias, "alias", Text, true, nullptr, None, nullptr, false) \
    X(lastSeenAt, "last_seen_at", DateTime, true, nullptr, None, nullptr, false) \
    X(lastSyncAt, "last_sync_at", DateTime, true, nullptr, None, nullptr, false) \
    X(createdAt, "created_at", DateTime, false, nullptr, Now, nullptr, false) \
    X(updatedAt, "updated_at", DateTime, false, nullptr, Now, nullptr, false)

namespace qm {
// No column is required on insert: id, created_at and updated_at have client defaults, user_id has
// a SQL default and the rest are nullable. An empty partial row therefore passes validateColumns.
QM_DECLARE_TABLE(DevicesTable, DeviceEntry, DevicesCompanion, QM_DEVICES_COLUMNS)
} // namespace qm
