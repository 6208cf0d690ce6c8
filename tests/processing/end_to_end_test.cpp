// In process, as the application wires it: a URL shared from another program is stored, handed to entry
// creation, processed by the fake backend and the enriched row is in the database.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"
#include "data/database/daos/links_dao.h"

#include "app/app_container.h"
#include "app/app_database_opener.h"
#include "app/log_capture.h"
#include "core/channels/channel_registry.h"
#include "core/network/processing_api_client.h"
#include "core/routing/auth_state_source.h"
#include "core/services/app_mode_service.h"
#include "core/services/connectivity_service.h"
#include "core/network/mobile_api_client.h"
#include "core/services/secure_storage_service.h"
#include "core/storage/preference_store.h"
#include "data/processing/processing_queue_service.h"
#include "domain/entities/user_entity.h"
#include "domain/repositories/tag_repository.h"
#include "fakes/backend/fake_api_backend.h"
#include "fakes/backend/fake_fault.h"
#include "fakes/backend/fake_processing_config.h"
#include "fakes/in_memory_secure_storage.h"
#include "presentation/providers/ai_consent_notifier.h"
#include "presentation/providers/share_intake_reactions.h"
#include "processing/fake_interface_monitor.h"
#include "fakes/watched_auth_repository.h"
#include "support/fake_clock.h"
#include "support/fixed_session.h"
#include "support/run_task.h"
#include "support/share_event_host.h"
#include "support/temp_environment.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Runs the real application container against an in-process fake backend and follows a shared URL
// from the platform channel to the database row. SetUp fills a set of overrides, signInOnServer
// adds a known user to them, and a container built afterwards uses them. shareOnline then opens
// the database, waits for online mode and sends the share event. The rest happens in the
// background, so the tests poll the backend's recorded requests and the local rows until the
// expected state appears. Time-outs and retry waits run on the fake clock, which stands still
// until a test advances it, while network replies need real event loop time.
class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Listening comes first because the base URL and the processing configuration are taken
        // from the running server. A fatal failure here makes the test body be skipped.
        ASSERT_TRUE(server.listen());
        prefs = std::make_shared<qm::SettingsPreferenceStore>(qmtest::tempRoot() + QStringLiteral("/p.ini"));
        prefs->setInt(QStringLiteral("shareBehaviour"), 0);
        const QString path = qmtest::tempRoot() + QStringLiteral("/quillmere.db");
        overrides.preferences = prefs;
        // The clock and the messenger are handed over as plain pointers to fixture members. That
        // holds because the tests build their containers as locals, which are gone before the
        // fixture is.
        overrides.clock = &clock;
        overrides.messenger = &messenger;
        // The path is captured by value: the factory is called after SetUp has returned, when the
        // local no longer exists.
        overrides.database = [this, path] {
            return std::make_unique<qm::AppDatabaseOpener>(
                std::make_unique<qm::AppDatabase>([path] { return path; }, clock));
        };
        overrides.authState = [] { return std::make_unique<qm::SettableAuthState>(false, false); };
        // A probe that answers true, together with a monitor that reports Wi-Fi, lets the
        // application reach online mode without touching a real network.
        overrides.connectivity = [this] {
            qm::ConnectivityService::Options options;
            options.clock = &clock;
            options.monitor = std::make_shared<proctest::FakeInterfaceMonitor>();
            return std::make_unique<qm::ConnectivityService>([]() -> QCoro::Task<bool> { co_return true; },
                                                             options);
        };
        overrides.processingApiClient = [this] {
            return std::make_unique<qm::ProcessingApiClient>(qmtest::keyedProcessingConfig(server), &clock);
        };
    }

    // Opens the database, brings the application online and shares the URL from another program; returns
    // once the intake has stored it.
    void shareOnline(qm::AppContainer& container, const QString& url) {
        // The database is open before anything is shared, since the intake has to store the link
        // in it. A failed ASSERT below returns from this helper but not from the calling test,
        // which would carry on.
        qmtest::runTask(container.database()->open());
        qm::AppModeService& mode = container.appModeService();
        ASSERT_TRUE(QTest::qWaitFor([&] { return mode.currentMode() == qm::AppMode::online; }));
        qm::ShareIntakeReactions& reactions = container.shareIntake();
        // The spy is attached before start(), so a snack requested straight away is counted too.
        QSignalSpy snacks(&reactions, &qm::ShareIntakeReactions::snackRequested);
        reactions.start();
        clock.advance(2s);
        // The URL is pasted into the JSON as it is, so it must not contain quotes or backslashes.
        host.send(QStringLiteral(R"([{"path":"%1","type":"url"}])").arg(url));
        // The snack is the sign that the intake has dealt with the event; sending it does not wait
        // for that.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !snacks.isEmpty(); }));
    }

    // The container signed in as `user`, who is known to the fake backend.
    std::shared_ptr<qmtest::WatchedAuthRepository> signInOnServer(const QString& user) {
        const QString token = server.addUserWithToken(user);
        auto storage = std::make_shared<qmtest::InMemorySecureStorage>();
        // The workspace id is the one the fake backend gave this user, so both sides agree on
        // where the link belongs.
        storage->setValues({{qm::SecureStorageKeys::deviceId, QStringLiteral("device-1")},
                            {qm::SecureStorageKeys::personalWorkspaceId(user), server.personalWorkspaceId(user)}});
        auto auth = std::make_shared<qmtest::WatchedAuthRepository>();
        auth->signIn(user);
        overrides.authRepository = auth;
        overrides.secureStorage = storage;
        overrides.apiBaseUrl = server.baseUrl().toString();
        overrides.documentsDir = [] { return qmtest::tempRoot(); };
        // The session carries the token the backend has just issued, which ties the client's
        // requests to this user.
        overrides.mobileApiClient = std::make_shared<qm::MobileApiClient>(
            server.baseUrl().toString(), std::make_shared<qmtest::FixedSession>(token), nullptr);
        return auth;
    }

    qmtest::LogCapture log;
    qmtest::FakeClock clock;
    qmtest::FakeApiBackend server;
    qm::ChannelRegistry messenger;
    // Declared after the messenger it refers to: members are built in this order and destroyed in
    // reverse.
    qmtest::ShareEventHost host{messenger};
    std::shared_ptr<qm::SettingsPreferenceStore> prefs;
    qm::AppContainer::Overrides overrides;
};

