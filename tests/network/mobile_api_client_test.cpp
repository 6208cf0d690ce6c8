/*
 * Runs the mobile API client over real local sockets and checks what the server receives, what the
 * caller gets back, and what is logged and reported. The session, the device id and both clocks
 * are fakes, so token refreshes, retry delays and receive timeouts happen when a test asks for
 * them. A typical test sets the session and the server's answers, starts a request as a task and
 * lets the fixture drive it: that turns the event loop and moves the retry clock until the task
 * ends. Tests of a receive limit first wait until the server holds the request, then move the
 * other clock. A derived fixture swaps the handler-based server for the fake application backend,
 * which checks bearer tokens and scripts statuses.
 */
#include "core/diagnostics/local_dev_diag_log.h"
#include "core/errors/app_exception.h"
#include "core/errors/quillmere_api_exception.h"
#include "core/models/mobile_link_record.h"
#include "core/models/mobile_link_status.h"
#include "core/models/mobile_sync_conflict.h"
#include "core/network/access_token_resolver.h"
#include "core/network/access_token_source.h"
#include "core/network/backend_transport_reporter.h"
#include "core/network/device_id_source.h"
#include "core/network/http_pipeline.h"
#include "core/network/mobile_account_records.h"
#include "core/network/mobile_api_client.h"
#include "core/network/mobile_team_records.h"
#include "core/network/sync_log_interceptor.h"

#include "fakes/backend/fake_api_backend.h"
#include "fakes/backend/fake_auth_registry.h"
#include "loopback_server.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QCoroTimer>
#include <QHttpMultiPart>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace qm;
using namespace std::chrono_literals;
using qmtest::FakeApiBackend;
using qmtest::FakeFault;
using qmtest::LoopbackServer;

namespace {

// A session whose expiry and refresh the test controls; a refresh takes one turn of the event loop, so
// requests that arrive meanwhile find it in flight.
class FakeSession final : public AccessTokenSource {
public:
    std::optional<AccessTokenSnapshot> currentSession() const override { return session; }
    // Counts the call and runs the hook before it suspends, then waits one zero-length timer. A
    // failing refresh throws only after that wait and leaves the session as it was; a successful
    // one replaces it with nextToken and clears the flag that makes the client refresh before
    // sending.
    QCoro::Task<void> refreshSession() override {
        ++refreshes;
        // Calling an empty std::function would throw std::bad_function_call, and most tests set no
        // hook.
        if (onRefresh)
            onRefresh();
        QTimer turn;
        turn.setSingleShot(true);
        turn.start(0);
        co_await turn;
        if (failRefresh)
            throw std::runtime_error("refresh failed");
        session = AccessTokenSnapshot{nextToken, false, true, {}};
    }

    // Empty means signed out: requests then go without an Authorization header.
    std::optional<AccessTokenSnapshot> session;
    QString nextToken = QStringLiteral("fresh-token");
    bool failRefresh = false;
    // Counts started refreshes, failed ones included, and adds up over a whole test.
    int refreshes = 0;
    // Runs inside the refresh, while the request that asked for it is still waiting.
    std::function<void()> onRefresh;
};

class FakeDeviceIds final : public DeviceIdSource {
public:
    QCoro::Task<QString> deviceIdForHeaders(bool allowProvision) override {
        // Recorded before the failure check, so the flag is known even when the call throws.
        lastAllowProvision = allowProvision;
        if (fail)
            throw std::runtime_error("secure storage unavailable");
        // A copy: QCoro's task moves from a non-const value named in co_return.
        const QString current = id;
        co_return current;
    }
    QString id = QStringLiteral("device-1");
    bool fail = false;
    bool lastAllowProvision = false;
};

// Collects the lines of the "MobileSync" channel.
QStringList* g_trafficLines = nullptr;
// Qt takes a plain function pointer as message handler, so this cannot capture the fixture and
// finds the current test's list through the global pointer. Messages of other categories are
// dropped, not passed on to the previous handler.
void captureTraffic(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (g_trafficLines && context.category && QLatin1String(context.category) == QLatin1String("MobileSync"))
        g_trafficLines->append(message);
}

// Holds the server, the fakes and one lazily built client. Two separate clocks matter here:
// drive() moves only the retry clock, so passing a retry delay never brings a receive timeout
// closer, and a test that wants a timeout moves the other clock itself.
class MobileApiClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_trafficLines = &traffic;
        m_previousHandler = qInstallMessageHandler(captureTraffic);
        // The channel's lines are debug messages, so the category is switched on explicitly; the
        // traffic checks need them to reach the handler.
        QLoggingCategory::setFilterRules(QStringLiteral("MobileSync.debug=true"));
        // The callback captures this fixture, so TearDown must uninstall it before the fixture
        // goes away.
        m_reporter = BackendTransportReporter::install([this](bool up) { reports.push_back(up); });
    }
    void TearDown() override {
        // Removes the callback by the id that install() returned, while the vector it writes to
        // still exists.
        BackendTransportReporter::uninstall(m_reporter);
        qInstallMessageHandler(m_previousHandler);
        g_trafficLines = nullptr;
    }

    // Builds the client on the first call and returns the same one afterwards. The base address
    // therefore counts only on that first call; a later call with another base still gets the
    // existing client, unless closeClient() ran in between.
    MobileApiClient& client(const QString& base = {}) {
        if (!m_client) {
            MobileApiClient::Options options;
            // The options hold plain pointers to fixture members, which must outlive the client.
            options.clock = &clock;
            options.retryClock = &waits;
            options.diagLog = &diag;
            m_client = std::make_unique<MobileApiClient>(base.isEmpty() ? server.baseUrl() : base, session,
                                                         devices, options);
        }
        return *m_client;
    }
    // Destroys the client even if one of its requests is still running. The next client() call
    // would build a new one.
    void closeClient() { m_client.reset(); }

    // Runs the task, moving the retry clock on whenever a retry is waiting.
    template <typename T> T drive(QCoro::Task<T> task) {
        // Each pass turns the event loop until the task ends or a retry is waiting, then moves the
        // retry clock one second. A 2000ms delay thus takes two passes, and the clock's total
        // shows how long the client would have waited.
        while (!task.isReady()) {
            // The 10000 are real milliseconds, a limit against hanging. Client and server share
            // this thread's event loop, so neither gets on without this wait.
            const bool moved =
                QTest::qWaitFor([&] { return task.isReady() || waits.pendingCount() > 0; }, 10000);
            if (!moved) {
                ADD_FAILURE() << "the request neither finished nor waited";
                break;
            }
            // The wait may also have ended because the task is finished, with no retry to move on.
            if (waits.pendingCount() > 0)
                waits.advance(1s);
        }
        return qmtest::runTask(std::move(task));
    }

    // Expects the request to fail with the client's own exception and returns a copy for
    // inspection. Other exception types pass through to the test. A request that succeeds is
    // recorded as a failure and ends in a throw, since there is no exception to return.
    QuillmereApiException apiFailure(QCoro::Task<HttpResponse> task) {
        try {
            drive(std::move(task));
        } catch (const QuillmereApiException& e) {
            return e;
        }
        ADD_FAILURE() << "no QuillmereApiException";
        throw std::runtime_error("no failure");
    }

    QStringList diagMessages() const {
        QStringList out;
        for (const DevDiagEntry& entry : diag.entries())
            out << entry.message;
        return out;
    }

    // The anchor keeps only entries that begin with "Retry ", so request and answer lines do not
    // count.
    QStringList retryEntries() const {
        return diagMessages().filter(QRegularExpression(QStringLiteral("^Retry ")));
    }

    // Answers each request with the next status of the list (the last one repeats).
    void answerWith(QList<int> statuses) {
        // The list and the counter live in the handler's own state, so each answerWith() call
        // starts again at the first status. The list needs at least one entry.
        server.setHandler([statuses, n = 0](const LoopbackServer::Request&) mutable {
            // With {503, 200} the index runs 0, 1, 1, and so on: the first request gets 503, each
            // later one 200.
            const int status = statuses.value(std::min<qsizetype>(n++, statuses.size() - 1));
            // The success body's meta.count is what the log lines show as "count=3"; the "busy"
            // detail of the error body becomes the exception's message.
            return LoopbackServer::Reply::json(
                status < 300 ? R"({"data":{"id":"x"},"meta":{"count":3}})" : R"({"detail":"busy"})", status);
        });
    }

    LoopbackServer server;
    // Governs receive timeouts and the durations in the log. It stands still unless a test
    // advances it, so logged durations read 0ms.
    qmtest::FakeClock clock;
    // Governs only the pauses between retries; its elapsed time is the sum of the delays passed so
    // far.
    qmtest::FakeClock waits;
    LocalDevDiagLog diag{LocalDevDiagLog::Options{&clock, qmtest::tempRoot(), [] { return true; }, 2000ms}};
    std::shared_ptr<FakeSession> session = std::make_shared<FakeSession>();
    std::shared_ptr<FakeDeviceIds> devices = std::make_shared<FakeDeviceIds>();
    QStringList traffic;
    // The reports in the order they came: true for a reachable backend, false for an unreachable
    // one. Empty means that nothing was reported.
    std::vector<bool> reports;

