#pragma once

// One installation with the real sync services under a sync engine, against a fake backend, built without
// any test framework: the sync tests and the long simulation run in bench/ share it.

#include "core/diagnostics/local_dev_diag_log.h"
#include "core/errors/programming_error.h"
#include "core/network/mobile_api_client.h"
#include "core/services/connectivity_service.h"
#include "core/services/secure_storage_service.h"
#include "core/services/unified_device_service.h"
#include "data/database/app_database.h"
#include "data/database/daos/sync_meta_dao.h"
#include "data/database/daos/workspaces_dao.h"
#include "data/processing/processing_link_merge_guard.h"
#include "data/processing/title_edit_lock.h"
#include "data/remote/media_remote_source.h"
#include "data/remote/mobile_category_remote_source.h"
#include "data/remote/mobile_device_remote_source.h"
#include "data/remote/mobile_link_remote_source_impl.h"
#include "data/remote/mobile_link_user_state_remote_source.h"
#include "data/remote/mobile_tag_remote_source.h"
#include "data/sync/conflict_resolver.h"
#include "data/sync/differential_sync_service.h"
#include "data/sync/full_sync_service.h"
#include "data/sync/media_sync_service.h"
#include "data/sync/personal_workspace_reconciler.h"
#include "data/sync/soft_delete_sync.h"
#include "data/sync/sync_engine.h"
#include "data/sync/sync_engine_services_impl.h"
#include "data/sync/sync_logger_service.h"
#include "data/sync/workspace_revoked_purge.h"
#include "domain/entities/user_entity.h"
#include "domain/repositories/auth_repository.h"

#include "fakes/fake_workspace_repository.h"
#include "fakes/in_memory_secure_storage.h"
#include "support/fake_clock.h"
#include "support/fixed_session.h"
#include "support/run_task.h"

#include <QDir>

#include <memory>

