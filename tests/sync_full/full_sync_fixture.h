/*
 * Runs the real full sync on simulated installations against one fake API on loopback. A test asks
 * device() for an installation by name, fills its database or the fake server, and starts a run
 * through fullSync or fullSyncThroughFaults, which both go through startFullSync and differ only
 * in whether clocks are moved while the run waits. Installations in one test share the user, the
 * token, the server and the four fake clocks, while database, identity, clients and logger belong
 * to one installation. SetUp has to come first, because device() hands the server's address and
 * the token to the clients it builds.
 */
#pragma once

#include "core/diagnostics/local_dev_diag_log.h"
#include "core/network/access_token_source.h"
#include "core/network/mobile_api_client.h"
#include "core/services/unified_device_service.h"
#include "data/database/app_database.h"
#include "data/database/tables/links_table.h"
#include "data/database/tables/tags_table.h"
#include "data/remote/mobile_category_remote_source.h"
#include "data/remote/mobile_device_remote_source.h"
#include "data/remote/mobile_link_remote_source_impl.h"
#include "data/remote/mobile_link_user_state_remote_source.h"
#include "data/remote/mobile_tag_remote_source.h"
#include "data/sync/conflict_resolver.h"
#include "data/sync/full_sync_service.h"
#include "data/sync/processing_state_reconciler.h"
#include "data/sync/sync_logger_service.h"
#include "support/lingering_diag_log.h"

#include "fakes/backend/fake_api_backend.h"
#include "fakes/in_memory_secure_storage.h"
#include "support/drive_through_faults.h"
#include "support/fake_clock.h"
#include "support/fixed_session.h"
#include "support/run_task.h"
#include "support/temp_environment.h"
#include "support/wait_for.h"

#include <QJsonArray>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace qmtest {

// One installation: its own database file, device identity, API client, event log and full sync.
struct SyncDevice {
    QString name;
    // Declared ahead of identity and service, which are given a pointer or reference to it:
    // members are destroyed in reverse order, so the database goes after them.
    std::unique_ptr<qm::AppDatabase> db;
    std::shared_ptr<InMemorySecureStorage> storage = std::make_shared<InMemorySecureStorage>();
    // Shared with the identity service, so an id the server assigns during a run shows up here and
    // in deviceId().
    std::shared_ptr<qm::CurrentDeviceId> current = std::make_shared<qm::CurrentDeviceId>();
    std::shared_ptr<qm::UnifiedDeviceService> identity;
    std::shared_ptr<qm::MobileApiClient> client;
    std::shared_ptr<qm::MobileApiClient> eventClient;
    std::shared_ptr<qm::SyncLoggerService> logger;
    std::unique_ptr<qm::FullSyncService> service;
    // Phase name and fraction for each report of the latest run; startFullSync empties it first.
    QList<std::pair<QString, double>> progress;

    // Reads the id at the moment of the call, so a run started after the server assigned another
    // id goes out under the new one. Gives an empty string when no id is set.
    QString deviceId() const { return current->value.value_or(QString()); }
};

// The fake API on loopback with "user-1" signed in; devices are made on demand.
class FullSyncTest : public ::testing::Test {
protected:
    static constexpr auto kUser = "user-1";

    void SetUp() override {
        // If listening fails, the test body is skipped, and TearDown still works because it then
        // finds no devices.
        ASSERT_TRUE(api.listen());
        token = api.addUserWithToken(user());
        personal = api.personalWorkspaceId(user());
    }

    void TearDown() override {
        // An error event starts a flush of its own; it must end while the server and the clocks exist.
        for (auto& device : devices)
            EXPECT_TRUE(waitFor([&] { return !device->logger->isFlushing(); }, 10000));
        // Each close runs to its end before the databases are destroyed below, so no closing task
        // is left with a database that is gone.
        for (auto& device : devices)
            runTask(device->db->close());
        devices.clear();
    }

    static QString user() { return QString::fromLatin1(kUser); }
    static QString key(const char* method, const QString& path) { return FakeApiBackend::key(method, path); }

    // Returns the installation of that name, building it on first use. The name serves as device
    // id and database file name too. The reference stays good when more devices are added, because
    // the vector holds pointers and only those move.
    SyncDevice& device(const QString& name) {
        for (auto& device : devices) {
            if (device->name == name)
                return *device;
        }
        auto device = std::make_unique<SyncDevice>();
        device->name = name;
        device->current->value = name;
        const QString path = tempRoot() + u'/' + name + QStringLiteral(".db");
        device->db = std::make_unique<qm::AppDatabase>([path] { return path; }, clock);
        // The open is finished before the identity service, the reconciler and the sync receive
        // the database.
        runTask(device->db->open());
        qm::UnifiedDeviceService::Options identityOptions;
        identityOptions.current = device->current;
        device->identity = std::make_shared<qm::UnifiedDeviceService>(
            api.baseUrl().toString(), device->storage, device->db.get(), identityOptions);
        qm::MobileApiClient::Options options;
        // Time-outs and retry waits run on separate clocks, so a test can let a held request time
        // out without also ending a retry wait.
        options.clock = &limits;
        options.retryClock = &waits;
        options.diagLog = &diag;
        // The same locale is given to the sync service below; German texts seeded on the server
        // are therefore the ones a run fetches.
        options.contentLocale = [] { return QStringLiteral("de"); };
        device->client = std::make_shared<qm::MobileApiClient>(api.baseUrl().toString(),
                                                               std::make_shared<qmtest::FixedSession>(token),
                                                               device->identity, options);
        // The event log posts through a client of its own: timing out a held sync request leaves its posts
        // be.
        qm::MobileApiClient::Options eventOptions = options;
        // Taken as a copy once the other options are set, so the diagnostic log and locale carry
        // over and just the two clocks differ.
        eventOptions.clock = &eventWaits;
        eventOptions.retryClock = &eventWaits;
        device->eventClient = std::make_shared<qm::MobileApiClient>(
            api.baseUrl().toString(), std::make_shared<qmtest::FixedSession>(token), device->identity,
            eventOptions);
        device->logger = std::make_shared<qm::SyncLoggerService>(
            device->eventClient, qm::SyncLoggerService::Options{.clock = &eventWaits, .diagLog = &diag});
        // Comes last because it draws on everything above: reconciler() dereferences the client
        // and the database and copies the logger.
        device->service = std::make_unique<qm::FullSyncService>(
            std::make_shared<qm::MobileDeviceRemoteSourceImpl>(device->client),
            std::make_shared<qm::MobileLinkRemoteSourceImpl>(device->client),
            std::make_shared<qm::MobileLinkUserStateRemoteSourceImpl>(device->client),
            std::make_shared<qm::MobileCategoryRemoteSourceImpl>(device->client),
            std::make_shared<qm::MobileTagRemoteSource>(device->client), *device->db,
            std::make_shared<qm::ConflictResolver>(), device->db->syncMetaDao(), device->logger,
            reconciler(*device), [] { return QStringLiteral("de"); }, device->identity);
        devices.push_back(std::move(device));
        // The local pointer is empty after the move, so the reference has to come from the vector.
        return *devices.back();
    }

