#pragma once

#include "domain/repositories/workspace_repository.h"

#include <QList>
#include <QStringList>

#include <coroutine>
#include <vector>

namespace qmtest {

// Workspaces whose watches follow every change, like the database's; lookups can be held at a gate to
// stand for a slow read while a sync writes.
class LiveWorkspaceRepository final : public qm::WorkspaceRepository {
public:
    void put(const qm::WorkspaceEntity& workspace); // insert or replace, then notify
    void markDeleted(const QString& id);
    void putMember(const qm::TeamMemberEntity& member);
    // While closed, getWorkspace and getPersonalWorkspace wait until open() is called.
    void closeGate() { m_gateClosed = true; }
    void openGate();
    int waitingAtGate() const { return int(m_waiting.size()); }
    // The members watch holds no value (loading) until this is set.
    bool membersLoaded = true;
    bool failMembers = false;
    QStringList watched; // ids passed to watchWorkspace

    QCoro::Task<void> refreshFromRemote(qm::WorkspaceRefreshOptions) override { co_return; }
    std::shared_ptr<qm::Watch<QList<qm::WorkspaceEntity>>> watchTeams() override;
    std::shared_ptr<qm::Watch<QList<qm::TeamMemberEntity>>> watchMembers(QString workspaceId) override;
    std::shared_ptr<qm::Watch<std::optional<qm::WorkspaceEntity>>>
    watchPersonalWorkspace(QString ownerId) override;
    std::shared_ptr<qm::Watch<std::optional<qm::WorkspaceEntity>>>
    watchWorkspace(QString workspaceId) override;
    QCoro::Task<std::optional<qm::WorkspaceEntity>> getPersonalWorkspace(QString ownerId) override;
    QCoro::Task<std::optional<qm::WorkspaceEntity>> getWorkspace(QString workspaceId) override;
    QCoro::Task<qm::WorkspaceEntity> createTeam(QString) override;
    QCoro::Task<void> removeMember(QString, QString) override { co_return; }
    QCoro::Task<void> deleteTeam(QString) override { co_return; }
    QCoro::Task<qm::WorkspaceDissolveProgress> dissolveTeam(QString) override;

private:
    struct Gate {
        LiveWorkspaceRepository* repository;
        bool await_ready() const noexcept { return !repository->m_gateClosed; }
        void await_suspend(std::coroutine_handle<> handle) { repository->m_waiting.push_back(handle); }
        void await_resume() const noexcept {}
    };
    std::optional<qm::WorkspaceEntity> find(const QString& id) const;
    std::optional<qm::WorkspaceEntity> personalOf(const QString& ownerId) const;
    void notify();

    QList<qm::WorkspaceEntity> m_workspaces;
    QList<qm::TeamMemberEntity> m_members;
    std::vector<std::pair<QString, std::weak_ptr<qm::Watch<std::optional<qm::WorkspaceEntity>>>>>
        m_rowWatches;
    bool m_gateClosed = false;
    std::vector<std::coroutine_handle<>> m_waiting;
};

qm::WorkspaceEntity workspace(const QString& id, const QString& kind, const QString& owner,
                              bool deleted = false, const QString& name = {});

} // namespace qmtest
