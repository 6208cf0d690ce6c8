/*
 * Runs the client's live table stream against a fake backend whose rows, join answers, heartbeat
 * replies and socket the tests control. The fixture starts a client from a stored session, seeds
 * one row for the test user and one for someone else, and opens a stream filtered to the test
 * user. Signals from the stream are gathered in two lists, which the tests compare with the
 * stream's state and the messages the backend recorded. Messages travel through the event loop, so
 * tests wait for a condition, while heartbeat times come from the fixture's clock.
 */
#include "hosted_fixture.h"

#include "support/run_task.h"

#include <QJsonArray>
#include <QSignalSpy>

using namespace qm;
using namespace qmtest;
using namespace std::chrono_literals;

namespace {

class HostedRealtimeTest : public HostedClientTest {
protected:
    void SetUp() override {
        HostedClientTest::SetUp();
        // start() restores the session from storage, so it has to be stored before the client
        // starts; the join later carries its access token.
        storeSession();
        client = makeClient();
        runTask(client->start());
        // Two users are seeded so that a missing filter would show as a second row in the first
        // delivery.
        backend.setSettingsRow(row(userId, QStringLiteral("dark")));
        backend.setSettingsRow(row(QStringLiteral("someone-else"), QStringLiteral("light")));
    }

    static QJsonObject row(const QString& user, const QString& theme) {
        return QJsonObject{{QStringLiteral("user_id"), user}, {QStringLiteral("theme_mode"), theme}};
    }

    // A started stream of the user's settings, joined to its channel.
    std::unique_ptr<HostedTableStream> joinedStream() {
        TableStreamSpec spec{QStringLiteral("public"), QStringLiteral("user_settings"),
                             QStringLiteral("user_id"), QStringLiteral("user_id"), userId};
        auto stream = client->streamTable(spec);
        // Both handlers are connected before start(), so neither the first rows nor an early
        // refusal is missed.
        QObject::connect(stream.get(), &HostedTableStream::rowsChanged,
                         [this](const QList<QJsonObject>& rows) { deliveries.append(rows); });
        QObject::connect(stream.get(), &HostedTableStream::failed,
                         [this](const QString& message) { failures << message; });
        stream->start();
        HostedTableStream* raw = stream.get();
        // A refused join never becomes joined, so the wait also ends when the stream goes
        // inactive; callers must check which of the two happened.
        waitUntil([&] { return raw->isJoined() || !raw->isActive(); });
        return stream;
    }

