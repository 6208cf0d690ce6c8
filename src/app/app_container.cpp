// The data headers come first: column_def.h calls the global qHash, which qm's entity overloads would hide.
#include "data/database/app_database.h"
#include "data/database/daos/api_call_log_dao.h"
#include "data/database/daos/categories_dao.h"
#include "data/database/daos/links_dao.h"
#include "data/database/daos/tags_dao.h"

#include "app/app_container.h"

#include "app/app_backend_services.h"
#include "data/sync/category_catalogue_refresh.h"
#include "data/sync/sync_logger_service.h"

#include "app/database_opener.h"
#include "app/route_table.h"
#include "app/router.h"
#include "core/channels/channel_registry.h"
#include "core/config/app_environment.h"
#include "core/config/app_flavor.h"
#include "core/errors/programming_error.h"
#include "core/network/cancel_token.h"
#include "core/network/http_pipeline.h"
#include "core/network/mobile_api_client.h"
#include "core/network/processing_api_client.h"
#include "core/network/processing_log_interceptor.h"
#include "core/routing/auth_state_source.h"
#include "core/routing/pending_invite_source.h"
#include "presentation/state/browser_sign_in_handoff.h"
#include "presentation/state/pending_invite.h"
#include "core/services/app_mode_service.h"
#include "core/services/backend_health_probe.h"
#include "core/services/connectivity_service.h"
#include "core/services/identity_service.h"
#include "core/services/secure_storage_keychain.h"
#include "core/services/secure_storage_service.h"
#include "core/services/supabase_client_service.h"
#include "core/services/unified_device_service.h"
#include "core/storage/preference_store.h"
#include "core/utils/app_logger.h"
#include "core/utils/app_paths.h"
#include "core/utils/clock.h"
#include "core/utils/display_text.h"
#include "data/export/links_export_file_io.h"
#include "data/export/links_import_guest_applier.h"
#include "data/processing/content_processing_service.h"
#include "data/processing/entry_creation_service.h"
#include "data/processing/processing_environment.h"
#include "data/processing/processing_link_follow_up.h"
#include "data/processing/processing_link_merge_guard.h"
#include "data/processing/processing_link_poll_merger.h"
#include "data/processing/processing_link_store.h"
#include "data/processing/processing_queue_service.h"
#include "data/processing/title_edit_lock.h"
#include "data/remote/mobile_profile_remote_source_impl.h"
#include "data/remote/hosted/hosted_auth_client.h"
#include "data/remote/hosted/hosted_client.h"
#include "data/remote/link_actions_import_remote_source.h"
#include "data/remote/link_actions_remote_source.h"
#include "data/remote/mobile_account_link_remote_source_impl.h"
#include "data/remote/mobile_settings_remote_source_impl.h"
#include "data/remote/signed_in_user.h"
#include "data/remote/supabase_settings_remote_source.h"
#include "data/remote/video/video_metadata_service.h"
#include "data/repositories/api_call_log_repository_impl.h"
#include "data/repositories/auth_repository_impl.h"
#include "data/repositories/category_repository_impl.h"
#include "data/repositories/link_repository_impl.h"
#include "data/repositories/links_export_import_repository_impl.h"
#include "data/repositories/tag_repository_impl.h"
#include "data/sync/prior_account_cache_clear.h"
#include "data/sync/deleted_account_purge.h"
#include "data/sync/processing_state_reconciler.h"
#include "data/sync/sync_engine.h"
#include "domain/entities/link_processing_state.h"
#include "domain/entities/user_entity.h"
#include "domain/entities/user_settings_entity.h"
#include "domain/entities/workspace_entity.h"
#include "domain/repositories/sync_repository.h"
#include "domain/repositories/user_settings_repository.h"
#include "domain/repositories/watch.h"
#include "domain/usecases/capture_privacy.h"
#include "l10n/catalogue_locale.h"
#include "platform/file_storage/local_file_service.h"
#include "platform/share_intent/link_follow_up.h"
#include "platform/share_intent/share_intent_service.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/platform_actions.h"
#include "presentation/base/prompt_host.h"
#include "presentation/base/prompter.h"
#include "presentation/base/screen_services.h"
#include "presentation/providers/add_link_session.h"
#include "presentation/providers/ai_consent_notifier.h"
#include "presentation/providers/app_mode_state.h"
#include "presentation/providers/auth_snapshot_wait.h"
#include "presentation/providers/capture_workspace.h"
#include "presentation/providers/process_app_language.h"
#include "presentation/providers/processing_queue_notifier.h"
#include "presentation/providers/share_intake_reactions.h"
#include "presentation/view_models/link_editor/link_editor_prefill.h"
#include "presentation/providers/share_intake_user_binding.h"
#include "presentation/providers/share_settings.h"
#include "presentation/providers/user_settings_local_copy.h"
#include "presentation/providers/user_settings_notifier.h"
#include "presentation/state/account_merge_controller.h"
#include "presentation/state/active_workspace.h"
#include "presentation/state/app_update.h"
#include "presentation/state/auth_actions.h"
#include "presentation/state/auth_migration_observer.h"
#include "presentation/state/auth_state_notifier.h"
#include "presentation/state/clipboard_detection.h"
#include "presentation/state/connectivity_state.h"
#include "presentation/state/current_user.h"
#include "presentation/state/display_preferences.h"
#include "presentation/state/identity_actions.h"
#include "presentation/state/invite_flow_controller.h"
#include "presentation/state/last_auth_sign_in_error_notifier.h"
#include "presentation/state/link_health_scheduler.h"
#include "presentation/state/link_health_service.h"
#include "presentation/state/link_list_state.h"
#include "presentation/state/links_export_import_controller.h"
#include "presentation/state/sync_conflicts_state.h"
#include "presentation/state/sync_status_state.h"
#include "presentation/state/settings_auto_gates.h"
#include "presentation/state/sync_trigger_notifier.h"
#include "presentation/state/tag_category_state.h"
#include "presentation/state/user_identities.h"
#include "presentation/state/workspace_dissolve_controllers.h"
#include "presentation/state/workspace_lists.h"
#include "presentation/state/link_state_family.h"
#include "presentation/state/app_update_dismissed_version_notifier.h"
#include "presentation/state/conflict_actions.h"
#include "presentation/state/link_move_copy_controller.h"
#include "presentation/state/sync_actions.h"
#include "presentation/state/update_banner_state.h"

