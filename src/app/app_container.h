#pragma once

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace qm {

class AiConsentNotifier;
class ApiCallLogRepository;
class AppBackendServices;
class AuthRepository;
class HostedClient;
class MobileApiClient;
class SecureStorageService;
class SignedInUser;
class SyncConflictsState;
class SyncRepository;
class SyncStatusState;
class SyncTriggerNotifier;
class CurrentUser;
class WatchBase;
class ActiveWorkspace;
class AppUpdate;
class LinkHealthScheduler;
class LinkHealthService;
class LinkListState;
class LinksExportFileIo;
class LinksExportImportController;
class MobileSettingsRemoteSourceImpl;
class SupabaseSettingsRemoteSource;
class TagCategoryState;
class UserSettingsNotifier;
class UserSettingsRepository;
class VideoMetadataService;
class WorkspaceLists;
class ClipboardDetection;
class AuthActions;
class AuthMigrationObserver;
class AuthStateNotifier;
class LastAuthSignInErrorNotifier;
class BrowserSignInHandoff;
class PriorAccountCacheClear;
class DisplayPreferences;
class AccountMergeController;
class IdentityActions;
class IdentityService;
class InviteFlowController;
class MobileAccountLinkRemoteSourceImpl;
class UserIdentities;
class WorkspaceDissolveControllers;
class AppModeService;
class AppModeState;
class AddLinkSessionNotifier;
class ContentProcessingService;
class EntryCreationService;
class ProcessingApiClient;
class ProcessingLinkStore;
class ProcessingQueueNotifier;
class ProcessingQueueService;
class AuthStateSource;
class CancelToken;
class CategoryRepository;
class ChannelRegistry;
class Clock;
class ConnectivityService;
class ConnectivityState;
class DatabaseOpener;
class DefaultSaveWorkspaceNotifier;
class LinkFollowUp;
class LinkRepository;
class LinksExportImportRepository;
class ShareBehaviourNotifier;
class ShareIntakeReactions;
class ShareIntentService;
class PendingInviteSource;
class PlatformActions;
class PreferenceStore;
class Prompter;
class Router;
class ScreenServices;
class TagRepository;
class UnifiedDeviceService;
class LinkState;
class LinkStateFamily;
class OpenLinkOriginalUrlNotifier;
class AppUpdateDismissedVersionNotifier;
class ConflictActions;
class LinkMoveCopyController;
class SyncActions;
class UpdateBannerState;
class TeamMembersModel;
class TagActionsNotifier;
class TagCatalogState;
struct TagCatalogKey;
class Settings;
class MobileProfileRemoteSourceImpl;
class SettingsAutoGates;
class DeletedAccountPurge;

// What replaces a provider's own object.
struct AppContainerOverrides {
    std::shared_ptr<PreferenceStore> preferences;
    Clock* clock = nullptr;
    std::function<std::unique_ptr<DatabaseOpener>()> database;
    std::function<std::unique_ptr<AuthStateSource>()> authState;
    std::function<std::unique_ptr<PendingInviteSource>()> pendingInvite;
    ChannelRegistry* messenger = nullptr; // the process's messenger when null
    std::shared_ptr<LinkFollowUp> linkFollowUp;
    // The connectivity service (tests give one with a fake probe); default: probes the built-in API base URL.
    std::function<std::unique_ptr<ConnectivityService>()> connectivity;
    // The processing endpoint's client (tests point it at a fake); default: from the loaded environment.
    std::function<std::unique_ptr<ProcessingApiClient>()> processingApiClient;
    // The hosted backend's started client; default: the process's when start-up started it.
    HostedClient* hostedClient = nullptr;
    // The signed-in account (tests give one); default: over the hosted client.
    std::shared_ptr<AuthRepository> authRepository;
    // The application API's client (tests point it at a fake); default: the built-in API base URL with the
    // hosted session's tokens.
    std::shared_ptr<MobileApiClient> mobileApiClient;
    // The application API's base URL; default: the built-in one.
    QString apiBaseUrl;
    // The keychain; default: the process's.
    std::shared_ptr<SecureStorageService> secureStorage;
    // The folder of stored media and documents; default: the application's documents folder.
    std::function<QString()> documentsDir;
    // The screens' prompter and platform actions (tests give scripted ones); default: the window's prompt
    // host and the desktop's services.
    Prompter* prompter = nullptr;
    PlatformActions* platformActions = nullptr;
};

// Builds and owns every long-lived service of the process as a keep-alive singleton: each is made at its
// first read, receives its collaborators through its constructor, and lives as long as the container. Nothing
// else constructs these objects. Overrides replace a provider's object (the opened preference store at
// start-up, fakes in tests). A provider that fails to build is reported to the observer, and the failure
// reaches the reader.
//
// Providers, lowest first (later services slot in here in this order of dependency):
//   clock, preferences (override only), database, auth state, pending invite, router, device service,
//   connectivity, processing (consent, store, API client, content processing, queue), application mode, link
//   repository, tag, category and call-log repositories, links export and import, entry creation, link
//   follow-up, share behaviour, default save workspace, add-link session, share intent service, share intake
//   reactions.
class AppContainer {
public:
    using FailureObserver = std::function<void(const QString& provider, std::exception_ptr error)>;
    using Overrides = AppContainerOverrides;

    explicit AppContainer(Overrides overrides = {}, FailureObserver observer = loggingObserver());
    ~AppContainer();
    AppContainer(const AppContainer&) = delete;
    AppContainer& operator=(const AppContainer&) = delete;

    Clock& clock();
    // The folder of stored media and documents: the override's, else the application's documents folder.
    std::function<QString()> documentsDir() const;
    // Throws ProgrammingError without an override: the store is opened by start-up, never here.
    PreferenceStore& preferences();
    // Null until the local database provider exists.
    DatabaseOpener* database();
    AuthStateSource& authState();
    PendingInviteSource& pendingInvite();
    Router& router();
    // What every view model is built with: the prompter, the platform actions and the share sheet.
    ScreenServices& screenServices();
    // The installation's device identity over the keychain and the database (when there is one).
    std::shared_ptr<UnifiedDeviceService> deviceService();
    // The process's connectivity, probing the built-in API base URL; it receives the API clients' transport
    // reports from its creation until dispose().
    ConnectivityService& connectivityService();
    // The screens' view of connectivity (offline until the service says otherwise).
    ConnectivityState& connectivityState();
    // Created listening: reading it starts the connectivity checks.
    AppModeService& appModeService();
    // The links of the opened database; throws ProgrammingError when there is no database.
    LinkRepository& linkRepository();
    // The tags, categories and processing call log of the opened database (ProgrammingError without one).
    TagRepository& tagRepository();
    CategoryRepository& categoryRepository();
    ApiCallLogRepository& apiCallLogRepository();
    // Links export and import over the link repository; the signed-in import needs the API's import source.
    LinksExportImportRepository& linksExportImportRepository();
    // Backend processing of stored links. The store, the processing service, the queue and entry creation
    // need the database (the queue is null without one); nothing is sent without the user's AI consent.
    AiConsentNotifier& aiConsent();
    ProcessingLinkStore* processingStore();
    ProcessingApiClient& processingApiClient();
    ContentProcessingService& contentProcessingService();
    std::shared_ptr<ProcessingQueueService> processingQueueService();
    ProcessingQueueNotifier& processingQueue();
    EntryCreationService& entryCreationService();
    AppModeState& appModeState();
    // Entry creation when there is a database, else nothing happens after a link is stored.
    LinkFollowUp& linkFollowUp();
    ShareBehaviourNotifier& shareBehaviour();
    DefaultSaveWorkspaceNotifier& defaultSaveWorkspace();
    AddLinkSessionNotifier& addLinkSession();
    // The share intake over the host's share channels; not listening until initialize() (see shareIntake()).
    ShareIntentService& shareIntentService();
    // The root view's reactions to share results; its start() initializes the service.
    ShareIntakeReactions& shareIntake();

    // The signed-in side. Without a hosted backend (and no overrides) there is no account and nothing syncs:
    // hasBackend() is false and the providers below throw ProgrammingError.
    HostedClient* hostedClient();
    bool hasBackend();
    std::shared_ptr<AuthRepository> authRepository();
    std::shared_ptr<MobileApiClient> mobileApiClient();
    // The signed-in user's id as the remote caches and the library state see it, following the
    // authentication from the first read on.
    SignedInUser& signedInUser();
    CurrentUser& currentUser();
    // The signed-in user's id now; none when nobody (or only the guest) is signed in.
    std::optional<QString> signedInUserId();
    // Repositories, sync and processing follow-ups of the signed-in side; needs the database too.
    AppBackendServices& backend();
    SyncRepository& syncRepository();
    SyncTriggerNotifier& syncTrigger();
    SyncStatusState& syncStatus();
    SyncConflictsState& syncConflicts();

    // The application state of the screens. The library's and the workspaces' state need an account and the
    // database; the settings need the hosted backend.
    ActiveWorkspace& activeWorkspace();
    WorkspaceLists& workspaceLists();
    LinkListState& linkListState();
    DisplayPreferences& displayPreferences();
    TagCategoryState& tagCategoryState();
    UserSettingsNotifier& userSettings();
    // The periodic check of stored links' addresses; armed when first read.
    LinkHealthService& linkHealthService();
    LinkHealthScheduler& linkHealthScheduler();
    LinksExportImportController& linksExportImport();
    AppUpdate& appUpdate();
    // A link on the clipboard that the shown list does not hold yet.
    ClipboardDetection& clipboardDetection();
    // Video pages' metadata for the processing requests of video links.
    VideoMetadataService& videoMetadataService();
    // The account's sign-in methods, the account merge, team invites and team dissolving (an account needed).
    IdentityService& identityService();
    UserIdentities& userIdentities();
    IdentityActions& identityActions();
    AccountMergeController& accountMerge();
    InviteFlowController& inviteFlow();
    WorkspaceDissolveControllers& workspaceDissolve();
    // The sequences that run when the user changes (sign-in, account switch, sign-out, guest migration),
    // one after another; listening from start() on. The sign-in and sign-out actions of the screens.
    AuthMigrationObserver& authMigration();
    LastAuthSignInErrorNotifier& lastSignInError();
    // The address of a browser sign-in that no browser could be opened for, for the sign-in screen.
    BrowserSignInHandoff& browserSignInHandoff();
    AuthActions& authActions();
    // One link's state (detail, actions, translation, call log, write access), shared by every holder of the
    // same id and dropped after the last one lets go; needs the database.
    LinkStateFamily& linkStates();
    std::shared_ptr<LinkState> linkState(const QString& linkId);
    // The address of the link open on a detail view, which the clipboard detection does not offer.
    OpenLinkOriginalUrlNotifier& openLinkOriginalUrl();
    // The manual full sync and the resolution of sync conflicts (the signed-in side).
    SyncActions& syncActions();
    ConflictActions& conflictActions();
    // Moving or copying a link into another workspace through the server.
    LinkMoveCopyController& linkMoveCopy();
    // The release whose banner the user dismissed, and whether the banner shows.
    AppUpdateDismissedVersionNotifier& appUpdateDismissedVersion();
    UpdateBannerState& updateBanner();
    // The members of one team, for the screen that lists them and drops them when it closes (an account
    // needed).
    std::unique_ptr<TeamMembersModel> makeTeamMembers(const QString& workspaceId);
    // Replacing a link's tags; the live tags of one catalogue key for the editor that offers them.
    TagActionsNotifier& tagActions();
    std::unique_ptr<TagCatalogState> makeTagCatalog(const TagCatalogKey& key);
    // The settings screen's facts about the installation, made afresh for every visit of the screen.
    std::unique_ptr<Settings> makeSettingsFacts();
    // The profile and its storage usage from the application's API (the signed-in side).
    MobileProfileRemoteSourceImpl& profileRemote();
    // The automatic-sync and automatic-processing switches as this device's triggers obey them.
    SettingsAutoGates& settingsAutoGates();
    // The secure store of the session, the merge and the device identity.
    std::shared_ptr<SecureStorageService> secureStorage();
    // Removes what a deleted account left on this device, once the sign-out's sequences have ended; for
    // the deletion after the server confirmed it.
    DeletedAccountPurge& deletedAccountPurge();

    // Ends the container's scope: closes the database (logged as "Closing AppDatabase") and waits for it.
    QCoro::Task<void> dispose();

    // Logs "Provider FAILED: <name>" with the error under the tag "AppContainer".
    static FailureObserver loggingObserver();

private:
    // Makes the slot's object at the first call; a failure reaches the observer and the caller.
    template <typename Slot, typename Make> auto& provide(Slot& slot, const char* name, Make&& make) {
        if (!slot) {
            try {
                slot = make();
            } catch (...) {
                if (m_observer)
                    m_observer(QString::fromLatin1(name), std::current_exception());
                throw;
            }
        }
        return *slot;
    }
    void followAuthentication();
    // The application mode's catch-up after a return of connectivity (started, never awaited).
    void reconcileProcessingState();
    // Entry creation's poll of one link after its processing.
    QCoro::Task<void> pollProcessingState(QString linkId, std::optional<QString> titleAtStart);
    // Ends every request of the application API that is running, and (unless `renew`) every one sent later.
    void endApiRequests(const QString& reason, bool renew);

    Overrides m_overrides;
    FailureObserver m_observer;
    bool m_databaseMade = false;
    bool m_disposed = false;
    bool m_urlOpenerSet = false; // the hosted client's browser opener is the screens' platform actions
    // Moves on at every change of user and at the end: a processing poll of an earlier epoch stops.
    std::shared_ptr<quint64> m_processingPollEpoch = std::make_shared<quint64>(0);
    // The cancellation that every request of the application API (and of the media downloads) shares: a
    // request of an account that has signed out, or of a container that is closing, waits on the network
    // for nothing.
    std::shared_ptr<CancelToken> m_apiRequests;
    std::uint64_t m_apiCancelSource = 0;
    std::unique_ptr<DatabaseOpener> m_database;
    std::unique_ptr<AuthStateSource> m_authState;
    std::unique_ptr<PendingInviteSource> m_pendingInvite;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<ScreenServices> m_screenServices;
    std::shared_ptr<UnifiedDeviceService> m_deviceService;
    std::unique_ptr<ConnectivityService> m_connectivity;
    std::unique_ptr<ConnectivityState> m_connectivityState;
    std::unique_ptr<AppModeService> m_appMode;
    std::unique_ptr<LinkRepository> m_linkRepository;
    std::unique_ptr<TagRepository> m_tagRepository;
    std::unique_ptr<CategoryRepository> m_categoryRepository;
    std::unique_ptr<ApiCallLogRepository> m_apiCallLogRepository;
    std::unique_ptr<LinksExportImportRepository> m_linksExportImportRepository;
    std::unique_ptr<AiConsentNotifier> m_aiConsent;
    std::unique_ptr<ProcessingLinkStore> m_processingStore;
    std::unique_ptr<ProcessingApiClient> m_processingApiClient;
    std::unique_ptr<ContentProcessingService> m_contentProcessing;
    std::shared_ptr<ProcessingQueueService> m_processingQueue;
    std::unique_ptr<ProcessingQueueNotifier> m_processingQueueNotifier;
    std::unique_ptr<EntryCreationService> m_entryCreation;
    std::unique_ptr<AppModeState> m_appModeState;
    std::shared_ptr<LinkFollowUp> m_linkFollowUp;
    std::unique_ptr<ShareBehaviourNotifier> m_shareBehaviour;
    std::unique_ptr<DefaultSaveWorkspaceNotifier> m_defaultSaveWorkspace;
    std::unique_ptr<AddLinkSessionNotifier> m_addLinkSession;
    std::unique_ptr<ShareIntentService> m_shareIntentService;
    std::unique_ptr<ShareIntakeReactions> m_shareIntake;
    std::shared_ptr<AuthRepository> m_authRepository;
    std::shared_ptr<MobileApiClient> m_mobileApiClient;
    std::unique_ptr<SignedInUser> m_signedInUser;
    std::unique_ptr<CurrentUser> m_currentUser;
    std::shared_ptr<WatchBase> m_authWatch;
    std::unique_ptr<AppBackendServices> m_backend;
    std::unique_ptr<SyncTriggerNotifier> m_syncTrigger;
    std::unique_ptr<SyncStatusState> m_syncStatus;
    std::unique_ptr<SyncConflictsState> m_syncConflicts;
    std::unique_ptr<VideoMetadataService> m_videoMetadata;
    std::unique_ptr<ActiveWorkspace> m_activeWorkspace;
    std::unique_ptr<WorkspaceLists> m_workspaceLists;
    std::unique_ptr<LinkListState> m_linkListState;
    std::unique_ptr<DisplayPreferences> m_displayPreferences;
    std::unique_ptr<TagCategoryState> m_tagCategoryState;
    std::unique_ptr<MobileSettingsRemoteSourceImpl> m_settingsRemote;
    std::unique_ptr<SupabaseSettingsRemoteSource> m_settingsRealtime;
    std::unique_ptr<UserSettingsRepository> m_userSettingsRepository;
    std::unique_ptr<UserSettingsNotifier> m_userSettings;
    std::unique_ptr<LinkHealthService> m_linkHealth;
    std::unique_ptr<LinkHealthScheduler> m_linkHealthScheduler;
    std::unique_ptr<LinksExportFileIo> m_linksExportFiles;
    std::unique_ptr<LinksExportImportController> m_linksExportImport;
    std::unique_ptr<AppUpdate> m_appUpdate;
    std::unique_ptr<ClipboardDetection> m_clipboardDetection;
    std::unique_ptr<IdentityService> m_identityService;
    std::unique_ptr<UserIdentities> m_userIdentities;
    std::unique_ptr<IdentityActions> m_identityActions;
    std::shared_ptr<SecureStorageService> m_mergeStorage;
    std::unique_ptr<MobileAccountLinkRemoteSourceImpl> m_accountLinkRemote;
    std::unique_ptr<AccountMergeController> m_accountMerge;
    std::unique_ptr<InviteFlowController> m_inviteFlow;
    std::unique_ptr<WorkspaceDissolveControllers> m_workspaceDissolve;
    AuthStateNotifier* m_authNotifier = nullptr; // the auth state when it follows the account
    std::unique_ptr<PriorAccountCacheClear> m_cacheClear;
    std::unique_ptr<AuthMigrationObserver> m_authMigration;
    std::unique_ptr<LastAuthSignInErrorNotifier> m_lastSignInError;
    std::unique_ptr<BrowserSignInHandoff> m_browserSignInHandoff;
    std::unique_ptr<AuthActions> m_authActions;
    std::unique_ptr<OpenLinkOriginalUrlNotifier> m_openLinkOriginalUrl;
    std::unique_ptr<LinkStateFamily> m_linkStates;
    std::unique_ptr<SyncActions> m_syncActions;
    std::unique_ptr<ConflictActions> m_conflictActions;
    std::unique_ptr<LinkMoveCopyController> m_linkMoveCopy;
    std::unique_ptr<AppUpdateDismissedVersionNotifier> m_appUpdateDismissedVersion;
    std::unique_ptr<UpdateBannerState> m_updateBanner;
    std::unique_ptr<TagActionsNotifier> m_tagActions;
    std::unique_ptr<MobileProfileRemoteSourceImpl> m_profileRemote;
    std::unique_ptr<SettingsAutoGates> m_settingsAutoGates;
    std::unique_ptr<DeletedAccountPurge> m_deletedAccountPurge;
};

} // namespace qm
