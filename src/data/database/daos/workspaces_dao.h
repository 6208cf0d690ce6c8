#pragma once

#include "data/database/connection/watched_query.h"
#include "data/database/daos/dao_base.h"
#include "data/database/tables/workspaces_table.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace qm {

// Queries of the local copy of workspaces. Nothing here deletes a row: markDeleted tombstones it.
// The single reads fail with DatabaseError when more than one row matches (two live personal workspaces
// of one owner, which sync or an old file can leave behind), rather than choosing one.
class WorkspacesDao : public DaoBase {
public:
    explicit WorkspacesDao(AppDatabase& database) : DaoBase(database) {}
    // This object with its statements sent through `executor` (an open transaction).
    WorkspacesDao on(QueryExecutor& executor) const { return rebound(*this, executor); }

    const TableDef& workspaces() const { return WorkspacesTable::definition(); }

    // The workspace, deleted or not.
    QCoro::Task<std::optional<WorkspaceEntry>> getById(QString id);
    std::unique_ptr<QueryWatch<std::optional<WorkspaceEntry>>> watchById(QString id);
    // Live teams in binary name order (a NULL name first, capitals before small letters).
    QCoro::Task<std::vector<WorkspaceEntry>> getAllTeams();
    std::unique_ptr<QueryWatch<std::vector<WorkspaceEntry>>> watchTeams();
    // The owner's live personal workspace.
    QCoro::Task<std::optional<WorkspaceEntry>> getPersonalByOwnerId(QString ownerId);
    std::unique_ptr<QueryWatch<std::optional<WorkspaceEntry>>> watchPersonalByOwnerId(QString ownerId);
    // Inserts, or updates exactly the present columns of the row with the same id.
    QCoro::Task<void> upsertWorkspace(WorkspacesCompanion row);
    // Sets is_deleted, deleted_at and updated_at of the row and nothing else; returns the rows changed.
    QCoro::Task<qint64> markDeleted(QString id, QDateTime time);
};

} // namespace qm
