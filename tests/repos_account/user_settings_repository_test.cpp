/*
 * Checks the settings repository on its two separate routes: single reads and writes through the
 * API source, and a watch fed by realtime rows. A test calls startHosted before anything else,
 * since that builds the repository and decides whether a hosted session exists. The sources, the
 * hosted client and the repository share one fake clock, so a test ages the read cache by
 * advancing it and can compare fallback times exactly. The mapping of update times is tested on
 * its own, without either backend.
 */
#include "repos_account_fixture.h"

#include "core/errors/app_exception.h"
#include "core/errors/malformed_data_exception.h"
#include "data/remote/hosted/hosted_auth_client.h"
#include "data/remote/hosted/hosted_client.h"
#include "data/remote/hosted/hosted_http.h"
#include "data/remote/mobile_settings_remote_source_impl.h"
#include "data/remote/supabase_settings_remote_source.h"
#include "data/repositories/user_settings_repository_impl.h"
#include "fakes/backend/fake_hosted_backend.h"
#include "fakes/in_memory_secure_storage.h"

#include <QJsonDocument>
#include <QTimeZone>

using namespace qm;
using namespace qmtest;

namespace {

// The settings repository: reads and writes over the fake API as "user-a", the realtime feed over the fake
// hosted backend, where `hostedUser` is signed in (or nobody, with signedIn false).
class UserSettingsRepositoryTest : public ApiRepositoryTest {
protected:
    void SetUp() override {
        ApiRepositoryTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without a
        // listening backend.
        ASSERT_TRUE(hostedBackend.listen());
        // The backend receives the time once, as a value; a later clock.advance does not move it.
        hostedBackend.setNow(clock.now());
        hostedUser = hostedBackend.addUser(QStringLiteral("reader@example.com"));
        remote = std::make_unique<MobileSettingsRemoteSourceImpl>(*client, user, clock);
    }

    // Call once per test, before using `repository`, which is null until then. With signedIn false
    // the storage stays empty, which leaves API reads and writes working, because they use the
    // fixture's own client.
    void startHosted(bool signedIn) {
        if (signedIn) {
            // The session has to be in storage before the client is built and started below.
            const QJsonObject stored = hostedBackend.issueSession(hostedUser);
            storage.setValues({{HostedAuthClient::kSessionKey,
                                QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact))}});
        }
        HostedClient::Config config{hostedBackend.url().toString(), FakeHostedBackend::kAnonKey,
                                    QStringLiteral("app.quillmere.dev://login-callback"), false};
        hosted = std::make_unique<HostedClient>(config, storage, clock,
                                                std::make_unique<HostedHttp>(config.anonKey, clock));
        // Runs to completion before the realtime source and the repository are built on the
        // client.
        runTask(hosted->start());
        realtime = std::make_unique<SupabaseSettingsRemoteSource>(*hosted, clock);
        repository = std::make_unique<UserSettingsRepositoryImpl>(*hosted, *remote, *realtime, clock);
    }

    // Replaces the row behind the repository's back, so an answer already cached by the source may
    // hide it until the clock has moved on.
    void storeRemote(QJsonObject row) { api.state().settings.insert(QStringLiteral("user-a"), row); }

    // The order matters: members are destroyed in reverse, so the repository goes before its
    // sources, those before the hosted client, and the client before its storage and backend.
    FakeHostedBackend hostedBackend;
    InMemorySecureStorage storage;
    QString hostedUser;
    std::unique_ptr<MobileSettingsRemoteSourceImpl> remote;
    std::unique_ptr<HostedClient> hosted;
    std::unique_ptr<SupabaseSettingsRemoteSource> realtime;
    std::unique_ptr<UserSettingsRepositoryImpl> repository;
};