TEST_F(EndToEndTest, SharedUrlIsStoredProcessedAndEnriched) {
    // Consent is in the preferences before the container exists, so the queue can take the link
    // without any further step.
    prefs->setString(qm::AiConsentNotifier::kPrefsKey, QStringLiteral("granted"));
    qm::AppContainer container(overrides);
    shareOnline(container, QStringLiteral("https://shared.example/story"));

    ASSERT_TRUE(
        QTest::qWaitFor([&] { return server.callCount(QStringLiteral("POST /api/v1/process")) == 1; }));
    qm::LinksDao& links = container.database()->appDatabase()->linksDao();
    // Lives outside the predicate so that the last row read is still there for the checks after
    // the wait.
    std::optional<qm::LinkEntry> row;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QList<QJsonObject> sent = server.state().processRequests;
        if (sent.isEmpty())
            return false;
        // The test does not know the id the intake gave the link, so it takes it from the request
        // the backend received. The row is read again on each try, because the request arrives
        // before its result is stored.
        row = qmtest::runTask(links.getLinkRowById(sent.first().value("link_id").toString()));
        return row && row->aiProcessingState == QStringLiteral("completed");
    }));
    EXPECT_EQ(row->url, QStringLiteral("https://shared.example/story"));
    EXPECT_EQ(row->description, QStringLiteral("A page about something."));
    EXPECT_EQ(row->aiTags, QStringLiteral("news"));
    EXPECT_EQ(row->contentLanguage, QStringLiteral("en"));
    // The tag is kept twice, as text in the row and as a tag entity linked to it; both have to be
    // there.
    const QList<qm::TagEntity> tags = qmtest::runTask(container.tagRepository().getByLinkId(row->id));
    ASSERT_EQ(tags.size(), 1);
    EXPECT_EQ(tags.first().name(), QStringLiteral("news"));
    // Nobody is signed in here, so the request carries the guest id.
    EXPECT_EQ(server.state().processRequests.first().value("user_id").toString(), QString(qm::kGuestUserId));
    // Disposal is run to its end while the fake server and clock still exist.
    qmtest::runTask(container.dispose());
}

TEST_F(EndToEndTest, WithoutConsentTheSharedUrlStaysPendingAndNothingIsSent) {
    qm::AppContainer container(overrides);
    shareOnline(container, QStringLiteral("https://shared.example/other"));
    qm::LinksDao& links = container.database()->appDatabase()->linksDao();
    QStringList pending;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The guest's pending list gives the id, as no request will be sent to read it from.
        pending = qmtest::runTask(links.getPendingProcessingIds(qm::kGuestUserId));
        return !pending.isEmpty();
    }));
    // The queue, started by the application mode and asked again, takes nothing without consent.
    container.processingQueueService()->startProcessing();
    // That nothing happens can only be seen by giving it time: the event loop runs for 50 ms, so a
    // request wrongly started would reach the server before the count.
    QTest::qWait(50);
    // Counts requests on any route, not just the processing one.
    EXPECT_EQ(server.totalRequestCount(), 0);
    EXPECT_EQ(qmtest::runTask(links.getProcessingState(pending.first(), qm::kGuestUserId)),
              QStringLiteral("pending"));

    // Consent given later: the queue catches up.
    container.aiConsent().grant();
    // The queue is asked explicitly after the grant, so this does not show that the grant alone
    // would start it.
    container.processingQueueService()->startProcessing();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return qmtest::runTask(links.getProcessingState(pending.first(), qm::kGuestUserId)) ==
               QStringLiteral("completed");
    }));
    qmtest::runTask(container.dispose());
}