#include <QDesktopServices>
#include <QDeadlineTimer>

#include <algorithm>

namespace qm {

AppContainer::AppContainer(Overrides overrides, FailureObserver observer)
    : m_overrides(std::move(overrides)), m_observer(std::move(observer)),
      m_apiRequests(std::make_shared<CancelToken>()) {}

AppContainer::~AppContainer() {
    ++*m_processingPollEpoch;
    // A client given from outside may serve another container after this one.
    if (m_mobileApiClient && m_apiCancelSource)
        m_mobileApiClient->pipeline().removeCancelSource(m_apiCancelSource);
    if (m_urlOpenerSet && hostedClient())
        hostedClient()->auth().setUrlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); });
    // The screens' state first: it listens to everything below it.
    m_profileRemote.reset();
    m_tagActions.reset();
    m_updateBanner.reset();
    m_appUpdateDismissedVersion.reset();
    m_linkMoveCopy.reset();
    m_conflictActions.reset();
    m_syncActions.reset();
    m_linkStates.reset();
    m_authActions.reset();
    m_lastSignInError.reset();
    m_browserSignInHandoff.reset();
    m_authMigration.reset();
    m_cacheClear.reset();
    m_workspaceDissolve.reset();
    m_inviteFlow.reset();
    m_accountMerge.reset();
    m_accountLinkRemote.reset();
    m_identityActions.reset();
    m_userIdentities.reset();
    m_identityService.reset();
    m_clipboardDetection.reset();
    m_appUpdate.reset();
    m_linksExportImport.reset();
    m_linkHealthScheduler.reset();
    m_linkHealth.reset();
    m_userSettings.reset();
    m_userSettingsRepository.reset();
    m_settingsRealtime.reset();
    m_settingsRemote.reset();
    m_tagCategoryState.reset();
    m_displayPreferences.reset();
    m_linkListState.reset();
    m_workspaceLists.reset();
    m_activeWorkspace.reset();
    // Children first: the reactions listen to the service, the service uses the repository and the session,
    // the application mode listens to connectivity, the router to the auth state.
    m_shareIntake.reset();
    m_shareIntentService.reset();
    m_syncConflicts.reset();
    m_syncStatus.reset();
    m_syncTrigger.reset();
    m_addLinkSession.reset();
    m_linkFollowUp.reset();
    m_entryCreation.reset();
    m_appModeState.reset();
    m_appMode.reset();
    m_processingQueueNotifier.reset();
    m_processingQueue.reset();
    m_contentProcessing.reset();
    m_videoMetadata.reset();
    m_linkFollowUp.reset();
    m_backend.reset();
    m_authWatch.reset();
    m_connectivityState.reset();
    m_connectivity.reset();
    m_router.reset();
    m_authState.reset();
}

AppContainer::FailureObserver AppContainer::loggingObserver() {
    return [](const QString& provider, std::exception_ptr error) {
        AppLogger::error(QStringLiteral("Provider FAILED: ") + provider, QStringLiteral("AppContainer"),
                         {error, {}, {}, QStringLiteral("app")});
    };
}

Clock& AppContainer::clock() {
    return m_overrides.clock ? *m_overrides.clock : Clock::system();
}

PreferenceStore& AppContainer::preferences() {
    if (!m_overrides.preferences) {
        const auto error = std::make_exception_ptr(
            ProgrammingError("The preference store is opened by start-up and must be given as an override"));
        if (m_observer)
            m_observer(QStringLiteral("PreferenceStore"), error);
        std::rethrow_exception(error);
    }
    return *m_overrides.preferences;
}

DatabaseOpener* AppContainer::database() {
    if (!m_databaseMade && m_overrides.database) {
        provide(m_database, "AppDatabase", [&] {
            AppLogger::log(QStringLiteral("Creating AppDatabase (production)"),
                           QStringLiteral("DatabaseProvider"));
            return m_overrides.database();
        });
        m_databaseMade = true;
    }
    return m_database.get();
}

AuthStateSource& AppContainer::authState() {
    return provide(m_authState, "AuthStateSource", [&]() -> std::unique_ptr<AuthStateSource> {
        if (m_overrides.authState)
            return m_overrides.authState();
        // Without a hosted backend there is no account: the application runs as the guest.
        if (!hasBackend())
            return std::make_unique<SettableAuthState>();
        auto notifier = std::make_unique<AuthStateNotifier>(*authRepository(), &currentUser());
        notifier->start();
        m_authNotifier = notifier.get();
        return notifier;
    });
}

namespace {
std::shared_ptr<SecureStorageService> secureStorageOf(const AppContainerOverrides& overrides);
} // namespace

PendingInviteSource& AppContainer::pendingInvite() {
    return provide(m_pendingInvite, "PendingInviteSource", [&]() -> std::unique_ptr<PendingInviteSource> {
        if (m_overrides.pendingInvite)
            return m_overrides.pendingInvite();
        // The same secure store as the session's: a test that gives one keeps the invite off the keychain.
        return std::make_unique<PendingInvite>(*secureStorageOf(m_overrides));
    });
}

ScreenServices& AppContainer::screenServices() {
    return provide(m_screenServices, "ScreenServices", [&] {
        return std::make_unique<ScreenServices>(
            ScreenServices::Overrides{m_overrides.prompter, m_overrides.platformActions, m_overrides.documentsDir});
    });
}

Router& AppContainer::router() {
    return provide(m_router, "Router", [&] {
        AppLogger::log(QStringLiteral("Creating Router"), QStringLiteral("Router"));
        return std::make_unique<Router>(RouteTable::application(this), &authState(), &pendingInvite());
    });
}

