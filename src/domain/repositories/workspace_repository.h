#pragma once

#include "domain/entities/team_member_entity.h"
#include "domain/entities/workspace_dissolve_progress.h"
#include "domain/entities/workspace_entity.h"
#include "domain/repositories/watch.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace qm {

struct WorkspaceRefreshOptions {
    bool bypassCache = false; // skip the remote source's short-lived team list
};

// The local cache of workspaces and team members, refreshed from the server. Remote failures are
// NetworkException (the API's message, else the message given).
class WorkspaceRepository {
public:
    virtual ~WorkspaceRepository() = default;

    // Fetches the signed-in user's teams and stores them (with role and member count); nothing without a
    // signed-in user; API and other ordinary failures are swallowed.
    virtual QCoro::Task<void> refreshFromRemote(WorkspaceRefreshOptions options) = 0;
    // Starts a refresh, then the live teams by name.
    virtual std::shared_ptr<Watch<QList<WorkspaceEntity>>> watchTeams() = 0;
    // Starts a refresh of the team's members, then the stored members by join time.
    virtual std::shared_ptr<Watch<QList<TeamMemberEntity>>> watchMembers(QString workspaceId) = 0;
    virtual std::shared_ptr<Watch<std::optional<WorkspaceEntity>>>
    watchPersonalWorkspace(QString ownerId) = 0;
    // Starts a refresh, then the workspace.
    virtual std::shared_ptr<Watch<std::optional<WorkspaceEntity>>> watchWorkspace(QString workspaceId) = 0;
    virtual QCoro::Task<std::optional<WorkspaceEntity>> getPersonalWorkspace(QString ownerId) = 0;
    virtual QCoro::Task<std::optional<WorkspaceEntity>> getWorkspace(QString workspaceId) = 0;
    // Creates the team on the server, stores it with the current user as "owner" member. "Authentication
    // required" without a signed-in user, else "Failed to create team".
    virtual QCoro::Task<WorkspaceEntity> createTeam(QString name) = 0;
    // Removes the member on the server and locally; removing the current user marks the team deleted
    // locally and drops its member rows. "Failed to remove team member".
    virtual QCoro::Task<void> removeMember(QString teamId, QString userId) = 0;
    // "Failed to delete team".
    virtual QCoro::Task<void> deleteTeam(QString teamId) = 0;
    // Starts or continues dissolving the team; the server's progress. "Failed to dissolve team".
    virtual QCoro::Task<WorkspaceDissolveProgress> dissolveTeam(QString teamId) = 0;
};

} // namespace qm
