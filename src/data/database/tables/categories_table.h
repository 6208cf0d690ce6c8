/*
 * Lists the columns of `categories` once for both the description and the row types, and adds an
 * insert form that needs the name alone.
 */
#pragma once

#include "data/database/tables/table_macros.h"

// Table `categories`: categories of links; unique (workspace_id, name).
#define QM_CATEGORIES_COLUMNS(X) \
    X(id, "id", Text, false, nullptr, Uuid, nullptr, false) \
    X(userId, "user_id", Text, false, "'00000000-0000-4000-a000-000000000001'", None, nullptr, false) \
    X(workspaceId, "workspace_id", Text, true, nullptr, None, nullptr, false) \
    X(name, "name", Text, false, nullptr, None, nullptr, true) \
    X(color, "color", Text, true, nullptr, None, nullptr, false) \
    X(icon, "icon", Text, true, nullptr, None, nullptr, false) \
    X(sortOrder, "sort_order", Integer, false, "0", None, nullptr, false) \
    X(updatedAt, "updated_at", DateTime, true, nullptr, None, nullptr, false) \
    X(isDeleted, "is_deleted", Boolean, false, "0", None, nullptr, false) \
    X(deletedAt, "deleted_at", DateTime, true, nullptr, None, nullptr, false) \
    X(version, "version", Integer, false, "1", None, nullptr, false) \
    X(createdAt, "created_at", DateTime, false, nullptr, Now, nullptr, false) \
    X(createdByDeviceId, "created_by_device_id", Text, true, nullptr, None, "REFERENCES devices (id)", false)

namespace qm {
// SQLite treats NULLs as distinct in a unique key, so two rows without a workspace may share a
// name. A row marked is_deleted still occupies its name within its workspace. An empty name fails
// validateColumns, while a single space passes.
QM_DECLARE_TABLE(CategoriesTable, Category, CategoriesCompanion, QM_CATEGORIES_COLUMNS,
                 // The insert form: the required columns as plain values, every other column absent.
                 static CategoriesCompanion insert(QString name);)
} // namespace qm