namespace {

std::shared_ptr<SecureStorageService> secureStorageOf(const AppContainerOverrides& overrides) {
    return overrides.secureStorage ? overrides.secureStorage : SecureStorageKeychain::shared();
}

QString apiBaseUrlOf(const AppContainerOverrides& overrides) {
    return overrides.apiBaseUrl.isEmpty() ? AppFlavor::apiBaseUrl() : overrides.apiBaseUrl;
}

} // namespace

std::shared_ptr<UnifiedDeviceService> AppContainer::deviceService() {
    provide(m_deviceService, "UnifiedDeviceService", [&] {
        DatabaseOpener* opener = database();
        return std::make_shared<UnifiedDeviceService>(apiBaseUrlOf(m_overrides), secureStorageOf(m_overrides),
                                                      opener ? opener->appDatabase() : nullptr);
    });
    return m_deviceService;
}

ConnectivityService& AppContainer::connectivityService() {
    return provide(m_connectivity, "ConnectivityService", [&] {
        if (m_overrides.connectivity)
            return m_overrides.connectivity();
        Clock* limits = &clock();
        auto probe = [base = AppFlavor::apiBaseUrl(), limits] {
            HealthProbeOptions options;
            options.clock = limits;
            return probeQuillmereHealth(base, options);
        };
        ConnectivityService::Options options;
        options.clock = limits;
        auto service = std::make_unique<ConnectivityService>(std::move(probe), options);
        service->installTransportReporter();
        return service;
    });
}

ConnectivityState& AppContainer::connectivityState() {
    return provide(m_connectivityState, "ConnectivityState",
                   [&] { return std::make_unique<ConnectivityState>(&connectivityService()); });
}

AppModeService& AppContainer::appModeService() {
    return provide(m_appMode, "AppModeService", [&] {
        // The queue ignores start requests while the user's consent is missing.
        std::shared_ptr<ProcessingQueueService> queue = processingQueueService();
        if (queue)
            processingQueue();
        AppModeService::CatchUp catchUp;
        if (hasBackend() && database())
            catchUp = [this] { reconcileProcessingState(); };
        // Going online starts the queue by itself: only while processing is automatic on this device.
        std::shared_ptr<ProcessingQueueControl> control;
        if (queue)
            control = std::make_shared<GatedProcessingQueue>(
                queue, [this] { return settingsAutoGates().autoProcessEnabled(); });
        return std::make_unique<AppModeService>(connectivityService(), std::move(catchUp), std::move(control));
    });
}

AppModeState& AppContainer::appModeState() {
    return provide(m_appModeState, "AppModeState",
                   [&] { return std::make_unique<AppModeState>(appModeService()); });
}

namespace {

const QString kProviderTag = QStringLiteral("ShareIntentProvider");
// How long a capture waits for the settings of a user whose choice the device does not know yet.
constexpr std::chrono::milliseconds kCapturePrivacyWait{5000};

AppDatabase& openedDatabase(DatabaseOpener* opener, const char* what) {
    AppDatabase* db = opener ? opener->appDatabase() : nullptr;
    if (!db)
        throw ProgrammingError(std::string("The ") + what + " needs the application database");
    return *db;
}

const QString kRepositoryTag = QStringLiteral("RepositoryProviders");

// How long closing the application waits, in all, for a running sync and account sequence to stop (they end
// within moments once their requests are cancelled; the bound is for what never yields).
constexpr std::chrono::milliseconds kSyncShutdownBound{5000};
// How long a running sync may go on by itself when the application closes, before its requests are ended.
constexpr std::chrono::milliseconds kSyncShutdownGrace{1000};

// The token of the container's API requests while the container lives (none after).
std::function<std::optional<CancelToken>()> apiRequestCancel(const std::shared_ptr<CancelToken>& shared) {
    return [weak = std::weak_ptr<CancelToken>(shared)]() -> std::optional<CancelToken> {
        if (const std::shared_ptr<CancelToken> token = weak.lock())
            return *token;
        return std::nullopt;
    };
}

} // namespace

std::function<QString()> AppContainer::documentsDir() const {
    return m_overrides.documentsDir ? m_overrides.documentsDir : std::function<QString()>(&AppPaths::documentsDir);
}

LinkRepository& AppContainer::linkRepository() {
    return provide(m_linkRepository, "LinkRepository", [&]() -> std::unique_ptr<LinkRepository> {
        AppDatabase& db = openedDatabase(database(), "link repository");
        AppLogger::log(QStringLiteral("Creating LinkRepository"), kRepositoryTag);
        // Without an account copy, move and translation report that they are not available.
        std::shared_ptr<MobileLinkActionsRemoteSource> remote;
        AuthRepository* auth = nullptr;
        if (hasBackend()) {
            remote = std::make_shared<MobileLinkActionsRemoteSource>(mobileApiClient());
            auth = authRepository().get();
        }
        return std::make_unique<LinkRepositoryImpl>(LinkRepositoryImpl::Collaborators{
            db.linksDao(), db.tagsDao(), clock(), m_overrides.preferences.get(), std::move(remote), auth,
            LocalFileService(documentsDir())});
    });
}

TagRepository& AppContainer::tagRepository() {
    return provide(m_tagRepository, "TagRepository", [&]() -> std::unique_ptr<TagRepository> {
        AppDatabase& db = openedDatabase(database(), "tag repository");
        AppLogger::log(QStringLiteral("Creating TagRepository"), kRepositoryTag);
        return std::make_unique<TagRepositoryImpl>(db.tagsDao());
    });
}

CategoryRepository& AppContainer::categoryRepository() {
    return provide(m_categoryRepository, "CategoryRepository", [&]() -> std::unique_ptr<CategoryRepository> {
        AppDatabase& db = openedDatabase(database(), "category repository");
        AppLogger::log(QStringLiteral("Creating CategoryRepository"), kRepositoryTag);
        return std::make_unique<CategoryRepositoryImpl>(db.categoriesDao());
    });
}

