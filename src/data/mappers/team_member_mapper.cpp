/*
 * Copies a membership's workspace, user, role and join time between row and entity, with nothing
 * converted or checked on the way.
 */
#include "data/mappers/team_member_mapper.h"

namespace qm {

TeamMembersCompanion TeamMemberMapper::toCompanion(const TeamMemberEntity& entity) {
    TeamMembersCompanion row = TeamMembersCompanion::insert(entity.workspaceId(), entity.userId());
    row.role = entity.role();
    row.joinedAt = entity.joinedAt();
    return row;
}

TeamMemberEntity TeamMemberMapper::fromEntry(const TeamMemberEntry& row) {
    return TeamMemberEntity(
        {.workspaceId = row.workspaceId, .userId = row.userId, .role = row.role, .joinedAt = row.joinedAt});
}

} // namespace qm
