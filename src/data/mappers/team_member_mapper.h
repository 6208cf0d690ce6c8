#pragma once

#include "data/database/tables/team_members_table.h"
#include "domain/entities/team_member_entity.h"

namespace qm {

// Between `team_members` rows and TeamMemberEntity. Display name and e-mail are never stored.
class TeamMemberMapper {
public:
    static TeamMembersCompanion toCompanion(const TeamMemberEntity& entity);
    static TeamMemberEntity fromEntry(const TeamMemberEntry& row);
};

} // namespace qm
