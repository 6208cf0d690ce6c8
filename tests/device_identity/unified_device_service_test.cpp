/*
 * Checks how the device id is found, stored, sent and replaced, using in-memory secure storage, a
 * preferences file, a fake HTTP backend and, where needed, a real database. The id is sought in
 * memory, secure storage and legacy preferences in turn, and otherwise made new. MobileApiClient
 * sends it as a header, and a resolve answer can replace it, which also rekeys sync_meta rows and
 * stamps links that have no device. Services built by the fixture share one CurrentDeviceId, so a
 * change made through one reaches the others; resetting its value imitates a new process.
 */
#include "core/bootstrap/startup_sequence.h"
#include "core/errors/app_exception.h"
#include "core/errors/malformed_data_exception.h"
#include "core/errors/quillmere_api_exception.h"
#include "core/network/access_token_source.h"
#include "core/network/mobile_api_client.h"
#include "core/services/device_resolve_response.h"
#include "core/services/secure_storage_service.h"
#include "core/services/unified_device_service.h"
#include "core/storage/preference_store.h"
#include "data/database/app_database.h"
#include "data/database/daos/sync_meta_dao.h"
#include "data/database/tables/links_table.h"
#include "data/database/tables/table_access.h"

#include "app/log_capture.h"
#include "fakes/backend/fake_api_backend.h"
#include "fakes/in_memory_secure_storage.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace qm;
using qmtest::FakeApiBackend;

