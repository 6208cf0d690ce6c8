/*
 * Defines the workspaces description, keyed by id, and an insert form that leaves name absent, so
 * it is stored as NULL unless the caller sets it.
 */
#include "data/database/tables/workspaces_table.h"

namespace qm {

const TableDef& WorkspacesTable::definition() {
    static const TableDef table{QStringLiteral("workspaces"), {QM_WORKSPACES_COLUMNS(QM_COLUMN_DEF)}, {QStringLiteral("id")}, {}};
    return table;
}

QM_IMPLEMENT_TABLE(WorkspacesTable, WorkspaceEntry, WorkspacesCompanion, QM_WORKSPACES_COLUMNS)

WorkspacesCompanion WorkspacesCompanion::insert(QString kind, QString ownerId) {
    WorkspacesCompanion row;
    row.kind = std::move(kind);
    row.ownerId = std::move(ownerId);
    return row;
}

} // namespace qm
