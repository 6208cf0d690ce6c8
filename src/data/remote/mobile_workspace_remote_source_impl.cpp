/*
 * Serves teams and their members from the API as entities. The team list goes through a per-user
 * cache, and the calls that create, delete or dissolve a team or remove a member drop the cached
 * list once the server has answered. Dissolving to the end repeats dissolveTeam() under
 * ServerProgressPoll, which decides how long to wait and when to give up; a failure there is
 * logged before it goes on to the caller.
 */
#include "data/remote/mobile_workspace_remote_source_impl.h"

#include "core/network/mobile_api_client.h"
#include "core/network/mobile_team_records.h"
#include "core/utils/app_logger.h"
#include "data/remote/remote_error_summary.h"
#include "data/remote/server_progress_poll.h"

namespace qm {

namespace {
const QString kTag = QStringLiteral("TeamRemote");
}

MobileWorkspaceRemoteSourceImpl::MobileWorkspaceRemoteSourceImpl(MobileApiClient& api, SignedInUser& user,
                                                                 Clock& clock)
    : m_api(api), m_clock(clock), m_teams(clock, user, kTeamListFreshFor) {}

MobileWorkspaceRemoteSourceImpl::~MobileWorkspaceRemoteSourceImpl() = default;

WorkspaceEntity MobileWorkspaceRemoteSourceImpl::teamRecordToEntity(const MobileTeamRecord& record,
                                                                    const QString& ownerId) {
    WorkspaceEntity::Fields f;
    f.id = record.id;
    f.kind = WorkspaceEntity::kTeamKind;
    f.name = record.name;
    f.ownerId = ownerId;
    f.maxTeamSize = int(record.maxTeamSize);
    // The deletion flag and the version are fixed and the update time repeats the creation time,
    // so these three say nothing about later changes to the team.
    f.isDeleted = false;
    f.createdAt = record.createdAt;
    f.updatedAt = record.createdAt;
    f.version = 1;
    f.role = record.role;
    f.memberCount = int(record.memberCount);
    return WorkspaceEntity(std::move(f));
}

QCoro::Task<QList<WorkspaceEntity>> MobileWorkspaceRemoteSourceImpl::listTeams(bool forceRefresh,
                                                                               QString userId) {
    // One request in flight can serve several callers, so the fetch captures its own copy of the
    // user id and not a reference into this coroutine's frame.
    MobileApiClient* api = &m_api;
    UserScopedRemoteCache<QList<WorkspaceEntity>>::Fetch fetch =
        [api, userId]() -> QCoro::Task<QList<WorkspaceEntity>> {
        const QList<MobileTeamRecord> records = co_await api->listTeams();
        QList<WorkspaceEntity> teams;
        teams.reserve(records.size());
        // Only the role "owner" proves who the owner is. For user "u1", a team with that role gets
        // owner id "u1"; a team with another role gets an empty owner id.
        for (const MobileTeamRecord& record : records)
            teams.append(teamRecordToEntity(record, record.role == u"owner" ? userId : QString()));
        co_return teams;
    };
    if (forceRefresh)
        co_return co_await m_teams.fetchFresh(std::move(fetch));
    co_return co_await m_teams.get(std::move(fetch));
}

QCoro::Task<WorkspaceEntity> MobileWorkspaceRemoteSourceImpl::createTeam(QString name, QString ownerId) {
    const MobileTeamRecord record = co_await m_api.createTeam(std::move(name));
    // Reached only after the server accepted the change: a failed request throws at the await
    // above and leaves the cached list in place.
    invalidateTeamsCache();
    co_return teamRecordToEntity(record, ownerId);
}

QCoro::Task<QList<TeamMemberEntity>> MobileWorkspaceRemoteSourceImpl::listMembers(QString teamId) {
    // The id is copied and not moved into the request, because each member entity below needs it
    // again.
    const QList<MobileMemberRecord> records = co_await m_api.listTeamMembers(teamId);
    QList<TeamMemberEntity> members;
    members.reserve(records.size());
    for (const MobileMemberRecord& record : records)
        members.append(TeamMemberEntity(TeamMemberEntity::Fields{
            teamId, record.userId, record.role, record.joinedAt, record.displayName, record.email}));
    co_return members;
}

QCoro::Task<void> MobileWorkspaceRemoteSourceImpl::removeMember(QString teamId, QString userId) {
    co_await m_api.removeTeamMember(std::move(teamId), std::move(userId));
    invalidateTeamsCache();
}

QCoro::Task<void> MobileWorkspaceRemoteSourceImpl::deleteTeam(QString teamId) {
    co_await m_api.deleteTeam(std::move(teamId));
    invalidateTeamsCache();
}

QCoro::Task<MobileDissolveProgress> MobileWorkspaceRemoteSourceImpl::dissolveTeam(QString teamId) {
    MobileDissolveProgress progress = co_await m_api.dissolveTeam(std::move(teamId));
    // The poll in dissolveTeamUntilDone() comes through here for each request, so the list is
    // dropped after every answer and not just the last.
    invalidateTeamsCache();
    co_return progress;
}

QCoro::Task<MobileDissolveProgress>
MobileWorkspaceRemoteSourceImpl::dissolveTeamUntilDone(QString teamId, DissolveProgressCallback onProgress) {
    // Keeps the team id for the repeated requests. It also captures this object, which therefore
    // has to outlive the poll.
    std::function<QCoro::Task<MobileDissolveProgress>()> step = [this, teamId] {
        return dissolveTeam(teamId);
    };
    std::function<bool(const MobileDissolveProgress&)> isFinal = [](const MobileDissolveProgress& progress) {
        return progress.status == u"done";
    };
    std::function<void(const MobileDissolveProgress&)> report = std::move(onProgress);
    QString timeoutMessage = QStringLiteral("Dissolving the team did not finish in time");
    // If the third answer is the first with "done", the requests are 600 ms and 1 s apart and the
    // progress callback gets all three answers.
    QCoro::Task<MobileDissolveProgress> poll = ServerProgressPoll::run<MobileDissolveProgress>(
        m_clock, std::move(step), std::move(isFinal), std::move(report), std::move(timeoutMessage));
    try {
        co_return co_await std::move(poll);
    } catch (...) {
        // The poll's own timeout arrives here too. The log gets the shortened summary, while the
        // bare throw passes the same exception on unchanged.
        AppLogger::error(QStringLiteral("Team dissolve stopped"), kTag,
                         AppLogger::ErrorOptions{{}, remoteErrorSummary(std::current_exception()), {}, {}});
        throw;
    }
}

void MobileWorkspaceRemoteSourceImpl::invalidateTeamsCache() {
    m_teams.invalidate();
}

} // namespace qm
