/*
 * Defines the team_members description and the companion's insert form; the primary key is the
 * pair workspace_id and user_id, so a user has at most one row per workspace.
 */
#include "data/database/tables/team_members_table.h"

namespace qm {

const TableDef& TeamMembersTable::definition() {
    static const TableDef table{QStringLiteral("team_members"), {QM_TEAM_MEMBERS_COLUMNS(QM_COLUMN_DEF)}, {QStringLiteral("workspace_id"), QStringLiteral("user_id")}, {}};
    return table;
}

QM_IMPLEMENT_TABLE(TeamMembersTable, TeamMemberEntry, TeamMembersCompanion, QM_TEAM_MEMBERS_COLUMNS)

TeamMembersCompanion TeamMembersCompanion::insert(QString workspaceId, QString userId) {
    TeamMembersCompanion row;
    row.workspaceId = std::move(workspaceId);
    row.userId = std::move(userId);
    return row;
}

} // namespace qm