TEST_F(UserSettingsRepositoryTest, NoRowIsNothingAndMissingValuesTakeTheDefaults) {
    startHosted(false);
    EXPECT_EQ(runTask(repository->getRemoteSettings()), std::nullopt);

    // The step equals the limit exactly, so a cached answer of that age must already count as
    // stale.
    clock.advance(MobileSettingsRemoteSourceImpl::kSettingsFreshFor); // past the source's cache
    // Covers explicit nulls, absent keys and a key the mapping does not know, which must not make
    // the read fail.
    storeRemote(QJsonObject{{"user_id", "user-a"},
                            {"default_files_private", QJsonValue::Null},
                            {"default_links_private", QJsonValue::Null},
                            {"unknown_key", 5}});
    const std::optional<UserSettingsEntity> read = runTask(repository->getRemoteSettings());
    ASSERT_TRUE(read.has_value());
    const UserSettingsEntity& settings = *read;
    EXPECT_EQ(settings.userId(), "user-a");
    EXPECT_EQ(settings.themeMode(), "system");
    EXPECT_EQ(settings.viewMode(), "normal");
    EXPECT_EQ(settings.language(), "system");
    EXPECT_TRUE(settings.autoSyncEnabled());
    EXPECT_TRUE(settings.autoProcessEnabled());
    // The two null columns fall back to opposite values, true for files and false for links, so
    // one shared default for booleans would fail here.
    EXPECT_TRUE(settings.defaultFilesPrivate());
    EXPECT_FALSE(settings.defaultLinksPrivate());
    EXPECT_FALSE(settings.processPrivateEnabled());
    EXPECT_EQ(settings.listTextMode(), "original");
    // The row has no update time, so the clock's present time stands in.
    EXPECT_EQ(settings.updatedAt(), clock.now());
}

// Only a date string sets the time; other values give the `now` passed in, without an error.
TEST(UserSettingsRowTest, UpdateTimes) {
    const QDateTime now(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC);
    struct Case {
        const char* name;
        QJsonValue updatedAt;
        QDateTime expected;
    };
    // An offset is subtracted: 10:00:00.123+02:00 becomes 08:00:00.123 UTC. A string without a
    // zone depends on the machine's time zone, so its expected value is computed by the same
    // conversion instead of a fixed hour.
    const Case cases[] = {
        {"with an offset", "2026-01-10T10:00:00.123+02:00",
         QDateTime(QDate(2026, 1, 10), QTime(8, 0, 0, 123), Qt::UTC)},
        {"in UTC", "2026-01-10T10:00:00Z", QDateTime(QDate(2026, 1, 10), QTime(10, 0), Qt::UTC)},
        {"without a zone: local time", "2026-01-10T10:00:00",
         QDateTime(QDate(2026, 1, 10), QTime(10, 0), Qt::LocalTime).toUTC()},
        {"not a date", "yesterday", now},
        {"epoch milliseconds", 1767000000000.0, now},
        {"null", QJsonValue::Null, now},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject row{{"user_id", "u"}, {"updated_at", c.updatedAt}};
        const QDateTime time = UserSettingsRepositoryImpl::rowToEntity(row, now).updatedAt();
        EXPECT_EQ(time, c.expected);
        // QDateTime equality compares instants, so a local time for the same moment would pass the
        // check above; the UTC form needs its own.
        EXPECT_EQ(time.timeSpec(), Qt::UTC);
    }
}

TEST_F(UserSettingsRepositoryTest, WrongTypesAreMalformedDataAndServerFailuresUseTheOperationMessage) {
    startHosted(false);
    // Null takes a default, but a number in a boolean column is refused, not converted.
    storeRemote(QJsonObject{{"user_id", "user-a"}, {"auto_sync_enabled", 1}});
    EXPECT_THROW(runTask(repository->getRemoteSettings()), MalformedDataException);
    clock.advance(MobileSettingsRemoteSourceImpl::kSettingsFreshFor);
    storeRemote(QJsonObject{{"user_id", "user-a"}, {"theme_mode", true}});
    EXPECT_THROW(runTask(repository->getRemoteSettings()), MalformedDataException);

    // Scripts a refusal for the write route only.
    api.scriptFaults(FakeApiBackend::key("PUT", "/settings"),
                     {FakeFault::envelope(403, "forbidden", "Not yours")});
    const UserSettingsEntity settings(UserSettingsEntity::Fields{.userId = QStringLiteral("user-a")});
    const NetworkException failure = failureOf<NetworkException>(repository->pushSettings(settings));
    // Unlike an invite refusal, the server's text does not become the message; it is found only in
    // the cause.
    EXPECT_EQ(failure.message(), "Failed to push settings");
    EXPECT_TRUE(causeText(failure.cause()).contains("Not yours"));
}

