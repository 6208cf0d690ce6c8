/*
 * Lists the tag columns once and expands them into the Tag row, the TagsCompanion partial row and
 * the TagsTable description. The order of the entries fixes each value's position in toValues()
 * and toColumns(), so a column inserted in the middle shifts those after it.
 */
#pragma once

#include "data/database/tables/table_macros.h"

// Table `tags`: tags of links; unique (workspace_id, name).
#define QM_TAGS_COLUMNS(X)                                                                                   \
    X(id, "id", Text, false, nullptr, Uuid, nullptr, false)                                                  \
    X(userId, "user_id", Text, false, "'00000000-0000-4000-a000-000000000001'", None, nullptr, false)        \
    X(workspaceId, "workspace_id", Text, true, nullptr, None, nullptr, false)                                \
    X(name, "name", Text, false, nullptr, None, nullptr, true)                                               \
    X(updatedAt, "updated_at", DateTime, true, nullptr, None, nullptr, false)                                \
    X(isDeleted, "is_deleted", Boolean, false, "0", None, nullptr, false)                                    \
    X(deletedAt, "deleted_at", DateTime, true, nullptr, None, nullptr, false)                                \
    X(version, "version", Integer, false, "1", None, nullptr, false)                                         \
    X(createdAt, "created_at", DateTime, false, nullptr, Now, nullptr, false)                                \
    X(createdByDeviceId, "created_by_device_id", Text, true, nullptr, None, "REFERENCES devices (id)",       \
      false)                                                                                                 \
    X(syncedAt, "synced_at", DateTime, true, nullptr, None, nullptr, false)                                  \
    X(localRev, "local_rev", Integer, true, nullptr, None, nullptr, false)

namespace qm {
// insert() takes just the name because it is the one non-nullable column with neither a client
// default nor an SQL default: id gets a UUID, created_at the current time, and user_id, is_deleted
// and version their SQL defaults. The remaining columns are nullable.
QM_DECLARE_TABLE(TagsTable, Tag, TagsCompanion, QM_TAGS_COLUMNS,
                 // The insert form: the required columns as plain values, every other column absent.
                 static TagsCompanion insert(QString name);)
} // namespace qm
