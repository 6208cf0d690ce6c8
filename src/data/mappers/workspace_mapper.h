#pragma once

#include "data/database/tables/workspaces_table.h"
#include "domain/entities/workspace_entity.h"

#include <QString>

#include <optional>

namespace qm {

// Between `workspaces` rows and WorkspaceEntity. Role and member count live only in the entity.
class WorkspaceMapper {
public:
    // Every stored column present (a missing name as NULL) except deleted_at, which an upsert thus never
    // touches: a team that comes back keeps the time it was once deleted.
    static WorkspacesCompanion toCompanion(const WorkspaceEntity& entity);
    // The row's columns (deleted_at dropped) with the given role and member count.
    static WorkspaceEntity fromEntry(const WorkspaceEntry& row, std::optional<QString> role = std::nullopt,
                                     std::optional<int> memberCount = std::nullopt);
};

} // namespace qm
