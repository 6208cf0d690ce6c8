#include "presentation/view_models/team/create_team_view_model.h"

#include "domain/usecases/create_team.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/screen_services.h"
#include "presentation/state/active_workspace.h"
#include "presentation/state/current_user.h"

namespace qm {

CreateTeamViewModel::CreateTeamViewModel(CreateTeamDependencies deps, TeamNavigation navigation,
                                         QObject* parent)
    : ViewModel(*deps.screens, parent), m_deps(std::move(deps)), m_navigation(std::move(navigation)) {
    connect(m_deps.user, &CurrentUser::changed, this, &CreateTeamViewModel::guestChanged);
}

CreateTeamViewModel::~CreateTeamViewModel() = default;

bool CreateTeamViewModel::isGuest() const {
    return m_deps.user->isGuest();
}

void CreateTeamViewModel::submit(const QString& name) {
    if (isBusy() || isGuest())
        return;
    // Only called while this view model exists. A team that was created and then not switched to exists:
    // the notice says what failed, and the next press goes on with that team.
    runAction(QStringLiteral("CreateTeam"), [this, name = name.left(kMaxNameLength)] { return create(name); },
              [this](const QString&) {
                  const AppLocalizations& texts = L10n::instance().current();
                  return m_created ? texts.workspaceSwitchFailed() : texts.createTeamFailed();
              });
}

QCoro::Task<void> CreateTeamViewModel::create(QString name) {
    if (!m_created) {
        CreateTeam createTeam(m_deps.workspaces());
        m_created = co_await shown(createTeam.call(name));
    }
    // A copy: the member may be reset by a later press while this one waits.
    const WorkspaceEntity team = *m_created;
    co_await shown(m_deps.activeWorkspace().switchWorkspace(team.id()));
    m_created.reset();
    const QString title = team.name().value_or(QString()).isEmpty() ? team.id() : *team.name();
    // The settings page takes this page's place.
    m_navigation.pop();
    m_navigation.push(teamSettingsLocation(team.id(), title, true));
}

} // namespace qm