ApiCallLogRepository& AppContainer::apiCallLogRepository() {
    return provide(m_apiCallLogRepository, "ApiCallLogRepository",
                   [&]() -> std::unique_ptr<ApiCallLogRepository> {
                       AppDatabase& db = openedDatabase(database(), "call-log repository");
                       AppLogger::log(QStringLiteral("Creating ApiCallLogRepository"), kRepositoryTag);
                       return std::make_unique<ApiCallLogRepositoryImpl>(db.apiCallLogDao());
                   });
}

LinksExportImportRepository& AppContainer::linksExportImportRepository() {
    return provide(m_linksExportImportRepository, "LinksExportImportRepository",
                   [&]() -> std::unique_ptr<LinksExportImportRepository> {
                       // A signed-in import goes through the API; the guest's is applied locally.
                       std::shared_ptr<LinksImportRemoteSource> remote;
                       if (hasBackend())
                           remote = std::make_shared<MobileLinksImportRemoteSource>(mobileApiClient());
                       return std::make_unique<LinksExportImportRepositoryImpl>(
                           std::move(remote), std::make_unique<LinksImportGuestApplier>(linkRepository()));
                   });
}

AiConsentNotifier& AppContainer::aiConsent() {
    return provide(m_aiConsent, "AiConsentNotifier",
                   [&] { return std::make_unique<AiConsentNotifier>(preferences()); });
}

ProcessingLinkStore* AppContainer::processingStore() {
    if (!m_processingStore) {
        DatabaseOpener* opener = database();
        AppDatabase* db = opener ? opener->appDatabase() : nullptr;
        if (db)
            m_processingStore = std::make_unique<ProcessingLinkStore>(*db, clock());
    }
    return m_processingStore.get();
}

ProcessingApiClient& AppContainer::processingApiClient() {
    return provide(m_processingApiClient, "ProcessingApiClient", [&] {
        std::unique_ptr<ProcessingApiClient> client =
            m_overrides.processingApiClient
                ? m_overrides.processingApiClient()
                : std::make_unique<ProcessingApiClient>(
                      ProcessingApiConfig::fromEnvironment(AppEnvironment::instance()), &clock());
        client->addStandardInterceptors(&clock());
        return client;
    });
}

namespace {

// A new link that could not reach the server before processing: the backend's sync log hears of it.
QCoro::Task<void> reportProcessPushFailed(AppContainer* container, QString linkId, QString userId) {
    std::shared_ptr<UnifiedDeviceService> devices = container->deviceService();
    SyncLoggerService& logger = container->backend().syncLogger();
    const QString deviceId = co_await devices->deviceIdForHeaders(false);
    OrderedJsonObject data;
    data.insert(QStringLiteral("link_id"), linkId);
    logger.logSyncEvent(deviceId, QStringLiteral("process_push_failed"), userId,
                        SyncEventDetails{.eventData = data, .severity = SyncLoggerService::kSeverityError});
}

// The processing services' view of the container: the signed-in user (or the guest), the user's consent and
// settings are read at each call.
ProcessingEnvironment processingEnvironmentOf(AppContainer& container) {
    ProcessingLinkStore* store = container.processingStore();
    if (!store)
        throw ProgrammingError("Processing needs the application database");
    ProcessingEnvironment environment;
    environment.store = store;
    environment.clock = &container.clock();
    environment.categories = &container.categoryRepository();
    environment.tags = &container.tagRepository();
    environment.signedInUserId = [&container] { return container.signedInUserId(); };
    environment.isTitleLocked = [](const QString& linkId) { return TitleEditLock::shared().isSet(linkId); };
    environment.videoMetadata = &container.videoMetadataService();
    // A signed-in user's row must be on the server before the backend is asked about it.
    if (container.hasBackend()) {
        environment.sync = &container.syncRepository();
        environment.reportPushFailed = [&container](QString linkId, QString userId) {
            return reportProcessPushFailed(&container, std::move(linkId), std::move(userId));
        };
    }
    AiConsentNotifier* consent = &container.aiConsent();
    environment.consentGranted = [consent] { return consent->isGranted(); };
    PreferenceStore* preferences = &container.preferences();
    // The opt-in is the current user's own (the guest's without one): never another account's.
    environment.processPrivate = [preferences, &container] {
        return UserSettingsLocalCopy(*preferences)
            .read(container.signedInUserId().value_or(kGuestUserId), container.clock().now())
            .processPrivateEnabled();
    };
    environment.appLanguage = [preferences] {
        return processAppLanguage(
            preferences->getString(QString::fromLatin1(kAppLanguagePreferenceKey)).value_or(QString()));
    };
    return environment;
}

} // namespace

VideoMetadataService& AppContainer::videoMetadataService() {
    return provide(m_videoMetadata, "VideoMetadataService", [&] {
        VideoMetadataOptions options;
        options.clock = &clock();
        return std::make_unique<VideoMetadataService>(std::move(options));
    });
}

ContentProcessingService& AppContainer::contentProcessingService() {
    return provide(m_contentProcessing, "ContentProcessingService", [&] {
        return std::make_unique<ContentProcessingService>(
            processingApiClient(), makeContentProcessingSteps(processingEnvironmentOf(*this)));
    });
}

std::shared_ptr<ProcessingQueueService> AppContainer::processingQueueService() {
    if (!m_processingQueue && processingStore()) {
        provide(m_processingQueue, "ProcessingQueueService", [&] {
            ContentProcessingService* processing = &contentProcessingService();
            auto processor = [processing](QString id) { return processing->processEntry(std::move(id)); };
            return std::make_shared<ProcessingQueueService>(
                makeProcessingQueueSteps(processingEnvironmentOf(*this), std::move(processor)));
        });
    }
    return m_processingQueue;
}

ProcessingQueueNotifier& AppContainer::processingQueue() {
    return provide(m_processingQueueNotifier, "ProcessingQueue", [&] {
        std::shared_ptr<ProcessingQueueService> queue = processingQueueService();
        if (!queue)
            throw ProgrammingError("The processing queue needs the application database");
        AiConsentNotifier* consent = &aiConsent();
        // Enriched rows reach the server with the next (debounced) sync; nothing syncs without an account.
        std::function<void()> triggerSync;
        if (hasBackend())
            triggerSync = [this] { syncTrigger().requestSync(); };
        // A reconnect restarts the queue only while processing is automatic on this device.
        return std::make_unique<ProcessingQueueNotifier>(
            *queue, connectivityService(),
            [this, consent] { return consent->isGranted() && settingsAutoGates().autoProcessEnabled(); },
            std::move(triggerSync));
    });
}

