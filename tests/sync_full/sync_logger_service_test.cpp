/*
 * Drives the sync event logger against a fake HTTP backend and checks which events it queues,
 * posts, keeps and drops. log() hands over an event, flush() sends queued ones as separate POSTs,
 * the backend shows what arrived and queued() what is left. Client, logger and diagnostic log
 * share one fake clock, so a test passes the post limit by advancing it instead of waiting. The
 * closing tests cover two free functions, one that tells connectivity failures from other errors
 * and one that writes event data as text.
 */
#include "data/sync/sync_logger_service.h"

#include "core/diagnostics/local_dev_diag_log.h"
#include "core/network/access_token_source.h"
#include "core/network/mobile_api_client.h"

#include "fakes/backend/fake_api_backend.h"
#include "support/fake_clock.h"
#include "support/fixed_session.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

namespace qmtest {
namespace {

using namespace Qt::Literals::StringLiterals;
using qm::OrderedJsonObject;
using qm::SyncEventDetails;
using qm::SyncLoggerService;

// Keeps the entries in the order given. The tests compare request bodies as exact text, so a map
// that sorted its keys would put "conflicts" before "pulled" and fail them.
OrderedJsonObject data(std::initializer_list<std::pair<QString, QJsonValue>> entries) {
    OrderedJsonObject map;
    for (const auto& [key, value] : entries)
        map.insert(key, value);
    return map;
}

class SyncLoggerServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The backend has to listen before the client is built, because the client takes the base
        // URL at construction. If listening fails, the assertion ends SetUp here.
        ASSERT_TRUE(api.listen());
        const QString token = api.addUserWithToken(u"user-1"_s);
        qm::MobileApiClient::Options options;
        options.retryClock = &clock;
        options.diagLog = &diag;
        client = std::make_shared<qm::MobileApiClient>(
            api.baseUrl().toString(), std::make_shared<qmtest::FixedSession>(token), nullptr, options);
        logger = std::make_unique<SyncLoggerService>(
            client, SyncLoggerService::Options{.clock = &clock, .diagLog = &diag});
    }

    static QString logKey() { return FakeApiBackend::key("POST", u"/sync/log"_s); }

    // Returns without waiting for any post. Tests that need the events sent run flush()
    // afterwards, or wait for the flush that an error event starts by itself.
    void log(const QString& type, std::optional<OrderedJsonObject> eventData = std::nullopt,
             const QString& severity = u"info"_s, bool isDebug = false) {
        logger->logSyncEvent(
            u"device-1"_s, type, u"user-1"_s,
            SyncEventDetails{.eventData = std::move(eventData), .isDebug = isDebug, .severity = severity});
    }

    // Lists only events the backend accepted. A post that met a scripted fault is missing here,
    // although callCount() does count one that is being held open.
    QStringList postedTypes() const {
        QStringList types;
        for (const QJsonObject& body : api.state().syncLog)
            types << body.value("event_type"_L1).toString();
        return types;
    }

    // The clock comes first because the diagnostic log, the client and the logger all point to it.
    // Members are destroyed in reverse, so the logger and the client go before the backend, the
    // diagnostic log and the clock.
    FakeClock clock;
    qm::LocalDevDiagLog diag{qm::LocalDevDiagLog::Options{
        .clock = &clock, .supportDir = tempRoot() + u"/diag"_s, .enabled = [] { return true; }}};
    FakeApiBackend api;
    std::shared_ptr<qm::MobileApiClient> client;
    std::unique_ptr<SyncLoggerService> logger;
};

TEST_F(SyncLoggerServiceTest, PostsTheBodyKeysInOrderWithNullSyncIdAndData) {
    log(u"diff_sync_start"_s, std::nullopt, u"info"_s, true);
    log(u"links_sync_completed"_s, data({{u"pulled"_s, 3}, {u"pushed"_s, 1}, {u"conflicts"_s, 0}}));
    runTask(logger->flush());

    const QList<FakeLoggedRequest> posts = api.requestsTo(logKey());
    ASSERT_EQ(posts.size(), 2);
    // Compared as raw text, so key order counts, and so does writing null for a missing sync id or
    // missing data instead of leaving the key out.
    EXPECT_EQ(posts[0].body,
              R"({"user_id":"user-1","device_id":"device-1","sync_id":null,"event_type":"diff_sync_start",)"
              R"("event_data":null,"severity":"info","is_debug":true})");
    EXPECT_EQ(posts[1].body, R"({"user_id":"user-1","device_id":"device-1","sync_id":null,)"
                             R"("event_type":"links_sync_completed","event_data":{"pulled":3,"pushed":1,)"
                             R"("conflicts":0},"severity":"info","is_debug":false})");
    EXPECT_TRUE(logger->queued().isEmpty());
}

