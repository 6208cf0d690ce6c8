#pragma once

#include "data/database/tables/table_macros.h"

// Table `workspaces`: personal and team workspaces.
#define QM_WORKSPACES_COLUMNS(X) \
    X(id, "id", Text, false, nullptr, Uuid, nullptr, false) \
    X(kind, "kind", Text, false, nullptr, None, nullptr, false) \
    X(name, "name", Text, true, nullptr, None, nullptr, false) \
    X(ownerId, "owner_id", Text, false, nullptr, None, nullptr, false) \
    X(maxTeamSize, "max_team_size", Integer, false, "5", None, nullptr, false) \
    X(isDeleted, "is_deleted", Boolean, false, "0", None, nullptr, false) \
    X(deletedAt, "deleted_at", DateTime, true, nullptr, None, nullptr, false) \
    X(createdAt, "created_at", DateTime, false, nullptr, Now, nullptr, false) \
    X(updatedAt, "updated_at", DateTime, false, nullptr, Now, nullptr, false) \
    X(version, "version", Integer, false, "1", None, nullptr, false)

namespace qm {
QM_DECLARE_TABLE(WorkspacesTable, WorkspaceEntry, WorkspacesCompanion, QM_WORKSPACES_COLUMNS,
                 // The insert form: the required columns as plain values, every other column absent.
                 static WorkspacesCompanion insert(QString kind, QString ownerId);)
} // namespace qm
