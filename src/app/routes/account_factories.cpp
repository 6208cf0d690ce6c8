/*
 * Builds the view models of the sign-in, profile and account-merge pages out of the services in
 * the running application's container. signIn() puts together the bundle used by both makeAuth()
 * and the linked-methods part of makeProfile(), and makeProfile() makes its nested view models
 * first, then hands them to the profile. Many services go in as raw pointers or are captured that
 * way by callbacks, so the container must outlive the pages.
 */
#include "app/routes/account_factories.h"

#include "app/app_container.h"
#include "app/router.h"
#include "app/router_navigator.h"
#include "core/config/app_environment.h"
#include "core/config/app_flavor.h"
#include "core/diagnostics/local_dev_diag_log.h"
#include "core/network/desktop_proxy.h"
#include "core/services/identity_service.h"
#include "core/services/unified_device_service.h"
#include "data/remote/hosted/hosted_client.h"
#include "data/remote/mobile_profile_remote_source_impl.h"
#include "data/sync/deleted_account_purge.h"
#include "domain/entities/workspace_entity.h"
#include "domain/repositories/auth_repository.h"
#include "domain/repositories/link_repository.h"
#include "domain/repositories/sync_repository.h"
#include "domain/repositories/watch.h"
#include "presentation/base/navigator.h"
#include "presentation/base/screen_services.h"
#include "presentation/providers/processing_queue_notifier.h"
#include "presentation/state/active_workspace.h"
#include "presentation/state/auth_actions.h"
#include "presentation/state/browser_sign_in_handoff.h"
#include "presentation/state/connectivity_state.h"
#include "presentation/state/current_user.h"
#include "presentation/state/last_auth_sign_in_error_notifier.h"
#include "presentation/state/settings.h"

#include <QUrl>
#include "presentation/state/sync_actions.h"
#include "presentation/state/sync_status_state.h"
#include "presentation/state/workspace_lists.h"
#include "presentation/view_models/account/auth_view_model.h"
#include "presentation/view_models/account/link_processing_stats_view_model.h"
#include "presentation/view_models/account/linked_methods_view_model.h"
#include "presentation/view_models/account/profile_view_model.h"
#include "presentation/view_models/account/sync_storage_view_model.h"
#include "presentation/view_models/settings/desktop_proxy_settings_view_model.h"
#include "presentation/view_models/team/team_navigation.h"

