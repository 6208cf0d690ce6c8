/*
 * Runs the settings feed against a fake hosted backend that really listens, with the back-off
 * timed by a fake clock. A row set on the backend reaches the source's watch, first through a REST
 * read and then over a joined realtime channel, and the fixture records the themes it emits.
 * Network traffic needs the Qt event loop to run in real time, while a retry needs the fake clock
 * to move, so the tests wait for the retry's timer to be pending before they advance the clock.
 */
#include "data/remote/hosted/hosted_auth_client.h"
#include "data/remote/hosted/hosted_client.h"
#include "data/remote/hosted/hosted_http.h"
#include "data/remote/signed_in_user.h"
#include "data/remote/supabase_settings_remote_source.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "fakes/backend/fake_hosted_backend.h"
#include "fakes/in_memory_secure_storage.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

using namespace qm;
using namespace qmtest;
using namespace std::chrono_literals;

namespace {

// The realtime settings feed over a hosted client signed in at the fake hosted backend.
class SettingsRealtimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(backend.listen());
        backend.setNow(clock.now());
        userId = backend.addUser(QStringLiteral("reader@example.com"));
        const QJsonObject session = backend.issueSession(userId);
        // The session goes into storage before the client starts, because start() restores the
        // signed-in user from there.
        storage.setValues({{HostedAuthClient::kSessionKey,
                            QString::fromUtf8(QJsonDocument(session).toJson(QJsonDocument::Compact))}});
        HostedClient::Config config{backend.url().toString(), FakeHostedBackend::kAnonKey,
                                    QStringLiteral("app.quillmere.dev://login-callback"), false};
        client = std::make_unique<HostedClient>(config, storage, clock,
                                                std::make_unique<HostedHttp>(config.anonKey, clock));
        runTask(client->start());
        backend.setSettingsRow(row(QStringLiteral("dark")));
        // The sink is shared by the whole process, so lines of other components arrive here as
        // well; keeping this tag alone lets tests treat logLines.last() as the source's latest
        // message.
        AppLogger::setDiagnosticSink([this](const AppLogger::Line& line) {
            if (line.tag == u"SettingsRemote")
                logLines << line.message;
        });
        source = std::make_unique<SupabaseSettingsRemoteSource>(*client, clock);
    }
    // The sink holds a pointer to this fixture, so it has to be removed before the fixture is
    // destroyed.
    void TearDown() override { AppLogger::setDiagnosticSink(nullptr); }

    QJsonObject row(const QString& theme) const {
        return QJsonObject{{QStringLiteral("user_id"), userId}, {QStringLiteral("theme_mode"), theme}};
    }

    // Subscribes and records every value; waits for the first one.
    std::shared_ptr<Watch<QJsonObject>> subscribe(const QString& user) {
        auto watch = source->subscribeToChanges(user);
        // The handler gets a raw pointer: a shared one would be owned by the watch's own
        // connection, and dropping the test's copy would then not end the subscription.
        QObject::connect(watch.get(), &WatchBase::changed, [this, raw = watch.get()] {
            if (raw->hasValue() && !raw->error() && !raw->isCompleted())
                themes << raw->current().value(QStringLiteral("theme_mode")).toString();
        });
        return watch;
    }

    static void waitUntil(const std::function<bool()>& condition) {
        ASSERT_TRUE(QTest::qWaitFor(condition, 5000));
    }

    qsizetype resubscriptions() const { return logLines.filter("Settings Realtime resubscribing in").size(); }

    // A subscription attempt reads the row once over REST, even when its join is then refused, so
    // this count serves as the number of attempts.
    int restReads() const {
        return backend.requestCount(QStringLiteral("GET"), QStringLiteral("/rest/v1/user_settings"));
    }

    // Members are destroyed from the bottom up, so the source goes before the client, and both
    // before the storage, backend and clock they use.
    FakeClock clock;
    FakeHostedBackend backend;
    InMemorySecureStorage storage;
    std::unique_ptr<HostedClient> client;
    std::unique_ptr<SupabaseSettingsRemoteSource> source;
    QString userId;
    QStringList themes;
    QStringList logLines;
};

TEST_F(SettingsRealtimeTest, PushedChangesReachTheWatch) {
    auto watch = subscribe(userId);
    // The first value comes from the read, so it does not prove that the channel is joined; a row
    // changed before the join might not be pushed.
    waitUntil([&] { return themes.size() == 1 && backend.joinedChannelCount() == 1; });
    EXPECT_EQ(themes, QStringList{"dark"});

    backend.setSettingsRow(row(QStringLiteral("light")));
    waitUntil([&] { return themes.size() == 2; });
    EXPECT_EQ(themes.last(), "light");

    // A deleted row is an empty delivery: nothing is emitted.
    backend.deleteSettingsRow(userId);
    // Deliveries keep their order, so a value emitted for the deletion would take the third place,
    // ahead of this one.
    backend.setSettingsRow(row(QStringLiteral("system")));
    waitUntil([&] { return themes.size() == 3; });
    EXPECT_EQ(themes, (QStringList{"dark", "light", "system"}));

    // Dropping the watch ends the subscription.
    watch.reset();
    waitUntil([&] { return backend.realtimeConnectionCount() == 0; });
}

