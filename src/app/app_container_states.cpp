// The application state the screens bind to: library, workspaces, settings, link health, export and import,
// and the update check. The providers of AppContainer's lower layers are in app_container.cpp.

// The data headers come first: column_def.h calls the global qHash, which qm's entity overloads would hide.
#include "data/database/app_database.h"

#include "app/app_backend_services.h"
#include "app/app_container.h"
#include "app/database_opener.h"

#include "core/services/connectivity_service.h"
#include "core/config/app_flavor.h"
#include "core/errors/programming_error.h"
#include "core/network/mobile_api_client.h"
#include "core/services/identity_service.h"
#include "core/services/secure_storage_keychain.h"
#include "core/services/unified_device_service.h"
#include "core/storage/preference_store.h"
#include "core/utils/app_logger.h"
#include "core/utils/app_paths.h"
#include "core/utils/clock.h"
#include "data/export/links_export_file_io.h"
#include "data/remote/mobile_account_link_remote_source_impl.h"
#include "data/remote/mobile_settings_remote_source_impl.h"
#include "data/remote/supabase_settings_remote_source.h"
#include "data/repositories/user_settings_repository_impl.h"
#include "data/sync/prior_account_cache_clear.h"
#include "data/remote/hosted/hosted_auth_client.h"
#include "data/remote/hosted/hosted_client.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/prompt_host.h"
#include "presentation/base/prompter.h"
#include "presentation/base/snack_bar_queue.h"
#include "presentation/base/screen_services.h"
#include "data/sync/sync_engine.h"
#include "domain/entities/link_entity.h"
#include "domain/repositories/link_repository.h"
#include "domain/repositories/links_export_import_repository.h"
#include "domain/repositories/sync_repository.h"
#include "domain/repositories/watch.h"
#include "presentation/providers/ai_consent_notifier.h"
#include "presentation/providers/user_settings_notifier.h"
#include "presentation/state/account_merge_controller.h"
#include "presentation/state/active_workspace.h"
#include "presentation/state/app_update.h"
#include "presentation/state/app_update_service.h"
#include "presentation/state/auth_actions.h"
#include "presentation/state/auth_migration_observer.h"
#include "presentation/state/auth_state_notifier.h"
#include "presentation/state/clipboard_detection.h"
#include "presentation/state/current_user.h"
#include "presentation/state/display_preferences.h"
#include "presentation/state/identity_actions.h"
#include "presentation/state/invite_flow_controller.h"
#include "presentation/state/browser_sign_in_handoff.h"
#include "presentation/state/last_auth_sign_in_error_notifier.h"
#include "presentation/state/link_detail_actions.h"
#include "presentation/state/link_health_scheduler.h"
#include "presentation/state/link_health_service.h"
#include "presentation/state/link_list_model.h"
#include "presentation/state/link_list_state.h"
#include "presentation/state/links_export_import_controller.h"
#include "presentation/state/sync_status_state.h"
#include "presentation/state/sync_trigger_notifier.h"
#include "presentation/state/tag_category_state.h"
#include "presentation/state/user_identities.h"
#include "presentation/state/workspace_dissolve_controller.h"
#include "presentation/state/workspace_dissolve_controllers.h"
#include "presentation/state/workspace_lists.h"
#include "presentation/state/workspace_scope.h"

#include <QCoreApplication>