private:
    // Declared after the server, the clocks and the log, so it is destroyed before them and its
    // option pointers stay valid to the end.
    std::unique_ptr<MobileApiClient> m_client;
    QtMessageHandler m_previousHandler = nullptr;
    std::uint64_t m_reporter = 0;
};

// Surrounding blanks, one trailing slash and the API suffix all go. "/api/v1/mobile/" loses its
// slash first and then the suffix, which leaves the bare root.
TEST(MobileApiClientRoot, StripsToTheRoot) {
    const QString root = QStringLiteral("https://api.example.com");
    const QString inputs[] = {
        root,
        root + QStringLiteral("/"),
        QStringLiteral("  ") + root + QStringLiteral("/api/v1  "),
        root + QStringLiteral("/api/v1/"),
        root + QStringLiteral("/api/v1/mobile"),
        root + QStringLiteral("/api/v1/mobile/"),
    };
    for (const QString& input : inputs)
        EXPECT_EQ(MobileApiClient::stripToRoot(input), root) << input.toStdString();
    // Only one trailing "/" is removed, and the suffixes only at the very end.
    EXPECT_EQ(MobileApiClient::stripToRoot(root + QStringLiteral("//")), root + QStringLiteral("/"));
    EXPECT_EQ(MobileApiClient::stripToRoot(root + QStringLiteral("/api/v2")),
              root + QStringLiteral("/api/v2"));
    // "/mobile" counts only as the end of "/api/v1/mobile"; standing alone it belongs to the root
    // and stays.
    EXPECT_EQ(MobileApiClient::stripToRoot(root + QStringLiteral("/mobile")),
              root + QStringLiteral("/mobile"));

    // Building a client and asking for its addresses needs neither a session nor a device id
    // source, so both may be null here.
    const MobileApiClient client(root + QStringLiteral("/api/v1/mobile/"), nullptr, nullptr);
    EXPECT_EQ(client.root(), root);
    EXPECT_EQ(client.mobileBase(), root + QStringLiteral("/api/v1/mobile"));
    // Device resolution sits beside the mobile base, under "/api/v1", not below "/mobile".
    EXPECT_EQ(client.deviceResolveUrl(), root + QStringLiteral("/api/v1/devices/resolve"));
}

TEST(MobileApiClientQueries, WorkspaceQueries) {
    // An empty workspace id means no workspace: the parameter is left out altogether, not sent
    // with an empty value.
    EXPECT_TRUE(MobileApiClient::workspaceOnlyQuery(QString()).isEmpty());
    EXPECT_EQ(MobileApiClient::workspaceOnlyQuery(QStringLiteral("w")),
              HttpQuery({{QStringLiteral("workspace_id"), QStringLiteral("w")}}));
    HttpQuery query{{QStringLiteral("limit"), QStringLiteral("500")}};
    MobileApiClient::withWorkspaceId(query, QString());
    EXPECT_EQ(query.size(), 1);
    // Appends to the query it was given and returns that same object, so calls can be chained
    // without a copy.
    EXPECT_EQ(&MobileApiClient::withWorkspaceId(query, QStringLiteral("w")), &query);
    EXPECT_EQ(query.back(), std::make_pair(QStringLiteral("workspace_id"), QStringLiteral("w")));
}

