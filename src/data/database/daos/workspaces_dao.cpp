/*
 * Reads, watches and updates rows of the workspaces table. The one-time reads go through
 * executor() and the watches through the attached database, but both use the same SQL constants,
 * so a read and its watch agree on which rows count. Changing a constant therefore changes both.
 */
#include "data/database/daos/workspaces_dao.h"

#include "data/database/app_database.h"
#include "data/database/tables/table_access.h"

namespace qm {

namespace {
const QString kById = QStringLiteral("SELECT * FROM workspaces WHERE id = ?");
const QString kTeams =
    QStringLiteral("SELECT * FROM workspaces WHERE kind = 'team' AND is_deleted = 0 ORDER BY name ASC");
// Has no LIMIT 1, because that would hide a second live personal workspace and the single read
// could no longer fail on it.
const QString kPersonalByOwner =
    QStringLiteral("SELECT * FROM workspaces WHERE kind = 'personal' AND owner_id = ? AND is_deleted = 0");
} // namespace

QCoro::Task<std::optional<WorkspaceEntry>> WorkspacesDao::getById(QString id) {
    QueryExecutor& db = executor();
    co_return co_await TableAccess::selectSingle<WorkspacesTable>(db, kById, sqlArgs(id));
}

std::unique_ptr<QueryWatch<std::optional<WorkspaceEntry>>> WorkspacesDao::watchById(QString id) {
    return TableAccess::watchSingle<WorkspacesTable>(attachedDatabase(), kById, sqlArgs(id));
}

QCoro::Task<std::vector<WorkspaceEntry>> WorkspacesDao::getAllTeams() {
    QueryExecutor& db = executor();
    co_return co_await TableAccess::select<WorkspacesTable>(db, kTeams);
}

std::unique_ptr<QueryWatch<std::vector<WorkspaceEntry>>> WorkspacesDao::watchTeams() {
    return TableAccess::watch<WorkspacesTable>(attachedDatabase(), kTeams);
}

QCoro::Task<std::optional<WorkspaceEntry>> WorkspacesDao::getPersonalByOwnerId(QString ownerId) {
    QueryExecutor& db = executor();
    co_return co_await TableAccess::selectSingle<WorkspacesTable>(db, kPersonalByOwner, sqlArgs(ownerId));
}

std::unique_ptr<QueryWatch<std::optional<WorkspaceEntry>>>
WorkspacesDao::watchPersonalByOwnerId(QString ownerId) {
    return TableAccess::watchSingle<WorkspacesTable>(attachedDatabase(), kPersonalByOwner, sqlArgs(ownerId));
}

QCoro::Task<void> WorkspacesDao::upsertWorkspace(WorkspacesCompanion row) {
    QueryExecutor& db = executor();
    TableAccess& access = tables();
    co_await access.upsert(db, row);
}

QCoro::Task<qint64> WorkspacesDao::markDeleted(QString id, QDateTime time) {
    QueryExecutor& db = executor();
    TableAccess& access = tables();
    // The id stays absent from the row and appears just in the WHERE clause, so the update cannot
    // touch the key. There is no test for is_deleted: marking a deleted workspace again replaces
    // its times, and an unknown id changes 0 rows.
    WorkspacesCompanion row;
    row.isDeleted = true;
    row.deletedAt = time;
    row.updatedAt = time;
    co_return co_await access.update(db, row, QStringLiteral("id = ?"), sqlArgs(id));
}

} // namespace qm