    static std::shared_ptr<qm::ProcessingStateReconciler> reconciler(SyncDevice& device) {
        // The sink copies this shared pointer and so keeps the logger alive by itself, whereas the
        // client and database are passed by reference and must outlive the reconciler.
        std::shared_ptr<qm::SyncLoggerService> logger = device.logger;
        auto sink = [logger](QString deviceId, QString type, QString userId, QJsonObject data,
                             QString severity) -> QCoro::Task<void> {
            logger->logSyncEvent(
                deviceId, type, userId,
                qm::SyncEventDetails{.eventData = qm::OrderedJsonObject(data), .severity = severity});
            co_return;
        };
        return std::make_shared<qm::ProcessingStateReconciler>(*device.client, *device.db, sink);
    }

    qm::SyncResult fullSync(SyncDevice& device, const QString& workspaceId = {},
                            qm::FullSyncPull pull = qm::FullSyncPull::everything) {
        // An exception thrown by the run comes out of this call, which is how a test sees a
        // revoked workspace.
        return runTask(startFullSync(device, workspaceId, pull));
    }

    // A run that may meet retries and held requests: both are moved on at once.
    qm::SyncResult fullSyncThroughFaults(SyncDevice& device, const QString& workspaceId = {}) {
        return driveThroughFaults(startFullSync(device, workspaceId), api, waits, limits);
    }

    QCoro::Task<qm::SyncResult> startFullSync(SyncDevice& device, const QString& workspaceId,
                                              qm::FullSyncPull pull = qm::FullSyncPull::everything) {
        // An empty id stands for the user's personal workspace.
        const QString workspace = workspaceId.isEmpty() ? personal : workspaceId;
        device.progress.clear();
        // The callback is used after this function has returned, so it holds a plain pointer to
        // the device, whose address does not change.
        SyncDevice* target = &device;
        auto onProgress = [target](const QString& phase, double fraction) {
            target->progress.append({phase, fraction});
        };
        // The flag after the callback is true for the personal workspace only; a run with it false
        // sends no request to the devices endpoint.
        return device.service->performFullSync(user(), device.deviceId(), workspace, onProgress,
                                               workspace == personal, pull);
    }

    // A link saved on this device and never synced.
    void addLocalLink(SyncDevice& device, const QString& id, const QString& hash, const QString& url,
                      std::optional<QString> mediaPath = std::nullopt) {
        // No sync time is set here, so a later check on synced_at shows whether a run pushed and
        // stamped the row.
        qm::LinksCompanion row;
        row.id = id;
        row.userId = user();
        row.workspaceId = personal;
        row.url = url;
        row.title = QStringLiteral("Saved ") + id;
        row.contentHash = hash;
        row.localMediaPath = qm::Value<QString>::fromOptional(mediaPath);
        row.createdByDeviceId = std::nullopt;
        runTask(device.db->tables().insert(*device.db, row));
    }

    // A tag made on this device and never synced.
    void addLocalTag(SyncDevice& device, const QString& id, const QString& name) {
        qm::TagsCompanion row = qm::TagsCompanion::insert(name);
        row.id = id;
        row.userId = user();
        row.workspaceId = personal;
        runTask(device.db->tables().insert(*device.db, row));
    }

    qint64 count(SyncDevice& device, const QString& sql) {
        // Expects one integer as the first value of the result; a text or null there makes
        // std::get throw. Any query for a single integer will do, not just COUNT.
        return std::get<qint64>(runTask(device.db->select(sql)).scalar());
    }

    QStringList postedEventTypes() const {
        // Lists what has reached the server, in order of arrival. Events still queued in a logger
        // are missing, so tests flush it or wait first.
        QStringList types;
        for (const QJsonObject& body : api.state().syncLog)
            types << body.value(QLatin1String("event_type")).toString();
        return types;
    }

    FakeClock clock;      // the device's clock (the database's)
    FakeClock waits;      // retry waits of the API client
    FakeClock limits;     // connect and receive time-outs of the API client
    FakeClock eventWaits; // the event log's limits and retry waits, apart from the run's
    qm::LocalDevDiagLog& diag = lingeringDiagLog();
    FakeApiBackend api;
    QString token;
    QString personal;
    // Last member, hence destroyed first, while the clocks and the server that the devices point
    // to still exist.
    std::vector<std::unique_ptr<SyncDevice>> devices;
};

} // namespace qmtest
