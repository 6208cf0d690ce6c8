/*
 * Supplies the workspace switcher with its rows and carries out what is chosen there. Rows are not
 * stored: buildRows derives them on each read from the shared lists, the active workspace and the
 * user, while the entry counts arrive asynchronously and are kept in m_counts. A change of lists
 * or user goes through recount, which announces the rows and reads the counts again. The actions
 * report through finished, whose code says whether the join dialog should follow.
 */
#include "presentation/view_models/team/workspace_switcher_view_model.h"

#include "domain/entities/workspace_entity.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/platform_actions.h"
#include "presentation/base/screen_services.h"
#include "presentation/state/active_workspace.h"
#include "presentation/state/current_user.h"
#include "presentation/state/workspace_lists.h"
#include "presentation/state/workspace_scope.h"
#include "presentation/helpers/language_follow.h"

#include <QVariantMap>

namespace qm {

namespace {
// Shown for an entry count that has not been read yet and for the members of the personal
// workspace.
const QString kNoCount = QStringLiteral("\u2013");
}

struct WorkspaceSwitcherViewModel::Row {
    QString id;
    bool personal = false;
    QString label;
    std::optional<int> members;
    bool selected = false;
};

// The base class is initialised before m_deps, so deps.screens is read before deps is moved from;
// the services used here must not be null.
WorkspaceSwitcherViewModel::WorkspaceSwitcherViewModel(WorkspaceSwitcherDependencies deps,
                                                       TeamNavigation navigation, QObject* parent)
    : ViewModel(*deps.screens, parent), m_deps(std::move(deps)), m_navigation(std::move(navigation)) {
    WorkspaceLists& lists = *m_deps.workspaceLists;
    connect(&lists, &WorkspaceLists::personalChanged, this, &WorkspaceSwitcherViewModel::recount);
    connect(&lists, &WorkspaceLists::teamsChanged, this, &WorkspaceSwitcherViewModel::recount);
    // Another active workspace changes only which row is selected, so the counts are not read
    // again.
    connect(m_deps.activeWorkspace, &ActiveWorkspace::changed, this,
            &WorkspaceSwitcherViewModel::rowsChanged);
    connect(m_deps.user, &CurrentUser::changed, this, &WorkspaceSwitcherViewModel::recount);
    // The rows carry their names and member counts worded.
    rewordOnLanguageChange(this, &WorkspaceSwitcherViewModel::rowsChanged);
    recount();
}

WorkspaceSwitcherViewModel::~WorkspaceSwitcherViewModel() = default;

bool WorkspaceSwitcherViewModel::isGuest() const {
    return m_deps.user->isGuest();
}

// Personal workspaces can match under different ids. With user "u1", an active personal workspace
// "u1" selects a personal row "w9", because one of the two ids is the user's; with "w8" active
// instead, neither is and the row stays unselected.
bool WorkspaceSwitcherViewModel::isSelected(const WorkspaceEntity& row, const std::optional<WorkspaceEntity>& active,
                                            const QString& userId) {
    if (!active)
        return false;
    if (active->id() == row.id())
        return true;
    if (row.isPersonal() && active->isPersonal())
        return active->id() == userId || row.id() == userId;
    return false;
}

// The personal row comes first, then the teams in list order; a guest gets no rows. When the lists
// hold no personal workspace, one is made from the user's id, so a signed-in user still has that
// row.
QList<WorkspaceSwitcherViewModel::Row> WorkspaceSwitcherViewModel::buildRows() const {
    QList<Row> rows;
    if (isGuest())
        return rows;
    const QString userId = m_deps.user->idOrGuest();
    const WorkspaceLists& lists = *m_deps.workspaceLists;
    const std::optional<WorkspaceEntity>& active = m_deps.activeWorkspace->value();
    const WorkspaceEntity personal =
        lists.personal() && lists.personal()->isPersonal() ? *lists.personal() : personalWorkspaceEntity(userId);
    rows.append({personal.id(), true, L10n::instance().current().workspaceMyLinks(), std::nullopt,
                 isSelected(personal, active, userId)});
    for (const WorkspaceEntity& team : lists.teams()) {
        // A team without a name is labelled by its id, and a missing member count reads as 0, not
        // as the dash.
        const QString name = team.name().value_or(QString());
        rows.append({team.id(), false, name.isEmpty() ? team.id() : name, team.memberCount().value_or(0),
                     isSelected(team, active, userId)});
    }
    return rows;
}

QVariantList WorkspaceSwitcherViewModel::rows() const {
    QVariantList items;
    for (const Row& row : buildRows()) {
        const auto count = m_counts.constFind(row.id);
        items.append(QVariantMap{
            {QStringLiteral("id"), row.id},
            {QStringLiteral("icon"), row.personal ? QStringLiteral("user") : QStringLiteral("users")},
            {QStringLiteral("label"), row.label},
            {QStringLiteral("entries"), count == m_counts.cend() ? kNoCount : QString::number(*count)},
            {QStringLiteral("members"), row.members ? QString::number(*row.members) : kNoCount},
            {QStringLiteral("selected"), row.selected},
            {QStringLiteral("personal"), row.personal},
        });
    }
    return items;
}

int WorkspaceSwitcherViewModel::selectedIndex() const {
    // Uses the same builder as rows(), so the index fits that list; -1 means a guest or no row
    // matching the active workspace.
    const QList<Row> all = buildRows();
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all[i].selected)
            return int(i);
    }
    return -1;
}