namespace {

const QString kResolveKey = QStringLiteral("POST /api/v1/devices/resolve");
const QString kTeamsKey = FakeApiBackend::key("GET", QStringLiteral("/teams"));
const QByteArray kDeviceHeader = QByteArrayLiteral("X-Quillmere-Device-Id");

// A session that is present from the start and keeps one token: refreshing does nothing, so
// requests go out with the token given to the constructor.
class StaticSession final : public AccessTokenSource {
public:
    explicit StaticSession(QString token) : m_token(std::move(token)) {}
    std::optional<AccessTokenSnapshot> currentSession() const override {
        return AccessTokenSnapshot{m_token, false, true, {}};
    }
    QCoro::Task<void> refreshSession() override { co_return; }

private:
    QString m_token;
};

class DeviceIdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // backend that is not listening.
        ASSERT_TRUE(api.listen());
        // Must come before apiClient(), which copies the token into the session it builds.
        token = api.addUserWithToken(QStringLiteral("user-1"));
        prefsPath = qmtest::tempRoot() + QStringLiteral("/prefs.ini");
    }
    void TearDown() override {
        // The client goes first because it holds a device service, which may in turn hold a raw
        // pointer to the database closed next.
        client.reset();
        if (db)
            qmtest::runTask(db->close());
    }

    // Builds a new store on the same file at each call, so a test checks the preferences through a
    // different object from the one the service used.
    std::shared_ptr<PreferenceStore> openPrefs() const {
        return std::make_shared<SettingsPreferenceStore>(prefsPath);
    }

    // A device service over the shared storage and in-memory id; `database` may be null.
    std::shared_ptr<UnifiedDeviceService> service(AppDatabase* database = nullptr) {
        UnifiedDeviceService::Options options;
        options.current = current;
        // The flag is read when the service opens the preferences, not when the service is built,
        // so a test can still change it in between.
        options.openPreferences = [this] {
            if (prefsFail)
                throw std::runtime_error("preferences unreadable");
            return openPrefs();
        };
        // Storage and the in-memory id are shared between services, and the database is passed as
        // a raw pointer, so a service must not outlive the fixture's database.
        return std::make_shared<UnifiedDeviceService>(api.baseUrl().toString(), storage, database, options);
    }

    // Replaces the fixture's client, so a reference returned by an earlier call dangles afterwards
    // and must not be used again.
    MobileApiClient& apiClient(std::shared_ptr<UnifiedDeviceService> devices) {
        MobileApiClient::Options options;
        options.clock = &clock;
        options.retryClock = &clock;
        client = std::make_unique<MobileApiClient>(api.baseUrl().toString(),
                                                   std::make_shared<StaticSession>(token), devices, options);
        return *client;
    }

    // The device header of the last GET /teams.
    QByteArray lastTeamsDevice() const {
        // With no such request yet the result is empty, so a comparison with a real id fails
        // instead of reading an empty optional.
        const auto request = api.lastRequestTo(kTeamsKey);
        return request ? request->header(kDeviceHeader) : QByteArray();
    }

    // Needs a client from apiClient() first, as the pointer is used unchecked. The response is
    // dropped; a failed request shows itself as an exception from runTask.
    void sendTeamsRequest() {
        HttpRequest request(QByteArrayLiteral("GET"), QStringLiteral("/teams"));
        qmtest::runTask(client->execute(std::move(request)));
    }

    AppDatabase& database() {
        // Opened on first use, so tests that never ask for the database run without one and
        // TearDown has nothing to close.
        if (!db) {
            const QString path = qmtest::tempRoot() + QStringLiteral("/quillmere.db");
            db = std::make_unique<AppDatabase>([path] { return path; }, clock);
            qmtest::runTask(db->open());
        }
        return *db;
    }

    // Passing std::nullopt makes a link that has no device yet, the kind that adopting an id is
    // expected to stamp.
    void addLink(const QString& id, std::optional<QString> device) {
        LinksCompanion row;
        row.id = id;
        row.userId = QStringLiteral("user-1");
        row.title = QStringLiteral("Link ") + id;
        row.createdByDeviceId = Value<QString>::fromOptional(std::move(device));
        qmtest::runTask(database().tables().insert(database(), row));
    }

    std::optional<QString> linkDevice(const QString& id) {
        const SqlResult result = qmtest::runTask(database().select(
            QStringLiteral("SELECT created_by_device_id FROM links WHERE id = ?"), sqlArgs(id)));
        const SqlValue value = result.scalar();
        // NULL has to be sorted out first, because std::get throws when the variant does not hold
        // a QString.
        return isNull(value) ? std::nullopt : std::optional<QString>(std::get<QString>(value));
    }

    void addSyncMeta(const QString& device, const QString& workspace, const QString& status, int day) {
        SyncMetaCompanion row = SyncMetaCompanion::insert(device, QStringLiteral("user-1"), workspace);
        // The day alone tells rows apart in time: day 3 gives a last sync at 08:00 and a last run
        // at 09:00 UTC on 3 January. Tests use this to see which row's times survived a merge.
        row.lastSyncAt = QDateTime(QDate(2026, 1, day), QTime(8, 0), Qt::UTC);
        row.lastFullSyncAt = Value<QDateTime>::null();
        row.lastSyncStatus = status;
        row.lastSyncRunAt = QDateTime(QDate(2026, 1, day), QTime(9, 0), Qt::UTC);
        qmtest::runTask(database().syncMetaDao().upsertSyncMeta(row));
    }

    std::vector<SyncMetaData> syncMetaRows() {
        // The fixed order lets tests address rows by index and compare two snapshots of the table
        // directly.
        return qmtest::runTask(TableAccess::select<SyncMetaTable>(
            database(), QStringLiteral("SELECT * FROM sync_meta ORDER BY device_id, workspace_id")));
    }

    // Declared before the client, which is given a pointer to it: members are destroyed in reverse
    // order, so the clock is still there when the client goes.
    qmtest::FakeClock clock;
    FakeApiBackend api;
    QString token;
    QString prefsPath;
    bool prefsFail = false;
    std::shared_ptr<qmtest::InMemorySecureStorage> storage =
        std::make_shared<qmtest::InMemorySecureStorage>();
    // The in-memory id, held outside any one service. Resetting its value while keeping storage is
    // how a test acts out a restart.
    std::shared_ptr<CurrentDeviceId> current = std::make_shared<CurrentDeviceId>();
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<MobileApiClient> client;
    qmtest::LogCapture log;
};

