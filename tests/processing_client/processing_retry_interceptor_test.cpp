/*
 * Checks which failed calls the client repeats, when, and how a call ends once it gives up. The
 * decision is tested alone on hand-built failures, then the client with its standard chain runs
 * against a fake backend. Retry waits sit on a fake clock that drive() moves while it pumps the
 * event loop, and each request the server logs is stamped with that clock, so the delays can be
 * compared exactly. The chain holds a pointer to the clock, which therefore has to outlive the
 * client.
 */
#include "core/errors/app_exception.h"
#include "core/network/backend_transport_reporter.h"
#include "core/network/http_failure.h"
#include "core/network/processing_api_client.h"
#include "core/network/processing_retry_interceptor.h"

#include "fakes/backend/fake_api_backend.h"
#include "fakes/backend/fake_processing_config.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHttpMultiPart>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

using namespace qm;
using namespace std::chrono_literals;
using qmtest::FakeApiBackend;
using qmtest::FakeFault;
using qmtest::FakeHttpResponse;
using qmtest::FakeHttpServer;
using Kind = HttpClientException::Kind;

namespace {

const QString kOtherRoute = QStringLiteral("POST /api/v1/enrich");
const QString kKey = QStringLiteral("k-123");

// Builds a failure without any network. With no status the response stays empty, as after a
// transport error. The multipart body has no parts, because the rule under test only needs to see
// that there is one.
HttpFailure failureOf(Kind kind, const QString& path, std::optional<int> status = std::nullopt,
                      bool multipart = false) {
    HttpRequest request(QByteArrayLiteral("POST"), path);
    if (multipart)
        request.setMultipartBody(std::make_shared<QHttpMultiPart>(QHttpMultiPart::FormDataType));
    std::optional<HttpResponse> response;
    if (status) {
        response.emplace();
        response->statusCode = *status;
    }
    return HttpFailure(kind, QStringLiteral("failed"), request,
                       QUrl(QStringLiteral("https://api.example.com/api/v1") + path), response);
}

TEST(EntryCreationShouldAutoRetryTest, OnlyTransportFailuresServerErrorsAndTooManyRequestsOutsideProcess) {
    const struct Case {
        const char* name;
        HttpFailure failure;
        bool retried;
    } cases[] = {
        {"connection time-out", failureOf(Kind::connectionTimeout, "/enrich"), true},
        {"send time-out", failureOf(Kind::sendTimeout, "/enrich"), true},
        {"receive time-out", failureOf(Kind::receiveTimeout, "/enrich"), true},
        {"connection error", failureOf(Kind::connectionError, "/enrich"), true},
        {"500", failureOf(Kind::badResponse, "/enrich", 500), true},
        {"503", failureOf(Kind::badResponse, "/enrich", 503), true},
        {"429", failureOf(Kind::badResponse, "/enrich", 429), true},
        {"400", failureOf(Kind::badResponse, "/enrich", 400), false},
        {"404", failureOf(Kind::badResponse, "/enrich", 404), false},
        {"422", failureOf(Kind::badResponse, "/enrich", 422), false},
        {"499", failureOf(Kind::badResponse, "/enrich", 499), false},
        {"bad response without status", failureOf(Kind::badResponse, "/enrich"), false},
        {"certificate", failureOf(Kind::badCertificate, "/enrich"), false},
        {"cancel", failureOf(Kind::cancel, "/enrich"), false},
        {"unknown", failureOf(Kind::unknown, "/enrich"), false},
        {"process 503", failureOf(Kind::badResponse, "/process", 503), false},
        {"process time-out", failureOf(Kind::connectionTimeout, "/process"), false},
        {"nested process", failureOf(Kind::connectionError, "/links/process"), false},
        {"processes is another path", failureOf(Kind::connectionError, "/processes"), true},
        {"multipart time-out", failureOf(Kind::connectionTimeout, "/enrich", std::nullopt, true), false},
        {"multipart 503", failureOf(Kind::badResponse, "/enrich", 503, true), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(entryCreationShouldAutoRetry(c.failure), c.retried) << c.name;
}

QStringList* g_retryLines = nullptr;
void captureRetry(QtMsgType, const QMessageLogContext& context, const QString& message) {
    // Keeps only the retry category, compared by text since the category may be null. Other
    // messages are dropped while the handler is installed.
    if (g_retryLines && context.category && QLatin1String(context.category) == QLatin1String("ApiRetry"))
        g_retryLines->append(message);
}

// The client with its standard chain against the fake backend; retry waits run on a fake clock, so the
// test sees when each attempt went out without waiting for it.
class ProcessingRetryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.listen());
        server.setProcessApiKey(kKey);
        server.route(QStringLiteral("POST"), QStringLiteral("/api/v1/enrich"), FakeHttpServer::Auth::None,
                     [](const qmtest::FakeHttpRequest&) {
                         return FakeHttpResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
                     });
        // Stamps requests with fake time, not real time, so the lists hold exact values such as
        // 1000 instead of values that vary with the machine.
        QObject::connect(&server, &FakeHttpServer::requestLogged, [this](const qmtest::FakeLoggedRequest&) {
            sentAtMs.append(waitClock.elapsedMs());
        });
        g_retryLines = &retryLines;
        previousHandler = qInstallMessageHandler(captureRetry);
        QLoggingCategory::setFilterRules(QStringLiteral("ApiRetry.info=true"));
    }
    // The handler writes through a global pointer into a member of this fixture, so both are
    // undone before the fixture is destroyed.
    void TearDown() override {
        qInstallMessageHandler(previousHandler);
        g_retryLines = nullptr;
    }

