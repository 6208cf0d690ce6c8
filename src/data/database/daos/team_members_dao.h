#pragma once

#include "data/database/connection/watched_query.h"
#include "data/database/daos/dao_base.h"
#include "data/database/tables/team_members_table.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <vector>

namespace qm {

// Queries of the members of team workspaces. Member watchers also wake when a workspace row is deleted
// (its members go with it by ON DELETE CASCADE).
class TeamMembersDao : public DaoBase {
public:
    explicit TeamMembersDao(AppDatabase& database) : DaoBase(database) {}
    // This object with its statements sent through `executor` (an open transaction).
    TeamMembersDao on(QueryExecutor& executor) const { return rebound(*this, executor); }

    const TableDef& teamMembers() const { return TeamMembersTable::definition(); }

    // The workspace's members by joined_at.
    std::unique_ptr<QueryWatch<std::vector<TeamMemberEntry>>> watchMembers(QString workspaceId);
    // Inserts, or on the (workspace_id, user_id) key updates exactly the present columns.
    QCoro::Task<void> upsertMember(TeamMembersCompanion row);
    // The same for every row, in list order, in one transaction (a watcher never sees half a list).
    QCoro::Task<void> upsertMembers(std::vector<TeamMembersCompanion> rows);
    // Both return the number of rows deleted.
    QCoro::Task<qint64> removeMember(QString workspaceId, QString userId);
    QCoro::Task<qint64> removeAllForWorkspace(QString workspaceId);
};

} // namespace qm
