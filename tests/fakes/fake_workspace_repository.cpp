/*
 * Plays the part of a workspace server over two in-memory lists, one of workspaces and one of
 * members. Operations that answer with a task pass through record, so they can be made to fail,
 * while watch methods only log their name and hand out a snapshot that later changes do not
 * update. Deleting a team, dissolving it and the current user leaving it all end in retire, which
 * flags the workspace as deleted and drops its members.
 */
#include "fakes/fake_workspace_repository.h"

#include "core/errors/app_exception.h"

#include <QUuid>

#include <algorithm>

namespace qmtest {

using qm::TeamMemberEntity;
using qm::WorkspaceEntity;

void FakeWorkspaceRepository::seedWorkspace(const WorkspaceEntity& workspace) {
    // The entity's own equality decides what is replaced. Since retire passes a copy with a
    // changed isDeleted, the swap relies on that comparison not taking the flag into account. The
    // replacement moves to the end of the list.
    m_workspaces.removeAll(workspace);
    m_workspaces.append(workspace);
}

void FakeWorkspaceRepository::seedMember(const TeamMemberEntity& member) {
    // Replaces by the member entity's equality, in the same way as seedWorkspace.
    m_members.removeAll(member);
    m_members.append(member);
}

// Deleted workspaces are returned as well, so getWorkspace and watchWorkspace can yield one and
// their callers need to look at isDeleted.
std::optional<WorkspaceEntity> FakeWorkspaceRepository::storedWorkspace(const QString& id) const {
    for (const WorkspaceEntity& workspace : m_workspaces) {
        if (workspace.id() == id)
            return workspace;
    }
    return std::nullopt;
}

QList<TeamMemberEntity> FakeWorkspaceRepository::storedMembers(const QString& workspaceId) const {
    QList<TeamMemberEntity> result;
    for (const TeamMemberEntity& member : m_members) {
        if (member.workspaceId() == workspaceId)
            result.append(member);
    }
    return result;
}

void FakeWorkspaceRepository::record(const QString& operation) {
    calls.append(operation);
    failures.throwIfArmed(operation);
}

// The first live personal workspace of the owner; a deleted one counts as none.
std::optional<WorkspaceEntity> FakeWorkspaceRepository::personalOf(const QString& ownerId) const {
    for (const WorkspaceEntity& workspace : m_workspaces) {
        if (workspace.isPersonal() && workspace.ownerId() == ownerId && !workspace.isDeleted())
            return workspace;
    }
    return std::nullopt;
}

void FakeWorkspaceRepository::retire(const QString& teamId) {
    // Works on a copy, so the change takes effect only through seedWorkspace. For an unknown id
    // this step is skipped, but members filed under that id are still removed.
    if (auto workspace = storedWorkspace(teamId)) {
        WorkspaceEntity::Fields fields = workspace->fields();
        fields.isDeleted = true;
        seedWorkspace(WorkspaceEntity(std::move(fields)));
    }
    m_members.removeIf([&](const TeamMemberEntity& m) { return m.workspaceId() == teamId; });
}

QCoro::Task<void> FakeWorkspaceRepository::refreshFromRemote(qm::WorkspaceRefreshOptions options) {
    // Stored before record, so the flag is known even for a refresh that is made to fail.
    refreshBypassCache.append(options.bypassCache);
    record(QStringLiteral("refreshFromRemote"));
    co_return;
}

std::shared_ptr<qm::Watch<QList<WorkspaceEntity>>> FakeWorkspaceRepository::watchTeams() {
    calls.append(QStringLiteral("watchTeams"));
    QList<WorkspaceEntity> teams;
    for (const WorkspaceEntity& workspace : m_workspaces) {
        if (workspace.isTeam() && !workspace.isDeleted())
            teams.append(workspace);
    }
    std::stable_sort(teams.begin(), teams.end(), [](const WorkspaceEntity& a, const WorkspaceEntity& b) {
        // A team without a name is treated as having an empty one and so sorts before named teams.
        return a.name().value_or(QString()) < b.name().value_or(QString());
    });
    return qm::Watch<QList<WorkspaceEntity>>::of(teams);
}

std::shared_ptr<qm::Watch<QList<TeamMemberEntity>>>
FakeWorkspaceRepository::watchMembers(QString workspaceId) {
    calls.append(QStringLiteral("watchMembers"));
    return qm::Watch<QList<TeamMemberEntity>>::of(storedMembers(workspaceId));
}

std::shared_ptr<qm::Watch<std::optional<WorkspaceEntity>>>
FakeWorkspaceRepository::watchPersonalWorkspace(QString ownerId) {
    calls.append(QStringLiteral("watchPersonalWorkspace"));
    // When there is no such workspace the watch holds nullopt; it is not null itself.
    return qm::Watch<std::optional<WorkspaceEntity>>::of(personalOf(ownerId));
}

std::shared_ptr<qm::Watch<std::optional<WorkspaceEntity>>>
FakeWorkspaceRepository::watchWorkspace(QString workspaceId) {
    calls.append(QStringLiteral("watchWorkspace"));
    return qm::Watch<std::optional<WorkspaceEntity>>::of(storedWorkspace(workspaceId));
}

QCoro::Task<std::optional<WorkspaceEntity>> FakeWorkspaceRepository::getPersonalWorkspace(QString ownerId) {
    record(QStringLiteral("getPersonalWorkspace"));
    co_return personalOf(ownerId);
}

QCoro::Task<std::optional<WorkspaceEntity>> FakeWorkspaceRepository::getWorkspace(QString workspaceId) {
    record(QStringLiteral("getWorkspace"));
    co_return storedWorkspace(workspaceId);
}

QCoro::Task<WorkspaceEntity> FakeWorkspaceRepository::createTeam(QString name) {
    // Noted ahead of both failure points, so the name is kept whether an armed failure or the
    // missing user stops the call.
    createdTeamNames.append(name);
    record(QStringLiteral("createTeam"));
    // Without a current user there is no owner to assign, so the call fails as an unauthenticated
    // request would, and nothing is stored.
    if (m_currentUserId.isEmpty())
        throw qm::NetworkException(QStringLiteral("Authentication required"));
    // One timestamp serves the team and its first member, so the creation, update and join times
    // are equal.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    WorkspaceEntity team({.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                          .kind = WorkspaceEntity::kTeamKind,
                          .name = name,
                          .ownerId = m_currentUserId,
                          .maxTeamSize = 10,
                          .createdAt = now,
                          .updatedAt = now,
                          .role = QStringLiteral("owner"),
                          .memberCount = 1});
    seedWorkspace(team);
    // Matches the memberCount of 1 above: without this entry the new team would claim a member
    // that watchMembers does not list.
    seedMember(TeamMemberEntity({.workspaceId = team.id(),
                                 .userId = m_currentUserId,
                                 .role = QStringLiteral("owner"),
                                 .joinedAt = now}));
    co_return team;
}

QCoro::Task<void> FakeWorkspaceRepository::removeMember(QString teamId, QString userId) {
    removedMembers.append(qMakePair(teamId, userId));
    record(QStringLiteral("removeMember"));
    // The current user leaving retires the whole team, other members included. Removing anyone
    // else drops just that one membership, and an unknown user changes nothing.
    if (userId == m_currentUserId)
        retire(teamId);
    else
        m_members.removeIf(
            [&](const TeamMemberEntity& m) { return m.workspaceId() == teamId && m.userId() == userId; });
    co_return;
}

QCoro::Task<void> FakeWorkspaceRepository::deleteTeam(QString teamId) {
    record(QStringLiteral("deleteTeam"));
    retire(teamId);
    co_return;
}

QCoro::Task<qm::WorkspaceDissolveProgress> FakeWorkspaceRepository::dissolveTeam(QString teamId) {
    record(QStringLiteral("dissolveTeam"));
    retire(teamId);
    // Finished in a single call: the status is "done" at once, with no intermediate progress, even
    // when the team id is unknown.
    co_return qm::WorkspaceDissolveProgress({.status = QStringLiteral("done")});
}

} // namespace qmtest
