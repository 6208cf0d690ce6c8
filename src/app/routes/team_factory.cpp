/*
 * Collects from the container what each team page and sheet works with, and wraps the router in a
 * navigator that tolerates its destruction. Services are handed over in two ways: as pointers,
 * fetched while the struct is being filled, or as functions that ask the container when called. An
 * accessor that fails therefore stops the building of the page in the first case and surfaces at
 * the point of use in the second. Both ways rely on the container outliving the structs.
 */
#include "app/routes/team_factory.h"

#include "app/app_backend_services.h"
#include "app/app_container.h"
#include "app/router.h"
#include "presentation/base/navigator.h"
#include "presentation/state/current_user.h"
#include "presentation/view_models/team/join_team_view_model.h"
#include "presentation/view_models/team/qr_scan_view_model.h"
#include "presentation/view_models/team/workspace_switcher_view_model.h"

#include <QPointer>

namespace qm {

namespace {

// The router's navigation for pages and sheets that may outlive it while the application shuts down: once
// the router is gone, moving is a no-op. Its pop closes the page that was on top when it was made, and only
// while that page is still on top.
class GuardedRouterNavigator final : public Navigator {
public:
    // The page is recorded once, so the moment of construction decides what pop() will close.
    explicit GuardedRouterNavigator(Router& router) : m_router(&router), m_page(router.topPage()) {}
    bool canPop() const override { return m_router && m_router->canPop(); }
    void pop() override {
        if (!m_router)
            return;
        // A navigator made while page 7 was on top asks the router for popPage(7), even if page 8
        // has been pushed since. A recorded 0 is not passed to popPage; the router's plain pop()
        // is used instead.
        if (m_page == 0)
            m_router->pop();
        else
            m_router->popPage(m_page);
    }
    void go(const QString& location) override {
        if (m_router)
            m_router->go(location);
    }
    void push(const QString& location, const QVariant& extra) override {
        if (m_router)
            m_router->push(location, extra);
    }

private:
    // QPointer turns null by itself when the router is destroyed, which is what the checks above
    // depend on; a raw pointer would dangle.
    QPointer<Router> m_router;
    quint64 m_page;
};

} // namespace

// Each call makes a navigator with its own recorded page, so a result kept from one page should
// not be reused for another.
TeamNavigation teamNavigation(Router& router) {
    return TeamNavigation::of(std::make_shared<GuardedRouterNavigator>(router));
}

CreateTeamDependencies createTeamDependencies(AppContainer& container) {
    AppContainer* c = &container;
    CreateTeamDependencies deps;
    deps.screens = &container.screenServices();
    deps.user = &container.currentUser();
    // The return type is spelled out because a lambda without one would deduce a value and try to
    // copy the repository. backend() is not touched until the function is called.
    deps.workspaces = [c]() -> WorkspaceRepository& { return c->backend().workspaceRepository(); };
    deps.activeWorkspace = [c]() -> ActiveWorkspace& { return c->activeWorkspace(); };
    return deps;
}

InviteAcceptanceDependencies inviteAcceptanceDependencies(AppContainer& container, CurrentUser* user) {
    AppContainer* c = &container;
    InviteAcceptanceDependencies deps;
    deps.screens = &container.screenServices();
    // The override replaces only this field; the repositories, the pending invite and the sync
    // actions still come from the container.
    deps.user = user ? user : &container.currentUser();
    deps.invites = [c]() -> InviteRepository& { return c->backend().inviteRepository(); };
    deps.workspaces = [c]() -> WorkspaceRepository& { return c->backend().workspaceRepository(); };
    deps.pendingInvite = [c]() -> PendingInviteSource& { return c->pendingInvite(); };
    deps.syncActions = [c]() -> SyncActions& { return c->syncActions(); };
    deps.activeWorkspace = [c]() -> ActiveWorkspace& { return c->activeWorkspace(); };
    deps.workspaceLists = &container.workspaceLists();
    return deps;
}

TeamSettingsDependencies teamSettingsDependencies(AppContainer& container) {
    AppContainer* c = &container;
    TeamSettingsDependencies deps;
    deps.screens = &container.screenServices();
    // Here the workspace repository is a pointer, so backend() is called at once, unlike in the
    // two functions above.
    deps.workspaces = &container.backend().workspaceRepository();
    deps.user = &container.currentUser();
    deps.workspaceLists = &container.workspaceLists();
    deps.connectivity = &container.connectivityState();
    deps.clock = [c]() -> Clock& { return c->clock(); };
    deps.inviteFlow = [c]() -> InviteFlowController& { return c->inviteFlow(); };
    deps.dissolve = [c]() -> WorkspaceDissolveControllers& { return c->workspaceDissolve(); };
    deps.account = [c] { return c->authRepository(); };
    deps.activeWorkspace = [c]() -> ActiveWorkspace& { return c->activeWorkspace(); };
    deps.syncTrigger = [c]() -> SyncTriggerNotifier& { return c->syncTrigger(); };
    return deps;
}

MoveCopyLinkDependencies moveCopyLinkDependencies(AppContainer& container) {
    AppContainer* c = &container;
    MoveCopyLinkDependencies deps;
    deps.screens = &container.screenServices();
    deps.connectivity = &container.connectivityState();
    // Looks the state up by link id on each call, so one struct can serve whichever link it is
    // asked about.
    deps.linkState = [c](const QString& linkId) { return c->linkState(linkId); };
    deps.workspaceLists = &container.workspaceLists();
    deps.user = &container.currentUser();
    deps.moveCopy = &container.linkMoveCopy();
    deps.links = &container.linkRepository();
    deps.syncTrigger = [c]() -> SyncTriggerNotifier& { return c->syncTrigger(); };
    return deps;
}

// Holds pointers alone, so the container must be able to give these four services at the time of
// the call.
WorkspaceSwitcherDependencies workspaceSwitcherDependencies(AppContainer& container) {
    WorkspaceSwitcherDependencies deps;
    deps.screens = &container.screenServices();
    deps.workspaceLists = &container.workspaceLists();
    deps.activeWorkspace = &container.activeWorkspace();
    deps.user = &container.currentUser();
    return deps;
}

// Building this struct fetches no service. Each maker gathers fresh dependencies when it is
// called, and those that navigate also record the page on top at that moment, which is the one
// their pop() will aim at. The view models are created with new and handed to the caller without a
// parent being set here.
TeamSheetsDependencies teamSheetsDependencies(AppContainer& container) {
    AppContainer* c = &container;
    TeamSheetsDependencies deps;
    deps.isGuest = [c] { return c->currentUser().isGuest(); };
    deps.workspaceSwitcher = [c] {
        return new WorkspaceSwitcherViewModel(workspaceSwitcherDependencies(*c), teamNavigation(c->router()));
    };
    deps.moveCopyLink = [c](MoveCopyLinkViewModel::Arguments arguments) {
        return new MoveCopyLinkViewModel(moveCopyLinkDependencies(*c), teamNavigation(c->router()),
                                         std::move(arguments));
    };
    deps.joinTeam = [c](bool cameraAvailable) {
        return new JoinTeamViewModel(c->screenServices(), c->currentUser(), teamNavigation(c->router()),
                                     cameraAvailable);
    };
    // Unlike the other three makers, this one passes no navigation to its view model.
    deps.qrScan = [c] { return new QrScanViewModel(c->screenServices(), c->currentUser()); };
    return deps;
}

} // namespace qm