// Accepts the lower-case form without braces only. The third group must start with 4, the version,
// and the fourth with 8, 9, a or b, the variant: in 6f1c2a9e-3b4d-4e5f-8a7b-9c0d1e2f3a4b these are
// 4e5f and 8a7b.
bool isUuidV4(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    return pattern.match(text).hasMatch();
}

TEST_F(DeviceIdentityTest, FirstRunCreatesAStoredUuidThatTheFirstRequestCarries) {
    auto devices = service();
    apiClient(devices);
    // Nothing has prepared the id beforehand, so sending the request is what makes the service
    // create and store one.
    sendTeamsRequest();

    const QString stored = storage->values().value(SecureStorageKeys::deviceId);
    EXPECT_TRUE(isUuidV4(stored)) << stored.toStdString();
    EXPECT_EQ(lastTeamsDevice(), stored.toUtf8());
    EXPECT_EQ(current->value, stored);
    // The log line shows just the first eight characters of the id and an ellipsis. A count of one
    // also shows that the id was created once.
    EXPECT_EQ(
        log.count(QStringLiteral("[UnifiedDevice] Created local device id (offline or provision skipped): ") +
                  stored.left(8) + QStringLiteral("\u2026")),
        1);

    // A later start (a new process: nothing in memory) reads the same id back.
    current->value.reset();
    EXPECT_EQ(qmtest::runTask(service()->deviceIdForHeaders(false)), stored);
}

TEST_F(DeviceIdentityTest, LegacyIdMovesToSecureStorageAndLeavesThePreferences) {
    openPrefs()->setString(QLatin1String(UnifiedDeviceService::kLegacyPreferenceKey),
                           QStringLiteral("legacy-7"));

    qmtest::runTask(service()->ensureInstallationReady(true));

    EXPECT_EQ(storage->values().value(SecureStorageKeys::deviceId), QStringLiteral("legacy-7"));
    EXPECT_EQ(current->value, QStringLiteral("legacy-7"));
    // Secure storage now holds the id, and the old key must be gone from the preferences file as
    // well.
    EXPECT_FALSE(openPrefs()->containsKey(QLatin1String(UnifiedDeviceService::kLegacyPreferenceKey)));
    EXPECT_EQ(
        log.count(QStringLiteral("[UnifiedDevice] Migrated legacy installation device id to SecureStorage")),
        1);
}