TEST_F(UserSettingsRepositoryTest, PushSendsTheWholeRecordInUtc) {
    startHosted(false);
    UserSettingsEntity::Fields fields;
    fields.userId = QStringLiteral("user-a");
    fields.themeMode = QStringLiteral("dark");
    fields.defaultLinksPrivate = true;
    // An offset of 3600 seconds makes 14:30:00.250 local 13:30:00.250 UTC, and the milliseconds
    // must survive.
    fields.updatedAt = QDateTime(QDate(2026, 1, 10), QTime(14, 30, 0, 250), QTimeZone(3600));
    runTask(repository->pushSettings(UserSettingsEntity(fields)));

    const QJsonObject sent = api.lastRequestTo(FakeApiBackend::key("PUT", "/settings"))->json().toObject();
    // Only four fields were set, yet all eleven keys are sent, the rest with the entity's
    // defaults.
    EXPECT_EQ(sent.keys().size(), 11);
    EXPECT_EQ(sent.value("updated_at").toString(), "2026-01-10T13:30:00.250Z");
    EXPECT_EQ(sent.value("theme_mode").toString(), "dark");
    EXPECT_EQ(sent.value("default_links_private").toBool(), true);
    EXPECT_EQ(sent.value("default_files_private").toBool(), true);
    EXPECT_EQ(sent.value("list_text_mode").toString(), "original");
    EXPECT_EQ(runTask(repository->getRemoteSettings())->themeMode(), "dark") << "read back from the cache";
}

TEST_F(UserSettingsRepositoryTest, SignedOutWatchEndsAtOnceWithoutSubscribing) {
    startHosted(false);
    const auto watch = repository->watchSettings();
    // Checked before the event loop runs again, so the watch must already be complete when
    // watchSettings returns.
    EXPECT_TRUE(watch->isCompleted());
    EXPECT_FALSE(watch->hasValue());
    // Gives a connection started by mistake time to reach the backend before the count is read.
    QTest::qWait(20);
    EXPECT_EQ(hostedBackend.realtimeConnectionCount(), 0);
}

TEST_F(UserSettingsRepositoryTest, RealtimeRowsAreMappedAndABadOneIsOneFailure) {
    startHosted(true);
    // Stored before the watch begins, so "dark" has to arrive as the initial value, not as a
    // change.
    hostedBackend.setSettingsRow(QJsonObject{{"user_id", hostedUser}, {"theme_mode", "dark"}});
    const auto watch = repository->watchSettings();
    QStringList seen;
    int failures = 0;
    // The error is tested first, so a failure is not also recorded as a value if the watch still
    // holds an earlier one.
    QObject::connect(watch.get(), &WatchBase::changed, [&] {
        if (watch->error())
            ++failures;
        else if (watch->hasValue())
            seen << watch->current().themeMode();
    });
    // Waiting for the value alone is not enough: the next row must be changed after the channel is
    // joined for the feed to report it.
    waitUntil([&] { return seen.contains("dark") && hostedBackend.joinedChannelCount() == 1; });

    hostedBackend.setSettingsRow(QJsonObject{{"user_id", hostedUser}, {"auto_sync_enabled", "yes"}});
    waitUntil([&] { return failures == 1; });
    // A good row after the bad one shows that the subscription outlives a mapping failure.
    hostedBackend.setSettingsRow(QJsonObject{{"user_id", hostedUser}, {"theme_mode", "light"}});
    waitUntil([&] { return seen.contains("light"); });
    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(watch->isCompleted());
}

} // namespace