TEST_F(SettingsRealtimeTest, DroppedSocketResubscribesWithBackOff) {
    auto watch = subscribe(userId);
    waitUntil([&] { return themes.size() == 1 && backend.joinedChannelCount() == 1; });

    // No change is delivered between the two drops, so the second wait is doubled: rejoining alone
    // does not reset the back-off.
    for (const auto wait : {1000ms, 2000ms}) {
        const int reads = restReads();
        backend.dropRealtimeConnections();
        // The timer must be pending first, or the clock would move on before the wait has begun.
        waitUntil([&] { return clock.pendingCount() == 1 && backend.realtimeConnectionCount() == 0; });
        EXPECT_TRUE(logLines.filter("Settings Realtime subscription error: ").size() >= 1);
        // Stopping at 999 ms and then adding 1 ms pins the wait to exactly 1000 ms; the short real
        // pause lets a retry that came too early show its request.
        clock.advance(wait - 1ms);
        QTest::qWait(20);
        EXPECT_EQ(restReads(), reads) << "not before the back-off of " << wait.count() << " ms";
        clock.advance(1ms);
        waitUntil([&] { return backend.joinedChannelCount() == 1; });
        EXPECT_EQ(restReads(), reads + 1);
    }
    EXPECT_FALSE(watch->isCompleted());
    EXPECT_FALSE(watch->error());

    const qsizetype before = themes.size();
    backend.setSettingsRow(row(QStringLiteral("light")));
    waitUntil([&] { return themes.size() > before && themes.last() == u"light"; });
}

TEST_F(SettingsRealtimeTest, BackOffIsCappedAndResetByADelivery) {
    auto watch = subscribe(userId);
    waitUntil([&] { return backend.joinedChannelCount() == 1; });
    // Joins refused: every attempt fails at once, so the waits double up to the cap.
    backend.setRefuseJoins(QStringLiteral("Unauthorized"));
    backend.dropRealtimeConnections();
    // The wait doubles from 1 s; after 32 s it would be 64 s, which the cap cuts to 60 s, and the
    // eighth entry shows that it stays there.
    const std::vector<std::chrono::milliseconds> expected{1s, 2s, 4s, 8s, 16s, 32s, 60s, 60s};
    for (qsizetype attempt = 0; attempt < qsizetype(expected.size()); ++attempt) {
        const auto wait = expected[std::size_t(attempt)];
        waitUntil([&] { return resubscriptions() == attempt + 1 && clock.pendingCount() == 1; });
        EXPECT_TRUE(logLines.last().endsWith(QString::number(wait.count()) + " ms"));
        const int reads = restReads();
        clock.advance(wait - 1ms);
        QTest::qWait(20);
        EXPECT_EQ(restReads(), reads) << "not before " << wait.count() << " ms";
        clock.advance(1ms);
        waitUntil([&] { return restReads() == reads + 1; });
    }

    // Joins work again: after the next wait the channel is joined, and a change over it resets the wait.
    waitUntil(
        [&] { return resubscriptions() == qsizetype(expected.size()) + 1 && clock.pendingCount() == 1; });
    backend.setRefuseJoins(QString());
    clock.advance(60s);
    waitUntil([&] { return backend.joinedChannelCount() == 1; });
    backend.setSettingsRow(row(QStringLiteral("light")));
    waitUntil([&] { return !themes.isEmpty() && themes.last() == u"light"; });
    const int reads = restReads();
    const qsizetype before = resubscriptions();
    // The delivered change has set the back-off to its start, so this drop is followed by 1000 ms
    // and not by another 60 s.
    backend.dropRealtimeConnections();
    waitUntil([&] { return resubscriptions() == before + 1 && clock.pendingCount() == 1; });
    EXPECT_TRUE(logLines.last().endsWith("1000 ms"));
    clock.advance(1000ms);
    // Joined again: the read's answer has arrived too, so no request of this test ends in the next one (on
    // a clock gone with this fixture).
    waitUntil([&] { return restReads() == reads + 1 && backend.joinedChannelCount() == 1; });
}

TEST_F(SettingsRealtimeTest, SessionRequirements) {
    auto other = subscribe(QStringLiteral("someone-else"));
    // The refusal arrives through the watch as an error with completion; subscribing itself does
    // not throw.
    waitUntil([&] { return other->isCompleted(); });
    ASSERT_TRUE(other->error());
    try {
        std::rethrow_exception(other->error());
    } catch (const NetworkException& e) {
        EXPECT_EQ(e.message(), "Authenticated user does not match requested user context.");
    }

    runTask(client->auth().signOut());
    auto none = subscribe(userId);
    waitUntil([&] { return none->isCompleted(); });
    try {
        std::rethrow_exception(none->error());
    } catch (const NetworkException& e) {
        EXPECT_EQ(e.message(), "Authenticated Supabase session is required.");
    }
    EXPECT_EQ(backend.realtimeConnectionCount(), 0);
}

TEST_F(SettingsRealtimeTest, SignOutEndsTheFeedWithoutResubscribing) {
    SignedInUser signedIn;
    QStringList changes;
    QObject::connect(&signedIn, &SignedInUser::userChanged, [&](const QString& id) { changes << id; });
    signedIn.follow(client->auth());
    EXPECT_EQ(signedIn.userId(), userId);

    auto watch = subscribe(userId);
    waitUntil([&] { return backend.joinedChannelCount() == 1; });
    runTask(client->auth().signOut());
    EXPECT_EQ(changes, (QStringList{userId, QString()})) << "the caches' user follows the session";
    waitUntil([&] { return watch->isCompleted(); });
    // Completion without an error tells the sign-out apart from a dropped socket, which leads to a
    // retry.
    EXPECT_FALSE(watch->error());
    waitUntil([&] { return backend.realtimeConnectionCount() == 0; });
    // Twice the longest back-off of 60 s, so a retry that had been scheduled would have run by
    // now.
    clock.advance(120s);
    QTest::qWait(20);
    EXPECT_EQ(backend.realtimeConnectionCount(), 0);
    EXPECT_EQ(clock.pendingCount(), 0);
}

} // namespace