EntryCreationService& AppContainer::entryCreationService() {
    return provide(m_entryCreation, "EntryCreationService", [&] {
        AiConsentNotifier* consent = &aiConsent();
        // Read, never built here: before the application mode exists the application counts as offline
        // and the queue takes the link up once it is online.
        auto mode = [this] { return m_appMode ? m_appMode->currentMode() : AppMode::offline; };
        // After processing, a signed-in user's link is polled until the server's enrichment is final.
        EntryCreationService::PollStep poll;
        EntryCreationService::TitleReader readTitle;
        if (hasBackend()) {
            poll = [this](QString linkId, std::optional<QString> titleAtStart) {
                return pollProcessingState(std::move(linkId), std::move(titleAtStart));
            };
            readTitle = [this](QString linkId) -> QCoro::Task<std::optional<QString>> {
                const std::optional<QString> userId = signedInUserId();
                ProcessingLinkStore* store = processingStore();
                if (!userId || !store)
                    co_return std::nullopt;
                const std::optional<LinkEntity> link = co_await store->getLink(linkId, *userId);
                co_return link ? std::optional<QString>(link->title()) : std::nullopt;
            };
        }
        // With automatic processing off a new capture is only stored; it is processed when the user asks.
        return std::make_unique<EntryCreationService>(
            mode, contentProcessingService(),
            [this, consent] { return consent->isGranted() && settingsAutoGates().autoProcessEnabled(); },
            std::move(poll), std::move(readTitle));
    });
}

LinkFollowUp& AppContainer::linkFollowUp() {
    if (!m_linkFollowUp) {
        if (m_overrides.linkFollowUp)
            m_linkFollowUp = m_overrides.linkFollowUp;
        else if (processingStore()) {
            // A link that is not processed right away reaches the server by itself when someone is signed in.
            // That push is automatic sync: with the switch off the link waits for the user's own sync.
            ProcessingLinkFollowUp::Push push;
            if (hasBackend())
                push = [this](QString linkId) -> QCoro::Task<bool> {
                    if (!settingsAutoGates().autoSyncEnabled())
                        co_return false;
                    co_return co_await syncRepository().pushLinkToRemoteIfOnline(std::move(linkId));
                };
            m_linkFollowUp =
                std::make_shared<ProcessingLinkFollowUp>(entryCreationService(), std::move(push));
        } else
            m_linkFollowUp = std::make_shared<NoLinkFollowUp>();
    }
    return *m_linkFollowUp;
}

ShareBehaviourNotifier& AppContainer::shareBehaviour() {
    return provide(m_shareBehaviour, "ShareBehaviourNotifier",
                   [&] { return std::make_unique<ShareBehaviourNotifier>(preferences()); });
}

DefaultSaveWorkspaceNotifier& AppContainer::defaultSaveWorkspace() {
    return provide(m_defaultSaveWorkspace, "DefaultSaveWorkspaceNotifier", [&] {
        auto notifier = std::make_unique<DefaultSaveWorkspaceNotifier>(preferences(),
                                                                       [this] { return signedInUserId(); });
        // Every user has a choice of their own: a change of user reads it again.
        QObject::connect(&signedInUser(), &SignedInUser::userChanged, notifier.get(),
                         [raw = notifier.get()] { raw->reload(); });
        return notifier;
    });
}

AddLinkSessionNotifier& AppContainer::addLinkSession() {
    return provide(m_addLinkSession, "AddLinkSessionNotifier", [&] {
        // A cancelled prefill's copied attachment is not kept; it lies where the share intake copied it.
        return std::make_unique<AddLinkSessionNotifier>([documents = documentsDir()](const QString& storedPath) {
            [](LocalFileService files, QString path) -> QCoro::Task<void> {
                try {
                    co_await files.deleteFile(path);
                } catch (...) {
                    AppLogger::error(QStringLiteral("Could not remove abandoned attachment"),
                                     QStringLiteral("AddLinkSession"),
                                     {std::current_exception(), {}, {}, {}});
                }
            }(LocalFileService(documents), storedPath);
        });
    });
}

ShareIntentService& AppContainer::shareIntentService() {
    return provide(m_shareIntentService, "ShareIntentService", [&] {
        AppLogger::log(QStringLiteral("Creating ShareIntentService (provider rebuild — listen again)"),
                       kProviderTag);
        AppLogger::log(QStringLiteral("Creating ShareIntentService"), kProviderTag);
        LinkRepository& links = linkRepository();
        LinkFollowUp& followUp = linkFollowUp();
        ShareIntentService::Callbacks callbacks;
        if (hasBackend()) {
            // The signed-in user's active team, else the default save workspace, else the personal one.
            ShareIntakeUserBinding{&currentUser(), &activeWorkspace(), &workspaceLists(),
                                   &defaultSaveWorkspace()}
                .applyTo(callbacks);
        } else {
            callbacks.currentUserId = [] { return kGuestUserId; };
            callbacks.resolveWorkspaceId = [this] {
                // Without an account there are no teams: the default save workspace decides, and with
                // nothing listed that is the personal workspace.
                return resolveCaptureWorkspaceIdWith([] { return std::optional<WorkspaceEntity>(); },
                                                     [this] { return defaultSaveWorkspace().workspaceId(); },
                                                     [] { return QList<WorkspaceEntity>(); },
                                                     [] { return std::optional<QString>(); });
            };
        }
        callbacks.prefersPrefillDialog = [this] {
            return shareBehaviour().behaviour() == ShareBehaviour::showDialog;
        };
        callbacks.initialIsPrivateFor = [this](const QString& sourceType) {
            // The user's own defaults: the settings once they are loaded, else the device's copy of them.
            if (m_userSettings)
                return m_userSettings->initialIsPrivateFor(sourceType);
            const UserSettingsEntity settings =
                UserSettingsLocalCopy(preferences()).read(signedInUserId().value_or(kGuestUserId), clock().now());
            return CapturePrivacy::initialIsPrivateFor(sourceType, settings.defaultFilesPrivate(),
                                                       settings.defaultLinksPrivate());
        };
        callbacks.waitForPrivacyDefaults = [this]() -> QCoro::Task<void> {
            // A share that starts the program arrives before the settings are loaded: a user without a copy
            // on this device waits for them a little rather than storing the link in the open.
            if (hostedClient() && signedInUserId())
                co_await userSettings().waitForPrivacyDefaults(kCapturePrivacyWait);
        };
        callbacks.waitUntilReady = [this]() { return waitForAuthSnapshot(authState(), clock()); };
        callbacks.pushToRemote = [&followUp](QString id) { return followUp.pushLinkToRemoteIfOnline(id); };
        callbacks.onEntryCreated = [&followUp](QString id) { return followUp.onEntryCreated(id); };
        ChannelRegistry& messenger =
            m_overrides.messenger ? *m_overrides.messenger : ChannelRegistry::instance();
        return std::make_unique<ShareIntentService>(links, LocalFileService(documentsDir()),
                                                    std::make_unique<ChannelShareIntentSource>(
                                                        messenger, [this](const QString& invite) {
                                                            router().go(invite);
                                                        }),
                                                    std::move(callbacks), clock());
    });
}