bool WorkspaceSwitcherViewModel::canManageTeam() const {
    const std::optional<WorkspaceEntity>& active = m_deps.activeWorkspace->value();
    return !isGuest() && active && active->isTeam();
}

void WorkspaceSwitcherViewModel::recount() {
    // Announced before the reads start, so changed names and rows show at once beside the counts
    // already held.
    Q_EMIT rowsChanged();
    if (isGuest())
        return;
    // If round 4 is still reading when the teams change, the round becomes 5; a late answer then
    // finds 4 != 5 and is dropped.
    const quint64 round = ++m_countRound;
    QPointer<WorkspaceSwitcherViewModel> self(this);
    for (const Row& row : buildRows()) {
        // Each count is read anew; an older round's late answer is dropped.
        (void)[](QPointer<WorkspaceSwitcherViewModel> self, quint64 round, QString id, bool legacy) -> QCoro::Task<void> {
            int count = 0;
            try {
                // A failed read leaves the earlier count, or the dash, in place and does not
                // disturb the other rows.
                count = co_await self->m_deps.workspaceLists->entryCount(id, legacy);
            } catch (...) {
                co_return;
            }
            // The object may have gone during the wait, so `self` is tested before its round is
            // read.
            if (!self || round != self->m_countRound)
                co_return;
            self->m_counts.insert(id, count);
            Q_EMIT self->rowsChanged();
        }(self, round, row.id, row.personal);
    }
}

void WorkspaceSwitcherViewModel::select(const QString& workspaceId) {
    if (isGuest() || isBusy() || workspaceId.isEmpty())
        return;
    platform().lightHaptic();
    // The id is captured by value because the caller's string may be gone by the time the task
    // uses it.
    runAction(QStringLiteral("WorkspaceSwitcher"), [this, workspaceId] { return switchTo(workspaceId); },
              [](const QString&) { return L10n::instance().current().workspaceSwitchFailed(); });
}

QCoro::Task<void> WorkspaceSwitcherViewModel::switchTo(QString workspaceId) {
    // If the switch throws, the line below is skipped and finished is not emitted.
    co_await shown(m_deps.activeWorkspace->switchWorkspace(workspaceId));
    Q_EMIT finished(NoFollowUp);
}

void WorkspaceSwitcherViewModel::createTeam() {
    if (isGuest())
        return;
    Q_EMIT finished(NoFollowUp);
    m_navigation.push(createTeamLocation());
}

void WorkspaceSwitcherViewModel::joinTeam() {
    if (isGuest())
        return;
    // No navigation here: TeamSheets opens the join dialog once the switcher's popup has resolved
    // with this code.
    Q_EMIT finished(JoinTeamFollowUp);
}

void WorkspaceSwitcherViewModel::manageTeam() {
    if (!canManageTeam())
        return;
    // A copy, so the id and name stay the same even if a handler of finished changes the active
    // workspace.
    const WorkspaceEntity active = *m_deps.activeWorkspace->value();
    const QString name = active.name().value_or(QString());
    Q_EMIT finished(NoFollowUp);
    m_navigation.push(teamSettingsLocation(active.id(), name.isEmpty() ? active.id() : name, false));
}

} // namespace qm