    // Configured from an environment whose QM_API_KEY is `key` (empty: none); the fake expects kKey.
    ProcessingApiClient& client(const QString& key = kKey, QString baseUrl = {}) {
        // Key and address count only for the call that builds the client. A test that wants others
        // must make that call itself before postEnrich(), which uses the defaults, or reset
        // m_client first.
        if (!m_client) {
            m_client = std::make_unique<ProcessingApiClient>(qmtest::processingConfigFromEnvironment(
                baseUrl.isEmpty() ? server.baseUrl().toString() : baseUrl, key));
            m_client->addStandardInterceptors(&waitClock);
        }
        return *m_client;
    }

    // Runs the call to its end, moving the fake clock through each retry wait as it comes up.
    template <typename T> T drive(QCoro::Task<T> task) {
        // The capture coroutine puts the outcome into one of these two, so the loop can watch for
        // the end without blocking. The runner is held until then.
        std::optional<T> result;
        std::exception_ptr error;
        QCoro::Task<void> runner = qmtest::detail::capture(std::move(task), result, error);
        QElapsedTimer guard;
        guard.start();
        // The limit is real time and only keeps a stuck call from hanging the test run.
        while (!result && !error && guard.elapsed() < 20'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // Steps by one millisecond and stops as soon as no wait is pending, so the clock rests
            // exactly where the wait ended. A wait of 1000 ms takes 1000 steps, and the retry is
            // then stamped 1000 even if it reaches the server in a later round.
            while (waitClock.pendingCount() > 0)
                waitClock.advance(1ms);
        }
        EXPECT_TRUE(result || error) << "the call did not end";
        // Rethrows in the caller's context, so tests can use ordinary catch blocks or EXPECT_THROW
        // around drive().
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }

    QCoro::Task<HttpResponse> postEnrich() {
        return client().post(QStringLiteral("/enrich"), QByteArrayLiteral("{}"), {});
    }

    FakeApiBackend server;
    // Server and clock are declared before the client, so they are destroyed after it. The
    // client's retry step uses the clock by pointer.
    qmtest::FakeClock waitClock;
    std::unique_ptr<ProcessingApiClient> m_client;
    QList<qint64> sentAtMs; // fake-clock time of every request the server received
    QStringList retryLines;
    QtMessageHandler previousHandler = nullptr;
};

TEST_F(ProcessingRetryTest, ServerErrorsAreRetriedAfterOneTwoAndFourSecondsThenPassedOn) {
    // A sticky fault answers every attempt, so the retries run out. The scripted lists in other
    // tests are used up one answer at a time.
    server.setStickyFault(kOtherRoute, FakeFault::status(503));
    client();
    try {
        drive(postEnrich());
        ADD_FAILURE() << "no failure";
    } catch (const HttpException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Service Unavailable"));
    }
    // The waits of 1000, 2000 and 4000 ms add up: the first attempt at 0, then 1000, 1000 + 2000 =
    // 3000 and 3000 + 4000 = 7000. That makes four requests for three retries.
    EXPECT_EQ(sentAtMs, (QList<qint64>{0, 1000, 3000, 7000}));
    const QString address = server.baseUrl().toString() + QStringLiteral("/api/v1/enrich");
    EXPECT_EQ(retryLines, (QStringList{QStringLiteral("Retry 1/3 in 1000ms: %1 (badResponse)").arg(address),
                                       QStringLiteral("Retry 2/3 in 2000ms: %1 (badResponse)").arg(address),
                                       QStringLiteral("Retry 3/3 in 4000ms: %1 (badResponse)").arg(address),
                                       QStringLiteral("Retry exhausted after 3 attempts: %1").arg(address)}));
}

