#pragma once

#include "data/database/tables/table_macros.h"

// Table `team_members`: members of team workspaces.
#define QM_TEAM_MEMBERS_COLUMNS(X) \
    X(workspaceId, "workspace_id", Text, false, nullptr, None, "REFERENCES workspaces (id) ON DELETE CASCADE", false) \
    X(userId, "user_id", Text, false, nullptr, None, nullptr, false) \
    X(role, "role", Text, false, "'member'", None, nullptr, false) \
    X(joinedAt, "joined_at", DateTime, false, nullptr, Now, nullptr, false)

namespace qm {
QM_DECLARE_TABLE(TeamMembersTable, TeamMemberEntry, TeamMembersCompanion, QM_TEAM_MEMBERS_COLUMNS,
                 // The insert form: the required columns as plain values, every other column absent.
                 static TeamMembersCompanion insert(QString workspaceId, QString userId);)
} // namespace qm
