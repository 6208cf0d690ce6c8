/*
 * Copies workspaces between row and entity form. Team size and version change width on the way:
 * 64-bit on the table side, int in the entity.
 */
#include "data/mappers/workspace_mapper.h"

namespace qm {

WorkspacesCompanion WorkspaceMapper::toCompanion(const WorkspaceEntity& entity) {
    WorkspacesCompanion row;
    row.id = entity.id();
    row.kind = entity.kind();
    // Skipping the assignment for an unnamed workspace would leave an old name in place on an
    // update; the explicit NULL clears it.
    row.name = Value<QString>::fromOptional(entity.name());
    row.ownerId = entity.ownerId();
    row.maxTeamSize = qint64(entity.maxTeamSize());
    row.isDeleted = entity.isDeleted();
    row.createdAt = entity.createdAt();
    row.updatedAt = entity.updatedAt();
    row.version = qint64(entity.version());
    return row;
}

// The casts to int require that the stored team size and version fit that range. Without a role or
// count from the caller, the entity holds none.
WorkspaceEntity WorkspaceMapper::fromEntry(const WorkspaceEntry& row, std::optional<QString> role,
                                           std::optional<int> memberCount) {
    return WorkspaceEntity({.id = row.id,
                            .kind = row.kind,
                            .name = row.name,
                            .ownerId = row.ownerId,
                            .maxTeamSize = int(row.maxTeamSize),
                            .isDeleted = row.isDeleted,
                            .createdAt = row.createdAt,
                            .updatedAt = row.updatedAt,
                            .version = int(row.version),
                            .role = std::move(role),
                            .memberCount = memberCount});
}

} // namespace qm
