/*
 * Keeps the member rows of team workspaces: reading is done through a live watch, and the changes
 * are upserts or deletes sent through executor().
 */
#include "data/database/daos/team_members_dao.h"

#include "data/database/app_database.h"
#include "data/database/tables/table_access.h"

namespace qm {

std::unique_ptr<QueryWatch<std::vector<TeamMemberEntry>>> TeamMembersDao::watchMembers(QString workspaceId) {
    return TableAccess::watch<TeamMembersTable>(
        attachedDatabase(),
        QStringLiteral("SELECT * FROM team_members WHERE workspace_id = ? ORDER BY joined_at ASC"),
        sqlArgs(workspaceId));
}

QCoro::Task<void> TeamMembersDao::upsertMember(TeamMembersCompanion row) {
    QueryExecutor& db = executor();
    TableAccess& access = tables();
    co_await access.upsert(db, row);
}

QCoro::Task<void> TeamMembersDao::upsertMembers(std::vector<TeamMembersCompanion> rows) {
    QueryExecutor& db = executor();
    TableAccess& access = tables();
    // Hands over the whole list in one call; looping over upsertMember would write row by row,
    // with no transaction around the list.
    co_await access.upsertAll(db, rows);
}

QCoro::Task<qint64> TeamMembersDao::removeMember(QString workspaceId, QString userId) {
    QueryExecutor& db = executor();
    // Both columns are needed to pick one member; with workspace_id alone this would empty the
    // team. A result of 0 means there was no such member.
    co_return co_await db.execute(
        QStringLiteral("DELETE FROM team_members WHERE workspace_id = ? AND user_id = ?"),
        sqlArgs(workspaceId, userId));
}

QCoro::Task<qint64> TeamMembersDao::removeAllForWorkspace(QString workspaceId) {
    QueryExecutor& db = executor();
    co_return co_await db.execute(QStringLiteral("DELETE FROM team_members WHERE workspace_id = ?"),
                                  sqlArgs(workspaceId));
}

} // namespace qm
