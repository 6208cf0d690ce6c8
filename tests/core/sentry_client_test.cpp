/*
 * Drives the logger and the crash-report client end to end against an HTTP server on loopback,
 * then inspects the JSON that arrived. A test calls the fixture's start with a DSN that points at
 * the server, logs an error, and runs the event loop until the client signals the outcome. Client
 * and server both work through that event loop, so posts show up in the received list only while a
 * test waits. The logger and the client are reached through global functions, which is why the
 * fixture undoes its setup after each test.
 */
#include "core/errors/app_exception.h"
#include "core/sentry/sentry_client.h"
#include "core/sentry/sentry_setup.h"
#include "core/utils/app_logger.h"

#include "support/fake_clock.h"
#include "support/run_task.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

using namespace qm;

namespace {
// Serves as the key part of the DSN and is looked for again in the auth header of the post.
constexpr auto kKey = "0123456789abcdef0123456789abcdef";

// Stands in for the crash-report ingest on loopback and records what arrives.
class FakeIngest {
public:
    // One post as it arrived. The body is an empty object when the payload is not a JSON object.
    struct Received {
        QByteArray path;
        QByteArray auth;
        QJsonObject body;
    };

    FakeIngest() {
        // No routes are registered, so requests for whatever path end up here. A client posting to
        // a wrong path is therefore recorded too, and the path check in the test shows the
        // mistake.
        m_server.setMissingHandler(
            [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                QByteArray auth;
                for (const auto& [name, value] : request.headers()) {
                    // HTTP header names are case-insensitive, so the client may send this one in
                    // any casing.
                    if (name.compare("X-Sentry-Auth", Qt::CaseInsensitive) == 0)
                        auth = value;
                }
                // Recorded before the reply is written, so by the time the client hears back the
                // post is already in the list.
                received.push_back(
                    {request.url().path().toUtf8(), auth, QJsonDocument::fromJson(request.body()).object()});
                responder.write(QJsonDocument(QJsonObject{{QStringLiteral("id"), QStringLiteral("1")}}),
                                m_status);
            });
        // Port 0 lets the system pick a free port, so parallel runs do not collide. The chosen
        // number goes into dsn().
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString dsn() const {
        return QStringLiteral("http://%1@127.0.0.1:%2/42").arg(QLatin1String(kKey)).arg(m_port);
    }
    // Applies to the replies written from now on, so it is called before the error is logged.
    void respondWith(QHttpServerResponder::StatusCode status) { m_status = status; }

    // Grows in order of arrival, across restarts of the client within one test.
    std::vector<Received> received;

private:
    QHttpServer m_server;
    quint16 m_port = 0;
    QHttpServerResponder::StatusCode m_status = QHttpServerResponder::StatusCode::Ok;
};

// Ties the logger, the client and the fake ingest together for one test. Tests that expect a post
// call start() first and waitForDeliveries() before they read the received list.
class SentryReportingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The writer captures this fixture but is stored in the logger, beyond the fixture's own
        // lifetime, so TearDown has to remove it.
        AppLogger::setConsoleWriter([this](const QString& line) { console << line; });
    }
    void TearDown() override {
        // The client was started with the address of the fixture's clock, so it is closed while
        // that clock still exists.
        closeSentry();
        AppLogger::setConsoleWriter(nullptr);
    }

    // Runs the start-up coroutine to its end, then begins a fresh delivery count for the client it
    // left behind. Without a DSN there is no client, hence the null check. If the start throws,
    // the exception passes through to the test and the count and connection are skipped.
    void start(const QString& dsn) {
        qmtest::runTask(initSentry(SentryConfig{dsn, QStringLiteral("develop"), false, {}}, &clock));
        delivered = 0;
        if (sentryClient())
            QObject::connect(sentryClient(), &SentryClient::eventDelivered, [this] { ++delivered; });
    }
    // Runs the event loop until the client has heard back about `total` posts (success or failure).
    void waitForDeliveries(int total) {
        // The total counts from the last start(), not from the last call, so a test waiting for
        // its second post asks for 2. Each pass waits for one signal. If none comes within 5
        // seconds the loop gives up without failing, and the caller's check on the received list
        // reports the shortfall.
        while (delivered < total) {
            QSignalSpy spy(sentryClient(), &SentryClient::eventDelivered);
            if (!spy.wait(5000))
                break;
        }
    }

