#pragma once

#include "presentation/view_models/team/team_dependencies.h"
#include "presentation/view_models/team/team_navigation.h"
#include "presentation/view_models/team/team_sheets.h"

namespace qm {

class AppContainer;
class CurrentUser;
class Router;

// The team screens over the application's container: what each page and sheet is made of, and the
// navigation that drives its router.
TeamNavigation teamNavigation(Router& router);

CreateTeamDependencies createTeamDependencies(AppContainer& container);
// `user`: whom the page is for; the application's current user when null.
InviteAcceptanceDependencies inviteAcceptanceDependencies(AppContainer& container,
                                                          CurrentUser* user = nullptr);
TeamSettingsDependencies teamSettingsDependencies(AppContainer& container);
MoveCopyLinkDependencies moveCopyLinkDependencies(AppContainer& container);
WorkspaceSwitcherDependencies workspaceSwitcherDependencies(AppContainer& container);

// The makers of the team flow's sheets (the TeamSheets singleton), each sheet driving the container's router.
TeamSheetsDependencies teamSheetsDependencies(AppContainer& container);

} // namespace qm