// Follows one plain request through every output: the wire, the traffic channel, the diagnostic
// log and the reachability report. The session is empty, so there is no Authorization header, but
// the device id is sent all the same.
TEST_F(MobileApiClientTest, SignedOutRequestCarriesDeviceIdAndLogsTraffic) {
    answerWith({200});
    HttpRequest request("GET", QStringLiteral("/links"));
    request.query = {{QStringLiteral("limit"), QStringLiteral("2")}};
    const HttpResponse response = drive(client().execute(request));
    EXPECT_EQ(response.statusCode, 200);

    ASSERT_EQ(server.requests.size(), 1);
    const auto& got = server.requests.front();
    // The request names only "/links"; the client puts its mobile base in front and adds the
    // query.
    EXPECT_EQ(got.target, "/api/v1/mobile/links?limit=2");
    EXPECT_FALSE(got.header("Authorization"));
    EXPECT_EQ(got.header("X-Quillmere-Device-Id"), QByteArray("device-1"));
    EXPECT_EQ(got.header("Content-Type"), QByteArray("application/json"));
    EXPECT_TRUE(devices->lastAllowProvision);

    const QString uri = server.baseUrl() + QStringLiteral("/api/v1/mobile/links?limit=2");
    ASSERT_EQ(traffic.size(), 2) << traffic.join(u'\n').toStdString();
    EXPECT_EQ(traffic[0], QStringLiteral("→ GET ") + uri + QStringLiteral(" (auth=false)"));
    // The count comes from the answer's meta.count, and the time is 0ms because the clock was not
    // moved.
    EXPECT_EQ(traffic[1], QStringLiteral("← 200 ") + uri + QStringLiteral(" count=3 0ms"));
    // The diagnostic log gets a single entry, for the answer, with neither host nor query, while
    // the traffic channel writes the full address.
    EXPECT_EQ(diagMessages(),
              QStringList{QStringLiteral("← 200 GET /api/v1/mobile/links count=3 (0ms)")});
    EXPECT_EQ(reports, std::vector<bool>{true});
}

TEST_F(MobileApiClientTest, ResponseSummaries) {
    struct Case {
        QByteArray body;
        QString summary;
    };
    // meta.count is used when it exists. In the third case meta has no count, so "upserted" is
    // used instead. An array at the top or a meta that is not an object gives an empty summary,
    // not an error.
    const Case cases[] = {
        {R"({"meta":{"count":3}})", QStringLiteral(" count=3")},
        {R"({"upserted":2})", QStringLiteral(" upserted=2")},
        {R"({"meta":{"next":1},"upserted":5})", QStringLiteral(" upserted=5")},
        {R"([{"meta":{"count":1}}])", QString()},
        {R"({"meta":"count"})", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SyncLogInterceptor::summary(HttpResponse::decodeBody(c.body)), c.summary)
            << c.body.constData();
}

TEST_F(MobileApiClientTest, FailureWithoutAnswerLogsErrAndReportsNothing) {
    // Listening on port 0 yields a free port; closing the socket at once leaves an address where
    // connections are refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    HttpRequest request("POST", QStringLiteral("/teams"));
    request.setJsonBody(QJsonObject{{QStringLiteral("name"), QStringLiteral("T")}});
    // This is the first client() call of the test, which is why the given base takes effect.
    const QuillmereApiException e = apiFailure(client(base).execute(request));
    EXPECT_FALSE(e.statusCode());
    EXPECT_FALSE(e.message().isEmpty());

    const QString uri = base + QStringLiteral("/api/v1/mobile/teams");
    ASSERT_EQ(traffic.size(), 2);
    // With no answer there is no status and no body, so the line says ERR and "null" in their
    // places.
    EXPECT_EQ(traffic[1], QStringLiteral("✖ ERR ") + uri + QStringLiteral(" — null"));
    ASSERT_EQ(diag.entries().size(), 1);
    const DevDiagEntry entry = diag.entries().front();
    EXPECT_EQ(entry.message, QStringLiteral("✖ ERR POST /api/v1/mobile/teams (0ms)"));
    EXPECT_TRUE(entry.isError);
    EXPECT_TRUE(entry.detail->startsWith(QStringLiteral("connectionError: ")));
    EXPECT_TRUE(entry.detail->endsWith(QStringLiteral("\nbody=null")));
    // A creating POST is sent once: no retry, so no unreachable report either.
    EXPECT_TRUE(reports.empty());
}

TEST_F(MobileApiClientTest, LogsNeverCarryTokensOrWholeBodies) {
    session->session = AccessTokenSnapshot{QStringLiteral("secret-access-token"), false, true, {}};
    // The body is long enough to show up in the size check below if it were logged whole: 5000
    // characters against a limit of 2000 for all lines together.
    const QByteArray longBody = R"({"detail":")" + QByteArray(5000, 'z') + R"("})";
    server.setHandler(
        [&](const LoopbackServer::Request&) { return LoopbackServer::Reply::json(longBody, 400); });
    HttpRequest request("PUT", QStringLiteral("/settings"));
    request.setJsonBody(QJsonObject{{QStringLiteral("password"), QStringLiteral("hunter2")}});
    apiFailure(client().execute(request));
    // Makes sure the token really was sent; otherwise its absence from the logs would prove
    // nothing.
    EXPECT_EQ(server.requests.front().header("Authorization"), QByteArray("Bearer secret-access-token"));

    QStringList everything = traffic;
    for (const DevDiagEntry& entry : diag.entries())
        everything << entry.line();
    const QString all = everything.join(u'\n');
    // Shows that the lines were captured at all. With an empty log the checks that follow would
    // pass without meaning.
    EXPECT_TRUE(all.contains(QStringLiteral("(auth=true)")));
    EXPECT_FALSE(all.contains(QStringLiteral("secret-access-token")));
    EXPECT_FALSE(all.contains(QStringLiteral("hunter2")));
    EXPECT_LT(all.size(), 2000);
}

// One first attempt and three retries make four requests. The delays double, 1000 + 2000 + 4000 =
// 7000ms, and the last failure reaches the caller with its status and message.
TEST_F(MobileApiClientTest, GivesUpAfterThreeRetries) {
    answerWith({500});
    const QuillmereApiException e =
        apiFailure(client().execute(HttpRequest("DELETE", QStringLiteral("/links/1"))));
    EXPECT_EQ(e.statusCode(), 500);
    EXPECT_EQ(e.message(), QStringLiteral("busy"));
    EXPECT_EQ(server.requests.size(), 4);
    EXPECT_EQ(waits.elapsedMs(), 7000);
    EXPECT_EQ(retryEntries().size(), 3);
}

TEST_F(MobileApiClientTest, StatusesThatAreNeverRetried) {
    // The 401 belongs here because no session is set. With a token, a 401 leads to a refresh and
    // one more send, which RejectedTokenIsRefreshedOnceAndNeverLoops covers.
    for (const int status : {400, 401, 403, 404, 409, 413, 422}) {
        server.requests.clear();
        // A retry would meet the 200 and succeed, so a wrong retry shows up twice: in the missing
        // exception and in the request count.
        answerWith({status, 200});
        const QuillmereApiException e =
            apiFailure(client().execute(HttpRequest("GET", QStringLiteral("/links"))));
        EXPECT_EQ(e.statusCode(), status);
        EXPECT_EQ(server.requests.size(), 1) << status;
    }
    EXPECT_TRUE(retryEntries().isEmpty());
}

// A POST counts as creating unless it says otherwise, because sending it again could create a
// second record. GET and DELETE are retried without a flag.
TEST_F(MobileApiClientTest, CreatingPostIsSentOnceAndIdempotentPostIsRetried) {
    answerWith({503, 200});
    HttpRequest create("POST", QStringLiteral("/links/L1/copy"));
    create.setJsonBody(QJsonObject{{QStringLiteral("target_workspace_id"), QStringLiteral("w2")}});
    EXPECT_EQ(apiFailure(client().execute(create)).statusCode(), 503);
    EXPECT_EQ(server.requests.size(), 1);

    server.requests.clear();
    // Starts the list again at 503. The old handler has already used it up and would answer 200
    // straight away, leaving nothing to retry.
    answerWith({503, 200});
    HttpRequest upsert("POST", QStringLiteral("/links/batch"));
    upsert.idempotent = true;
    upsert.setJsonBody(QJsonObject{});
    EXPECT_EQ(drive(client().execute(upsert)).statusCode, 200);
    EXPECT_EQ(server.requests.size(), 2);
}

TEST_F(MobileApiClientTest, MultipartUploadIsNotRetried) {
    answerWith({503, 200});
    auto multipart = std::make_shared<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"link_id\""));
    part.setBody("L1");
    multipart->append(part);
    HttpRequest upload("POST", QStringLiteral("/media/upload"));
    // Marked idempotent on purpose: a POST with a JSON body and this flag is retried, so here it
    // is the multipart body alone that rules the retry out.
    upload.idempotent = true;
    upload.setMultipartBody(multipart);
    EXPECT_EQ(apiFailure(client().execute(upload)).statusCode(), 503);
    EXPECT_EQ(server.requests.size(), 1);
}