    qmtest::FakeClock clock;
    FakeIngest ingest;
    QStringList console;
    // Raised once for each delivery signal, whether the post succeeded or failed.
    int delivered = 0;
};
} // namespace

TEST_F(SentryReportingTest, NothingIsSentBeforeStartOrWithoutDsn) {
    EXPECT_FALSE(isSentryEnabled());
    EXPECT_NO_THROW(AppLogger::error(QStringLiteral("Sync failed"), QStringLiteral("SyncEngine")));
    EXPECT_NO_THROW(reportErrorToSentry(QStringLiteral("m"), std::nullopt, QStringLiteral("f")));

    start({});
    EXPECT_FALSE(isSentryEnabled());
    EXPECT_EQ(sentryClient(), nullptr);
    EXPECT_NO_THROW(AppLogger::error(QStringLiteral("Sync failed"), QStringLiteral("SyncEngine")));
    // One line from the log call before the start and one from the call after it. The direct
    // report in between prints nothing.
    EXPECT_EQ(console.size(), 2);
    EXPECT_TRUE(ingest.received.empty());
}

TEST_F(SentryReportingTest, MalformedDsnFailsTheStartOnly) {
    // The exception type must survive the trip through the coroutine and runTask. The log call
    // below then shows that a failed start leaves the logger usable.
    EXPECT_THROW(start(QStringLiteral("https://example.io/not-a-project")), ValidationException);
    EXPECT_FALSE(isSentryEnabled());
    EXPECT_NO_THROW(AppLogger::error(QStringLiteral("m"), QStringLiteral("T")));
}

TEST_F(SentryReportingTest, ErrorWithoutErrorObjectIsAMessageEventWithoutFeatureTag) {
    start(ingest.dsn());
    ASSERT_TRUE(isSentryEnabled());
    AppLogger::error(QStringLiteral("Sync failed"), QStringLiteral("SyncEngine"));
    EXPECT_EQ(console, QStringList{QStringLiteral("[SyncEngine] ERROR: Sync failed")});
    waitForDeliveries(1);

    ASSERT_EQ(ingest.received.size(), 1u);
    const auto& got = ingest.received[0];
    EXPECT_EQ(got.path, QByteArray("/api/42/store/"));
    EXPECT_TRUE(got.auth.startsWith("Sentry sentry_version=7"));
    EXPECT_TRUE(got.auth.contains(QByteArray("sentry_key=") + kKey));
    EXPECT_EQ(got.body[QStringLiteral("level")].toString(), QStringLiteral("error"));
    // With no feature given, the bracket holds the logger's tag. The next test passes the feature
    // "sync", and the bracket then reads "[sync]".
    EXPECT_EQ(got.body[QStringLiteral("message")][QStringLiteral("formatted")].toString(),
              QStringLiteral("[SyncEngine] Sync failed"));
    EXPECT_FALSE(got.body.contains(QStringLiteral("tags")));
    EXPECT_FALSE(got.body.contains(QStringLiteral("exception")));
    EXPECT_EQ(got.body[QStringLiteral("environment")].toString(), QStringLiteral("develop"));
    // The time comes from the fake clock handed over in start(), which makes an exact comparison
    // possible.
    EXPECT_EQ(got.body[QStringLiteral("timestamp")].toString(), QStringLiteral("2026-01-15T12:00:00.000Z"));
    EXPECT_EQ(got.body[QStringLiteral("event_id")].toString().size(), 32);

    // Nothing about the user or the device travels with the report.
    const QStringList allowed{
        QStringLiteral("event_id"),  QStringLiteral("timestamp"),  QStringLiteral("platform"),
        QStringLiteral("logger"),    QStringLiteral("level"),      QStringLiteral("message"),
        QStringLiteral("exception"), QStringLiteral("tags"),       QStringLiteral("environment"),
        QStringLiteral("release"),   QStringLiteral("breadcrumbs")};
    // Checking against a list of permitted keys means that a new top-level field fails here until
    // someone adds it on purpose.
    for (const QString& key : got.body.keys())
        EXPECT_TRUE(allowed.contains(key)) << key.toStdString();
}