TEST_F(DeviceIdentityTest, SourcesAreTakenInOrderMemoryStorageLegacyNew) {
    struct Case {
        const char* name;
        std::optional<QString> inMemory;
        std::optional<QString> stored;
        std::optional<QString> legacy;
        bool prefsFail;
        std::optional<QString> expected; // nothing: a new UUID
        // Whether the old key should still be in the preferences afterwards. It matters only in
        // rows that set a legacy value.
        bool legacyKept;
    };
    const Case cases[] = {
        {"memory wins", QStringLiteral("mem"), QStringLiteral("stored"), QStringLiteral("old"), false,
         QStringLiteral("mem"), true},
        {"storage before legacy",
         {},
         QStringLiteral("stored"),
         QStringLiteral("old"),
         false,
         QStringLiteral("stored"),
         true},
        {"empty stored value falls through",
         {},
         QString(),
         QStringLiteral("old"),
         false,
         QStringLiteral("old"),
         false},
        {"empty legacy is no legacy", {}, {}, QString(), false, {}, true},
        {"unreadable preferences", {}, {}, {}, true, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so memory, storage and preferences are all set afresh; the
        // first two cases, for instance, leave the legacy key behind.
        current->value = c.inMemory;
        QMap<QString, QString> values;
        if (c.stored)
            values.insert(SecureStorageKeys::deviceId, *c.stored);
        storage->setValues(values);
        const QString key = QLatin1String(UnifiedDeviceService::kLegacyPreferenceKey);
        openPrefs()->remove(key);
        if (c.legacy)
            openPrefs()->setString(key, *c.legacy);
        // Affects only the service's own opening of the preferences. The test's direct openPrefs()
        // calls ignore the flag, so the check after the run still works.
        prefsFail = c.prefsFail;

        const QString id = qmtest::runTask(service()->deviceIdForHeaders(true));

        if (c.expected) {
            EXPECT_EQ(id, *c.expected);
        } else {
            EXPECT_TRUE(isUuidV4(id)) << id.toStdString();
        }
        // For the unreadable preferences row legacyKept is true but no legacy value was written,
        // so the expected result is false.
        EXPECT_EQ(openPrefs()->containsKey(key), c.legacy && c.legacyKept);
        // In the case that starts from memory the id is mem while storage holds stored, so the two
        // are not expected to agree.
        if (!c.inMemory) {
            EXPECT_EQ(storage->values().value(SecureStorageKeys::deviceId), id);
        }
    }
}

TEST_F(DeviceIdentityTest, UnreadableSecureStorageFailsAndTheNextCallTriesAgain) {
    storage->failures().failNext(QStringLiteral("read"),
                                 std::make_exception_ptr(SecureStorageException::readFailed(
                                     SecureStorageKeys::deviceId, QStringLiteral("locked"))));
    auto devices = service();
    EXPECT_THROW(qmtest::runTask(devices->ensureInstallationReady(true)), SecureStorageException);
    // A failed read does not prove that storage is empty, so no new id may be made up here: it
    // could take the place of one that is still stored.
    EXPECT_FALSE(current->value.has_value());

    // The same service reads again, finds storage readable but empty, and only now creates an id.
    const QString id = qmtest::runTask(devices->deviceIdForHeaders(true));
    EXPECT_TRUE(isUuidV4(id));
}

TEST_F(DeviceIdentityTest, ARequestWithoutADeviceIdIsNotSentAndFailsAsNetworkError) {
    storage->failures().failNext(QStringLiteral("read"),
                                 std::make_exception_ptr(SecureStorageException::readFailed(
                                     SecureStorageKeys::deviceId, QStringLiteral("locked"))),
                                 true);
    apiClient(service());
    try {
        sendTeamsRequest();
        ADD_FAILURE() << "the request went through";
    } catch (const QuillmereApiException& e) {
        // The storage failure reaches the caller as a network error, and without a status code
        // because no HTTP answer exists.
        EXPECT_EQ(e.message(), QStringLiteral("Network error"));
        EXPECT_FALSE(e.statusCode().has_value());
    }
    // Counts requests to any endpoint, so this shows that the client gave up before sending and
    // did not send without the header.
    EXPECT_EQ(api.totalRequestCount(), 0);
}

TEST_F(DeviceIdentityTest, ServerAdoptingAnotherIdIsUsedByEveryLaterRequestAndRekeysTheBookkeeping) {
    storage->setValues({{SecureStorageKeys::deviceId, QStringLiteral("local-device-1")}});
    AppDatabase& database = this->database();
    addLink(QStringLiteral("unstamped"), std::nullopt);
    addLink(QStringLiteral("stamped"), QStringLiteral("other-device"));
    // The ws-a row can simply move to the new id, but ws-b exists under both ids, so moving it
    // meets a row already there and the two must become one.
    addSyncMeta(QStringLiteral("local-device-1"), QStringLiteral("ws-a"), SyncMetaDao::kStatusFull, 2);
    addSyncMeta(QStringLiteral("local-device-1"), QStringLiteral("ws-b"), SyncMetaDao::kStatusDifferential,
                3);
    addSyncMeta(QStringLiteral("server-device-9"), QStringLiteral("ws-b"), SyncMetaDao::kStatusFull, 1);

    auto devices = service(&database);
    MobileApiClient& mobile = apiClient(devices);
    sendTeamsRequest();
    EXPECT_EQ(lastTeamsDevice(), QByteArrayLiteral("local-device-1"));

    api.setResolvedDeviceId(QStringLiteral("server-device-9"));
    // The service supplies the arguments and the callback does the HTTP call, so the service needs
    // no client of its own.
    const QString adopted =
        qmtest::runTask(devices->resolveWithAccount([&mobile](UnifiedDeviceService::ResolveArgs args) {
            return postDevicesResolve(mobile, args.deviceName, args.existingDeviceId, args.platform);
        }));
    EXPECT_EQ(adopted, QStringLiteral("server-device-9"));

    const auto resolve = api.lastRequestTo(kResolveKey);
    ASSERT_TRUE(resolve);
    const QJsonObject sent = resolve->json().toObject();
    EXPECT_EQ(sent.value("platform").toString(), QStringLiteral("macos"));
    EXPECT_EQ(sent.value("existing_device_id").toString(), QStringLiteral("local-device-1"));
    EXPECT_EQ(sent.value("device_name").toString(), QStringLiteral("Quillmere Device"));

    // Every later request of the process, whichever device service instance the client holds.
    sendTeamsRequest();
    EXPECT_EQ(lastTeamsDevice(), QByteArrayLiteral("server-device-9"));
    // A new client with a new service must send the adopted id too, which works through the shared
    // in-memory id. From here on the reference mobile is no longer valid.
    apiClient(service());
    sendTeamsRequest();
    EXPECT_EQ(lastTeamsDevice(), QByteArrayLiteral("server-device-9"));
    EXPECT_EQ(storage->values().value(SecureStorageKeys::deviceId), QStringLiteral("server-device-9"));

    const std::vector<SyncMetaData> rows = syncMetaRows();
    // Three rows became two: ws-a was moved and the two ws-b rows were merged.
    ASSERT_EQ(rows.size(), 2u);
    for (const SyncMetaData& row : rows)
        EXPECT_EQ(row.deviceId, QStringLiteral("server-device-9"));
    EXPECT_EQ(rows[0].workspaceId, QStringLiteral("ws-a"));
    EXPECT_EQ(rows[0].lastSyncStatus, SyncMetaDao::kStatusFull);
    // The row that already existed under the new id takes the moved row's times and status.
    EXPECT_EQ(rows[1].workspaceId, QStringLiteral("ws-b"));
    // The local ws-b row was differential on day 3 and the server's was full on day 1, so the
    // status and the times below show that the local row's values won.
    EXPECT_EQ(rows[1].lastSyncStatus, SyncMetaDao::kStatusDifferential);
    EXPECT_EQ(rows[1].lastSyncAt, QDateTime(QDate(2026, 1, 3), QTime(8, 0), Qt::UTC));
    EXPECT_EQ(rows[1].lastSyncRunAt, QDateTime(QDate(2026, 1, 3), QTime(9, 0), Qt::UTC));

    EXPECT_EQ(linkDevice(QStringLiteral("unstamped")), QStringLiteral("server-device-9"));
    // Stamping fills in missing devices only; a link that names another device keeps it.
    EXPECT_EQ(linkDevice(QStringLiteral("stamped")), QStringLiteral("other-device"));
    // The count of 2 includes both the moved ws-a row and the merged ws-b row. Ids are again cut
    // to eight characters, so local-device-1 appears as local-de.
    EXPECT_EQ(log.count(QStringLiteral(
                  "[UnifiedDevice] Remapped 2 sync_meta row(s) local-de\u2026 \u2192 server-d\u2026")),
              1);
    EXPECT_EQ(log.count(QStringLiteral("[UnifiedDevice] Stamped 1 links with device ID")), 1);
}

// The id goes into a header of every request: a line break in it would add headers of the server's choice.
TEST_F(DeviceIdentityTest, AServerIdNotOfADeviceIdsFormIsRefusedAndChangesNothing) {
    storage->setValues({{SecureStorageKeys::deviceId, QStringLiteral("local-device-1")}});
    auto devices = service();
    MobileApiClient& mobile = apiClient(devices);
    const auto resolve = [&mobile](UnifiedDeviceService::ResolveArgs args) {
        return postDevicesResolve(mobile, args.deviceName, args.existingDeviceId, args.platform);
    };
    // Each entry breaks the form in its own way: line breaks, a space, slashes and dots, length,
    // and a letter outside ASCII. The long one repeats a plain letter 129 times, so only its
    // length can be at fault.
    const QString refused[] = {QStringLiteral("dev\r\nX-Injected: 1"),
                               QStringLiteral("dev\nid"),
                               QStringLiteral("dev id"),
                               QStringLiteral("dev/../x"),
                               QString(129, u'a'),
                               QStringLiteral("d\u00e9v")};
    for (const QString& id : refused) {
        SCOPED_TRACE(id.toStdString());
        api.setResolvedDeviceId(id);
        EXPECT_THROW(qmtest::runTask(devices->resolveWithAccount(resolve)), ValidationException);
        // An id can also be adopted directly, without a resolve call, so that path must refuse the
        // same values.
        EXPECT_THROW(qmtest::runTask(devices->adoptServerDeviceId(id)), ValidationException);
        // The refusal has to come before any write: both memory and storage must still hold the
        // old id.
        EXPECT_EQ(devices->currentDeviceId(), QStringLiteral("local-device-1"));
        EXPECT_EQ(storage->values().value(SecureStorageKeys::deviceId), QStringLiteral("local-device-1"));
    }
    sendTeamsRequest();
    EXPECT_EQ(lastTeamsDevice(), QByteArrayLiteral("local-device-1"));

    // A UUID and the plain charset are taken.
    for (const QString& id :
         {QStringLiteral("6f1c2a9e-3b4d-4e5f-8a7b-9c0d1e2f3a4b"), QStringLiteral("srv_Device-9")}) {
        // Each accepted id replaces the one before it, so the second round also covers moving from
        // one server id to another.
        api.setResolvedDeviceId(id);
        EXPECT_EQ(qmtest::runTask(devices->resolveWithAccount(resolve)), id);
        EXPECT_EQ(storage->values().value(SecureStorageKeys::deviceId), id);
    }
}

TEST_F(DeviceIdentityTest, AdoptingTheCurrentIdOnlyStampsLinks) {
    // With the id already in memory the service has no reason to read storage, which the call
    // count of zero below relies on.
    current->value = QStringLiteral("device-1");
    addLink(QStringLiteral("unstamped"), std::nullopt);
    addSyncMeta(QStringLiteral("device-1"), QStringLiteral("ws-a"), SyncMetaDao::kStatusFull, 2);
    const std::vector<SyncMetaData> before = syncMetaRows();

    qmtest::runTask(service(&database())->adoptServerDeviceId(QStringLiteral("device-1")));

    // Compares whole rows, so a rewrite that changed a time or a status would show even if the
    // device id stayed the same.
    EXPECT_EQ(syncMetaRows(), before);
    EXPECT_EQ(linkDevice(QStringLiteral("unstamped")), QStringLiteral("device-1"));
    EXPECT_EQ(storage->callCount(), 0); // nothing written: the id did not change
    EXPECT_EQ(log.count(QStringLiteral("Remapped")), 0);
}

TEST_F(DeviceIdentityTest, AFailingResolveLeavesTheIdAndTheRequestsAsTheyWere) {
    struct Case {
        const char* name;
        qmtest::FakeFault fault;
        // Tells apart the two kinds of failure: true for an answer that arrives but has the wrong
        // content, false for a request that fails as such.
        bool typeError;
    };
    // The two malformed answers do carry a device_id, so they show that server-x is not adopted
    // when another part of the answer is missing or has the wrong type.
    const Case cases[] = {
        {"server error", qmtest::FakeFault::status(500), false},
        {"connection dropped", qmtest::FakeFault::drop(), false},
        {"answer without platform",
         qmtest::FakeFault::respond(qmtest::FakeHttpResponse::json(QJsonObject{{"device_id", "server-x"}})),
         true},
        {"device name not text",
         qmtest::FakeFault::respond(qmtest::FakeHttpResponse::json(
             QJsonObject{{"device_id", "server-x"}, {"platform", "macos"}, {"device_name", 7}})),
         true},
    };
    storage->setValues({{SecureStorageKeys::deviceId, QStringLiteral("local-device-1")}});
    auto devices = service();
    MobileApiClient& client = apiClient(devices);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        api.clearAllFaults();
        // The fault is sticky so that a retry by the client meets it too and cannot turn the case
        // into a success.
        api.setStickyFault(kResolveKey, c.fault);
        auto resolve = [&client](UnifiedDeviceService::ResolveArgs args) {
            return postDevicesResolve(client, args.deviceName, args.existingDeviceId, args.platform);
        };
        if (c.typeError) {
            EXPECT_THROW(qmtest::runTask(devices->resolveWithAccount(resolve)), MalformedDataException);
        } else {
            EXPECT_THROW(qmtest::runTask(devices->resolveWithAccount(resolve)), QuillmereApiException);
        }
        EXPECT_EQ(current->value, QStringLiteral("local-device-1"));
        EXPECT_EQ(storage->values().value(SecureStorageKeys::deviceId), QStringLiteral("local-device-1"));
    }
    // Removes the last case's fault, then a normal request shows that the failures did not change
    // the id sent either.
    api.clearAllFaults();
    sendTeamsRequest();
    EXPECT_EQ(lastTeamsDevice(), QByteArrayLiteral("local-device-1"));
}