// A dropped connection gets one retry, not three. When that retry, after 1000ms, fails in
// transport too, the client gives up and reports the backend as unreachable.
TEST_F(MobileApiClientTest, TransportFailureOnRetryReportsUnreachable) {
    server.setHandler([](const LoopbackServer::Request&) {
        LoopbackServer::Reply reply;
        reply.drop = true;
        return reply;
    });
    const QuillmereApiException e =
        apiFailure(client().execute(HttpRequest("GET", QStringLiteral("/teams"))));
    EXPECT_FALSE(e.statusCode());
    EXPECT_EQ(retryEntries().size(), 1);
    EXPECT_EQ(waits.elapsedMs(), 1000);
    EXPECT_EQ(reports, std::vector<bool>{false});
}

TEST_F(MobileApiClientTest, TransportFailureThenServiceUnavailableKeepsRetrying) {
    // The counter is raised while the reply is built, so the hold check already sees the new
    // value. Request 1 is held, request 2 gets 503 and request 3 gets 200.
    server.setHandler([n = 0](const LoopbackServer::Request&) mutable {
        LoopbackServer::Reply reply = LoopbackServer::Reply::json("{}", ++n == 2 ? 503 : 200);
        reply.hold = n == 1;
        return reply;
    });
    auto task = client().execute(HttpRequest("GET", QStringLiteral("/teams")));
    // The request must have arrived before the clock moves, so that the 30 seconds count against
    // the wait for its answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldCount() == 1; }, 10000));
    clock.advance(30s);
    EXPECT_EQ(drive(std::move(task)).statusCode, 200);
    const QStringList retries = retryEntries();
    ASSERT_EQ(retries.size(), 2);
    EXPECT_TRUE(retries[0].endsWith(QStringLiteral("(receiveTimeout)")));
    EXPECT_TRUE(retries[1].endsWith(QStringLiteral("(badResponse)")));
    // The first retry got an answer, even if only a 503. The backend therefore is not taken for
    // unreachable, unlike in the test above, and retrying goes on.
    EXPECT_EQ(reports, std::vector<bool>{true});
}

