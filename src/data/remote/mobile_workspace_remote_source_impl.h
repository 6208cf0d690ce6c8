#pragma once

#include "data/remote/user_scoped_remote_cache.h"
#include "domain/entities/team_member_entity.h"
#include "domain/entities/workspace_entity.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>

namespace qm {

class Clock;
class MobileApiClient;
class SignedInUser;
struct MobileDissolveProgress;
struct MobileTeamRecord;

// Teams and members of the signed-in user from the application's own API. The team list is cached for
// 30 seconds per signed-in user with one shared request in flight; members are always read afresh.
class MobileWorkspaceRemoteSourceImpl {
public:
    static constexpr std::chrono::seconds kTeamListFreshFor{30};
    using DissolveProgressCallback = std::function<void(const MobileDissolveProgress&)>;

    MobileWorkspaceRemoteSourceImpl(MobileApiClient& api, SignedInUser& user, Clock& clock);
    ~MobileWorkspaceRemoteSourceImpl();

    // `userId` becomes the owner id of the teams it owns. A forced call always sends its own request (and
    // refreshes the cache); an answer that arrives after the signed-in user changed fails with
    // NetworkException and is not cached.
    QCoro::Task<QList<WorkspaceEntity>> listTeams(bool forceRefresh, QString userId);
    QCoro::Task<WorkspaceEntity> createTeam(QString name, QString ownerId);
    QCoro::Task<QList<TeamMemberEntity>> listMembers(QString teamId);
    QCoro::Task<void> removeMember(QString teamId, QString userId);
    QCoro::Task<void> deleteTeam(QString teamId);
    // One dissolve request: starts the dissolve or reports its progress.
    QCoro::Task<MobileDissolveProgress> dissolveTeam(QString teamId);
    // Repeats the dissolve request until the server reports "done", with the poll back-off between requests;
    // each answer goes to `onProgress`. A failure ends the poll with that failure, and so does the overall
    // deadline (NetworkException).
    QCoro::Task<MobileDissolveProgress> dissolveTeamUntilDone(QString teamId,
                                                              DissolveProgressCallback onProgress);
    // Forgets the cached list; a request in flight is not touched.
    void invalidateTeamsCache();

    static WorkspaceEntity teamRecordToEntity(const MobileTeamRecord& record, const QString& ownerId);

private:
    MobileApiClient& m_api;
    Clock& m_clock;
    UserScopedRemoteCache<QList<WorkspaceEntity>> m_teams;
};

} // namespace qm