TEST_F(SyncLoggerServiceTest, ConnectivityErrorIsQueuedAsInfoWithoutFlush) {
    log(u"links_sync_failed"_s, data({{u"error"_s, u"SocketException: Connection refused"_s}}), u"error"_s);
    // Gives a flush that was wrongly started a chance to run. Without this turn of the event loop,
    // the zero call count below could hold merely because nothing had been sent yet.
    QCoreApplication::processEvents();
    ASSERT_EQ(logger->queued().size(), 1);
    EXPECT_EQ(logger->queued().first().severity, u"info"_s);
    EXPECT_EQ(api.callCount(logKey()), 0);
}

TEST_F(SyncLoggerServiceTest, OtherErrorStartsAFlushAtOnce) {
    log(u"tags_sync_completed"_s, data({{u"pulled"_s, 1}}));
    log(u"tags_sync_failed"_s, data({{u"error"_s, u"DatabaseException: disk full"_s}}), u"error"_s);
    // The error event also takes along the info event queued before it, in order. Waiting for
    // isFlushing() to clear matters as well, since the backend records a body before the logger
    // has handled the answer.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return api.state().syncLog.size() == 2 && !logger->isFlushing(); }, 5000));
    EXPECT_EQ(postedTypes(), (QStringList{u"tags_sync_completed"_s, u"tags_sync_failed"_s}));
    EXPECT_EQ(api.state().syncLog[1].value("severity"_L1).toString(), u"error"_s);
}

// One flush stops after 40 posts, oldest first, even though more is queued: of 45 events, 0 to 39
// go out and 40 to 44 stay for a later flush.
TEST_F(SyncLoggerServiceTest, OneFlushPostsFortyAndLeavesTheRest) {
    for (int i = 0; i < 45; ++i)
        log(u"event_%1"_s.arg(i));
    runTask(logger->flush());
    ASSERT_EQ(api.state().syncLog.size(), 40);
    EXPECT_EQ(postedTypes().first(), u"event_0"_s);
    EXPECT_EQ(postedTypes().last(), u"event_39"_s);
    ASSERT_EQ(logger->queued().size(), 5);
    EXPECT_EQ(logger->queued().first().eventType, u"event_40"_s);
}

// Nothing is flushed here, so the queue itself must enforce its limit: event_0 is dropped, and
// event_1 to event_100 remain, which is 100 entries.
TEST_F(SyncLoggerServiceTest, TheHundredAndFirstEventPushesOutTheOldest) {
    for (int i = 0; i < 101; ++i)
        log(u"event_%1"_s.arg(i));
    const QList<qm::PendingSyncLog> queued = logger->queued();
    ASSERT_EQ(queued.size(), SyncLoggerService::kMaxQueued);
    EXPECT_EQ(queued.first().eventType, u"event_1"_s);
    EXPECT_EQ(queued.last().eventType, u"event_100"_s);
}

TEST_F(SyncLoggerServiceTest, AFailedPostIsNotedAndDroppedAndTheBatchGoesOn) {
    // The single scripted fault hits the first post only, so "second" gets through. "first" is
    // neither accepted nor put back in the queue.
    api.scriptFaults(logKey(), {FakeFault::status(400)});
    log(u"first"_s);
    log(u"second"_s);
    runTask(logger->flush());
    EXPECT_EQ(postedTypes(), QStringList{u"second"_s});
    EXPECT_TRUE(logger->queued().isEmpty());
    bool noted = false;
    for (const qm::DevDiagEntry& entry : diag.entries()) {
        // Only the start of the message is matched, because the text after it depends on the
        // error.
        if (entry.tag == u"SyncLogger"_s &&
            entry.message.startsWith(u"Remote POST /api/v1/mobile/sync/log failed: "_s) && entry.isError)
            noted = true;
    }
    EXPECT_TRUE(noted);
}