TEST_F(MobileApiClientTest, PresetRetryCountSwitchesRetriesOff) {
    server.setHandler([](const LoopbackServer::Request&) {
        LoopbackServer::Reply reply;
        reply.hold = true;
        return reply;
    });
    // A one-shot long request (the speech request) whose answer does not come in time: not retried, and the
    // backend is not reported unreachable, since it took the request.
    HttpRequest speech("GET", QStringLiteral("/links/L1/speech"));
    // The client keeps its count of used retries in this entry. Starting at 3, the limit, leaves
    // none.
    speech.extras.insert(QStringLiteral("_retryCount"), 3);
    speech.options.receiveTimeout = 180s;
    auto task = client().execute(speech);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldCount() == 1; }, 10000));
    clock.advance(180s);
    EXPECT_EQ(apiFailure(std::move(task)).statusCode(), std::nullopt);
    EXPECT_EQ(server.requests.size(), 1);
    EXPECT_TRUE(reports.empty());

    // A transport failure of such a request does report it.
    server.setHandler([](const LoopbackServer::Request&) {
        LoopbackServer::Reply reply;
        reply.drop = true;
        return reply;
    });
    HttpRequest dropped("GET", QStringLiteral("/links/L2/speech"));
    dropped.extras.insert(QStringLiteral("_retryCount"), 3);
    apiFailure(client().execute(dropped));
    // With the count already at the limit, the first transport failure is also the last attempt,
    // so the report comes at once.
    EXPECT_EQ(reports, std::vector<bool>{false});
    EXPECT_TRUE(retryEntries().isEmpty());
}

// Answers that are no JSON object carry no usable message: an HTML page, an empty body, and an
// array whose "detail" sits one level too deep. The client then builds its own message from the
// status and gives no error code.
TEST_F(MobileApiClientTest, ServerErrorPagesAndOddBodiesKeepTheClientMessage) {
    struct Case {
        QByteArray body;
        QByteArray contentType;
        int status;
    };
    const Case cases[] = {
        {"<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html", 502},
        {"", "application/json", 500},
        {R"([{"detail":"not read"}])", "application/json", 400},
    };
    for (const Case& c : cases) {
        server.setHandler([&c](const LoopbackServer::Request&) {
            LoopbackServer::Reply reply = LoopbackServer::Reply::json(c.body, c.status);
            reply.contentType = c.contentType;
            return reply;
        });
        HttpRequest request("GET", QStringLiteral("/links"));
        // Without this the 502 and the 500 would each go through the full round of retries first.
        request.extras.insert(QStringLiteral("_retryCount"), 3);
        const QuillmereApiException e = apiFailure(client().execute(request));
        EXPECT_EQ(e.statusCode(), c.status);
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("The request failed with status ") +
                                           QString::number(c.status)))
            << e.message().toStdString();
        EXPECT_FALSE(e.code());
    }
}

TEST_F(MobileApiClientTest, FailedRefreshSendsWithoutToken) {
    // The second field, set to true, marks the session as expired, so the client asks for a
    // refresh before it sends.
    session->session = AccessTokenSnapshot{QStringLiteral("old"), true, true, {}};
    session->failRefresh = true;
    answerWith({200});
    drive(client().execute(HttpRequest("GET", QStringLiteral("/links"))));
    // The old token is not used as a fallback; the request goes out as if signed out, and the
    // server decides.
    EXPECT_FALSE(server.requests.front().header("Authorization"));
    EXPECT_TRUE(traffic.front().endsWith(QStringLiteral("(auth=false)")));
}

TEST_F(MobileApiClientTest, MissingDeviceIdRejectsTheRequest) {
    devices->fail = true;
    const QuillmereApiException e =
        apiFailure(client().execute(HttpRequest("GET", QStringLiteral("/links"))));
    EXPECT_EQ(e.message(), QStringLiteral("Network error"));
    EXPECT_FALSE(e.statusCode());
    // Gives a connection attempt the chance to reach the server, so that the zero below means that
    // none was made.
    QCoreApplication::processEvents();
    EXPECT_EQ(server.connections, 0);
    // The request fails before the logging step, so neither log has a line for it.
    EXPECT_TRUE(traffic.isEmpty());
    EXPECT_TRUE(diag.entries().isEmpty());
}

TEST_F(MobileApiClientTest, RequiredDataOfAnEmptyAnswer) {
    server.setHandler([](const LoopbackServer::Request&) { return LoopbackServer::Reply::json("", 200); });
    const HttpResponse response = drive(client().execute(HttpRequest("GET", QStringLiteral("/links/batch"))));
    try {
        // An empty 200 is a success for execute(); only this call, made by those who need data,
        // turns it into an exception. The message names the path as the caller gave it, without
        // base or host.
        MobileApiClient::requiredData(response);
        ADD_FAILURE() << "no exception";
    } catch (const QuillmereApiException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Empty response body from /links/batch"));
        EXPECT_EQ(e.statusCode(), 200);
    }
    answerWith({200});
    const HttpResponse full = drive(client().execute(HttpRequest("GET", QStringLiteral("/links"))));
    EXPECT_TRUE(MobileApiClient::requiredData(full).isObject());
}

TEST_F(MobileApiClientTest, CancelDuringRetryWaitEndsAtOnce) {
    answerWith({503});
    HttpRequest request("GET", QStringLiteral("/links"));
    // The copy shares its state with the token inside the request, so cancelling it here cancels
    // the running request.
    CancelToken token = request.cancelToken;
    auto task = client().execute(request);
    // Waits for the 503 to be handled and the retry to be scheduled. drive() would not do here, as
    // it would move the clock and let the retry go out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return waits.pendingCount() > 0; }, 10000));
    token.cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return task.isReady(); }, 10000));
    EXPECT_FALSE(apiFailure(std::move(task)).statusCode());
    EXPECT_EQ(server.requests.size(), 1);
    // The pending delay is removed from the clock as well, so nothing wakes up later to send the
    // request.
    EXPECT_EQ(waits.pendingCount(), 0);
}

