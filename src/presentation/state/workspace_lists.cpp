/*
 * Keeps the current user's personal workspace and teams, and works out whether that user may write
 * in a given workspace. WorkspaceLists opens two watches on each change to a user who is not a
 * guest and derives its lists from them, leaving out teams hidden by forgetTeam().
 * WorkspaceWriteAccess follows one member list in the same manner and signals only when its answer
 * flips. In both classes rebuild() detaches the old watches first and then applies whatever is
 * already known, without waiting for a signal.
 */
#include "presentation/state/workspace_lists.h"

#include "core/utils/app_logger.h"
#include "domain/repositories/link_repository.h"
#include "domain/repositories/workspace_repository.h"
#include "presentation/state/current_user.h"
#include "presentation/state/workspace_scope.h"

namespace qm {

WorkspaceLists::WorkspaceLists(WorkspaceRepository& workspaces, LinkRepository& links, CurrentUser& user,
                               QObject* parent)
    : QObject(parent), m_workspaces(workspaces), m_links(links), m_user(user) {
    connect(&user, &CurrentUser::changed, this, &WorkspaceLists::rebuild);
    rebuild();
}

WorkspaceLists::~WorkspaceLists() = default;

void WorkspaceLists::rebuild() {
    if (m_personalWatch)
        m_personalWatch->disconnect(this);
    if (m_teamsWatch)
        m_teamsWatch->disconnect(this);
    m_personalWatch.reset();
    m_teamsWatch.reset();
    const QString userId = m_user.idOrGuest();
    // The guest's personal workspace is built locally and there are no teams, so neither watch is
    // opened.
    if (m_user.isGuest()) {
        m_personal = personalWorkspaceEntity(userId);
        m_teams.clear();
        Q_EMIT personalChanged();
        Q_EMIT teamsChanged();
        return;
    }
    // Emptied before the new watches open, so the previous user's workspaces are not shown while
    // the next user's load.
    m_personal.reset();
    m_teams.clear();
    m_personalWatch = m_workspaces.watchPersonalWorkspace(userId);
    // Holding the userId of this rebuild is sound because the next rebuild disconnects the handler
    // before another user's lists are set up.
    auto onPersonal = [this, userId] {
        if (!m_personalWatch->hasValue())
            return;
        const std::optional<WorkspaceEntity>& row = m_personalWatch->current();
        // A loaded but empty result means that no row is stored; the locally built entity then
        // stands in, so a personal workspace is still offered.
        m_personal = row ? *row : personalWorkspaceEntity(userId);
        Q_EMIT personalChanged();
    };
    connect(m_personalWatch.get(), &WatchBase::changed, this, onPersonal);
    m_teamsWatch = m_workspaces.watchTeams();
    connect(m_teamsWatch.get(), &WatchBase::changed, this, &WorkspaceLists::applyTeams);
    Q_EMIT personalChanged();
    Q_EMIT teamsChanged();
    // A watch that already holds a value may not signal again, so both values are applied here by
    // hand.
    if (m_personalWatch->hasValue())
        onPersonal();
    if (m_teamsWatch->hasValue())
        applyTeams();
}

void WorkspaceLists::applyTeams() {
    if (!m_teamsWatch || !m_teamsWatch->hasValue())
        return;
    const auto forgotten = m_forgotten.find(m_user.idOrGuest());
    m_teams.clear();
    // Collects the hidden teams that the watch still lists. With A and B hidden and the watch
    // giving A and C, the list shows C and only A stays hidden; should B turn up later, it is
    // shown.
    QSet<QString> stillStored;
    for (const WorkspaceEntity& team : m_teamsWatch->current()) {
        if (forgotten != m_forgotten.end() && forgotten->contains(team.id()))
            stillStored.insert(team.id());
        else
            m_teams.append(team);
    }
    // A team whose row the purge removed is nothing to hide any more: joined again, it is offered again.
    if (forgotten != m_forgotten.end()) {
        if (stillStored.isEmpty())
            m_forgotten.erase(forgotten);
        else
            *forgotten = std::move(stillStored);
    }
    Q_EMIT teamsChanged();
}

void WorkspaceLists::forgetTeam(const QString& teamId) {
    if (teamId.isEmpty() || m_user.isGuest() || !m_user.id())
        return;
    m_forgotten[*m_user.id()].insert(teamId);
    // Hides the team at once, while its row may still be stored.
    applyTeams();
    // The team list the server gave before the team went would store its row again after the purge: the
    // list is read afresh now, and the server no longer names the team.
    [](WorkspaceRepository& workspaces) -> QCoro::Task<void> {
        // The lambda captures nothing and gets the repository as a parameter, because captures
        // would die with the temporary lambda while the coroutine is still suspended. Nobody
        // awaits the task, so a failure has to be caught and logged here.
        try {
            co_await workspaces.refreshFromRemote(WorkspaceRefreshOptions{true});
        } catch (...) {
            AppLogger::error(QStringLiteral("Team list not read again after a team went"),
                             QStringLiteral("WorkspaceLists"), {std::current_exception(), {}, {}, {}});
        }
    }(m_workspaces);
}

void WorkspaceLists::offerTeamAgain(const QString& teamId) {
    if (teamId.isEmpty() || !m_user.id())
        return;
    const auto forgotten = m_forgotten.find(*m_user.id());
    // remove() is false for a team that was not hidden, and then the list needs no new pass.
    if (forgotten == m_forgotten.end() || !forgotten->remove(teamId))
        return;
    if (forgotten->isEmpty())
        m_forgotten.erase(forgotten);
    applyTeams();
}

QList<WorkspaceEntity> WorkspaceLists::destinationOptions() const {
    return workspaceDestinationOptions(m_personal, m_teams, m_user.idOrGuest());
}

// The id is taken by value, since the caller's string may be gone by the time the coroutine
// resumes.
QCoro::Task<int> WorkspaceLists::entryCount(QString workspaceId, bool legacy) {
    LinkRepository& links = m_links;
    const QString userId = m_user.idOrGuest();
    co_return co_await links.countLinksInWorkspace(userId, workspaceId, legacy);
}

WorkspaceWriteAccess::WorkspaceWriteAccess(WorkspaceRepository& workspaces, CurrentUser& user,
                                           QString workspaceId, QObject* parent)
    : QObject(parent), m_workspaces(workspaces), m_user(user), m_workspaceId(std::move(workspaceId)) {
    connect(&user, &CurrentUser::changed, this, &WorkspaceWriteAccess::rebuild);
    rebuild();
}

WorkspaceWriteAccess::~WorkspaceWriteAccess() = default;

void WorkspaceWriteAccess::rebuild() {
    if (m_members)
        m_members->disconnect(this);
    m_members.reset();
    // A guest has no member lists: every list is empty for it.
    if (m_user.id() && !m_user.isGuest()) {
        m_members = m_workspaces.watchMembers(m_workspaceId);
        connect(m_members.get(), &WatchBase::changed, this, &WorkspaceWriteAccess::evaluate);
    }
    evaluate();
}

// Empty both while the list is not loaded and when the user is not in it; evaluate() checks for a
// loaded list first, so there it means only the second.
std::optional<QString> WorkspaceWriteAccess::role() const {
    if (!m_members || !m_members->hasValue() || !m_user.id())
        return std::nullopt;
    for (const TeamMemberEntity& member : m_members->current()) {
        if (member.userId() == *m_user.id())
            return member.role();
    }
    return std::nullopt;
}

void WorkspaceWriteAccess::evaluate() {
    // Refusal is the starting point: for a signed-in user it stands while the member list is
    // loading or has an error.
    bool canWrite = false;
    if (!m_user.id()) {
        canWrite = false;
    } else if (m_user.isGuest()) {
        canWrite = true; // the guest's member lists are empty: nobody restricts it
    } else if (m_members && m_members->hasValue() && !m_members->error()) {
        const std::optional<QString> own = role();
        // Only the role "viewer" is refused. An "editor" may write, and so may a user whom the
        // loaded list does not name.
        canWrite = !own || *own != QLatin1String("viewer");
    }
    if (canWrite == m_canWrite)
        return;
    m_canWrite = canWrite;
    Q_EMIT changed();
}

QString WorkspaceLists::personalId() const {
    // The first destination option is taken as the personal workspace, so this and personalName()
    // depend on the order workspaceDestinationOptions() gives.
    const QList<WorkspaceEntity> options = destinationOptions();
    return options.isEmpty() ? QString() : options.first().id();
}

QString WorkspaceLists::personalName() const {
    const QList<WorkspaceEntity> options = destinationOptions();
    return options.isEmpty() ? QString() : options.first().name().value_or(QString());
}

QVariantList WorkspaceLists::teamItems() const {
    QVariantList items;
    items.reserve(m_teams.size());
    // A team without a name gets an empty string, so each item carries both keys.
    for (const WorkspaceEntity& team : m_teams)
        items.append(QVariantMap{{QStringLiteral("id"), team.id()},
                                 {QStringLiteral("name"), team.name().value_or(QString())}});
    return items;
}

} // namespace qm