namespace qmtest {

// The signed-in user as the test sets it; nothing else of the account is used by the engine.
class SettableAuthRepository final : public qm::AuthRepository {
public:
    std::optional<QString> userId;
    QCoro::Task<std::optional<qm::UserEntity>> getCurrentUser() override {
        if (!userId)
            co_return std::nullopt;
        co_return qm::UserEntity(qm::UserEntity::Fields{*userId, {}, {}, {}});
    }
    std::shared_ptr<qm::Watch<std::optional<qm::UserEntity>>> watchAuthState() override { throw unused(); }
    QCoro::Task<qm::UserEntity> signInWithGoogle() override { throw unused(); }
    QCoro::Task<qm::UserEntity> signInWithApple() override { throw unused(); }
    QCoro::Task<void> signOut() override { throw unused(); }
    QCoro::Task<void> updateDisplayName(QString) override { throw unused(); }
    QCoro::Task<QList<qm::AppUserIdentity>> getUserIdentities() override { throw unused(); }
    QCoro::Task<void> linkIdentity(qm::AppOAuthProvider) override { throw unused(); }
    QCoro::Task<void> unlinkIdentity(qm::AppUserIdentity) override { throw unused(); }
    QCoro::Task<void> deleteAccount() override { throw unused(); }

private:
    static qm::ProgrammingError unused() { return qm::ProgrammingError("not used by the sync engine"); }
};

// The signed-in session of an installation, whose token changes when another account signs in on it.
class SwitchableSession final : public qm::AccessTokenSource {
public:
    explicit SwitchableSession(QString token) : m_token(std::move(token)) {}
    std::optional<qm::AccessTokenSnapshot> currentSession() const override {
        return qm::AccessTokenSnapshot{m_token, false, true, {}};
    }
    QCoro::Task<void> refreshSession() override { co_return; }
    void setToken(QString token) { m_token = std::move(token); }

private:
    QString m_token;
};

// One installation: its own database, documents folder, secure store, API client and the real sync
// services under a sync engine.
struct EngineDevice {
    QString name;
    // What the application keeps process-wide belongs to this installation alone: a merge registered by
    // one installation's poll must never make another installation, or a later seed, skip a server row.
    // Declared first so that they outlive every service holding them; a killed installation loses them.
    std::unique_ptr<qm::ProcessingLinkMergeGuard> mergeGuard = std::make_unique<qm::ProcessingLinkMergeGuard>();
    std::unique_ptr<qm::TitleEditLock> titleLock = std::make_unique<qm::TitleEditLock>();
    std::unique_ptr<qm::AppDatabase> db;
    std::shared_ptr<InMemorySecureStorage> storage = std::make_shared<InMemorySecureStorage>();
    std::shared_ptr<qm::MobileApiClient> client;
    std::shared_ptr<SwitchableSession> session;
    std::shared_ptr<qm::UnifiedDeviceService> devices;
    std::unique_ptr<qm::ConnectivityService> connectivity;
    SettableAuthRepository auth;
    FakeWorkspaceRepository workspaces;
    std::shared_ptr<qm::SyncLoggerService> logger;
    std::shared_ptr<qm::SoftDeleteSync> softDeletes;
    std::unique_ptr<qm::MediaSyncService> media;
    std::unique_ptr<qm::FullSyncService> full;
    std::unique_ptr<qm::DifferentialSyncService> diff;
    std::unique_ptr<qm::PersonalWorkspaceReconciler> reconciler;
    std::unique_ptr<qm::WorkspaceRevokedPurge> purge;
    std::unique_ptr<qm::SyncEngine> engine;
    bool online = true;
};

// What an installation is made with.
struct EngineDeviceSetup {
    QString name;
    QString root;    // its folder: the database file and the documents folder go there
    QString baseUrl; // the fake backend
    QString accessToken;
    QString userId;
    QString personalWorkspaceId;
    qm::Clock* clock = nullptr;  // the devices' clock
    FakeClock* waits = nullptr;  // retry waits
    FakeClock* limits = nullptr; // connect and receive time-outs
    qm::LocalDevDiagLog* diag = nullptr;
};

// As after the first sign-in: the installation's id and the user's personal workspace are known.
inline std::unique_ptr<EngineDevice> makeEngineDevice(const EngineDeviceSetup& setup) {
    auto device = std::make_unique<EngineDevice>();
    device->name = setup.name;
    QDir().mkpath(setup.root + "/docs");
    const QString path = setup.root + "/quillmere.db";
    device->db = std::make_unique<qm::AppDatabase>([path] { return path; }, *setup.clock);
    runTask(device->db->open());
    device->storage->setValues({{qm::SecureStorageKeys::deviceId, "device-" + setup.name},
                                {qm::SecureStorageKeys::personalWorkspaceId(setup.userId),
                                 setup.personalWorkspaceId}});
    device->auth.userId = setup.userId;
    qm::MobileApiClient::Options options;
    options.retryClock = setup.waits;
    options.clock = setup.limits;
    options.diagLog = setup.diag;
    device->session = std::make_shared<SwitchableSession>(setup.accessToken);
    device->client = std::make_shared<qm::MobileApiClient>(setup.baseUrl, device->session, nullptr, options);
    qm::UnifiedDeviceService::Options deviceOptions;
    deviceOptions.current = std::make_shared<qm::CurrentDeviceId>();
    device->devices = std::make_shared<qm::UnifiedDeviceService>(setup.baseUrl, device->storage,
                                                                 device->db.get(), deviceOptions);
    qm::ConnectivityService::Options connectivityOptions;
    connectivityOptions.clock = setup.clock;
    device->connectivity = std::make_unique<qm::ConnectivityService>(
        []() -> QCoro::Task<bool> { co_return true; }, connectivityOptions);

    auto links = std::make_shared<qm::MobileLinkRemoteSourceImpl>(device->client);
    auto tags = std::make_shared<qm::MobileTagRemoteSource>(device->client);
    auto categories = std::make_shared<qm::MobileCategoryRemoteSourceImpl>(device->client);
    auto states = std::make_shared<qm::MobileLinkUserStateRemoteSourceImpl>(device->client);
    auto resolver = std::make_shared<qm::ConflictResolver>();
    const QString documents = setup.root + "/docs";
    device->logger = std::make_shared<qm::SyncLoggerService>(device->client);
    device->softDeletes = std::make_shared<qm::SoftDeleteSync>(*device->db, links, tags);
    qm::MobileMediaRemoteSource::Options mediaOptions;
    mediaOptions.allowApiOriginAddresses = true;
    mediaOptions.clock = setup.limits;
    qm::MediaSyncService::Options mediaSyncOptions;
    mediaSyncOptions.clock = setup.waits;
    device->media = std::make_unique<qm::MediaSyncService>(
        std::make_shared<qm::MobileMediaRemoteSource>(device->client, mediaOptions), links, device->client,
        *device->db, [documents] { return documents; }, mediaSyncOptions);
    const auto locale = [] { return QStringLiteral("en"); };
    device->full = std::make_unique<qm::FullSyncService>(
        std::make_shared<qm::MobileDeviceRemoteSourceImpl>(device->client), links, states, categories, tags,
        *device->db, resolver, device->db->syncMetaDao(), device->logger, nullptr, locale, device->devices,
        qm::FullSyncService::Options{.clock = setup.clock, .titleLock = device->titleLock.get()});
    device->reconciler = std::make_unique<qm::PersonalWorkspaceReconciler>(
        *device->db, device->db->workspacesDao(), device->db->syncMetaDao(), device->client, device->storage);
    device->purge = std::make_unique<qm::WorkspaceRevokedPurge>(*device->db, [documents] { return documents; });
    device->diff = std::make_unique<qm::DifferentialSyncService>(
        links, states, categories, tags, *device->db, resolver, device->db->syncMetaDao(), *device->logger,
        device->client, device->softDeletes, nullptr, locale,
        qm::DifferentialSyncService::Options{
            .clock = setup.clock, .mergeGuard = device->mergeGuard.get(), .titleLock = device->titleLock.get()});
    // The session and the signed-in user change together, as the hosted client's do.
    qm::SignedInCheck signedIn = [auth = &device->auth](const QString& userId) {
        return auth->userId == userId;
    };
    device->softDeletes->setSignedInCheck(signedIn);
    device->media->setSignedInCheck(signedIn);
    device->full->setSignedInCheck(signedIn);
    device->diff->setSignedInCheck(signedIn);
    auto services = std::make_shared<qm::SyncEngineServicesImpl>(*device->full, *device->diff,
                                                                 *device->softDeletes, *device->media,
                                                                 *device->logger);
    device->engine = std::make_unique<qm::SyncEngine>(
        services, device->db->syncMetaDao(), device->db->workspacesDao(), device->workspaces,
        *device->reconciler, *device->purge, *device->connectivity, device->auth, *device->devices,
        qm::SyncEngine::Options{setup.clock});
    return device;
}

} // namespace qmtest