// The same client against the fake application API: scripted statuses, hangs and bearer tokens.
class MobileApiFakeBackendTest : public MobileApiClientTest {
protected:
    // The base part comes first so that log capture and reports are in place before the backend
    // starts. If listening fails, googletest skips the test body but still runs TearDown.
    void SetUp() override {
        MobileApiClientTest::SetUp();
        ASSERT_TRUE(api.listen());
        user = api.addUserWithToken(QStringLiteral("user-1"));
    }
    // Must be the first way a test reaches the client; a plain client() call before it would tie
    // the client to the other server.
    MobileApiClient& apiClient() { return client(api.baseUrl().toString()); }
    // A token the fake backend accepts. Made-up strings such as "revoked-token" get a 401.
    QString goodToken() { return api.issueToken(user); }
    static QString bearerOf(const qmtest::FakeLoggedRequest& request) {
        return QString::fromUtf8(request.header("Authorization"));
    }

    FakeApiBackend api;
    QString user;
};

TEST_F(MobileApiFakeBackendTest, RetriesAfterTwoServiceUnavailableAnswers) {
    session->session = AccessTokenSnapshot{goodToken(), false, true, {}};
    const QString teams = FakeApiBackend::key("GET", QStringLiteral("/teams"));
    // Two failures and a success take three calls and two delays: 1000 + 2000 = 3000ms on the
    // retry clock.
    api.scriptStatuses(teams, {503, 503, 200});
    const HttpResponse response = drive(apiClient().execute(HttpRequest("GET", QStringLiteral("/teams"))));
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_TRUE(response.data.toObject().value(QStringLiteral("data")).isArray());
    EXPECT_EQ(api.callCount(teams), 3);
    EXPECT_EQ(waits.elapsedMs(), 3000);
    // The log viewer shows the path only.
    const QString uri = QStringLiteral("/api/v1/mobile/teams");
    EXPECT_EQ(
        retryEntries(),
        QStringList({QStringLiteral("Retry 1/3 ") + uri + QStringLiteral(" after 1000ms (badResponse)"),
                     QStringLiteral("Retry 2/3 ") + uri + QStringLiteral(" after 2000ms (badResponse)")}));
    // One "→" per attempt and one "✖" per failed one.
    EXPECT_EQ(traffic.filter(QStringLiteral("→ ")).size(), 3);
    EXPECT_EQ(traffic.filter(QStringLiteral("✖ 503")).size(), 2);
    // Three attempts make a single report, not one each.
    EXPECT_EQ(reports, std::vector<bool>{true});
}

TEST_F(MobileApiFakeBackendTest, CreatingPostIsNeverResent) {
    session->session = AccessTokenSnapshot{goodToken(), false, true, {}};
    const QString create = FakeApiBackend::key("POST", QStringLiteral("/teams"));
    api.scriptStatuses(create, {503, 200});
    HttpRequest request("POST", QStringLiteral("/teams"));
    request.setJsonBody(QJsonObject{{QStringLiteral("name"), QStringLiteral("Team")}});
    const QuillmereApiException e = apiFailure(apiClient().execute(request));
    EXPECT_EQ(e.statusCode(), 503);
    EXPECT_EQ(e.code(), QStringLiteral("http_503"));
    EXPECT_EQ(api.callCount(create), 1);
    EXPECT_TRUE(retryEntries().isEmpty());
}

// All three tasks start before the event loop turns. The first begins the refresh, which takes a
// turn, and the other two join it instead of starting their own. All three then go out with the
// new token.
TEST_F(MobileApiFakeBackendTest, ConcurrentRequestsShareOneRefreshOfAnExpiredSession) {
    session->session = AccessTokenSnapshot{QStringLiteral("expired-token"), true, true, {}};
    // Has to be a token the backend accepts; with the default value each request would be refused.
    session->nextToken = goodToken();
    auto a = apiClient().execute(HttpRequest("GET", QStringLiteral("/teams")));
    auto b = apiClient().execute(HttpRequest("GET", QStringLiteral("/settings")));
    auto c = apiClient().execute(HttpRequest("GET", QStringLiteral("/profile/storage-usage")));
    EXPECT_EQ(drive(std::move(a)).statusCode, 200);
    EXPECT_EQ(drive(std::move(b)).statusCode, 200);
    EXPECT_EQ(drive(std::move(c)).statusCode, 200);
    EXPECT_EQ(session->refreshes, 1);
    ASSERT_EQ(api.totalRequestCount(), 3);
    for (const auto& request : api.requests())
        EXPECT_EQ(bearerOf(request), QStringLiteral("Bearer ") + session->nextToken);
}

// Three stages share one client and one session, so the refresh count runs on from 1 to 2 to 3,
// while clearLog() sets the call count back for each stage.
TEST_F(MobileApiFakeBackendTest, RejectedTokenIsRefreshedOnceAndNeverLoops) {
    const QString teams = FakeApiBackend::key("GET", QStringLiteral("/teams"));
    // The server no longer takes a token the session still thinks valid: one refresh, one re-send.
    session->session = AccessTokenSnapshot{QStringLiteral("revoked-token"), false, true, {}};
    session->nextToken = goodToken();
    EXPECT_EQ(drive(apiClient().execute(HttpRequest("GET", QStringLiteral("/teams")))).statusCode, 200);
    EXPECT_EQ(session->refreshes, 1);
    EXPECT_EQ(api.callCount(teams), 2);

    // The refreshed token is refused as well: that 401 goes to the caller, no second refresh.
    api.clearLog();
    // The refresh before this replaced the session, so the refused token has to be put back.
    session->session = AccessTokenSnapshot{QStringLiteral("revoked-token"), false, true, {}};
    session->nextToken = QStringLiteral("also-unknown");
    const QuillmereApiException e =
        apiFailure(apiClient().execute(HttpRequest("GET", QStringLiteral("/teams"))));
    EXPECT_EQ(e.statusCode(), 401);
    EXPECT_EQ(session->refreshes, 2);
    EXPECT_EQ(api.callCount(teams), 2);

    // A session refreshed before sending is not refreshed again when the server refuses the new token.
    api.clearLog();
    // Marked as expired, so the refresh comes before the send. It yields "also-unknown" again,
    // still set from the stage above, and the 401 that follows is final after one call.
    session->session = AccessTokenSnapshot{QStringLiteral("old"), true, true, {}};
    EXPECT_EQ(apiFailure(apiClient().execute(HttpRequest("GET", QStringLiteral("/teams")))).statusCode(),
              401);
    EXPECT_EQ(session->refreshes, 3);
    EXPECT_EQ(api.callCount(teams), 1);
}

