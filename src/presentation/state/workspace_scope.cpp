/*
 * Stateless rules for which workspace a user's links belong to, with a locally built personal
 * workspace for when no stored one is given. The scope chosen by resolveLinkListWorkspaceScope
 * carries the id and the flag that linkBelongsToWorkspace takes, so the two must keep the same
 * idea of a personal link.
 */
#include "presentation/state/workspace_scope.h"

#include "domain/entities/link_entity.h"
#include "domain/entities/workspace_entity.h"

#include <QDateTime>

namespace qm {

WorkspaceScope resolveLinkListWorkspaceScope(const std::optional<WorkspaceEntity>& active,
                                             const std::optional<WorkspaceEntity>& personal,
                                             const QString& userId) {
    if (active && active->kind() == WorkspaceEntity::kTeamKind)
        return {false, active->id()};
    // The personal row wins over an active workspace that is not a team, even when their ids
    // differ.
    if (personal)
        return {true, personal->id()};
    if (active)
        return {true, active->id()};
    return {true, userId};
}

bool linkBelongsToWorkspace(const LinkEntity& link, const QString& workspaceId, bool treatNullAsPersonal,
                            const QString& userId) {
    const std::optional<QString>& linkWorkspace = link.workspaceId();
    // An empty id counts the same as none, so such a link is personal and in no team.
    if (!linkWorkspace || linkWorkspace->isEmpty())
        return treatNullAsPersonal;
    if (*linkWorkspace == workspaceId)
        return true;
    // For user u1 with personal workspace p1, a link stored under u1 matches here; in a team's
    // scope the flag is false and it does not.
    return treatNullAsPersonal && *linkWorkspace == userId;
}

WorkspaceEntity personalWorkspaceEntity(const QString& userId) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The user id serves as workspace id, which linkBelongsToWorkspace also counts as personal.
    return WorkspaceEntity({.id = userId,
                            .kind = WorkspaceEntity::kPersonalKind,
                            .name = std::nullopt,
                            .ownerId = userId,
                            .maxTeamSize = 1,
                            .isDeleted = false,
                            .createdAt = now,
                            .updatedAt = now,
                            .version = 1,
                            .role = std::nullopt,
                            .memberCount = std::nullopt});
}

QList<WorkspaceEntity> workspaceDestinationOptions(const std::optional<WorkspaceEntity>& personal,
                                                   const QList<WorkspaceEntity>& teams,
                                                   const QString& userId) {
    QList<WorkspaceEntity> options;
    options.reserve(teams.size() + 1);
    if (personal && personal->kind() == WorkspaceEntity::kPersonalKind)
        options.append(*personal);
    else
        options.append(personalWorkspaceEntity(userId));
    options.append(teams);
    return options;
}

QString activeWorkspacePrefsKey(const QString& userId) {
    return QStringLiteral("active_workspace_id_") + userId;
}

} // namespace qm