TEST_F(ProcessingRetryTest, RetryAnswerResolvesTheCall) {
    const struct {
        const char* name;
        QList<int> statuses;
        QList<qint64> sentAt;
    } cases[] = {
        {"two server errors", {500, 502, 200}, {0, 1000, 3000}},
        {"too many requests", {429, 200}, {0, 1000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.resetTransport();
        sentAtMs.clear();
        // The clock runs on between cases and cannot be set back. The first case ends at 3000, so
        // the second records 3000 and 4000, which become 0 and 1000 once the start is subtracted.
        const qint64 start = waitClock.elapsedMs();
        server.scriptStatuses(kOtherRoute, c.statuses);
        const HttpResponse response = drive(postEnrich());
        EXPECT_EQ(response.statusCode, 200);
        EXPECT_EQ(response.data.toObject().value(QStringLiteral("ok")), QJsonValue(true));
        for (qint64& at : sentAtMs)
            at -= start;
        EXPECT_EQ(sentAtMs, c.sentAt);
    }
}

TEST_F(ProcessingRetryTest, ClientErrorsAndProcessCallsAreSentOnce) {
    for (const int status : {400, 401, 404, 422}) {
        SCOPED_TRACE(status);
        server.resetTransport();
        // The 200 is bait: a wrong retry would receive it, the call would succeed and the expected
        // exception would be missing.
        server.scriptStatuses(kOtherRoute, {status, 200});
        EXPECT_THROW(drive(postEnrich()), HttpException);
        EXPECT_EQ(server.callCount(kOtherRoute), 1);
    }
    const QString processRoute = QStringLiteral("POST /api/v1/process");
    server.scriptStatuses(processRoute, {503, 200});
    // The processing call itself is costly and may already be running on the server: sent once.
    EXPECT_THROW(drive(client().post(QStringLiteral("/process"), QByteArrayLiteral("{}"), {})),
                 HttpException);
    EXPECT_EQ(server.callCount(processRoute), 1);
    // No log line and no movement of the clock show that the retry step did not even begin a wait,
    // for the client errors or for the processing call.
    EXPECT_TRUE(retryLines.isEmpty());
    EXPECT_EQ(waitClock.elapsedMs(), 0);
}

TEST_F(ProcessingRetryTest, HeadersTravelWithEveryAttempt) {
    const struct {
        QString key;
        QByteArray authorization; // empty: no header
    } cases[] = {{kKey, QByteArrayLiteral("Bearer k-123")}, {QString(), {}}};
    for (const auto& c : cases) {
        // The key is fixed when the client is built, so each case needs a new one, and
        // client(c.key) must run before postEnrich() would build it with the default key.
        m_client.reset();
        server.resetTransport();
        client(c.key);
        // One failure and one success give exactly two requests, so the loop below compares the
        // first attempt with the repeated one.
        server.scriptStatuses(kOtherRoute, {503, 200});
        drive(postEnrich());
        const auto sent = server.requestsTo(kOtherRoute);
        ASSERT_EQ(sent.size(), 2);
        for (const auto& request : sent) {
            EXPECT_EQ(request.header("Content-Type"), QByteArrayLiteral("application/json"));
            EXPECT_EQ(request.header("Accept"), QByteArrayLiteral("application/json"));
            EXPECT_EQ(request.hasHeader("Authorization"), !c.authorization.isEmpty());
            // A header that was not sent reads as an empty byte array, so the same comparison
            // serves both cases.
            EXPECT_EQ(request.header("Authorization"), c.authorization);
            EXPECT_FALSE(request.hasHeader("X-Source-Type"));
        }
    }
}

TEST_F(ProcessingRetryTest, TransportFailureOnARetryReportsTheBackendDownAndStops) {
    // Listening briefly makes the system hand out a free port. Once it is closed, connecting to
    // that port is refused, which gives a real transport failure.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString address = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();

    QList<bool> reports;
    // The callback writes into a local list, so it is uninstalled before the list goes away. The
    // id says which callback to remove.
    const auto id = BackendTransportReporter::install([&](bool up) { reports.append(up); });
    client(kKey, address);
    try {
        drive(postEnrich());
        ADD_FAILURE() << "no failure";
    } catch (const NetworkException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Connection failed"));
    }
    BackendTransportReporter::uninstall(id);
    // Two attempts fail, at 0 and at 1000 ms, yet the backend is reported down just once. The
    // second transport failure ends the call, so the later waits of two and four seconds do not
    // happen and only one line is logged.
    EXPECT_EQ(reports, QList<bool>{false});
    EXPECT_EQ(waitClock.elapsedMs(), 1000); // one retry, after one second
    EXPECT_EQ(retryLines.size(), 1);
}

} // namespace

// The client goes while its retry step waits: the call ends cancelled at once and nothing of the client is
// touched afterwards (the sanitizer build would report a use after free).
TEST_F(ProcessingRetryTest, AClientDestroyedWhileTheRetryWaitsEndsTheCallCancelled) {
    // The server keeps failing, so the call is certain to enter a retry wait after its first
    // attempt.
    server.setStickyFault(kOtherRoute, FakeFault::status(503));
    std::optional<HttpResponse> result;
    std::exception_ptr error;
    // Starts the call without drive(), which would move the clock through the wait that has to
    // stay open here.
    QCoro::Task<void> runner = qmtest::detail::capture(postEnrich(), result, error);
    ASSERT_TRUE(QTest::qWaitFor([&] { return waitClock.pendingCount() > 0; }, 10000)) << "no retry wait began";
    EXPECT_EQ(sentAtMs.size(), 1);
    // Destroys the client in mid-wait. The clock has not moved, so the call can end only through
    // this destruction and not because its delay ran out.
    m_client.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result || error; }, 5000)) << "the call did not end";
    // Ten seconds is well past the first delay of one second, so a wait left behind would fire
    // now. The short real pause after it lets a stray request reach the server before the count is
    // checked.
    waitClock.advance(10s);
    QTest::qWait(20);
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(sentAtMs.size(), 1) << "nothing is sent after the client went";
}