TEST_F(SentryReportingTest, ErrorObjectBecomesAnExceptionEventTaggedWithTheFeature) {
    start(ingest.dsn());
    // The braces hold the error, an empty second field, the stack text and the feature. The
    // console gets the error text after a dash and the stack as an entry of its own, while the
    // event carries them as exception value and frames.
    AppLogger::error(QStringLiteral("Sync failed"), QStringLiteral("SyncEngine"),
                     {std::make_exception_ptr(NetworkException(QStringLiteral("Server said no"))),
                      {},
                      QStringLiteral("#0 inner\n#1 outer"),
                      QStringLiteral("sync")});
    EXPECT_EQ(console,
              (QStringList{
                  QStringLiteral("[SyncEngine] ERROR: Sync failed \u2014 NetworkException: Server said no"),
                  QStringLiteral("#0 inner\n#1 outer")}));
    waitForDeliveries(1);

    ASSERT_EQ(ingest.received.size(), 1u);
    const QJsonObject body = ingest.received[0].body;
    EXPECT_EQ(body[QStringLiteral("message")][QStringLiteral("formatted")].toString(),
              QStringLiteral("[sync] Sync failed"));
    EXPECT_EQ(body[QStringLiteral("tags")].toObject(),
              (QJsonObject{{QStringLiteral("qm.feature"), QStringLiteral("sync")}}));
    const QJsonObject exception = body[QStringLiteral("exception")][QStringLiteral("values")][0].toObject();
    EXPECT_EQ(exception[QStringLiteral("type")].toString(), QStringLiteral("NetworkException"));
    EXPECT_EQ(exception[QStringLiteral("value")].toString(),
              QStringLiteral("NetworkException: Server said no"));
    const QJsonArray frames = exception[QStringLiteral("stacktrace")][QStringLiteral("frames")].toArray();
    ASSERT_EQ(frames.size(), 2);
    // The stack text lists the innermost call first, but the event's frames run from outermost to
    // innermost. The order is reversed, so "#1 outer" becomes frame 0.
    EXPECT_EQ(frames[0][QStringLiteral("function")].toString(), QStringLiteral("#1 outer"));

    // The feature tag belongs to that capture only.
    AppLogger::error(QStringLiteral("Other"), QStringLiteral("Router"));
    waitForDeliveries(2);
    ASSERT_EQ(ingest.received.size(), 2u);
    EXPECT_FALSE(ingest.received[1].body.contains(QStringLiteral("tags")));
}

TEST_F(SentryReportingTest, NoiseAndFilteredEventsAreNeverPosted) {
    start(ingest.dsn());
    int recorded = 0;
    // The sink holds a reference to a local variable, so it is removed further down, before the
    // variable goes out of scope. Each error line adds 1.
    AppLogger::setDiagnosticSink([&recorded](const AppLogger::Line& line) { recorded += line.isError; });
    // The upper-case text shows that noise markers match regardless of case.
    AppLogger::error(QStringLiteral("Load failed"), QStringLiteral("Main"),
                     {std::make_exception_ptr(std::runtime_error("FAILED HOST LOOKUP: api")), {}, {}, {}});
    // Neither the message nor this error is noise alone. The filter has to look at both together
    // to drop the event.
    AppLogger::error(
        QStringLiteral("links_sync_failed"), QStringLiteral("DiffSync"),
        {std::make_exception_ptr(NetworkException(QStringLiteral("Connection failed"))), {}, {}, {}});
    AppLogger::error(
        QStringLiteral("Processing failed"), QStringLiteral("ProcessingQueue"),
        {std::make_exception_ptr(NetworkException(QStringLiteral("Unknown network error"))), {}, {}, {}});
    // Dropped for its level. It goes straight to the client and not through the logger, so the
    // console count stays at 3.
    sentryClient()->captureMessage(QStringLiteral("just info"), SentryLevel::info);
    EXPECT_EQ(sentryClient()->postedCount(), 0);
    // Still printed and recorded.
    EXPECT_EQ(console.size(), 3);
    EXPECT_EQ(recorded, 3);
    AppLogger::setDiagnosticSink(nullptr);

    // The two noise halves apart are not noise.
    AppLogger::error(QStringLiteral("links_sync_failed"), QStringLiteral("DiffSync"));
    // Read without running the event loop first: an error logged on the client's own thread is
    // counted as posted before the call returns.
    EXPECT_EQ(sentryClient()->postedCount(), 1);
    waitForDeliveries(1);
    EXPECT_EQ(ingest.received.size(), 1u);
}