ShareIntakeReactions& AppContainer::shareIntake() {
    return provide(m_shareIntake, "ShareIntakeReactions", [&] {
        LinkRepository& links = linkRepository();
        Clock& time = clock();
        std::weak_ptr<ProcessingQueueService> queue = processingQueueService();
        auto reprocess = [this, &links, &time, queue](QString linkId) -> QCoro::Task<bool> {
            const QString userId = signedInUserId().value_or(kGuestUserId);
            const auto link = co_await links.getLinkById(linkId, userId);
            if (!link)
                co_return false;
            LinkEntity::Fields fields = link->fields();
            fields.aiProcessingState = LinkProcessingState::pendingReprocess;
            fields.updatedAt = time.now().toLocalTime();
            // Only what enrichment wrote goes: the content hash stays, or the next share of the same URL would
            // not find this link and store it twice.
            fields.aiProcessingError.reset();
            fields.contentSummary.reset();
            fields.aiTags.reset();
            fields.aiModelUsed.reset();
            fields.rawInformation.reset();
            co_await links.updateLink(LinkEntity(std::move(fields)));
            // An explicit request of the user: taken even when the link had failed too often before.
            if (const auto processingQueue = queue.lock())
                processingQueue->requestReprocess(linkId);
            co_return true;
        };
        // After a save the user is asked for AI consent once; granting it starts the queue.
        ShareIntakeConsent consent;
        consent.consent = &aiConsent();
        consent.triggerProcessing = [this, queue]() -> QCoro::Task<void> {
            if (!settingsAutoGates().autoProcessEnabled())
                co_return;
            if (const auto processingQueue = queue.lock())
                co_await processingQueue->triggerIfIdle();
        };
        auto reactions = std::make_unique<ShareIntakeReactions>(&shareIntentService(), &addLinkSession(),
                                                                reprocess, std::move(consent));
        // The add-link editor opens on the router's stack (read when a share arrives, not now).
        ShareIntakeEditorHost editors;
        editors.currentLocation = [this] { return router().currentLocation(); };
        editors.popTop = [this] { router().pop(); };
        editors.openEditor = [this](const PendingAddLinkPrefill& prefill) {
            router().push(QStringLiteral("/link/new"), prefillToVariant(prefill));
        };
        reactions->setEditorHost(std::move(editors));
        return reactions;
    });
}

HostedClient* AppContainer::hostedClient() {
    if (m_overrides.hostedClient)
        return m_overrides.hostedClient;
    return SupabaseClientService::isInitialized() ? &SupabaseClientService::client() : nullptr;
}

bool AppContainer::hasBackend() {
    return m_overrides.authRepository || hostedClient();
}

std::shared_ptr<AuthRepository> AppContainer::authRepository() {
    provide(m_authRepository, "AuthRepository", [&]() -> std::shared_ptr<AuthRepository> {
        if (m_overrides.authRepository)
            return m_overrides.authRepository;
        HostedClient* hosted = hostedClient();
        if (!hosted)
            throw ProgrammingError("The account needs the hosted backend");
        // The browser sign-in opens its address through the screens' platform actions (only a web address
        // goes out); the hosted client outlives the container, which takes the opener back when it ends.
        // Where no browser can be opened, a waiting sign-in's address goes to the sign-in page instead: the
        // flow stays open, so the callback that a second start of the program hands over still completes it.
        PlatformActions* platform = &screenServices().platform();
        BrowserSignInHandoff* handoff = &browserSignInHandoff();
        hosted->auth().setUrlOpener([this, platform, handoff](const QUrl& url) {
            if (platform->openWebUrl(url.toString()))
                return true;
            if (!handoff->takeOver(url))
                return false;
            // A sign-in started elsewhere (the account hub) is shown there too; after this turn, not while
            // the sign-in is still starting. The handoff ends with the container, and the call with it.
            QMetaObject::invokeMethod(
                handoff,
                [this] {
                    Router& pages = router();
                    if (QUrl(pages.currentLocation()).path() != QLatin1String("/auth"))
                        pages.push(QStringLiteral("/auth"));
                },
                Qt::QueuedConnection);
            return true;
        });
        m_urlOpenerSet = true;
        // A sign-in whose wait lapsed still signs in by its callback: its address is done with then.
        QObject::connect(&hosted->auth(), &HostedAuthClient::authStateChanged, handoff, [handoff](const AuthState& state) {
            if (state.session)
                handoff->signedIn();
        });
        // The keychain is process-wide and outlives the container.
        return std::make_shared<AuthRepositoryImpl>(*hosted, *secureStorageOf(m_overrides), clock());
    });
    return m_authRepository;
}

