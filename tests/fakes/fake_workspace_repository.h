/*
 * Declares a workspace repository that acts for one user, fixed at construction. A test seeds
 * workspaces and members, runs the code under test and reads the recorded calls and stored state
 * back. The argument lists are filled before an armed failure can throw, so they include attempts
 * that failed.
 */
#pragma once

#include "fakes/fake_failure.h"

#include "domain/repositories/workspace_repository.h"

#include <QList>
#include <QPair>
#include <QStringList>

namespace qmtest {

// Workspaces and members in memory; the "server" answers at once. Records every call with its arguments.
class FakeWorkspaceRepository final : public qm::WorkspaceRepository {
public:
    // Leaving the user id out gives a repository on which createTeam throws, as if nobody were
    // signed in.
    explicit FakeWorkspaceRepository(QString currentUserId = {})
        : m_currentUserId(std::move(currentUserId)) {}

    void seedWorkspace(const qm::WorkspaceEntity& workspace);
    void seedMember(const qm::TeamMemberEntity& member);
    std::optional<qm::WorkspaceEntity> storedWorkspace(const QString& id) const;
    // In list order, and empty for an unknown workspace or a retired team.
    QList<qm::TeamMemberEntity> storedMembers(const QString& workspaceId) const;

    QStringList calls;
    QList<bool> refreshBypassCache;                // the flag of every refreshFromRemote call
    QStringList createdTeamNames;                  // the name of every createTeam call
    QList<QPair<QString, QString>> removedMembers; // (team id, user id) of every removeMember call
    // Applies to operations that return a task; the four watch methods do not consult it.
    FakeFailures failures;

    QCoro::Task<void> refreshFromRemote(qm::WorkspaceRefreshOptions options) override;
    std::shared_ptr<qm::Watch<QList<qm::WorkspaceEntity>>> watchTeams() override;
    std::shared_ptr<qm::Watch<QList<qm::TeamMemberEntity>>> watchMembers(QString workspaceId) override;
    std::shared_ptr<qm::Watch<std::optional<qm::WorkspaceEntity>>>
    watchPersonalWorkspace(QString ownerId) override;
    std::shared_ptr<qm::Watch<std::optional<qm::WorkspaceEntity>>>
    watchWorkspace(QString workspaceId) override;
    QCoro::Task<std::optional<qm::WorkspaceEntity>> getPersonalWorkspace(QString ownerId) override;
    QCoro::Task<std::optional<qm::WorkspaceEntity>> getWorkspace(QString workspaceId) override;
    QCoro::Task<qm::WorkspaceEntity> createTeam(QString name) override;
    QCoro::Task<void> removeMember(QString teamId, QString userId) override;
    QCoro::Task<void> deleteTeam(QString teamId) override;
    QCoro::Task<qm::WorkspaceDissolveProgress> dissolveTeam(QString teamId) override;

private:
    // Logs the name, then throws if a failure is armed, so it belongs ahead of any change to the
    // stored lists.
    void record(const QString& operation);
    std::optional<qm::WorkspaceEntity> personalOf(const QString& ownerId) const;
    // Keeps the workspace with its deleted flag set instead of erasing it, so a test can still
    // look it up through storedWorkspace.
    void retire(const QString& teamId);

    // Becomes the owner of teams made by createTeam and decides whether removeMember means leaving
    // or removing someone else.
    QString m_currentUserId;
    QList<qm::WorkspaceEntity> m_workspaces;
    QList<qm::TeamMemberEntity> m_members;
};

} // namespace qmtest