// The client may go away while a rejected request waits for the refreshed token: the request ends
// cancelled and is not sent again through the closed client.
TEST_F(MobileApiFakeBackendTest, AClientClosedDuringATokenRefreshSendsNothingMore) {
    const QString teams = FakeApiBackend::key("GET", QStringLiteral("/teams"));
    session->session = AccessTokenSnapshot{QStringLiteral("revoked-token"), false, true, {}};
    // This token would be accepted, so a second send would succeed and show in the call count.
    session->nextToken = goodToken();
    // Destroys the client from inside the refresh, while the request's coroutine waits on it. The
    // session itself survives, since the fixture shares ownership of it.
    session->onRefresh = [this] { closeClient(); };
    auto task = apiClient().execute(HttpRequest("GET", QStringLiteral("/teams")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return task.isReady(); }, 10000));
    EXPECT_FALSE(apiFailure(std::move(task)).statusCode());
    EXPECT_EQ(session->refreshes, 1);
    EXPECT_EQ(api.callCount(teams), 1);
}

TEST_F(MobileApiFakeBackendTest, AnswerLaterThanTheReceiveLimitIsAReceiveTimeout) {
    session->session = AccessTokenSnapshot{goodToken(), false, true, {}};
    const QString teams = FakeApiBackend::key("GET", QStringLiteral("/teams"));
    // A hang takes the request and gives no answer, so only the receive limit can end it.
    api.scriptFaults(teams, {FakeFault::hang()});
    HttpRequest request("GET", QStringLiteral("/teams"));
    request.options.receiveTimeout = 2s;
    // Without this a timed-out GET would be sent again, and there would be more than one call and
    // one log entry.
    request.extras.insert(QStringLiteral("_retryCount"), 3);
    auto task = apiClient().execute(request);
    ASSERT_TRUE(QTest::qWaitFor([&] { return api.heldCount() == 1; }, 10000));
    // One millisecond short of the 2s limit: the task must still be open after the event loop has
    // run. The next step reaches exactly 2000ms and ends it.
    clock.advance(1999ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(task.isReady());
    clock.advance(1ms);
    const QuillmereApiException e = apiFailure(std::move(task));
    EXPECT_FALSE(e.statusCode());
    ASSERT_EQ(diag.entries().size(), 1);
    EXPECT_TRUE(diag.entries().front().detail->startsWith(QStringLiteral("receiveTimeout: ")));
    EXPECT_EQ(api.callCount(teams), 1);
}

} // namespace

namespace {

// Every operation of the client that puts an id (or a token) into its path, with the path it must reach.
struct IdRoute {
    const char* name;
    QByteArray method;
    QString path; // "{id}" stands for the encoded id
    // The lambdas behind this are coroutines. They capture nothing and take the id by value, so
    // the id lives in the coroutine's own frame across each suspension.
    std::function<QCoro::Task<void>(MobileApiClient&, QString)> call;
};

// An operation is checked only if it has a row here, so a new one that puts an id into its path
// needs its own.
QList<IdRoute> idRoutes() {
    using C = MobileApiClient;
    return {
        {"link by id", "GET", "/links/{id}",
         [](C& c, QString id) -> QCoro::Task<void> { co_await c.getLinkById(id); }},
        {"link status", "GET", "/links/{id}/status",
         [](C& c, QString id) -> QCoro::Task<void> { co_await c.getLinkStatus(id); }},
        {"link delete", "DELETE", "/links/{id}",
         [](C& c, QString id) -> QCoro::Task<void> { co_await c.softDeleteLink(id); }},
        {"tag delete", "DELETE", "/tags/{id}",
         [](C& c, QString id) -> QCoro::Task<void> { co_await c.softDeleteTag(id); }},
        {"conflict", "PATCH", "/sync/conflicts/{id}",
         [](C& c, QString id) -> QCoro::Task<void> {
             co_await c.resolveConflict(id, QStringLiteral("local_wins"));
         }},
        {"copy", "POST", "/links/{id}/copy",
         [](C& c, QString id) -> QCoro::Task<void> {
             co_await c.copyLink(id, QStringLiteral("w"), false, {});
         }},
        {"move", "POST", "/links/{id}/move",
         [](C& c, QString id) -> QCoro::Task<void> {
             co_await c.moveLink(id, QStringLiteral("w"), false, {});
         }},
        {"translation", "POST", "/links/{id}/translation",
         [](C& c, QString id) -> QCoro::Task<void> {
             co_await c.postLinkTranslation(id, QStringLiteral("de"));
         }},
        {"language", "POST", "/links/{id}/language",
         [](C& c, QString id) -> QCoro::Task<void> { co_await c.postLinkLanguage(id, std::nullopt); }},
        {"speech", "POST", "/links/{id}/speech",
         [](C& c, QString id) -> QCoro::Task<void> {
             co_await c.postLinkSpeech(id, QStringLiteral("en"), QStringLiteral("original"), {});
         }},
        {"team delete", "DELETE", "/teams/{id}",
         [](C& c, QString id) -> QCoro::Task<void> { co_await c.deleteTeam(id); }},
        {"team dissolve", "POST", "/teams/{id}/dissolve",
         [](C& c, QString id) -> QCoro::Task<void> { co_await c.dissolveTeam(id); }},
        {"members", "GET", "/teams/{id}/members",
         [](C& c, QString id) -> QCoro::Task<void> { co_await c.listTeamMembers(id); }},
        {"member remove (team)", "DELETE", "/teams/{id}/members/u1",
         [](C& c, QString id) -> QCoro::Task<void> {
             // Removing a member takes two ids, so it has two rows: each puts the tested id in one
             // place and a plain one in the other.
             co_await c.removeTeamMember(id, QStringLiteral("u1"));
         }},
        {"member remove (user)", "DELETE", "/teams/t1/members/{id}",
         [](C& c, QString id) -> QCoro::Task<void> {
             co_await c.removeTeamMember(QStringLiteral("t1"), id);
         }},
        {"invites", "GET", "/teams/{id}/invites",
         [](C& c, QString id) -> QCoro::Task<void> { co_await c.listTeamInvites(id); }},
        {"invite create", "POST", "/teams/{id}/invites",
         [](C& c, QString id) -> QCoro::Task<void> {
             co_await c.createTeamInvite(id, QStringLiteral("member"));
         }},
        {"invite preview", "GET", "/invites/{id}",
         [](C& c, QString id) -> QCoro::Task<void> { co_await c.previewInvite(id); }},
        {"invite accept", "POST", "/invites/{id}/accept",
         [](C& c, QString id) -> QCoro::Task<void> { co_await c.acceptInvite(id); }},
        {"ticket cancel", "DELETE", "/account-link/tickets/{id}",
         [](C& c, QString id) -> QCoro::Task<void> { co_await c.cancelMergeTicket(id); }},
        {"ticket execute", "POST", "/account-link/tickets/{id}/execute",
         [](C& c, QString id) -> QCoro::Task<void> { co_await c.executeMergeTicket(id); }},
    };
}

} // namespace