std::shared_ptr<MobileApiClient> AppContainer::mobileApiClient() {
    provide(m_mobileApiClient, "MobileApiClient", [&]() -> std::shared_ptr<MobileApiClient> {
        std::shared_ptr<MobileApiClient> client = m_overrides.mobileApiClient;
        if (!client) {
            // The hosted client lives for the process: the API client borrows it as its token source.
            std::shared_ptr<AccessTokenSource> tokens;
            if (HostedClient* hosted = hostedClient())
                tokens = std::shared_ptr<AccessTokenSource>(std::shared_ptr<AccessTokenSource>(), hosted);
            MobileApiClient::Options options;
            options.clock = &clock();
            client = std::make_shared<MobileApiClient>(apiBaseUrlOf(m_overrides), std::move(tokens),
                                                       deviceService(), options);
        }
        // The signed-in user's id names the personal workspace on this device until the server tells its own
        // id; a request made before any sync (an import, a move) must not send it either.
        m_apiCancelSource = client->pipeline().addCancelSource(apiRequestCancel(m_apiRequests));
        client->setPersonalWorkspaceStandIn(signedInUser().userId());
        QObject::connect(&signedInUser(), &SignedInUser::userChanged, &signedInUser(),
                         [weak = std::weak_ptr<MobileApiClient>(client)](const QString& userId) {
                             if (const std::shared_ptr<MobileApiClient> api = weak.lock())
                                 api->setPersonalWorkspaceStandIn(userId);
                         });
        return client;
    });
    return m_mobileApiClient;
}

void AppContainer::followAuthentication() {
    m_signedInUser = std::make_unique<SignedInUser>();
    m_currentUser = std::make_unique<CurrentUser>();
    if (!hasBackend())
        return;
    std::shared_ptr<Watch<std::optional<UserEntity>>> watch = authRepository()->watchAuthState();
    m_authWatch = watch;
    auto apply = [this, raw = watch.get()] {
        if (!raw->hasValue())
            return;
        const std::optional<UserEntity>& user = raw->current();
        std::optional<QString> id;
        if (user && !user->isGuest())
            id = user->id();
        if (id.value_or(QString()) != m_signedInUser->userId()) {
            ++*m_processingPollEpoch;
            // What the earlier account still waits for (a sync run's request on a stalled network) would
            // only hold up the sign-out's clean-up: its runs send nothing more for it anyway.
            if (!m_signedInUser->userId().isEmpty())
                endApiRequests(QStringLiteral("The signed-in account changed"), false);
            // Requests go out again for the account that signs in; nobody's session sends none.
            if (id && !m_disposed && m_apiRequests->isCancelled())
                *m_apiRequests = CancelToken();
        }
        m_signedInUser->setUserId(id.value_or(QString()));
        m_currentUser->setId(id);
    };
    QObject::connect(watch.get(), &WatchBase::changed, m_signedInUser.get(), apply);
    apply();
}

SignedInUser& AppContainer::signedInUser() {
    if (!m_signedInUser)
        followAuthentication();
    return *m_signedInUser;
}

CurrentUser& AppContainer::currentUser() {
    if (!m_currentUser)
        followAuthentication();
    return *m_currentUser;
}

std::optional<QString> AppContainer::signedInUserId() {
    const QString& id = signedInUser().userId();
    if (id.isEmpty() || id == kGuestUserId)
        return std::nullopt;
    return id;
}

AppBackendServices& AppContainer::backend() {
    return provide(m_backend, "AppBackendServices", [&] {
        AppDatabase& db = openedDatabase(database(), "signed-in side");
        AppBackendServices::Inputs inputs;
        inputs.database = &db;
        inputs.clock = &clock();
        inputs.connectivity = &connectivityService();
        inputs.api = mobileApiClient();
        inputs.auth = authRepository();
        inputs.devices = deviceService();
        inputs.storage = secureStorageOf(m_overrides);
        inputs.signedInUser = &signedInUser();
        inputs.documentsDir = m_overrides.documentsDir ? m_overrides.documentsDir
                                                       : std::function<QString()>(&AppPaths::documentsDir);
        PreferenceStore* preferences = m_overrides.preferences.get();
        // Language and region both count: Hong Kong Chinese has a catalogue of its own.
        inputs.catalogueLocale = CatalogueLocaleReader([preferences]() -> std::optional<LocaleTag> {
            if (!preferences)
                return std::nullopt;
            return chosenInterfaceLocale(
                preferences->getString(QString::fromLatin1(kAppLanguagePreferenceKey)).value_or(QString()));
        });
        inputs.allowApiOriginMedia = !AppFlavor::isProduction();
        // Links a person saved into a workspace they lost, which the server never had, are kept in My Links:
        // say so until the person closes the notice (a prompter given instead, as in tests, just shows it).
        inputs.unsentLinksKept = [this](int count) {
            SnackBarMessage notice = wordedNotice(
                [count] { return L10n::instance().current().workspaceRevokedUnsentLinksKept(count); });
            PromptHost::showUntilClosed(std::move(notice), screenServices().prompter(), !m_overrides.prompter);
        };
        inputs.requestCancel = apiRequestCancel(m_apiRequests);
        AppLogger::log(QStringLiteral("Creating the sync engine and the signed-in repositories"),
                       kRepositoryTag);
        auto services = std::make_unique<AppBackendServices>(std::move(inputs));
        // Category names are stored in the language they were pulled in: a new interface language (chosen
        // here or arriving with the account's settings) pulls them again rather than waiting for a sync.
        if (preferences)
            QObject::connect(&displayPreferences(), &DisplayPreferences::languageChanged,
                             &services->categoryCatalogueRefresh(), &CategoryCatalogueRefresh::refresh);
        return services;
    });
}

SyncRepository& AppContainer::syncRepository() {
    return backend().syncRepository();
}

