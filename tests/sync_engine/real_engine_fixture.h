#pragma once

#include "engine_fixture.h"

#include "core/services/connectivity_service.h"
#include "core/services/secure_storage_service.h"
#include "core/services/unified_device_service.h"
#include "data/remote/media_remote_source.h"
#include "data/remote/mobile_category_remote_source.h"
#include "data/remote/mobile_device_remote_source.h"
#include "data/remote/mobile_link_remote_source_impl.h"
#include "data/remote/mobile_link_user_state_remote_source.h"
#include "data/remote/mobile_tag_remote_source.h"
#include "data/sync/conflict_resolver.h"
#include "data/sync/differential_sync_service.h"
#include "data/sync/full_sync_service.h"
#include "data/sync/soft_delete_sync.h"
#include "data/sync/sync_engine_services_impl.h"
#include "data/sync/sync_logger_service.h"

#include <QJsonObject>

#include <memory>
#include <vector>

namespace qmtest {

// One installation: its own database, documents folder, secure store, API client and the real sync
// services under a sync engine, against the shared fake backend.
struct EngineDevice {
    QString name;
    std::unique_ptr<qm::AppDatabase> db;
    std::shared_ptr<InMemorySecureStorage> storage = std::make_shared<InMemorySecureStorage>();
    std::shared_ptr<qm::MobileApiClient> client;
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

// Installations with the real sync services against the fixture's fake backend; every installation made
// with makeDevice is closed at the end of the test.
class RealEngineFixture : public SyncEngineFixture {
protected:
    void TearDown() override {
        for (auto& device : m_devices) {
            device->engine.reset();
            runTask(device->db->close());
        }
        m_devices.clear();
        SyncEngineFixture::TearDown();
    }

    // A new installation kept by the fixture.
    EngineDevice& addDevice(const QString& name) {
        m_devices.push_back(makeDevice(name));
        return *m_devices.back();
    }

    std::unique_ptr<EngineDevice> makeDevice(const QString& name, QString root = {}, QString baseUrl = {},
                                             QString accessToken = {}) {
        auto device = std::make_unique<EngineDevice>();
        device->name = name;
        if (root.isEmpty())
            root = tempRoot() + "/device-" + name;
        if (baseUrl.isEmpty())
            baseUrl = api.baseUrl().toString();
        if (accessToken.isEmpty())
            accessToken = token;
        QDir().mkpath(root + "/docs");
        const QString path = root + "/quillmere.db";
        device->db = std::make_unique<qm::AppDatabase>([path] { return path; }, clock);
        runTask(device->db->open());
        // As after the first sign-in: the installation's id and the user's personal workspace are known.
        device->storage->setValues({{qm::SecureStorageKeys::deviceId, "device-" + name},
                                    {qm::SecureStorageKeys::personalWorkspaceId(kUser), personal}});
        device->auth.userId = kUser;
        qm::MobileApiClient::Options options;
        options.retryClock = &waits;
        options.clock = &limits;
        options.diagLog = &diag;
        device->client = std::make_shared<qm::MobileApiClient>(
            baseUrl, std::make_shared<qmtest::FixedSession>(accessToken), nullptr, options);
        qm::UnifiedDeviceService::Options deviceOptions;
        deviceOptions.current = std::make_shared<qm::CurrentDeviceId>();
        device->devices = std::make_shared<qm::UnifiedDeviceService>(baseUrl, device->storage,
                                                                     device->db.get(), deviceOptions);
        qm::ConnectivityService::Options connectivityOptions;
        connectivityOptions.clock = &clock;
        device->connectivity = std::make_unique<qm::ConnectivityService>(
            []() -> QCoro::Task<bool> { co_return true; }, connectivityOptions);

        auto links = std::make_shared<qm::MobileLinkRemoteSourceImpl>(device->client);
        auto tags = std::make_shared<qm::MobileTagRemoteSource>(device->client);
        auto categories = std::make_shared<qm::MobileCategoryRemoteSourceImpl>(device->client);
        auto states = std::make_shared<qm::MobileLinkUserStateRemoteSourceImpl>(device->client);
        auto resolver = std::make_shared<qm::ConflictResolver>();
        const QString documents = root + "/docs";
        device->logger = std::make_shared<qm::SyncLoggerService>(device->client);
        device->softDeletes = std::make_shared<qm::SoftDeleteSync>(*device->db, links, tags);
        qm::MobileMediaRemoteSource::Options mediaOptions;
        mediaOptions.allowApiOriginAddresses = true;
        mediaOptions.clock = &limits;
        qm::MediaSyncService::Options mediaSyncOptions;
        mediaSyncOptions.clock = &waits;
        device->media = std::make_unique<qm::MediaSyncService>(
            std::make_shared<qm::MobileMediaRemoteSource>(device->client, mediaOptions), links,
            device->client, *device->db, [documents] { return documents; }, mediaSyncOptions);
        const auto locale = [] { return QStringLiteral("en"); };
        device->full = std::make_unique<qm::FullSyncService>(
            std::make_shared<qm::MobileDeviceRemoteSourceImpl>(device->client), links, states, categories,
            tags, *device->db, resolver, device->db->syncMetaDao(), device->logger, nullptr, locale,
            device->devices);
        device->reconciler = std::make_unique<qm::PersonalWorkspaceReconciler>(
            *device->db, device->db->workspacesDao(), device->db->syncMetaDao(), device->client,
            device->storage);
        device->purge =
            std::make_unique<qm::WorkspaceRevokedPurge>(*device->db, [documents] { return documents; });
        device->diff = std::make_unique<qm::DifferentialSyncService>(
            links, states, categories, tags, *device->db, resolver, device->db->syncMetaDao(),
            *device->logger, device->client, device->softDeletes, nullptr, locale);
        auto services = std::make_shared<qm::SyncEngineServicesImpl>(
            *device->full, *device->diff, *device->softDeletes, *device->media, *device->logger);
        device->engine = std::make_unique<qm::SyncEngine>(
            services, device->db->syncMetaDao(), device->db->workspacesDao(), device->workspaces,
            *device->reconciler, *device->purge, *device->connectivity, device->auth, *device->devices,
            qm::SyncEngine::Options{&clock});
        return device;
    }

    QStringList select(EngineDevice& device, const QString& sql, qm::SqlArgs args = {}) {
        return rowsOf(*device.db, sql, std::move(args));
    }
    void write(EngineDevice& device, const QString& sql, qm::SqlArgs args) {
        runTask(device.db->execute(sql, std::move(args)));
    }

    void sync(EngineDevice& device) {
        drive(device.engine->triggerSync(false));
        const auto& status = device.engine->currentStatus();
        EXPECT_FALSE(status.errorMessage().has_value())
            << device.name.toStdString() << ": " << status.errorMessage().value_or("").toStdString();
        // A phase that failed quietly is a failed run too.
        EXPECT_FALSE(status.syncFailedPhases().has_value() && !status.syncFailedPhases()->isEmpty())
            << device.name.toStdString() << ": failed phases "
            << status.syncFailedPhases().value_or(QStringList()).join(u',').toStdString();
    }

    // "id|title" of every live link on the server whose `key` is `value`, sorted.
    QStringList serverLiveLinksWhere(const char* key, const QString& value) const {
        QStringList live;
        for (const QJsonObject& link : api.state().links) {
            if (!link.value("is_deleted").toBool() && link.value(QLatin1String(key)).toString() == value)
                live << link.value("id").toString() + "|" + link.value("title").toString();
        }
        live.sort();
        return live;
    }

    std::vector<std::unique_ptr<EngineDevice>> m_devices;
};

} // namespace qmtest