TEST_F(DeviceIdentityTest, StartUpEnsuresTheIdAndGoesOnWhenItCannot) {
    // The failing run comes first. The captured log covers both runs, so a count still at 1 after
    // the second shows that the working run added no error line.
    for (const bool storageFails : {true, false}) {
        SCOPED_TRACE(storageFails ? "secure storage fails" : "secure storage works");
        current->value.reset();
        // Drops any read failure left from the earlier round, so that the second one really finds
        // working storage.
        storage->failures().clear(QStringLiteral("read"));
        if (storageFails) {
            storage->failures().failNext(QStringLiteral("read"),
                                         std::make_exception_ptr(SecureStorageException::readFailed(
                                             SecureStorageKeys::deviceId, QStringLiteral("locked"))));
        }
        StartupSteps steps;
        steps.openPreferences = [this]() -> QCoro::Task<std::shared_ptr<PreferenceStore>> {
            co_return openPrefs();
        };
        // These lambdas are coroutines that use their captured this, so the closures must live
        // until the coroutines finish; the steps are moved into sequence, which outlasts run().
        steps.ensureDevice = [this]() -> QCoro::Task<void> {
            const std::shared_ptr<UnifiedDeviceService> device = service();
            co_await device->ensureInstallationReady(true);
        };
        StartupSequence sequence(std::move(steps), clock, StartupLimits{});
        const StartupOutcome outcome = qmtest::runTask(sequence.run());

        // Start-up ends as ready in both rounds: a failing device step is logged but does not stop
        // the sequence.
        EXPECT_EQ(outcome.kind, StartupOutcome::Kind::Ready);
        EXPECT_EQ(current->isSet(), !storageFails);
        EXPECT_EQ(
            log.count(QStringLiteral(
                "[Main] ERROR: Device bootstrap failed \u2014 continuing without a provisioned device id")),
            1); // the failing run's line only
    }
}

TEST(DeviceResolveResponseTest, ReadsTheIdAndChecksTheTypesOfTheOtherKeys) {
    // A null device_name and a bound given as text are both accepted, and the next case shows that
    // device_name may be absent altogether.
    const QJsonObject good{
        {"device_id", "d-1"}, {"platform", "macos"}, {"device_name", QJsonValue()}, {"bound", "1"}};
    EXPECT_EQ(DeviceResolveResponse::fromJson(good).deviceId, QStringLiteral("d-1"));
    QJsonObject noName = good;
    noName.remove("device_name");
    EXPECT_EQ(DeviceResolveResponse::fromJson(noName).deviceId, QStringLiteral("d-1"));
    // Both keys are required and must be text. Each variant starts from a copy of the good object,
    // so the one key changed is the only possible cause of the exception.
    for (const char* key : {"device_id", "platform"}) {
        QJsonObject missing = good;
        missing.remove(QLatin1String(key));
        EXPECT_THROW(DeviceResolveResponse::fromJson(missing), MalformedDataException) << key;
        QJsonObject number = good;
        number.insert(QLatin1String(key), 5);
        EXPECT_THROW(DeviceResolveResponse::fromJson(number), MalformedDataException) << key;
    }
}

} // namespace