TEST_F(SyncLoggerServiceTest, APostThatOutlastsTheLimitIsDropped) {
    api.scriptFaults(logKey(), {FakeFault::hang()});
    log(u"stuck"_s);
    log(u"next"_s);
    QCoro::Task<void> flush = logger->flush();
    // The clock moves only once the post has reached the backend, so the limit runs out on a
    // request that is really under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return api.callCount(logKey()) == 1; }, 5000));
    clock.advance(SyncLoggerService::kPostLimit);
    runTask(std::move(flush));
    EXPECT_EQ(postedTypes(), QStringList{u"next"_s});
    EXPECT_FALSE(diag.entries().isEmpty());
    // The late post still holds the client; once the connection goes it ends and lets go.
    logger.reset();
    api.dropHeld();
    // A count of 1 is the fixture's own pointer, which means neither the logger nor the late post
    // holds the client any more.
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.use_count() == 1; }, 5000));
}

TEST_F(SyncLoggerServiceTest, AFlushDuringAnotherWaitsAndSendsWhatIsLeft) {
    for (int i = 0; i < 45; ++i)
        log(u"event_%1"_s.arg(i));
    // Both flushes are started before either is run to its end. The first accounts for 40 events
    // and the second for the other 5; a second flush that simply returned would leave those 5
    // queued.
    QCoro::Task<void> first = logger->flush();
    QCoro::Task<void> second = logger->flush();
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(api.state().syncLog.size(), 45);
    const QStringList types = postedTypes();
    // Together with the total of 45, 45 distinct types prove that no event was sent twice.
    EXPECT_EQ(QSet<QString>(types.begin(), types.end()).size(), 45);
    EXPECT_TRUE(logger->queued().isEmpty());
}

// What the service was built over (the account behind the client's token, the clock) may be gone with it: a
// flush still running, or waiting for another, posts nothing more once the service has ended.
TEST_F(SyncLoggerServiceTest, AFlushThatOutlivesTheServiceStartsNoFurtherPost) {
    api.scriptFaults(logKey(), {FakeFault::hang()});
    for (int i = 0; i < 45; ++i)
        log(u"event_%1"_s.arg(i));
    QCoro::Task<void> first = logger->flush();
    QCoro::Task<void> second = logger->flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return api.callCount(logKey()) == 1; }, 5000));
    // The service ends while the first post is still held. Dropping the connection before that
    // would let the flush go on to its next post with the service alive, which is not the case
    // under test.
    logger.reset();
    api.dropHeld();
    runTask(std::move(first));
    runTask(std::move(second));
    // Allows a stray post time to show up. The one call counted is the post that was held.
    QTest::qWait(50);
    EXPECT_EQ(api.callCount(logKey()), 1);
}

TEST(SyncConnectivityFailureTest, Classification) {
    struct Case {
        const char* type;
        std::optional<QString> error;
        bool expected;
    };
    // The first two rows share an error text and differ only in type, so a completed event is not
    // a failure whatever its text says. Type "x" shows that a recognised text can be enough
    // without a "_failed" ending.
    const Case cases[] = {
        {"links_sync_failed", u"NetworkException: offline"_s, true},
        {"links_sync_completed", u"NetworkException: offline"_s, false},
        {"devices_sync_failed", u"Failed host lookup: 'api'"_s, true},
        {"tags_sync_failed", u"Receive timeout after 30 s"_s, true},
        {"tags_sync_failed", u"Connection timeout"_s, true},
        {"x", u"nodename nor servname provided"_s, true},
        {"x", u"Connection errored: reset"_s, true},
        {"tags_sync_failed", u"Fetch all tags failed"_s, true},
        {"tags_sync_failed", u"DatabaseException: locked"_s, false},
        {"sync_triggered", std::nullopt, false},
    };
    for (const Case& c : cases) {
        // Stays empty for the row without an error, so that row tests absent event data, not an
        // empty map.
        std::optional<OrderedJsonObject> eventData;
        if (c.error)
            eventData = data({{u"error"_s, *c.error}});
        EXPECT_EQ(qm::isConnectivitySyncFailure(QString::fromLatin1(c.type), eventData), c.expected)
            << c.type << " " << c.error.value_or(u"-"_s).toStdString();
    }
}

TEST(SyncEventDataTextTest, WritesMapsListsAndScalars) {
    const OrderedJsonObject eventData = data({{u"pulled"_s, 2},
                                              {u"ok"_s, true},
                                              {u"team_id"_s, QJsonValue()},
                                              {u"merged_fields"_s, QJsonArray{u"title"_s, u"version"_s}}});
    // The result is not JSON: keys and strings are unquoted, entries keep their insertion order,
    // and a null value is written out as "null".
    EXPECT_EQ(qm::syncEventDataText(eventData),
              u"{pulled: 2, ok: true, team_id: null, merged_fields: [title, version]}"_s);
}

} // namespace
} // namespace qmtest