TEST_F(SentryReportingTest, BreadcrumbsAreFilteredCappedAndAttached) {
    start(ingest.dsn());
    // This info crumb is filtered out and takes no place. Of the 25 warnings numbered 0 to 24, the
    // cap of 20 pushes out the oldest five, so 5 to 24 remain in order.
    addSentryBreadcrumb({SentryLevel::info, QStringLiteral("navigation"), QStringLiteral("/home"), {}});
    for (int i = 0; i < 25; ++i)
        addSentryBreadcrumb({SentryLevel::warning, QStringLiteral("app"), QString::number(i), {}});
    AppLogger::error(QStringLiteral("Boom"), QStringLiteral("Main"));
    waitForDeliveries(1);

    ASSERT_EQ(ingest.received.size(), 1u);
    const QJsonArray crumbs =
        ingest.received[0].body[QStringLiteral("breadcrumbs")][QStringLiteral("values")].toArray();
    ASSERT_EQ(crumbs.size(), 20);
    EXPECT_EQ(crumbs.first()[QStringLiteral("message")].toString(), QStringLiteral("5"));
    EXPECT_EQ(crumbs.last()[QStringLiteral("message")].toString(), QStringLiteral("24"));
}

TEST_F(SentryReportingTest, UnreachableOrRefusingIngestNeverReachesTheCaller) {
    ingest.respondWith(QHttpServerResponder::StatusCode::InternalServerError);
    start(ingest.dsn());
    // The spy needs the client that start() created and must be listening before the error is
    // logged, or the signal could be missed. The signal's first argument tells whether the post
    // was accepted, and a 500 reply makes it false.
    QSignalSpy refused(sentryClient(), &SentryClient::eventDelivered);
    EXPECT_NO_THROW(AppLogger::error(QStringLiteral("Boom"), QStringLiteral("Main")));
    ASSERT_TRUE(refused.wait(5000));
    EXPECT_FALSE(refused.at(0).at(0).toBool());

    // A port that nothing listens on.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = probe.serverPort();
    // The probe serves only to learn a free port number. It must be closed before the client
    // posts, so that the connection is refused.
    probe.close();
    start(QStringLiteral("http://%1@127.0.0.1:%2/42").arg(QLatin1String(kKey)).arg(closedPort));
    // A new spy is made after the second start, so that it listens to the client now in place.
    QSignalSpy failed(sentryClient(), &SentryClient::eventDelivered);
    EXPECT_NO_THROW(AppLogger::error(QStringLiteral("Boom"), QStringLiteral("Main")));
    ASSERT_TRUE(failed.wait(5000));
    EXPECT_FALSE(failed.at(0).at(0).toBool());
}

TEST_F(SentryReportingTest, ErrorsLoggedOnAnotherThreadArePostedFromTheClientsThread) {
    start(ingest.dsn());
    std::unique_ptr<QThread> worker(QThread::create([] {
        AppLogger::error(
            QStringLiteral("Write failed"), QStringLiteral("AppDatabase"),
            {std::make_exception_ptr(DatabaseException(QStringLiteral("Failed to save link"))), {}, {}, {}});
    }));
    worker->start();
    // Blocks this thread without running its event loop. The report queued for the client's thread
    // therefore cannot run yet, which is why the count below is still 0. The wait after it runs
    // the loop and lets the post go out.
    worker->wait();
    EXPECT_EQ(sentryClient()->postedCount(), 0); // queued, not yet posted
    waitForDeliveries(1);
    ASSERT_EQ(ingest.received.size(), 1u);
    EXPECT_EQ(ingest.received[0].body[QStringLiteral("message")][QStringLiteral("formatted")].toString(),
              QStringLiteral("[AppDatabase] Write failed"));
}
