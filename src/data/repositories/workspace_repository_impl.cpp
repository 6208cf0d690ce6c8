/*
 * Serves watches and reads from the local tables, while coroutines fetch the server's team and
 * member lists and write them into those tables, so fresh data reaches a watch through the
 * database rather than straight from an answer. Role, member count, names and addresses travel
 * beside the rows in shared in-memory maps and are joined in when a row is mapped. A change asked
 * for by the user goes to the server before the tables. Background refreshes hold a share of that
 * state themselves and look at its closed flag after waiting, before they touch the database or
 * the server again.
 */
#include "data/repositories/workspace_repository_impl.h"

#include "core/errors/app_exception.h"
#include "core/errors/error_text.h"
#include "core/errors/rethrow_wrapped.h"
#include "core/network/mobile_team_records.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "core/utils/unicode_text.h"
#include "data/database/connection/watched_query.h"
#include "data/mappers/team_member_mapper.h"
#include "data/mappers/workspace_mapper.h"
#include "data/remote/mobile_workspace_remote_source_impl.h"
#include "data/repositories/workspace_repository_failure.h"
#include "domain/repositories/auth_repository.h"

#include <QHash>

#include <functional>

namespace qm {

namespace {

const QString kTag = QStringLiteral("WorkspaceRepository");
// Compared with the role in the server's list to decide who owns a team, and stored as the role in
// the creator's own member row.
const QString kOwnerRole = QStringLiteral("owner");

// Feeds a repository watch from a watched query: every run's value mapped by `map`, every failed run as a
// DatabaseException. The watch keeps the query alive.
template <typename Row, typename T>
std::shared_ptr<Watch<T>> watchQuery(std::unique_ptr<QueryWatch<Row>> query, std::function<T(const Row&)> map,
                                     const QString& failureMessage) {
    auto watch = Watch<T>::create();
    std::shared_ptr<QueryWatch<Row>> shared(std::move(query));
    // Raw pointers on purpose: the watch keeps the query, and the query's connection keeps the
    // lambda, so a shared pointer to the watch captured there would close a cycle and neither
    // would be freed.
    Watch<T>* target = watch.get();
    QueryWatch<Row>* source = shared.get();
    const auto deliver = [target, source, map = std::move(map), failureMessage] {
        if (source->error()) {
            try {
                // The stored exception is thrown again because rethrowWrapped takes no exception
                // argument and works on the one being handled. What it throws is caught in turn
                // and handed to the watch, so nothing escapes from the slot.
                std::rethrow_exception(source->error());
            } catch (...) {
                try {
                    rethrowWrapped<DatabaseException>(failureMessage);
                } catch (...) {
                    target->fail(std::current_exception());
                }
            }
            return;
        }
        if (source->value())
            target->set(map(*source->value()));
    };
    // The watch is the context object, so Qt drops the connection when the watch is destroyed and
    // the raw pointer to it is not used afterwards.
    QObject::connect(source, &WatchedQuery::changed, target, deliver);
    // A query that ran before the connection was made has already emitted its signal; without this
    // call its result would stay unseen until the next change.
    if (source->runCount() > 0)
        deliver();
    watch->keepAlive(std::move(shared));
    return watch;
}

// Turns blank text into no text: " Ann " gives "Ann", while three spaces give nothing.
// refreshMembers relies on this to leave blank names and addresses out of its maps.
std::optional<QString> trimmedText(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    QString trimmed = unicodeTrimmed(*text);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace

// What the repository and the work it starts in the background share; the background work keeps it alive.
struct WorkspaceRepositoryImpl::Core {
    std::shared_ptr<AuthRepository> auth;
    // A reference, so Core does not keep the remote source alive even though a background refresh
    // may keep Core alive longer than the repository; hence the `closed` checks in the refreshes.
    MobileWorkspaceRemoteSourceImpl& remote;
    TeamMembersDao members;
    WorkspacesDao workspaces;
    Clock& clock;

    QHash<QString, QString> roleByWorkspaceId;
    QHash<QString, int> memberCountByWorkspaceId;
    // Keyed by workspace id, then by user id. A member whose name was blank or missing has no
    // inner entry, and the same holds for the addresses below.
    QHash<QString, QHash<QString, QString>> memberDisplayNames;
    QHash<QString, QHash<QString, QString>> memberEmails;
    int backgroundRefreshes = 0;
    // Set when the repository goes: a refresh that resumes afterwards (its answer came in while the
    // application closed) touches neither the database nor the remote source, which go with it.
    bool closed = false;

    // An id with nothing remembered gives an absent role and count, not an empty role or zero, so
    // "not known yet" stays distinct from a real value.
    WorkspaceEntity mapTeamRow(const WorkspaceEntry& row) const {
        std::optional<QString> role;
        if (const auto it = roleByWorkspaceId.constFind(row.id); it != roleByWorkspaceId.cend())
            role = *it;
        std::optional<int> memberCount;
        if (const auto it = memberCountByWorkspaceId.constFind(row.id); it != memberCountByWorkspaceId.cend())
            memberCount = *it;
        return WorkspaceMapper::fromEntry(row, role, memberCount);
    }

    // Lays the remembered name and address over the mapped row. A team with no remembered maps
    // yields two empty ones, and the member is returned as mapped. Just the known values are put
    // into the changes, so a member with an address but no name gets the address alone.
    TeamMemberEntity mapMemberRow(const TeamMemberEntry& row) const {
        TeamMemberEntity member = TeamMemberMapper::fromEntry(row);
        const QHash<QString, QString> names = memberDisplayNames.value(row.workspaceId);
        const QHash<QString, QString> emails = memberEmails.value(row.workspaceId);
        const auto name = names.constFind(row.userId);
        const auto email = emails.constFind(row.userId);
        if (name == names.cend() && email == emails.cend())
            return member;
        TeamMemberEntity::CopyWith changes;
        if (name != names.cend())
            changes.displayName = valueGetter<QString>(*name);
        if (email != emails.cend())
            changes.email = valueGetter<QString>(*email);
        return member.copyWith(changes);
    }

    // A role or count missing from the answer leaves the value remembered earlier in place instead
    // of erasing it.
    void rememberListMetadata(const WorkspaceEntity& team) {
        if (team.role())
            roleByWorkspaceId.insert(team.id(), *team.role());
        if (team.memberCount())
            memberCountByWorkspaceId.insert(team.id(), *team.memberCount());
    }

    void forget(const QString& teamId) {
        roleByWorkspaceId.remove(teamId);
        memberCountByWorkspaceId.remove(teamId);
        memberDisplayNames.remove(teamId);
        memberEmails.remove(teamId);
    }

    QCoro::Task<void> cacheWorkspace(WorkspaceEntity workspace) {
        WorkspacesCompanion row = WorkspaceMapper::toCompanion(workspace);
        co_await workspaces.upsertWorkspace(std::move(row));
    }

    // The signed-in user's id, empty when nobody is signed in.
    QCoro::Task<QString> currentUserId() {
        const std::optional<UserEntity> user = co_await auth->getCurrentUser();
        co_return user ? user->id() : QString();
    }

    // Throws instead of returning an empty id, so createTeam can use the result without checking
    // it.
    QCoro::Task<QString> requireUserId() {
        const QString userId = co_await currentUserId();
        if (userId.isEmpty())
            throw NetworkException(QStringLiteral("Authentication required"));
        co_return userId;
    }
};

// Core is filled by position, so these values must follow the order of its fields; a field added
// in the middle has to be added here too. `closed` is not listed and keeps its default of false.
WorkspaceRepositoryImpl::WorkspaceRepositoryImpl(std::shared_ptr<AuthRepository> auth,
                                                 MobileWorkspaceRemoteSourceImpl& remote,
                                                 TeamMembersDao members, WorkspacesDao workspaces,
                                                 Clock& clock)
    : m_core(std::make_shared<Core>(Core{
          std::move(auth), remote, std::move(members), std::move(workspaces), clock, {}, {}, {}, {}, 0})) {}

WorkspaceRepositoryImpl::~WorkspaceRepositoryImpl() {
    m_core->closed = true;
}

int WorkspaceRepositoryImpl::backgroundRefreshCount() const {
    return m_core->backgroundRefreshes;
}

// QCoro tasks start when they are called, so `work` has already run up to its first wait when it
// is counted here. Dropping the returned task does not stop it, which lets the callers ignore the
// result. Since the catch lets nothing out, the count goes down again after a failure as well.
QCoro::Task<void> WorkspaceRepositoryImpl::runInBackground(std::shared_ptr<Core> core,
                                                           QCoro::Task<void> work) {
    ++core->backgroundRefreshes;
    try {
        co_await std::move(work);
    } catch (...) {
        // Nobody waits for this work: even a failure that a caller would have seen ends here, logged.
        AppLogger::error(QStringLiteral("Background refresh failed"), kTag,
                         AppLogger::ErrorOptions{std::current_exception(), {}, {}, {}});
    }
    --core->backgroundRefreshes;
}

// Waits for the same refresh that the watchers start in the background, so an unexpected failure
// reaches the caller here instead of the log.
QCoro::Task<void> WorkspaceRepositoryImpl::refreshFromRemote(WorkspaceRefreshOptions options) {
    co_await refreshTeams(m_core, options.bypassCache);
}

// Static, with its own share of Core, so that it does not need the repository object after a wait.
// The user is read outside the try block: a failure there is passed on, whereas an expected
// failure of the listing or of a write ends the refresh quietly, with the teams written so far
// kept.
QCoro::Task<void> WorkspaceRepositoryImpl::refreshTeams(std::shared_ptr<Core> core, bool bypassCache) {
    const std::optional<UserEntity> user = co_await core->auth->getCurrentUser();
    if (!user || core->closed)
        co_return;
    const QString userId = user->id();
    try {
        const QList<WorkspaceEntity> teams = co_await core->remote.listTeams(bypassCache, userId);
        for (const WorkspaceEntity& listed : teams) {
            if (core->closed)
                co_return;
            // Read before the write because the stored owner, time and version are carried over
            // into the new row below.
            const std::optional<WorkspaceEntry> existing = co_await core->workspaces.getById(listed.id());
            if (core->closed)
                co_return;
            WorkspaceEntity::Fields fields = listed.fields();
            fields.kind = WorkspaceEntity::kTeamKind;
            fields.isDeleted = false;
            // The owner is derived from the signed-in user's own role. For "owner" it is that
            // user; for another role, or none, the owner already stored is kept, and a team seen
            // for the first time gets an empty owner id.
            if (listed.role() == kOwnerRole)
                fields.ownerId = userId;
            else
                fields.ownerId = existing ? existing->ownerId : QString();
            // A refresh does not move the stored time or version: a row at version 4 is written
            // back at version 4, whatever the listed entity holds.
            if (existing) {
                fields.updatedAt = existing->updatedAt;
                fields.version = int(existing->version);
            }
            const WorkspaceEntity team(std::move(fields));
            co_await core->cacheWorkspace(team);
            core->rememberListMetadata(team);
        }
    } catch (...) {
        // A refresh is best effort: the local rows stay as they are. Broken answers are not swallowed.
        if (!isExpectedFailure(std::current_exception()))
            throw;
    }
}

QCoro::Task<void> WorkspaceRepositoryImpl::refreshMembers(std::shared_ptr<Core> core, QString teamId) {
    try {
        // Only a team has members to ask for: the server answers a personal workspace with "not found".
        if (core->closed)
            co_return;
        // An id without a local row is still asked for, since it may be a team that has not been
        // stored yet; just a known row of another kind ends the refresh here.
        const std::optional<WorkspaceEntry> known = co_await core->workspaces.getById(teamId);
        if (core->closed || (known && known->kind != WorkspaceEntity::kTeamKind))
            co_return;
        const QList<TeamMemberEntity> members = co_await core->remote.listMembers(teamId);
        if (core->closed)
            co_return;
        // Built from scratch and swapped in whole, so a name or address that the server no longer
        // sends disappears from memory too.
        QHash<QString, QString> names;
        QHash<QString, QString> emails;
        std::vector<TeamMembersCompanion> rows;
        rows.reserve(size_t(members.size()));
        for (const TeamMemberEntity& member : members) {
            if (const auto name = trimmedText(member.displayName()))
                names.insert(member.userId(), *name);
            if (const auto email = trimmedText(member.email()))
                emails.insert(member.userId(), *email);
            rows.push_back(TeamMemberMapper::toCompanion(member));
        }
        // Put in memory before the rows are written, so that a watch run caused by the write
        // already finds the new names and addresses.
        core->memberDisplayNames.insert(teamId, names);
        core->memberEmails.insert(teamId, emails);
        co_await core->members.upsertMembers(std::move(rows));
        // The length of the list just fetched replaces the count remembered from the team list:
        // five members returned means a count of 5.
        core->memberCountByWorkspaceId.insert(teamId, int(members.size()));
    } catch (...) {
        if (!isExpectedFailure(std::current_exception()))
            throw;
    }
}

// Starts a refresh without waiting for it and returns a watch on what is stored now. The mapping
// holds Core weakly, so an open watch does not prolong its life; once Core is gone, rows are still
// mapped, but without role and count.
std::shared_ptr<Watch<QList<WorkspaceEntity>>> WorkspaceRepositoryImpl::watchTeams() {
    runInBackground(m_core, refreshTeams(m_core, false));
    std::weak_ptr<Core> weak = m_core;
    std::function<QList<WorkspaceEntity>(const std::vector<WorkspaceEntry>&)> map =
        [weak](const std::vector<WorkspaceEntry>& rows) {
            QList<WorkspaceEntity> teams;
            const auto core = weak.lock();
            for (const WorkspaceEntry& row : rows)
                teams.append(core ? core->mapTeamRow(row) : WorkspaceMapper::fromEntry(row));
            return teams;
        };
    return watchQuery(m_core->workspaces.watchTeams(), std::move(map),
                      QStringLiteral("Failed to watch teams"));
}

// Works like watchTeams for one workspace: the member refresh runs beside the watch, and after the
// end of Core the members come without their remembered names and addresses.
std::shared_ptr<Watch<QList<TeamMemberEntity>>> WorkspaceRepositoryImpl::watchMembers(QString workspaceId) {
    runInBackground(m_core, refreshMembers(m_core, workspaceId));
    std::weak_ptr<Core> weak = m_core;
    std::function<QList<TeamMemberEntity>(const std::vector<TeamMemberEntry>&)> map =
        [weak](const std::vector<TeamMemberEntry>& rows) {
            QList<TeamMemberEntity> members;
            const auto core = weak.lock();
            for (const TeamMemberEntry& row : rows)
                members.append(core ? core->mapMemberRow(row) : TeamMemberMapper::fromEntry(row));
            return members;
        };
    return watchQuery(m_core->members.watchMembers(workspaceId), std::move(map),
                      QStringLiteral("Failed to watch team members"));
}

// Purely local: no refresh is started and nothing remembered is joined in, so the mapping needs no
// Core. No matching row is delivered as an empty value, not as a failure.
std::shared_ptr<Watch<std::optional<WorkspaceEntity>>>
WorkspaceRepositoryImpl::watchPersonalWorkspace(QString ownerId) {
    std::function<std::optional<WorkspaceEntity>(const std::optional<WorkspaceEntry>&)> map =
        [](const std::optional<WorkspaceEntry>& row) -> std::optional<WorkspaceEntity> {
        if (!row)
            return std::nullopt;
        return WorkspaceMapper::fromEntry(*row);
    };
    return watchQuery(m_core->workspaces.watchPersonalByOwnerId(ownerId), std::move(map),
                      QStringLiteral("Failed to watch the personal workspace"));
}

// Refreshes the whole team list, even though one workspace is watched, because that list is what
// supplies the role and count joined in here.
std::shared_ptr<Watch<std::optional<WorkspaceEntity>>>
WorkspaceRepositoryImpl::watchWorkspace(QString workspaceId) {
    runInBackground(m_core, refreshTeams(m_core, false));
    std::weak_ptr<Core> weak = m_core;
    std::function<std::optional<WorkspaceEntity>(const std::optional<WorkspaceEntry>&)> map =
        [weak](const std::optional<WorkspaceEntry>& row) -> std::optional<WorkspaceEntity> {
        if (!row)
            return std::nullopt;
        const auto core = weak.lock();
        return core ? core->mapTeamRow(*row) : WorkspaceMapper::fromEntry(*row);
    };
    return watchQuery(m_core->workspaces.watchById(workspaceId), std::move(map),
                      QStringLiteral("Failed to watch the workspace"));
}

QCoro::Task<std::optional<WorkspaceEntity>> WorkspaceRepositoryImpl::getPersonalWorkspace(QString ownerId) {
    const std::optional<WorkspaceEntry> row = co_await m_core->workspaces.getPersonalByOwnerId(ownerId);
    if (!row)
        co_return std::nullopt;
    co_return WorkspaceMapper::fromEntry(*row);
}

QCoro::Task<std::optional<WorkspaceEntity>> WorkspaceRepositoryImpl::getWorkspace(QString workspaceId) {
    // The local share keeps Core alive across the wait, as its maps are read afterwards.
    const std::shared_ptr<Core> core = m_core;
    const std::optional<WorkspaceEntry> row = co_await core->workspaces.getById(workspaceId);
    if (!row)
        co_return std::nullopt;
    co_return core->mapTeamRow(*row);
}

QCoro::Task<WorkspaceEntity> WorkspaceRepositoryImpl::createTeam(QString name) {
    const std::shared_ptr<Core> core = m_core;
    // Outside the try block, so that "Authentication required" reaches the caller as it is and no
    // request is sent without a user.
    const QString userId = co_await core->requireUserId();
    try {
        const WorkspaceEntity team = co_await core->remote.createTeam(name, userId);
        co_await core->cacheWorkspace(team);
        // The creator's member row is written from what is known here, with the local clock in UTC
        // as its time, so the team has its owner as a member before any member list is fetched.
        const TeamMemberEntity owner(TeamMemberEntity::Fields{
            team.id(), userId, kOwnerRole, core->clock.now().toUTC(), std::nullopt, std::nullopt});
        TeamMembersCompanion ownerRow = TeamMemberMapper::toCompanion(owner);
        co_await core->members.upsertMember(std::move(ownerRow));
        core->rememberListMetadata(team);
        co_return team;
    } catch (...) {
        // Does not return, which is why this path needs no co_return of a team.
        rethrowRemoteFailure(QStringLiteral("Failed to create team"));
    }
}

// Shared by deleting a team and by leaving one, after the server has agreed. The workspace row is
// marked deleted rather than removed, its member rows are removed, and the remembered values go
// last, once both writes have succeeded.
QCoro::Task<void> WorkspaceRepositoryImpl::forgetTeamLocally(QString teamId) {
    const std::shared_ptr<Core> core = m_core;
    const QDateTime now = core->clock.now().toUTC();
    co_await core->workspaces.markDeleted(teamId, now);
    co_await core->members.removeAllForWorkspace(teamId);
    core->forget(teamId);
}

QCoro::Task<void> WorkspaceRepositoryImpl::removeMember(QString teamId, QString userId) {
    const std::shared_ptr<Core> core = m_core;
    try {
        co_await core->remote.removeMember(teamId, userId);
        co_await core->members.removeMember(teamId, userId);
        const QString currentUserId = co_await core->currentUserId();
        // Removing oneself means leaving, so the whole team is forgotten here. With "u1" signed
        // in, removing "u1" forgets the team, while removing "u2" drops that one row and fetches
        // the member list again without making the caller wait. With nobody signed in, the second
        // path is taken.
        if (!currentUserId.isEmpty() && currentUserId == userId)
            co_await forgetTeamLocally(teamId);
        else
            runInBackground(core, refreshMembers(core, teamId));
    } catch (...) {
        rethrowRemoteFailure(QStringLiteral("Failed to remove team member"));
    }
}

QCoro::Task<void> WorkspaceRepositoryImpl::deleteTeam(QString teamId) {
    const std::shared_ptr<Core> core = m_core;
    try {
        co_await core->remote.deleteTeam(teamId);
        co_await forgetTeamLocally(teamId);
    } catch (...) {
        rethrowRemoteFailure(QStringLiteral("Failed to delete team"));
    }
}

// Passes on the progress the server reports and changes neither the tables nor the remembered
// values, unlike deleteTeam.
QCoro::Task<WorkspaceDissolveProgress> WorkspaceRepositoryImpl::dissolveTeam(QString teamId) {
    const std::shared_ptr<Core> core = m_core;
    try {
        const MobileDissolveProgress progress = co_await core->remote.dissolveTeam(teamId);
        co_return WorkspaceDissolveProgress(
            WorkspaceDissolveProgress::Fields{progress.status, int(progress.done), int(progress.total)});
    } catch (...) {
        rethrowRemoteFailure(QStringLiteral("Failed to dissolve team"));
    }
}

} // namespace qm
