#pragma once

#include "core/network/cancel_token.h"

#include <functional>
#include <memory>
#include <optional>

namespace qm {

class AppDatabase;
class AuthRepository;
class CategoryCatalogueRefresh;
class Clock;
class ConnectivityService;
class GuestMigrationService;
class InviteRepository;
class MobileApiClient;
class MobileInviteRemoteSourceImpl;
class MobileWorkspaceRemoteSourceImpl;
class PersonalWorkspaceReconciler;
class ProcessingStateReconciler;
class SecureStorageService;
class SignedInUser;
class SyncEngine;
class SyncLoggerService;
class SyncRepository;
class UnifiedDeviceService;
class WorkspaceRepository;
class WorkspaceRevokedPurge;
class DifferentialSyncService;
class FullSyncService;
class MediaSyncService;
class SoftDeleteSync;

// The signed-in side of the application over one opened database: the application API's remote sources,
// the workspace and invite repositories, the sync services under one sync engine, the sync repository and
// the processing state's reconciler. Everything here lives as long as the bundle; the database,
// the API client, the authentication and the connectivity outlive it.
class AppBackendServices {
public:
    struct Inputs {
        AppDatabase* database = nullptr;
        Clock* clock = nullptr;
        ConnectivityService* connectivity = nullptr;
        std::shared_ptr<MobileApiClient> api;
        std::shared_ptr<AuthRepository> auth;
        std::shared_ptr<UnifiedDeviceService> devices;
        std::shared_ptr<SecureStorageService> storage;
        SignedInUser* signedInUser = nullptr;
        // The folder of stored media and documents.
        std::function<QString()> documentsDir;
        // The locale of the global category catalogue.
        std::function<QString()> catalogueLocale;
        // Signed media addresses on the API's own origin may be plain http (a local backend).
        bool allowApiOriginMedia = false;
        // Told how many unsent links of a workspace the user lost moved to the personal workspace.
        std::function<void(int count)> unsentLinksKept;
        // The cancellation the API client's requests share (see HttpPipeline::addCancelSource); the media
        // downloads take it too.
        std::function<std::optional<CancelToken>()> requestCancel;
    };

    explicit AppBackendServices(Inputs inputs);
    ~AppBackendServices();
    AppBackendServices(const AppBackendServices&) = delete;
    AppBackendServices& operator=(const AppBackendServices&) = delete;

    WorkspaceRepository& workspaceRepository();
    InviteRepository& inviteRepository();
    SyncEngine& syncEngine();
    SyncRepository& syncRepository();
    SyncLoggerService& syncLogger();
    ProcessingStateReconciler& processingReconciler();
    CategoryCatalogueRefresh& categoryCatalogueRefresh();

private:
    Inputs m_in;
    std::unique_ptr<MobileWorkspaceRemoteSourceImpl> m_workspaceRemote;
    std::unique_ptr<MobileInviteRemoteSourceImpl> m_inviteRemote;
    std::unique_ptr<WorkspaceRepository> m_workspaces;
    std::unique_ptr<InviteRepository> m_invites;
    std::shared_ptr<SyncLoggerService> m_logger;
    std::shared_ptr<ProcessingStateReconciler> m_reconciler;
    std::shared_ptr<SoftDeleteSync> m_softDeletes;
    std::unique_ptr<MediaSyncService> m_media;
    std::unique_ptr<FullSyncService> m_fullSync;
    std::unique_ptr<DifferentialSyncService> m_differentialSync;
    std::unique_ptr<PersonalWorkspaceReconciler> m_personalReconciler;
    std::unique_ptr<WorkspaceRevokedPurge> m_purge;
    std::unique_ptr<SyncEngine> m_engine;
    std::unique_ptr<GuestMigrationService> m_guestMigration;
    std::unique_ptr<SyncRepository> m_syncRepository;
    std::unique_ptr<CategoryCatalogueRefresh> m_categoryRefresh;
};

} // namespace qm