namespace qm {

namespace {

// A null opener and an opener without a database end the same way, in a ProgrammingError that
// names the feature given in what. Callers therefore get a usable reference and need no null check
// of their own.
AppDatabase& databaseOf(DatabaseOpener* opener, const char* what) {
    AppDatabase* db = opener ? opener->appDatabase() : nullptr;
    if (!db)
        throw ProgrammingError(std::string("The ") + what + " needs the application database");
    return *db;
}

// No build number is stamped into this build: the package version's patch stands for it.
QString buildNumber() {
    // Version 1.4.7 splits into 1, 4 and 7 and gives "7"; version 1.4 has no third part and gives
    // "0". A fourth part is ignored, and a suffix inside the third stays in the result.
    const QStringList parts = QCoreApplication::applicationVersion().split(QLatin1Char('.'));
    return parts.size() > 2 ? parts.at(2) : QStringLiteral("0");
}

} // namespace

ActiveWorkspace& AppContainer::activeWorkspace() {
    return provide(m_activeWorkspace, "ActiveWorkspace", [&] {
        WorkspaceRepository& workspaces = backend().workspaceRepository();
        // The sync request is a callback that looks up the trigger when it runs, so building the
        // workspace state does not itself create the sync trigger.
        auto workspace = std::make_unique<ActiveWorkspace>(workspaces, preferences(), currentUser(),
                                                           [this] { syncTrigger().requestBackgroundSync(); });
        // It rebuilds on every change of user; a session already known (a restart, the guest) is built now.
        (void)workspace->build();
        return workspace;
    });
}

WorkspaceLists& AppContainer::workspaceLists() {
    return provide(m_workspaceLists, "WorkspaceLists", [&] {
        return std::make_unique<WorkspaceLists>(backend().workspaceRepository(), linkRepository(),
                                                currentUser());
    });
}

LinkListState& AppContainer::linkListState() {
    return provide(m_linkListState, "LinkListState", [&] {
        // The database is resolved before the other collaborators, so that without one the call
        // fails here, before it asks for the active workspace or the workspace lists.
        AppDatabase& db = databaseOf(database(), "link list");
        return std::make_unique<LinkListState>(db, preferences(), currentUser(), activeWorkspace(),
                                               workspaceLists(), clock());
    });
}

DisplayPreferences& AppContainer::displayPreferences() {
    return provide(m_displayPreferences, "DisplayPreferences",
                   [&] { return std::make_unique<DisplayPreferences>(preferences()); });
}

// The state is attached to the database and to the display preferences before it is returned, so
// no caller receives one that does not follow them yet. Without a database the call throws.
TagCategoryState& AppContainer::tagCategoryState() {
    return provide(m_tagCategoryState, "TagCategoryState", [&] {
        AppDatabase& db = databaseOf(database(), "tag and category state");
        auto state = std::make_unique<TagCategoryState>(tagRepository(), categoryRepository(), currentUser(),
                                                        activeWorkspace(), workspaceLists());
        // Counts follow writes; category names follow the application language.
        state->followDatabase(db);
        state->followLanguage(displayPreferences());
        return state;
    });
}

// Callers must know that a hosted client exists, as settingsAutoGates() checks before it calls
// this; without one it throws. What the notifier rests on is built from the bottom up: the two
// settings sources, the repository over both, then the notifier over the repository.
UserSettingsNotifier& AppContainer::userSettings() {
    return provide(m_userSettings, "UserSettingsNotifier", [&] {
        HostedClient* hosted = hostedClient();
        if (!hosted)
            throw ProgrammingError("The user settings need the hosted backend");
        std::shared_ptr<MobileApiClient> api = mobileApiClient();
        // The sources and the repository are kept in members of the container because the next
        // layer is handed the objects themselves, not their ownership. They have to stay in place
        // as long as the notifier is used.
        m_settingsRemote = std::make_unique<MobileSettingsRemoteSourceImpl>(*api, signedInUser(), clock());
        m_settingsRealtime = std::make_unique<SupabaseSettingsRemoteSource>(*hosted, clock());
        m_userSettingsRepository = std::make_unique<UserSettingsRepositoryImpl>(*hosted, *m_settingsRemote,
                                                                                *m_settingsRealtime, clock());
        auto notifier = std::make_unique<UserSettingsNotifier>(*m_userSettingsRepository, preferences(),
                                                               currentUser(), clock());
        // Building before the return means that the first caller gets a notifier whose loading has
        // already been set going.
        notifier->build();
        return notifier;
    });
}

LinkHealthService& AppContainer::linkHealthService() {
    return provide(m_linkHealth, "LinkHealthService", [&] {
        CurrentUser* user = &currentUser();
        LinkHealthService::Options options;
        options.clock = &clock();
        // The user's id is asked for at each use through the lambda, so the service follows a
        // change of account without being rebuilt.
        LinkHealthService::Callbacks callbacks = LinkHealthService::repositoryCallbacks(
            linkRepository(), tagRepository(), [user] { return user->id(); }, clock());
        ConnectivityService* connectivity = &connectivityService();
        // This has to come after repositoryCallbacks(), whose result replaces the whole struct;
        // set earlier, the connectivity check would be lost. It is a plain query, unlike the
        // awaited checkConnectivity() that a link move uses.
        callbacks.isOnline = [connectivity] { return connectivity->isOnline(); };
        return std::make_unique<LinkHealthService>(std::move(callbacks), options);
    });
}

LinkHealthScheduler& AppContainer::linkHealthScheduler() {
    return provide(m_linkHealthScheduler, "LinkHealthScheduler", [&] {
        return std::make_unique<LinkHealthScheduler>(linkHealthService(), currentUser(), syncStatus(),
                                                     clock());
    });
}

LinksExportImportController& AppContainer::linksExportImport() {
    return provide(m_linksExportImport, "LinksExportImportController", [&] {
        // An implementation already placed in the member is kept, and the native one is only the
        // fallback. The controller receives it by dereference below, so the member must be filled
        // before that point.
        if (!m_linksExportFiles)
            m_linksExportFiles = std::make_unique<LinksExportFileIoNative>();
        LinksExportImportController::Options options;
        options.appVersion = [] {
            return AppUpdateService::resolveCurrentVersion(QCoreApplication::applicationVersion(),
                                                           buildNumber());
        };
        // The user's own import: its links are fetched whatever the automatic-sync setting.
        options.onImported = [this] {
            // Without a backend there is no sync to request, and the callback does nothing.
            if (hasBackend())
                syncTrigger().requestUserSync();
        };
        // The server processes a signed-in import's links: the user's AI consent comes first.
        AiConsentNotifier* consent = &aiConsent();
        // Both consent callbacks go to the same notifier, so a grant made during an import is what
        // the next query reads.
        options.aiConsentGranted = [consent] { return consent->isGranted(); };
        options.grantAiConsent = [consent] { consent->grant(); };
        // The export names the account as its own stream last gave it, the stream the current user follows.
        options.profile = [this]() -> std::optional<UserEntity> {
            // The cast is unchecked: m_authWatch must hold a watch of exactly this type. A null
            // pointer stays null through it, so no watch, a watch without a first value and a
            // signed-out account all end in nullopt.
            const auto* account = static_cast<const Watch<std::optional<UserEntity>>*>(m_authWatch.get());
            return account && account->hasValue() ? account->current() : std::nullopt;
        };
        return std::make_unique<LinksExportImportController>(
            LinksExportImportController::Services{linkRepository(), linksExportImportRepository(),
                                                  *m_linksExportFiles, currentUser(), workspaceLists(),
                                                  clock()},
            std::move(options));
    });
}

ClipboardDetection& AppContainer::clipboardDetection() {
    return provide(m_clipboardDetection, "ClipboardDetection", [&] {
        LinkListState* state = &linkListState();
        LinkRepository* links = &linkRepository();
        CurrentUser* user = &currentUser();
        ClipboardDetection::Presence presence;
        OpenLinkOriginalUrlNotifier* open = &openLinkOriginalUrl();
        presence.openLinkUrl = [open] { return open->url(); };
        // Every link of the workspace counts, not only the loaded rows of the filtered list.
        presence.listedUrls = [state, links, user]() -> QCoro::Task<QList<std::optional<QString>>> {
            // The scope is read on each call, so a switch of workspace between two checks is
            // respected.
            const WorkspaceScope scope = state->scope();
            // Only the workspace id and the rule for links without a workspace are taken over from
            // the list's scope. The last two flags are fixed to false, whatever the list currently
            // has there.
            const LinkListScope whole{scope.workspaceId, scope.treatNullAsPersonal, false, false};
            // One value is awaited from the watch and then used as a snapshot; the coroutine does
            // not go on following the list. idOrGuest() lets the same query serve the guest.
            const QList<LinkEntity> all = co_await firstValue(links->watchAllLinks(user->idOrGuest(), whole));
            QList<std::optional<QString>> urls;
            urls.reserve(all.size());
            // A link without an address is added as an empty optional, so three links, one of them
            // without a URL, give three entries.
            for (const LinkEntity& link : all)
                urls.append(link.url());
            co_return urls;
        };
        // The sign-in addresses of this configuration, which a second installation on the desktop shares.
        SignInAddresses own{AppFlavor::supabaseUrl(), AppFlavor::authCallbackUrl()};
        // The flavor's addresses are the default. A hosted client replaces both together, so the
        // sign-in and callback addresses come from one configuration and are not mixed.
        if (HostedClient* hosted = hostedClient())
            own = {hosted->config().url, hosted->config().callbackUrl};
        return std::make_unique<ClipboardDetection>(ClipboardDetectionService::Reader(), std::move(presence),
                                                    std::move(own));
    });
}

AppUpdate& AppContainer::appUpdate() {
    return provide(m_appUpdate, "AppUpdate", [&] {
        AppUpdateService::Options options;
        options.apiBaseUrl = AppFlavor::apiBaseUrl();
        options.packageVersion = QCoreApplication::applicationVersion();
        // The update check and the export's version both use buildNumber(), so the two cannot
        // disagree about the running build.
        options.buildNumber = buildNumber();
        options.production = AppFlavor::isProduction();
        options.clock = &clock();
        // A new service for every check; the options are copied into the check's own frame.
        auto check = [options]() -> QCoro::Task<std::optional<AppUpdateCheckResult>> {
            // As a local of the coroutine the service stays alive while the check is suspended,
            // and it is destroyed when the check ends.
            AppUpdateService service(options);
            std::optional<AppUpdateCheckResult> result = co_await service.checkForUpdate();
            co_return result;
        };
        // The check is handed over as a function, so AppUpdate can run it repeatedly without
        // holding a service between runs.
        return std::make_unique<AppUpdate>(std::move(check), &connectivityService());
    });
}

IdentityService& AppContainer::identityService() {
    return provide(m_identityService, "IdentityService",
                   [&] { return std::make_unique<IdentityService>(authRepository()); });
}

UserIdentities& AppContainer::userIdentities() {
    return provide(m_userIdentities, "UserIdentities",
                   [&] { return std::make_unique<UserIdentities>(identityService(), currentUser()); });
}

IdentityActions& AppContainer::identityActions() {
    return provide(m_identityActions, "IdentityActions",
                   [&] { return std::make_unique<IdentityActions>(identityService(), userIdentities()); });
}

// The remote source and the storage are prepared in members first, because the controller is given
// both by dereference. The pending link kept by a merge is picked up again through this controller
// when authMigration() completes a sign-in.
AccountMergeController& AppContainer::accountMerge() {
    return provide(m_accountMerge, "AccountMergeController", [&] {
        m_accountLinkRemote =
            std::make_unique<MobileAccountLinkRemoteSourceImpl>(*mobileApiClient(), clock());
        // Storage that is already set is kept. Otherwise an override from the container's
        // configuration wins over the shared keychain, which lets a caller of the container keep
        // merge data out of the real keychain.
        if (!m_mergeStorage)
            m_mergeStorage =
                m_overrides.secureStorage ? m_overrides.secureStorage : SecureStorageKeychain::shared();
        UserIdentities* identities = &userIdentities();
        // The reload is passed in as a callback, so the controller can have the list of identities
        // refreshed without depending on UserIdentities.
        return std::make_unique<AccountMergeController>(*m_accountLinkRemote, *m_mergeStorage,
                                                        identityService(), clock(),
                                                        [identities] { identities->reload(); });
    });
}

InviteFlowController& AppContainer::inviteFlow() {
    return provide(m_inviteFlow, "InviteFlowController", [&] {
        return std::make_unique<InviteFlowController>(backend().inviteRepository(), currentUser());
    });
}

WorkspaceDissolveControllers& AppContainer::workspaceDissolve() {
    return provide(m_workspaceDissolve, "WorkspaceDissolveControllers", [&] {
        // The factory makes a controller for one workspace id and looks up its collaborators when
        // it is called, so creating the family does not need the backend yet.
        return std::make_unique<WorkspaceDissolveControllers>([this](const QString& workspaceId) {
            return std::make_unique<WorkspaceDissolveController>(workspaceId, backend().workspaceRepository(),
                                                                 connectivityService(), activeWorkspace(),
                                                                 currentUser(), clock());
        });
    });
}

// Other accessors test m_authMigration directly: deletedAccountPurge() waits for the observer only
// if it exists by then, and makeSettingsFacts() connects to it only if it exists when the facts
// are made. Facts made before this call therefore do not recount when a sign-in sequence ends.
AuthMigrationObserver& AppContainer::authMigration() {
    return provide(m_authMigration, "AuthMigrationObserver", [&] {
        // The result is not used. The call comes first because m_authNotifier is read right after
        // it, and a notifier still missing then means that there is no authentication state to
        // observe, which throws.
        authState();
        if (!m_authNotifier)
            throw ProgrammingError("The sign-in sequences need the account's authentication state");
        AppDatabase& db = databaseOf(database(), "sign-in sequences");
        // The clean-up is owned by the container and lent to the observer, so it has to exist
        // before the observer is built. It receives the documents folder as a function, with the
        // override taking precedence over the application's own path.
        m_cacheClear = std::make_unique<PriorAccountCacheClear>(
            db, m_overrides.documentsDir ? m_overrides.documentsDir
                                         : std::function<QString()>(&AppPaths::documentsDir));
        AppBackendServices& services = backend();
        // The preferences go in as a function and are looked up when a sequence asks for them,
        // while the other services are resolved here.
        auto observer = std::make_unique<AuthMigrationObserver>(
            AuthMigrationServices{*m_authNotifier, services.syncRepository(), services.syncEngine(),
                                  connectivityService(), *deviceService(), mobileApiClient(), *m_cacheClear,
                                  [this]() -> PreferenceStore& { return preferences(); }, &clock()});
        // A provider link that an account merge left pending is completed after the sign-in's sync.
        observer->setCompletePendingAccountLink(
            [this](QString) { return accountMerge().completePendingLinkIfNeeded(); });
        // A session the server refused signs the user out unasked: say so until the user closes the notice.
        if (HostedClient* hosted = hostedClient()) {
            // The observer is the context of this connection, so it ends with the observer.
            // Without a hosted client neither this nor the withdrawal below is connected.
            QObject::connect(&hosted->auth(), &HostedAuthClient::sessionRejected, observer.get(), [this] {
                // The text is supplied as a function that asks L10n for the current wording when
                // it is called, rather than as a fixed string.
                SnackBarMessage notice =
                    wordedNotice([] { return L10n::instance().current().authSessionRejectedNotice(); });
                PromptHost::showUntilClosed(std::move(notice), screenServices().prompter(), !m_overrides.prompter);
            });
            // Signed in again, the notice no longer holds: it goes, and no longer covers the pages.
            CurrentUser* user = &currentUser();
            QObject::connect(user, &CurrentUser::changed, observer.get(), [this, user] {
                // With an overridden prompter no host is looked up, and the pointer stays null.
                // The withdrawal then does nothing, just as it does when no host or no snack bar
                // queue exists.
                PromptHost* host = m_overrides.prompter ? nullptr : PromptHost::current();
                // A change to a signed-out user leaves the notice standing. The notice is
                // identified by its text, so this must use the same L10n entry that showed it.
                if (user->isAuthenticated() && host && host->snackBars())
                    host->snackBars()->withdraw(L10n::instance().current().authSessionRejectedNotice());
            });
        }
        return observer;
    });
}

LastAuthSignInErrorNotifier& AppContainer::lastSignInError() {
    return provide(m_lastSignInError, "LastAuthSignInErrorNotifier",
                   [&] { return std::make_unique<LastAuthSignInErrorNotifier>(); });
}

BrowserSignInHandoff& AppContainer::browserSignInHandoff() {
    return provide(m_browserSignInHandoff, "BrowserSignInHandoff",
                   [&] { return std::make_unique<BrowserSignInHandoff>(); });
}

AuthActions& AppContainer::authActions() {
    return provide(m_authActions, "AuthActions", [&] {
        // Asking for the observer here creates it before any sign-out can run through these
        // actions. It also passes on the observer's demands: without a database or an
        // authentication state this call throws too.
        AuthMigrationObserver* observer = &authMigration();
        // The callback returns the observer's task, which gives AuthActions something to await so
        // that unsent changes can be pushed while the session still exists.
        return std::make_unique<AuthActions>(*authRepository(), &lastSignInError(), [observer] {
            return observer->pushPendingChangesBeforeSignOut();
        });
    });
}

} // namespace qm
