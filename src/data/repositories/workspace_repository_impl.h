#pragma once

#include "data/database/daos/team_members_dao.h"
#include "data/database/daos/workspaces_dao.h"
#include "domain/repositories/workspace_repository.h"

#include <memory>

namespace qm {

class AuthRepository;
class Clock;
class MobileWorkspaceRemoteSourceImpl;

// The local `workspaces` and `team_members` tables kept in step with the server's team and member lists,
// and the team operations of the screens (each asks the server first; nothing local changes when it fails).
// Role, member count, member display names and e-mail addresses have no columns: they are remembered in
// memory from the server's answers and attached to every entity handed out.
class WorkspaceRepositoryImpl final : public WorkspaceRepository {
public:
    WorkspaceRepositoryImpl(std::shared_ptr<AuthRepository> auth, MobileWorkspaceRemoteSourceImpl& remote,
                            TeamMembersDao members, WorkspacesDao workspaces, Clock& clock);
    ~WorkspaceRepositoryImpl() override;

    QCoro::Task<void> refreshFromRemote(WorkspaceRefreshOptions options) override;
    std::shared_ptr<Watch<QList<WorkspaceEntity>>> watchTeams() override;
    std::shared_ptr<Watch<QList<TeamMemberEntity>>> watchMembers(QString workspaceId) override;
    std::shared_ptr<Watch<std::optional<WorkspaceEntity>>> watchPersonalWorkspace(QString ownerId) override;
    std::shared_ptr<Watch<std::optional<WorkspaceEntity>>> watchWorkspace(QString workspaceId) override;
    QCoro::Task<std::optional<WorkspaceEntity>> getPersonalWorkspace(QString ownerId) override;
    QCoro::Task<std::optional<WorkspaceEntity>> getWorkspace(QString workspaceId) override;
    QCoro::Task<WorkspaceEntity> createTeam(QString name) override;
    QCoro::Task<void> removeMember(QString teamId, QString userId) override;
    QCoro::Task<void> deleteTeam(QString teamId) override;
    QCoro::Task<WorkspaceDissolveProgress> dissolveTeam(QString teamId) override;

    // Refreshes started in the background (by the watchers and by removing another member) still running.
    int backgroundRefreshCount() const;

private:
    struct Core;
    static QCoro::Task<void> refreshTeams(std::shared_ptr<Core> core, bool bypassCache);
    static QCoro::Task<void> refreshMembers(std::shared_ptr<Core> core, QString teamId);
    static QCoro::Task<void> runInBackground(std::shared_ptr<Core> core, QCoro::Task<void> work);
    QCoro::Task<void> forgetTeamLocally(QString teamId);

    std::shared_ptr<Core> m_core;
};

} // namespace qm