namespace qm {

namespace AccountViewModels {

namespace {

// Returns a function rather than the facts themselves: they are read each time it is called, so
// diagnostics opened after a failed sign-in include that error and the session as it is then.
std::function<SignInDiagnostics()> diagnosticsOf(AppContainer& container) {
    AppContainer* c = &container;
    return [c] {
        SignInDiagnostics facts;
        facts.appEnv = AppFlavor::environment();
        facts.environmentLabel = AppFlavor::environmentLabel();
        facts.appName = AppFlavor::appName();
        facts.apiBaseUrl = AppFlavor::apiBaseUrl();
        facts.supabaseUrl = AppFlavor::supabaseUrl();
        const auto watch = c->authRepository()->watchAuthState();
        // The watch may not have a state yet; facts.user then keeps its default instead of
        // current() being read too early.
        if (watch->hasValue())
            facts.user = watch->current();
        // Without a hosted client, or with one that has no session, hasSession and
        // sessionExpiresAt keep their defaults.
        if (HostedClient* hosted = c->hostedClient()) {
            if (const std::optional<AccessTokenSnapshot> session = hosted->currentSession()) {
                facts.hasSession = true;
                facts.sessionExpiresAt = session->expiresAt;
            }
        }
        facts.lastSignInError = c->lastSignInError().state();
        return facts;
    };
}

// Call this while the page's view model is being built, not later from a callback, because the
// navigator takes the number of the page on top at that moment. Made while page 5 is on top, its
// pop() does nothing once page 6 covers it.
std::shared_ptr<Navigator> navigatorOf(AppContainer& container) {
    return std::make_shared<RouterNavigator>(container.router());
}

} // namespace

QString websiteUrl() {
    // An unset variable and one holding only spaces both give an empty string.
    return AppEnvironment::instance().find(QStringLiteral("APP_WEBSITE_URL")).value_or(QString()).trimmed();
}

// Fills in what both users of the bundle need; onSignInPage is left unset here and added by
// makeAuth() alone.
AccountSignIn signIn(AppContainer& container) {
    AccountSignIn result;
    result.auth = &container.authActions();
    result.lastError = &container.lastSignInError();
    CurrentUser* user = &container.currentUser();
    // Asked at each call, so the answer follows a sign-in or sign-out that happens while the page
    // is open.
    result.isAuthenticated = [user] { return user->isAuthenticated(); };
    result.clock = &container.clock();
    result.navigator = navigatorOf(container);
    result.diagnostics = diagnosticsOf(container);
    result.websiteUrl = websiteUrl();
    result.browserHandoff = &container.browserSignInHandoff();
    return result;
}

AuthViewModel* makeAuth(AppContainer& container) {
    // When a route passes this null on, Router::show() still requests the page but leaves the
    // "viewModel" property out.
    if (!container.hasBackend())
        return nullptr;
    ScreenServices& services = container.screenServices();
    AccountSignIn screen = signIn(container);
    Router* router = &container.router();
    screen.onSignInPage = [router] {
        // Only the path is compared, so "/auth" with a query still counts. The location is that of
        // the page on top, so this turns false once another page is shown over the sign-in page.
        return QUrl(router->currentLocation()).path() == QLatin1String("/auth");
    };
    return new AuthViewModel(services.prompter(), services.platform(), std::move(screen),
                             SignInDiagnostics::sheetAvailable());
}

ProfileViewModel* makeProfile(AppContainer& container, const QString& title) {
    if (!container.hasBackend())
        return nullptr;
    ScreenServices& screen = container.screenServices();
    AppContainer* c = &container;

    LinkedMethodsViewModel::Services logins;
    logins.signIn = signIn(container);
    logins.identityActions = &container.identityActions();
    logins.identities = &container.userIdentities();
    logins.currentUser = &container.currentUser();
    auto* loginsVm = new LinkedMethodsViewModel(screen.prompter(), screen.platform(), std::move(logins));

    SyncStorageViewModel::Services sync;
    sync.syncStatus = &container.syncStatus();
    sync.connectivity = &container.connectivityState();
    sync.currentUser = &container.currentUser();
    MobileProfileRemoteSourceImpl* profile = &container.profileRemote();
    sync.storageUsage = [profile] { return profile->getStorageUsage(); };
    // The repository is asked for only when there is a database; otherwise fileCount stays an
    // empty function, which the view model must be able to take.
    if (container.database()) {
        LinkRepository* links = &container.linkRepository();
        sync.fileCount = [links](QString userId) { return links->getFileEntryCount(std::move(userId)); };
    }
    SyncActions* actions = &container.syncActions();
    sync.triggerFullSync = [actions] { actions->startFullSync(); };
    sync.clock = &container.clock();
    WorkspaceLists* lists = &container.workspaceLists();
    if (container.database()) {
        SyncRepository* syncRepository = &container.syncRepository();
        sync.openConflictCount = [syncRepository]() -> QCoro::Task<int> {
            // The captured pointer is used before the coroutine first suspends and only local
            // values are used afterwards, so the coroutine does not depend on the closure staying
            // alive during the wait. Keep it so when adding to this body.
            const QList<SyncConflictEntity> open = co_await syncRepository->getUnresolvedConflicts();
            const int count = int(open.size());
            co_return count;
        };
    }
    // Made now and held by the callback, so the navigator lives as long as openConflicts does.
    const std::shared_ptr<Navigator> conflictsNavigator = navigatorOf(container);
    sync.openConflicts = [conflictsNavigator] { conflictsNavigator->push(QStringLiteral("/sync/conflicts")); };
    // Looks among the teams first, then at the personal workspace. A team without a name gives an
    // empty string, and so does an id that matches neither, so the caller cannot tell these two
    // cases apart.
    sync.workspaceName = [lists](const QString& workspaceId) -> QString {
        for (const WorkspaceEntity& team : lists->teams()) {
            if (team.id() == workspaceId)
                return team.name().value_or(QString());
        }
        if (lists->personalId() == workspaceId)
            return lists->personalName();
        return {};
    };
    auto* syncVm = new SyncStorageViewModel(screen.prompter(), screen.platform(), std::move(sync));

    // Stays null without a database, and the profile is then built without processing statistics.
    LinkProcessingStatsViewModel* statsVm = nullptr;
    if (container.database()) {
        // The notifier is reached only when the container has a processing queue service;
        // otherwise the statistics get a null queue.
        ProcessingQueueNotifier* queue = container.processingQueueService() ? &container.processingQueue() : nullptr;
        statsVm = new LinkProcessingStatsViewModel(screen.prompter(), screen.platform(), container.makeSettingsFacts(),
                                                   queue);
    }

    ProfileServices services;
    services.account = container.authRepository();
    services.auth = &container.authActions();
    services.identity = &container.identityService();
    services.updateProfile = [profile](QJsonObject changes) { return profile->updateProfile(std::move(changes)); };
    std::shared_ptr<UnifiedDeviceService> devices = container.deviceService();
    // Captures the shared pointer itself, so the device service stays alive as long as this
    // callback, unlike the services held by raw pointer.
    services.storedDeviceId = [devices]() { return devices->getStoredDeviceId(); };
    services.diagLogEnabled = [] { return LocalDevDiagLog::isEnabled(); };
    // An exception leaving here would cost the page its whole view model, while the nested ones
    // made above are still held by plain pointers that nothing would delete. Catching it gives up
    // the team entry alone.
    try {
        services.activeWorkspace = &c->activeWorkspace();
    } catch (...) {
        services.activeWorkspace = nullptr; // no database: no team entry
    }
    services.navigator = navigatorOf(container);
    services.diagnosticsAvailable = SignInDiagnostics::sheetAvailable();
    services.diagnostics = diagnosticsOf(container);
    // After the server confirmed a deletion, what the account left on this device goes too.
    services.purgeDeletedAccount = [c](QString userId) -> QCoro::Task<void> {
        // The purge is awaited, so the returned task finishes only when the purge has; `c` is read
        // before the wait and not after it.
        co_await c->deletedAccountPurge().purge(std::move(userId));
    };
    auto* viewModel = new ProfileViewModel(screen.prompter(), screen.platform(), std::move(services), title, loginsVm,
                                           syncVm, statsVm);
    // The proxy settings are not a constructor argument and are set separately; they work on the
    // DesktopProxy instance, not on a service of the container.
    viewModel->setProxySettings(
        new DesktopProxySettingsViewModel(screen.prompter(), screen.platform(), DesktopProxy::instance()));
    // The team entry opens the team's settings page.
    QObject::connect(viewModel, &ProfileViewModel::teamSettingsRequested, viewModel,
                     [c](const QString& workspaceId, const QString& name) {
                         c->router().push(teamSettingsLocation(workspaceId, name, false));
                     });
    return viewModel;
}

// `page` and `provider` go to the view model unchanged; the services are the same whichever merge
// page is asked for.
AccountMergeViewModel* makeMerge(AppContainer& container, AccountMergeViewModel::Page page, const QString& provider) {
    if (!container.hasBackend())
        return nullptr;
    ScreenServices& screen = container.screenServices();
    AccountMergeViewModel::Services services;
    services.merge = &container.accountMerge();
    services.auth = &container.authActions();
    services.navigator = navigatorOf(container);
    services.storage = container.secureStorage();
    return new AccountMergeViewModel(screen.prompter(), screen.platform(), std::move(services), page, provider);
}

} // namespace AccountViewModels

} // namespace qm
