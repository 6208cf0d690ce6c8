/*
 * Keeps workspaces and team members in plain lists and answers the workspace repository's calls
 * from them. A write through put() reaches the row watches, which are set again from the stored
 * list, whereas the team, member and personal watches are filled once when they are asked for. The
 * two lookups first pass the gate: while it is closed their coroutines are parked in m_waiting,
 * and openGate() resumes them.
 */
#include "live_workspace_repository.h"

#include <QDateTime>

namespace qmtest {

using qm::WorkspaceEntity;

// Both times are fixed at the epoch, so two rows made from the same arguments do not differ by the
// moment of creation. An empty name becomes no name.
WorkspaceEntity workspace(const QString& id, const QString& kind, const QString& owner, bool deleted,
                          const QString& name) {
    return WorkspaceEntity({.id = id,
                            .kind = kind,
                            .name = name.isEmpty() ? std::nullopt : std::optional<QString>(name),
                            .ownerId = owner,
                            .isDeleted = deleted,
                            .createdAt = QDateTime::fromSecsSinceEpoch(0, Qt::UTC),
                            .updatedAt = QDateTime::fromSecsSinceEpoch(0, Qt::UTC)});
}

void LiveWorkspaceRepository::put(const WorkspaceEntity& row) {
    m_workspaces.removeAll(row);
    m_workspaces.append(row);
    // Comes after the append, because notify() looks each watched id up in the list again.
    notify();
}

// The row stays in the list with its flag set, and an unknown id changes nothing.
void LiveWorkspaceRepository::markDeleted(const QString& id) {
    if (auto row = find(id)) {
        WorkspaceEntity::Fields fields = row->fields();
        fields.isDeleted = true;
        put(WorkspaceEntity(fields));
    }
}

// No watch is told, so members have to be put before watchMembers() is called.
void LiveWorkspaceRepository::putMember(const qm::TeamMemberEntity& member) {
    m_members.removeAll(member);
    m_members.append(member);
}

void LiveWorkspaceRepository::openGate() {
    m_gateClosed = false;
    // The handles are moved out and the flag is cleared first: resume() runs the coroutine right
    // here, and it may come back to the gate and change m_waiting during the loop.
    auto waiting = std::move(m_waiting);
    m_waiting.clear();
    for (auto handle : waiting)
        handle.resume();
}

// Gives deleted rows too, unlike personalOf().
std::optional<WorkspaceEntity> LiveWorkspaceRepository::find(const QString& id) const {
    for (const WorkspaceEntity& row : m_workspaces) {
        if (row.id() == id)
            return row;
    }
    return std::nullopt;
}

std::optional<WorkspaceEntity> LiveWorkspaceRepository::personalOf(const QString& ownerId) const {
    for (const WorkspaceEntity& row : m_workspaces) {
        if (row.isPersonal() && row.ownerId() == ownerId && !row.isDeleted())
            return row;
    }
    return std::nullopt;
}

void LiveWorkspaceRepository::notify() {
    for (auto& [id, weak] : m_rowWatches) {
        // The watches are held weakly, so one that its reader has dropped is skipped.
        if (auto watch = weak.lock())
            watch->set(find(id));
    }
}

std::shared_ptr<qm::Watch<QList<WorkspaceEntity>>> LiveWorkspaceRepository::watchTeams() {
    QList<WorkspaceEntity> teams;
    for (const WorkspaceEntity& row : m_workspaces) {
        if (row.isTeam() && !row.isDeleted())
            teams.append(row);
    }
    return qm::Watch<QList<WorkspaceEntity>>::of(teams);
}

std::shared_ptr<qm::Watch<QList<qm::TeamMemberEntity>>>
LiveWorkspaceRepository::watchMembers(QString workspaceId) {
    auto watch = qm::Watch<QList<qm::TeamMemberEntity>>::create();
    // Failure is tested first, so failMembers wins even when membersLoaded is false.
    if (failMembers) {
        watch->fail(std::make_exception_ptr(std::runtime_error("members failed")));
        return watch;
    }
    if (!membersLoaded)
        return watch;
    QList<qm::TeamMemberEntity> members;
    for (const auto& member : m_members) {
        if (member.workspaceId() == workspaceId)
            members.append(member);
    }
    watch->set(members);
    return watch;
}

std::shared_ptr<qm::Watch<std::optional<WorkspaceEntity>>>
LiveWorkspaceRepository::watchPersonalWorkspace(QString ownerId) {
    return qm::Watch<std::optional<WorkspaceEntity>>::of(personalOf(ownerId));
}

std::shared_ptr<qm::Watch<std::optional<WorkspaceEntity>>>
LiveWorkspaceRepository::watchWorkspace(QString id) {
    watched << id;
    auto watch = qm::Watch<std::optional<WorkspaceEntity>>::of(find(id));
    m_rowWatches.emplace_back(id, watch);
    return watch;
}

QCoro::Task<std::optional<WorkspaceEntity>> LiveWorkspaceRepository::getPersonalWorkspace(QString ownerId) {
    // The row is looked up after the wait, so a write made while the gate is closed is seen by the
    // held call.
    co_await Gate{this};
    co_return personalOf(ownerId);
}

QCoro::Task<std::optional<WorkspaceEntity>> LiveWorkspaceRepository::getWorkspace(QString id) {
    co_await Gate{this};
    co_return find(id);
}

QCoro::Task<WorkspaceEntity> LiveWorkspaceRepository::createTeam(QString) {
    // The co_return below is never reached but makes this a coroutine, so the exception travels in
    // the task and is not thrown at the caller directly.
    throw std::logic_error("not used");
    co_return workspace({}, {}, {});
}

QCoro::Task<qm::WorkspaceDissolveProgress> LiveWorkspaceRepository::dissolveTeam(QString) {
    throw std::logic_error("not used");
    co_return qm::WorkspaceDissolveProgress({});
}

} // namespace qmtest