// A signed-in user's link: its row goes to the server first, then to processing under the user's id, and the
// enrichment lands in the local row.
TEST_F(EndToEndTest, ASignedInUsersSharedUrlIsPushedProcessedAndMerged) {
    const QString user = QStringLiteral("user-1");
    signInOnServer(user);
    prefs->setString(qm::AiConsentNotifier::kPrefsKey, QStringLiteral("granted"));
    qm::AppContainer container(overrides);
    shareOnline(container, QStringLiteral("https://shared.example/signed-in"));

    qm::LinksDao& links = container.database()->appDatabase()->linksDao();
    std::optional<qm::LinkEntry> row;
    // Allows 20 seconds of real time instead of the default five, as the push has to finish before
    // the processing request starts. On failure the message shows the last state read, or that no
    // row was found.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QList<QJsonObject> sent = server.state().processRequests;
            if (sent.isEmpty())
                return false;
            row = qmtest::runTask(links.getLinkRowById(sent.first().value("link_id").toString()));
            return row && row->aiProcessingState == QStringLiteral("completed");
        },
        20000))
        << "processing state: " << (row ? row->aiProcessingState.toStdString() : std::string("no row"));
    const QJsonObject sent = server.state().processRequests.first();
    EXPECT_EQ(sent.value("user_id").toString(), user);
    bool onServer = false;
    for (const QJsonObject& link : server.state().links)
        onServer = onServer || link.value("id").toString() == row->id;
    EXPECT_TRUE(onServer) << "the row is pushed before the backend is asked about it";
    EXPECT_EQ(row->userId, user);

    // The poll that follows processing runs to its end; it neither undoes the local result nor leaves the
    // server without it.
    const QString linkId = row->id;
    // Twenty steps of 2 s move the fake clock by 40 s. The short real wait after each step lets
    // replies arrive before the next one; a single jump would not give the poll its turns.
    for (int i = 0; i < 20; ++i) {
        clock.advance(2s);
        QTest::qWait(10);
    }
    // Read afresh: the earlier copy dates from before the poll and would pass these checks
    // whatever the poll did.
    row = qmtest::runTask(links.getLinkRowById(linkId));
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->aiProcessingState, QStringLiteral("completed"));
    EXPECT_EQ(row->description, QStringLiteral("A page about something."));
    EXPECT_EQ(row->aiTags, QStringLiteral("news"));
    EXPECT_EQ(row->contentLanguage, QStringLiteral("en"));
    EXPECT_FALSE(row->aiProcessingError.has_value());
    // If the server did not have the link, this would be an empty object and the comparisons below
    // would fail.
    const QJsonObject onTheServer = server.state().links.value(linkId);
    EXPECT_EQ(onTheServer.value("ai_processing_state").toString(), QStringLiteral("completed"));
    EXPECT_EQ(onTheServer.value("description").toString(), QStringLiteral("A page about something."));
    EXPECT_EQ(onTheServer.value("user_id").toString(), user);
    qmtest::runTask(container.dispose());
}