// Ids come from other members of a team. Qt resolves dot segments before sending, so an id that was not
// one encoded segment could address any other resource: "x/../../teams/T1" would delete a team.
TEST_F(MobileApiClientTest, EveryIdGoesIntoItsPathAsOneEncodedSegment) {
    // A 404 is not retried for any method, so every call makes exactly one request, whatever the
    // operation would do with its answer.
    server.setHandler([](const LoopbackServer::Request&) { return LoopbackServer::Reply::json("{}", 404); });
    const QString hostile = QStringLiteral("x/../../teams/T1");
    // Only the slashes change, each to %2F. The dots stay, but no segment is just ".." any more,
    // so nothing climbs up the path. For the first row the server must see
    // "/links/x%2F..%2F..%2Fteams%2FT1" below the mobile base.
    const QString encoded = QStringLiteral("x%2F..%2F..%2Fteams%2FT1");
    for (const IdRoute& route : idRoutes()) {
        SCOPED_TRACE(route.name);
        server.requests.clear();
        try {
            drive(route.call(client(), hostile));
        } catch (const std::exception&) {
            // The answer does not matter here, only where the request went.
        }
        ASSERT_EQ(server.requests.size(), 1);
        EXPECT_EQ(server.requests[0].method, route.method);
        // path() cuts off the query, so operations that add parameters can be compared in the same
        // way.
        EXPECT_EQ(QString::fromLatin1(server.requests[0].path()),
                  QStringLiteral("/api/v1/mobile") +
                      QString(route.path).replace(QStringLiteral("{id}"), encoded));

        // No encoding keeps these one segment of their own: nothing is sent.
        for (const QString& unusable : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
            server.requests.clear();
            // An empty id would turn "/links/{id}" into "/links/", and a dot segment would be
            // resolved away, so both are refused with a ValidationException, not with the client's
            // API exception.
            EXPECT_THROW(drive(route.call(client(), unusable)), ValidationException)
                << unusable.toStdString();
            EXPECT_TRUE(server.requests.isEmpty());
        }
    }
}

// A client of the API follows no redirect: the bearer token and the device id never reach the other host.
TEST_F(MobileApiClientTest, RedirectIsAFailureAndTheOtherHostSeesNoCredential) {
    // Stands in for the foreign host. Its request list stays empty unless the redirect is
    // followed.
    LoopbackServer elsewhere;
    session->session = AccessTokenSnapshot{QStringLiteral("secret-token"), false, true, {}};
    server.setHandler([&](const LoopbackServer::Request&) {
        LoopbackServer::Reply reply;
        // A 307 asks the sender to repeat the same request at the new address; a client that
        // obeyed would show up at the second server.
        reply.status = 307;
        reply.headers.append({"Location", (elsewhere.baseUrl() + QStringLiteral("/links")).toUtf8()});
        return reply;
    });
    HttpRequest request("GET", QStringLiteral("/links"));
    const QuillmereApiException failure = apiFailure(client().execute(request));
    // The redirect status reaches the caller as an ordinary failed answer.
    EXPECT_EQ(failure.statusCode(), 307);
    EXPECT_TRUE(elsewhere.requests.isEmpty());
}

// Accepting an invite, executing a merge and dissolving a team are POSTs without a body. When the kept-alive
// connection drops under one of them, the server must not see it twice (Qt would send it again by itself).
TEST_F(MobileApiClientTest, BodilessCreatingPostsReachTheServerOnceOverADroppedKeepAliveConnection) {
    struct Case {
        const char* name;
        std::function<QCoro::Task<void>(MobileApiClient&)> call;
    };
    const Case cases[] = {
        {"accept invite",
         [](MobileApiClient& c) -> QCoro::Task<void> { co_await c.acceptInvite(QStringLiteral("tok")); }},
        {"execute merge",
         [](MobileApiClient& c) -> QCoro::Task<void> {
             co_await c.executeMergeTicket(QStringLiteral("t1"));
         }},
        {"dissolve team",
         [](MobileApiClient& c) -> QCoro::Task<void> { co_await c.dissolveTeam(QStringLiteral("team-1")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int posts = 0;
        server.setHandler([&](const LoopbackServer::Request& request) {
            if (request.method != "POST")
                return LoopbackServer::Reply::json(R"({"data":[]})");
            LoopbackServer::Reply reply = LoopbackServer::Reply::json("{}");
            // Only the first POST is dropped. A repeated one would be answered with 200, so the
            // call would not throw and the count would be 2: either check below catches it.
            reply.drop = ++posts == 1;
            return reply;
        });
        // The GET opens a connection that the server keeps alive. Without it the POST would start
        // on a new connection, and the case of a reused one dropping would not be met.
        drive(client().listTeams()); // the connection the POST then travels on
        EXPECT_THROW(drive(c.call(client())), QuillmereApiException);
        EXPECT_EQ(posts, 1);
    }
}