SyncTriggerNotifier& AppContainer::syncTrigger() {
    return provide(m_syncTrigger, "SyncTriggerNotifier", [&] {
        auto trigger = std::make_unique<SyncTriggerNotifier>(
            syncRepository(), [this] { return signedInUserId(); }, clock());
        trigger->setAutoSyncGate([this] { return settingsAutoGates().autoSyncEnabled(); });
        return trigger;
    });
}

SyncStatusState& AppContainer::syncStatus() {
    return provide(m_syncStatus, "SyncStatusState", [&] {
        auto state = std::make_unique<SyncStatusState>(syncRepository(), [this] { return signedInUserId(); });
        QObject::connect(&currentUser(), &CurrentUser::changed, state.get(), &SyncStatusState::userChanged);
        return state;
    });
}

SyncConflictsState& AppContainer::syncConflicts() {
    return provide(m_syncConflicts, "SyncConflictsState", [&] {
        auto state =
            std::make_unique<SyncConflictsState>(syncRepository(), [this] { return signedInUserId(); });
        QObject::connect(&currentUser(), &CurrentUser::changed, state.get(),
                         &SyncConflictsState::userChanged);
        return state;
    });
}

void AppContainer::reconcileProcessingState() {
    // Heals the processing state of a signed-in user's unfinished links; failures end quietly.
    // The container may close, or the user change, while the device id is read: the epoch tells, since
    // it outlives the container. The reconciler guards its own waits.
    if (m_disposed)
        return;
    [](AppContainer* self, std::shared_ptr<quint64> epoch) -> QCoro::Task<void> {
        const quint64 started = *epoch;
        const std::optional<QString> userId = self->signedInUserId();
        if (!userId)
            co_return;
        try {
            std::shared_ptr<UnifiedDeviceService> devices = self->deviceService();
            const QString deviceId = co_await devices->deviceIdForHeaders(false);
            if (*epoch != started)
                co_return;
            ProcessingStateReconciler& reconciler = self->backend().processingReconciler();
            co_await reconciler.reconcile(deviceId, *userId);
        } catch (const std::exception&) {
        }
    }(this, m_processingPollEpoch);
}

QCoro::Task<void> AppContainer::pollProcessingState(QString linkId, std::optional<QString> titleAtStart) {
    const std::optional<QString> userId = signedInUserId();
    if (!userId || m_disposed)
        co_return;
    AppDatabase& db = openedDatabase(database(), "processing poll");
    // A merger of its own for every link: it keeps nothing between calls.
    std::shared_ptr<MobileApiClient> api = mobileApiClient();
    ProcessingLinkPollMerger merger(*api, db, clock(), TitleEditLock::shared(),
                                    ProcessingLinkMergeGuard::shared());
    // A change of user or the end of the container ends the poll: the epoch is shared, so a poll waking
    // after the container is gone reads it safely.
    merger.setCancelled([epoch = m_processingPollEpoch, started = *m_processingPollEpoch] {
        return *epoch != started;
    });
    co_await merger.pollRemoteAiStateIfNeeded(linkId, *userId, std::move(titleAtStart));
}

void AppContainer::endApiRequests(const QString& reason, bool renew) {
    CancelToken ended = *m_apiRequests;
    if (renew)
        *m_apiRequests = CancelToken();
    ended.cancel(reason);
}

QCoro::Task<void> AppContainer::dispose() {
    if (m_disposed)
        co_return;
    m_disposed = true;
    ++*m_processingPollEpoch;
    // Nothing waits on the network from here on: the requests running end now as cancelled, and every one
    // sent later fails at once, so a sync run or an account sequence ends within moments whatever the
    // network does. A push cut short stays pending (it is confirmed only by the server's answer) and goes
    // out at the next start.
    // A run on a network that answers gets a moment to end by itself first, so that a push the server has
    // just taken is confirmed here too.
    const QDeadlineTimer bound(kSyncShutdownBound);
    if (m_backend)
        co_await m_backend->syncEngine().shutDown(kSyncShutdownGrace);
    endApiRequests(QStringLiteral("The application is closing"), false);
    if (m_backend) {
        // A running sync ends before the database closes, or is left after the bound.
        co_await m_backend->syncEngine().shutDown(
            std::chrono::milliseconds(std::max<qint64>(bound.remainingTime(), 0)));
        CategoryCatalogueRefresh& categories = m_backend->categoryCatalogueRefresh();
        categories.close();
        co_await categories.waitUntilIdle();
    }
    // No link is taken after this: the database closes below.
    // A running change of user ends before the database closes (or is left after the bound).
    const std::chrono::milliseconds left(std::max<qint64>(bound.remainingTime(), 0));
    if (m_authMigration && !co_await m_authMigration->waitUntilIdle(left))
        AppLogger::log(QStringLiteral("Closing while an account sequence is still going"), kProviderTag);
    if (m_deletedAccountPurge)
        co_await m_deletedAccountPurge->waitUntilIdle();
    if (m_accountMerge)
        m_accountMerge->dispose();
    if (m_workspaceDissolve)
        m_workspaceDissolve->dispose();
    if (m_linksExportImport)
        m_linksExportImport->dispose();
    if (m_processingQueueNotifier)
        m_processingQueueNotifier->dispose();
    if (m_processingQueue)
        m_processingQueue->dispose();
    if (m_appMode)
        m_appMode->dispose();
    if (m_connectivity)
        m_connectivity->dispose();
    if (m_shareIntentService) {
        AppLogger::log(QStringLiteral("Disposing ShareIntentService (provider dispose)"), kProviderTag);
        AppLogger::log(QStringLiteral("Disposing ShareIntentService"), kProviderTag);
        m_shareIntentService->dispose();
    }
    if (m_database) {
        AppLogger::log(QStringLiteral("Closing AppDatabase"), QStringLiteral("DatabaseProvider"));
        try {
            co_await m_database->close();
        } catch (...) {
            AppLogger::error(QStringLiteral("Closing AppDatabase failed"), QStringLiteral("DatabaseProvider"),
                             {std::current_exception(), {}, {}, {}});
        }
    }
}

std::shared_ptr<SecureStorageService> AppContainer::secureStorage() {
    return secureStorageOf(m_overrides);
}

} // namespace qm