    std::unique_ptr<HostedClient> client;
    // One entry per rowsChanged signal, each holding the whole filtered list at that moment rather
    // than the difference.
    QList<QList<QJsonObject>> deliveries;
    QStringList failures;
};

TEST_F(HostedRealtimeTest, DeliversTheCurrentRowsThenEveryChange) {
    auto stream = joinedStream();
    ASSERT_TRUE(stream->isJoined());
    ASSERT_EQ(deliveries.size(), 1);
    EXPECT_EQ(deliveries[0], QList<QJsonObject>{row(userId, "dark")});
    const FakeHostedRequest initial = backend.requestsTo("GET", "/rest/v1/user_settings")[0];
    EXPECT_EQ(initial.queryValue("select"), "*");
    EXPECT_EQ(initial.queryValue("user_id"), "eq." + userId);

    const QJsonObject join = backend.realtimeMessages()[0];
    EXPECT_EQ(join.value("event").toString(), "phx_join");
    const QJsonObject payload = join.value("payload").toObject();
    EXPECT_EQ(payload.value("access_token").toString(), client->auth().currentSession()->accessToken);
    const QJsonObject change =
        payload.value("config").toObject().value("postgres_changes").toArray()[0].toObject();
    EXPECT_EQ(change.value("table").toString(), "user_settings");
    EXPECT_EQ(change.value("filter").toString(), "user_id=eq." + userId);

    backend.setSettingsRow(row(userId, QStringLiteral("light")));
    waitUntil([&] { return deliveries.size() == 2; });
    EXPECT_EQ(deliveries[1], QList<QJsonObject>{row(userId, "light")});

    // The other user's change goes first: if it were delivered, it would become the third entry
    // and the emptiness check below would fail.
    backend.setSettingsRow(row(QStringLiteral("someone-else"), QStringLiteral("dark")));
    backend.deleteSettingsRow(userId);
    waitUntil([&] { return deliveries.size() == 3; });
    EXPECT_TRUE(deliveries[2].isEmpty()) << "a delete leaves the list empty; other users' rows never arrive";
    EXPECT_TRUE(failures.isEmpty());
}

// The server's row security holds for the realtime feed too: a subscription to another user's rows is
// refused, and none of their changes arrive.
TEST_F(HostedRealtimeTest, ASubscriptionToAnotherUsersRowsIsRefused) {
    TableStreamSpec spec{QStringLiteral("public"), QStringLiteral("user_settings"), QStringLiteral("user_id"),
                         QStringLiteral("user_id"), QStringLiteral("someone-else")};
    // Built by hand, because joinedStream() filters on the test's own user.
    auto stream = client->streamTable(spec);
    QObject::connect(stream.get(), &HostedTableStream::rowsChanged,
                     [this](const QList<QJsonObject>& rows) { deliveries.append(rows); });
    QObject::connect(stream.get(), &HostedTableStream::failed,
                     [this](const QString& message) { failures << message; });
    stream->start();
    HostedTableStream* raw = stream.get();
    waitUntil([&] { return raw->isJoined() || !raw->isActive(); });
    EXPECT_FALSE(stream->isJoined());
    EXPECT_FALSE(failures.isEmpty());
    EXPECT_EQ(backend.joinedChannelCount(), 0);
    backend.setSettingsRow(row(QStringLiteral("someone-else"), QStringLiteral("dark")));
    QCoreApplication::processEvents();
    // An empty delivery is allowed, as a fetch may find no visible rows; one that holds a row
    // fails.
    for (const QList<QJsonObject>& rows : std::as_const(deliveries))
        EXPECT_TRUE(rows.isEmpty()) << "another user's row arrived";
}

TEST_F(HostedRealtimeTest, DroppedSocketEndsTheStreamWithAnError) {
    auto stream = joinedStream();
    ASSERT_TRUE(stream->isJoined());
    backend.dropRealtimeConnections();
    waitUntil([&] { return !failures.isEmpty(); });
    EXPECT_EQ(failures.size(), 1);
    EXPECT_FALSE(stream->isActive());
    EXPECT_FALSE(failures[0].contains(FakeHostedBackend::kAnonKey));
    backend.setSettingsRow(row(userId, QStringLiteral("light")));
    // Gives a stray delivery real time to arrive; the one counted delivery is the list from the
    // join.
    QTest::qWait(20);
    EXPECT_EQ(deliveries.size(), 1) << "nothing arrives after the end";
}

TEST_F(HostedRealtimeTest, RefusedJoinEndsTheStream) {
    // Has to be set before joinedStream(), which sends the join and returns once it is refused.
    backend.setRefuseJoins(QStringLiteral("Unauthorized"));
    auto stream = joinedStream();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains("Unauthorized"));
}

TEST_F(HostedRealtimeTest, HeartbeatsFollowTheClock) {
    auto stream = joinedStream();
    ASSERT_TRUE(stream->isJoined());
    advance(29s);
    // Real time passes so that a heartbeat sent too early would reach the backend and be counted:
    // none is due at 29 s, the first at 30 s, the second at 60 s.
    QTest::qWait(20);
    EXPECT_EQ(backend.heartbeatCount(), 0);
    advance(1s);
    // Waiting for the reply too is necessary, since a heartbeat still unanswered when the next
    // falls due ends the stream.
    waitUntil([&] { return backend.heartbeatCount() == 1 && !stream->awaitsHeartbeatReply(); });
    advance(30s);
    waitUntil([&] { return backend.heartbeatCount() == 2 && !stream->awaitsHeartbeatReply(); });
    const QJsonObject heartbeat = backend.realtimeMessages().last();
    EXPECT_EQ(heartbeat.value("topic").toString(), "phoenix");
    EXPECT_EQ(heartbeat.value("event").toString(), "heartbeat");
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(HostedRealtimeTest, UnansweredHeartbeatEndsTheStream) {
    backend.setAnswerHeartbeats(false);
    auto stream = joinedStream();
    advance(30s);
    waitUntil([&] { return backend.heartbeatCount() == 1; });
    // A missing reply is no failure during the first interval; it becomes one when the next
    // heartbeat is due, at 60 s.
    EXPECT_TRUE(failures.isEmpty());
    advance(30s);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains("heartbeat"));
    EXPECT_FALSE(stream->isActive());
}

TEST_F(HostedRealtimeTest, CancelledStreamLeavesQuietly) {
    auto stream = joinedStream();
    stream->cancel();
    waitUntil([&] { return backend.joinedChannelCount() == 0; });
    EXPECT_TRUE(failures.isEmpty());
}

} // namespace