// A processing request that outlasts its wait is handed over and the link is polled; signing out or closing
// the application ends that poll.
TEST_F(EndToEndTest, TheProcessingPollEndsAtSignOutAndAtShutdown) {
    // The route holds a placeholder instead of an id, so its count covers the status requests of
    // both passes; each pass therefore compares with its own starting count.
    const QString statusRoute = qmtest::FakeApiBackend::key("GET", "/links/{id}/status");
    std::shared_ptr<qmtest::WatchedAuthRepository> auth = signInOnServer(QStringLiteral("user-1"));
    prefs->setString(qm::AiConsentNotifier::kPrefsKey, QStringLiteral("granted"));
    for (const bool signOut : {true, false}) {
        SCOPED_TRACE(signOut ? "sign-out" : "shutdown");
        // The first pass ends signed out, so the second has to sign in again.
        auth->signIn(QStringLiteral("user-1"));
        server.scriptFaults(QStringLiteral("POST /api/v1/process"), {qmtest::FakeFault::hang()});
        const int statusCallsBefore = server.callCount(statusRoute);
        auto container = std::make_unique<qm::AppContainer>(overrides);
        // Gives polled-1 and then polled-0, so the query by URL below finds one row in each pass.
        const QString url = QStringLiteral("https://shared.example/polled-%1").arg(int(signOut));
        shareOnline(*container, url);
        // The server is shared by the passes and its count goes on: one request after the first,
        // two after the second.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return server.callCount(QStringLiteral("POST /api/v1/process")) == (signOut ? 1 : 2); }));
        const qm::SqlResult ids = qmtest::runTask(container->database()->appDatabase()->select(
            QStringLiteral("SELECT id FROM links WHERE url = ?"), {url}));
        ASSERT_EQ(ids.rowCount(), 1u);
        // The status never becomes final, so the poll has no reason of its own to stop after one
        // request. It is set while the processing request still hangs, before the poll can ask.
        server.scriptLinkStatus(qm::sqlValueText(ids.at(0, 0)),
                                {QJsonObject{{"ai_processing_state", "processing"}}});
        // The request's wait for an answer runs out: the backend goes on alone, and the poll asks.
        clock.advance(qm::ProcessingApiClient::defaultProcessReceiveTimeout + 1s);
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.callCount(statusRoute) == statusCallsBefore + 1; }));

        // In the sign-out pass the container stays alive, so signing out alone has to end the
        // poll; the other pass disposes of it with the user still signed in.
        if (signOut)
            auth->signOutNow();
        else
            qmtest::runTask(container->dispose());
        // Another 20 s pass on the fake clock, time enough for further requests if the poll were
        // still running.
        for (int i = 0; i < 10; ++i) {
            clock.advance(2s);
            QTest::qWait(5);
        }
        EXPECT_EQ(server.callCount(statusRoute), statusCallsBefore + 1);
        if (signOut)
            qmtest::runTask(container->dispose());
        // The clock outlives the container, so a wait left behind on it would still fire in the 10
        // s that follow.
        container.reset();
        for (int i = 0; i < 5; ++i) {
            clock.advance(2s);
            QTest::qWait(5);
        }
        EXPECT_EQ(server.callCount(statusRoute), statusCallsBefore + 1);
    }
}

// A signed-in user's new link that cannot reach the server: after the third refused push the backend's sync
// log hears of it, and the row waits to be taken up again.
TEST_F(EndToEndTest, AFailedPushBeforeProcessingIsReportedToTheSyncLog) {
    const QString user = QStringLiteral("user-1");
    signInOnServer(user);
    prefs->setString(qm::AiConsentNotifier::kPrefsKey, QStringLiteral("granted"));
    const QString batch = qmtest::FakeApiBackend::key("POST", "/links/batch");
    QList<qmtest::FakeFault> refusals;
    // More refusals than the three tries need, so the route goes on refusing if other pushes use
    // it as well.
    for (int i = 0; i < 12; ++i)
        refusals.append(qmtest::FakeFault::status(403));
    server.scriptFaults(batch, refusals);
    qm::AppContainer container(overrides);
    shareOnline(container, QStringLiteral("https://shared.example/unpushed"));

    // Finds the event either inside a post's list of events or as the post itself. A post without
    // a list yields an empty array, and an empty object means nothing was reported yet.
    auto reported = [&] {
        for (const QJsonObject& post : server.state().syncLog) {
            for (const QJsonValue& event : post.value("events").toArray()) {
                const QJsonObject e = event.toObject();
                if (e.value("event_type") == QStringLiteral("process_push_failed"))
                    return e;
            }
            if (post.value("event_type") == QStringLiteral("process_push_failed"))
                return post;
        }
        return QJsonObject();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The waits between tries run on the fake clock, so the predicate has to move it. Waits of
        // 200, 400 and 600 ms make 1200 ms, which is six steps.
        clock.advance(200ms);
        return !reported().isEmpty();
    }, 20000)) << "push attempts: " << server.callCount(batch);
    const QJsonObject event = reported();
    EXPECT_EQ(event.value("severity").toString(), QStringLiteral("error"));
    EXPECT_EQ(event.value("user_id").toString(), user);
    const QString linkId = event.value("event_data").toObject().value("link_id").toString();
    const qm::SqlResult ids = qmtest::runTask(container.database()->appDatabase()->select(
        QStringLiteral("SELECT id FROM links WHERE url = ?"), {QStringLiteral("https://shared.example/unpushed")}));
    ASSERT_EQ(ids.rowCount(), 1u);
    // The report has to name the link by its local id, looked up here by URL.
    EXPECT_EQ(linkId, qm::sqlValueText(ids.at(0, 0)));
    EXPECT_TRUE(server.state().processRequests.isEmpty()) << "nothing is processed before the row is pushed";
    qmtest::runTask(container.dispose());
}

} // namespace
