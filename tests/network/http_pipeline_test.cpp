/*
 * Exercises HttpPipeline against a real server on loopback: how a request is put on the wire, how
 * answers and failures are reported, and how time limits, cancellation, interceptors and redirects
 * act on it. The server records the requests it receives and answers through a handler that each
 * test sets; a handler can also hold, drop or cut off an answer. Time limits mostly run on a fake
 * clock, so a test first waits until the request has reached the wanted state and then advances
 * the clock. Several tests count requests or connections on the server, because a request that
 * wrongly goes out may leave no trace in the client's result.
 */
#include "core/errors/programming_error.h"
#include "core/network/http_failure.h"
#include "core/network/http_interceptor.h"
#include "core/network/http_pipeline.h"

#include "loopback_server.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include <QBuffer>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>

#include <coroutine>

#include <gtest/gtest.h>

using namespace qm;
using namespace std::chrono_literals;
using Kind = HttpClientException::Kind;
using qmtest::LoopbackServer;

namespace {

// Turns the expected failure into a value for the assertions. Another exception type passes
// through unchanged. If the request succeeds, a test failure is recorded and the throw ends the
// test, as there is no HttpFailure to return.
HttpFailure failureOf(QCoro::Task<HttpResponse>&& task) {
    try {
        qmtest::runTask(std::move(task));
    } catch (const HttpFailure& failure) {
        return failure;
    }
    ADD_FAILURE() << "the request did not fail";
    throw std::runtime_error("no failure");
}

// Runs the event loop until the condition holds, for at most 10 seconds of real time; the fake
// clock does not move meanwhile.
template <typename Predicate> bool waitUntil(Predicate done) {
    return QTest::qWaitFor(done, 10000);
}

class HttpPipelineTest : public ::testing::Test {
protected:
    // The server's port is known only at run time, so the base URL is put together here. The
    // options point to the fixture's clock, so limits run out only when a test advances it.
    HttpClientOptions options() {
        HttpClientOptions o;
        o.baseUrl = server.baseUrl() + QStringLiteral("/api");
        o.clock = &clock;
        return o;
    }

    LoopbackServer server;
    qmtest::FakeClock clock;
};

TEST_F(HttpPipelineTest, SendsMethodPathOrderedEncodedQueryHeadersAndJsonBody) {
    server.setHandler(
        [](const LoopbackServer::Request&) { return LoopbackServer::Reply::json(R"({"ok":true})", 201); });
    HttpClientOptions o = options();
    o.defaultHeaders = {{"Content-Type", "application/json"}, {"X-Default", "d"}};
    HttpPipeline pipeline(o);

    HttpRequest request("POST", QStringLiteral("/links/batch"));
    // The entries are not in alphabetical order, so the comparison of the target below also shows
    // that the given order is kept.
    request.query = {{QStringLiteral("updated_after"), QStringLiteral("2026-01-01T00:00:00.000+01:00")},
                     {QStringLiteral("a b"), QStringLiteral("x&y=z")},
                     {QStringLiteral("workspace_id"), QStringLiteral("w1")}};
    // Replaces the client's default of the same name; the default for Content-Type stays in force.
    request.setHeader("X-Default", "mine");
    request.setJsonBody(QJsonObject{{QStringLiteral("n"), 1}});

    const HttpResponse response = qmtest::runTask(pipeline.send(request));
    EXPECT_EQ(response.statusCode, 201);
    EXPECT_EQ(response.data.toObject().value(QStringLiteral("ok")).toBool(), true);

    // A fatal check, since front() on an empty list would be undefined behaviour.
    ASSERT_EQ(server.requests.size(), 1);
    const auto& got = server.requests.front();
    EXPECT_EQ(got.method, "POST");
    // The plus sign of the time zone must arrive as %2B, because many servers read a bare "+" in a
    // query as a space. The "&" and "=" inside a value are encoded so that they do not start
    // another parameter.
    EXPECT_EQ(got.target,
              "/api/links/batch?updated_after=2026-01-01T00%3A00%3A00.000%2B01%3A00&a%20b=x%26y%3Dz"
              "&workspace_id=w1");
    EXPECT_EQ(got.header("X-Default"), QByteArray("mine"));
    EXPECT_EQ(got.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(got.body, R"({"n":1})");
}

TEST_F(HttpPipelineTest, AbsolutePathIgnoresBaseUrl) {
    // A full URL as the path replaces the whole base, including its /api part.
    HttpPipeline pipeline(options());
    qmtest::runTask(
        pipeline.send(HttpRequest("GET", server.baseUrl() + QStringLiteral("/api/v1/devices/resolve"))));
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests.front().target, "/api/v1/devices/resolve");
}

TEST_F(HttpPipelineTest, EncodedPathSegmentsArriveIntactAndAnInvalidUrlIsAProgrammingError) {
    HttpPipeline pipeline(options());
    // Holds the characters that would end or split a path segment if sent as they are. The percent
    // sign itself becomes %25, so the server does not take it for the start of an escape.
    const QString token = QStringLiteral("a b/c?d#e+f%");
    qmtest::runTask(pipeline.send(
        HttpRequest("GET", QStringLiteral("/invites/") + HttpRequest::encodePathSegment(token))));
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests.front().target, "/api/invites/a%20b%2Fc%3Fd%23e%2Bf%25");

    // The space was not encoded, so no valid URL results. This is reported as a mistake of the
    // caller and not as a failed request.
    EXPECT_THROW(qmtest::runTask(pipeline.send(HttpRequest("GET", QStringLiteral("/a b")))),
                 ProgrammingError);
    HttpClientOptions noBase = options();
    // A relative path without a base has no host to go to, which counts as the same kind of
    // mistake.
    noBase.baseUrl.clear();
    HttpPipeline relativeOnly(noBase);
    EXPECT_THROW(qmtest::runTask(relativeOnly.send(HttpRequest("GET", QStringLiteral("/x")))),
                 ProgrammingError);
}

TEST_F(HttpPipelineTest, DecodesBodiesOfEveryForm) {
    struct Case {
        QByteArray body;
        QByteArray contentType;
        QJsonValue expected;
    };
    // An empty body decodes to null, and single values are accepted as well as arrays and objects.
    // A body that is not declared as JSON stays text, and so does one that is declared as JSON but
    // cannot be parsed: "{broken" arrives as a string and the request succeeds.
    const Case cases[] = {
        {"", "application/json", QJsonValue(QJsonValue::Null)},
        {"[1,2]", "application/json", QJsonArray{1, 2}},
        {"\"text\"", "application/json", QStringLiteral("text")},
        {"42", "application/json", 42},
        {"<html>Bad gateway</html>", "text/html", QStringLiteral("<html>Bad gateway</html>")},
        {"{broken", "application/json", QStringLiteral("{broken")},
    };
    HttpPipeline pipeline(options());
    for (const Case& c : cases) {
        // The handler refers to the current case, so it is set anew in each round before the
        // request is sent.
        server.setHandler([&c](const LoopbackServer::Request&) {
            LoopbackServer::Reply reply = LoopbackServer::Reply::json(c.body);
            reply.contentType = c.contentType;
            return reply;
        });
        const HttpResponse response =
            qmtest::runTask(pipeline.send(HttpRequest("GET", QStringLiteral("/x"))));
        EXPECT_EQ(response.data, c.expected) << c.body.constData();
    }
}

TEST_F(HttpPipelineTest, ErrorStatusIsBadResponseCarryingTheAnswer) {
    server.setHandler([](const LoopbackServer::Request&) {
        return LoopbackServer::Reply::json(R"({"detail":"nope"})", 409);
    });
    HttpPipeline pipeline(options());
    // The status alone makes this a failure, but the answer stays attached with its decoded body,
    // so callers can read the server's reason.
    const HttpFailure failure = failureOf(pipeline.send(HttpRequest("GET", QStringLiteral("/x"))));
    EXPECT_EQ(failure.kind(), Kind::badResponse);
    EXPECT_EQ(failure.responseStatus(), 409);
    ASSERT_TRUE(failure.hasResponse());
    EXPECT_EQ(failure.response()->data.toObject().value(QStringLiteral("detail")).toString(),
              QStringLiteral("nope"));
    EXPECT_EQ(failure.response()->statusMessage, QStringLiteral("Conflict"));
    EXPECT_TRUE(failure.message().contains(QStringLiteral("409")));
}

TEST_F(HttpPipelineTest, RefusedConnectionIsConnectionError) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    // Listening and closing yields a port on which nothing accepts connections, so the attempt is
    // refused at once and no time limit is involved.
    closed.close();
    HttpClientOptions o = options();
    o.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);
    HttpPipeline pipeline(o);
    const HttpFailure failure = failureOf(pipeline.send(HttpRequest("GET", QStringLiteral("/x"))));
    EXPECT_EQ(failure.kind(), Kind::connectionError);
    EXPECT_FALSE(failure.hasResponse());
}

// Qt's HTTP stack sends a request again by itself when the connection closes before the first answer
// byte. That is harmless for a read but could create something twice, so a request that is not idempotent
// reaches the server once and fails instead.
TEST_F(HttpPipelineTest, DroppedConnectionIsConnectionErrorAndCreatingPostIsSentOnce) {
    server.setHandler([](const LoopbackServer::Request&) {
        LoopbackServer::Reply reply;
        reply.drop = true;
        return reply;
    });
    HttpPipeline pipeline(options());
    EXPECT_EQ(failureOf(pipeline.send(HttpRequest("GET", QStringLiteral("/x")))).kind(),
              Kind::connectionError);

    // The dropped GET may have been sent more than once, so the list is cleared before the POST is
    // counted.
    server.requests.clear();
    HttpRequest create("POST", QStringLiteral("/teams"));
    create.setJsonBody(QJsonObject{{QStringLiteral("name"), QStringLiteral("T")}});
    // The request is passed on unchanged and used again below, so a first failed send must not use
    // up its body.
    EXPECT_EQ(failureOf(pipeline.send(create)).kind(), Kind::connectionError);
    EXPECT_EQ(server.requests.size(), 1);

    // The same request body arrives whole when the server answers.
    server.setHandler([](const LoopbackServer::Request&) { return LoopbackServer::Reply::json("{}", 201); });
    EXPECT_EQ(qmtest::runTask(pipeline.send(create)).statusCode, 201);
    EXPECT_EQ(server.requests.back().body, R"({"name":"T"})");
    // The body {"name":"T"} is 12 bytes long.
    EXPECT_EQ(server.requests.back().header("Content-Length"), QByteArray("12"));
}

// The kernel's accept queue of a listener with backlog 0 holds one connection; once a filler occupies it,
// further connection attempts get no answer at all, which is what a stalled connect looks like.
TEST_F(HttpPipelineTest, StalledConnectFailsWithConnectionTimeout) {
    QTcpServer stalled;
    stalled.setListenBacklogSize(0);
    ASSERT_TRUE(stalled.listen(QHostAddress::LocalHost, 0));
    // The connection of the filler is not taken out of the kernel's queue, so the queue stays
    // full.
    stalled.pauseAccepting();
    QTcpSocket filler;
    filler.connectToHost(QHostAddress::LocalHost, stalled.serverPort());
    // The kernel completes the filler's handshake without the server accepting it. Only after that
    // is the next attempt left without an answer.
    ASSERT_TRUE(filler.waitForConnected(5000));

    // The real clock with a short limit: a loopback connection that works is established well within it.
    HttpClientOptions o;
    o.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(stalled.serverPort());
    o.connectTimeout = 300ms;
    HttpPipeline pipeline(o);
    const HttpFailure failure = failureOf(pipeline.send(HttpRequest("GET", QStringLiteral("/x"))));
    EXPECT_EQ(failure.kind(), Kind::connectionTimeout);
    EXPECT_FALSE(failure.hasResponse());
}

TEST_F(HttpPipelineTest, SlowAnswerFailsWithReceiveTimeout) {
    server.setHandler([](const LoopbackServer::Request&) {
        LoopbackServer::Reply reply;
        reply.hold = true;
        return reply;
    });
    HttpPipeline pipeline(options());
    HttpRequest request("GET", QStringLiteral("/slow"));
    // Set on the request itself, so it takes the place of the client's limit for this call.
    request.options.receiveTimeout = 2s;
    auto task = pipeline.send(request);
    // A held request proves that the connection is up and the request has been read, so what
    // remains is the wait for the answer.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    // The connection is up: the connect limit no longer applies, only the shortened receive limit.
    clock.advance(1999ms);
    QCoreApplication::processEvents();
    // At 1999 ms the task is still waiting; the one millisecond that follows completes the 2 s.
    EXPECT_FALSE(task.isReady());
    clock.advance(1ms);
    const HttpFailure failure = failureOf(std::move(task));
    EXPECT_EQ(failure.kind(), Kind::receiveTimeout);
}

TEST_F(HttpPipelineTest, ConnectLimitStopsOnceTheConnectionIsUp) {
    server.setHandler([](const LoopbackServer::Request&) {
        LoopbackServer::Reply reply;
        reply.hold = true;
        return reply;
    });
    HttpClientOptions o = options();
    o.connectTimeout = 1s;
    o.receiveTimeout = 30s;
    HttpPipeline pipeline(o);
    auto task = pipeline.send(HttpRequest("GET", QStringLiteral("/slow")));
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    // Five seconds are beyond the connect limit of 1 s and well below the receive limit of 30 s,
    // so a connect timer that was still running would end the request here.
    clock.advance(5s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(task.isReady());
    server.release(LoopbackServer::Reply::json(R"({"late":1})"));
    EXPECT_EQ(qmtest::runTask(std::move(task)).statusCode, 200);
}

TEST_F(HttpPipelineTest, BodyOverTheCapFails) {
    const QByteArray big(4096, 'x');
    HttpPipeline pipeline(options());
    for (const bool withLength : {true, false}) {
        server.setHandler([&](const LoopbackServer::Request&) {
            // The quotes make the body a JSON string of 4098 bytes, of which 4096 remain after
            // decoding.
            LoopbackServer::Reply reply = LoopbackServer::Reply::json('"' + big + '"');
            // With a length header the excess can be seen before the body arrives. Without it the
            // bytes have to be counted as they come in, so both ways are tried.
            reply.noContentLength = !withLength;
            return reply;
        });
        HttpRequest request("GET", QStringLiteral("/big"));
        request.options.maxBodyBytes = 1000;
        const HttpFailure failure = failureOf(pipeline.send(request));
        EXPECT_EQ(failure.kind(), Kind::badResponse) << withLength;
        EXPECT_TRUE(failure.message().contains(QStringLiteral("limit of 1000 bytes"))) << withLength;

        // Exactly 4098 bytes: a body that just reaches the limit is still accepted.
        request.options.maxBodyBytes = big.size() + 2;
        EXPECT_EQ(qmtest::runTask(pipeline.send(request)).data.toString().size(), big.size()) << withLength;
    }
}

TEST_F(HttpPipelineTest, CancelBeforeSendingSendsNothing) {
    HttpPipeline pipeline(options());
    HttpRequest request("GET", QStringLiteral("/x"));
    // Cancelled before send() is called, so the request must fail without opening a connection.
    request.cancelToken.cancel(QStringLiteral("user left"));
    const HttpFailure failure = failureOf(pipeline.send(request));
    EXPECT_EQ(failure.kind(), Kind::cancel);
    // Gives a connection that was started by mistake the chance to reach the server before the
    // count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(server.connections, 0);
}

TEST_F(HttpPipelineTest, CancelInFlightAbortsTheRequest) {
    server.setHandler([](const LoopbackServer::Request&) {
        LoopbackServer::Reply reply;
        reply.hold = true;
        return reply;
    });
    HttpPipeline pipeline(options());
    HttpRequest request("GET", QStringLiteral("/x"));
    // The copy shares its state with the token inside the request: cancelling it ends the request
    // that is already running.
    CancelToken token = request.cancelToken;
    auto task = pipeline.send(request);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    token.cancel(QStringLiteral("closed"));
    const HttpFailure failure = failureOf(std::move(task));
    EXPECT_EQ(failure.kind(), Kind::cancel);
    EXPECT_TRUE(failure.message().contains(QStringLiteral("closed")));
}

// A cancellation the client shares among its requests: a request running when it is cancelled ends, one sent
// afterwards fails before anything reaches the server (no step runs either), one sent before the source was
// added or after its token was replaced goes through.
TEST_F(HttpPipelineTest, ASharedCancellationEndsTheClientsRequestsRunningAndLater) {
    // Only paths that end in /held are kept waiting; others get an answer at once.
    server.setHandler([](const LoopbackServer::Request& request) {
        LoopbackServer::Reply reply;
        reply.hold = request.path().endsWith("/held");
        return reply;
    });
    HttpPipeline pipeline(options());
    // Shared with the interceptor, which the pipeline keeps, so that the test can read the count.
    auto steps = std::make_shared<int>(0);
    class Counting final : public HttpInterceptor {
    public:
        explicit Counting(std::shared_ptr<int> count) : m_count(std::move(count)) {}
        // Takes part in the request phase alone, so the counter grows once for each request that
        // gets as far as the steps.
        unsigned phases() const override { return requestPhase; }
        QCoro::Task<HttpRequest> onRequest(HttpRequest request) override {
            ++*m_count;
            co_return request;
        }

    private:
        std::shared_ptr<int> m_count;
    };
    pipeline.addInterceptor(std::make_shared<Counting>(steps));
    // Sent while the client has no cancel source yet, and kept waiting until the end to show that
    // a source added later does not reach it.
    auto before = pipeline.send(HttpRequest("GET", QStringLiteral("/held")));
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));

    auto shared = std::make_shared<CancelToken>();
    // The source returns the current content of *shared whenever it is asked, so a new token put
    // there counts for later requests. The returned number is needed to remove the source again.
    const std::uint64_t source =
        pipeline.addCancelSource([shared] { return std::optional<CancelToken>(*shared); });
    auto running = pipeline.send(HttpRequest("GET", QStringLiteral("/held")));
    // Both requests must be at the server before the cancellation, or the second would not be a
    // running one.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 2; }));
    shared->cancel(QStringLiteral("closing"));
    const HttpFailure ended = failureOf(std::move(running));
    EXPECT_EQ(ended.kind(), Kind::cancel);
    EXPECT_TRUE(ended.message().contains(QStringLiteral("closing")));

    const int connections = server.connections;
    const int stepsBefore = *steps;
    // The token is still cancelled, so this request fails at the start; the two counts saved
    // before it show that neither a connection nor a step followed.
    EXPECT_EQ(failureOf(pipeline.send(HttpRequest("GET", QStringLiteral("/later")))).kind(), Kind::cancel);
    QCoreApplication::processEvents();
    EXPECT_EQ(server.connections, connections);
    EXPECT_EQ(*steps, stepsBefore);
    EXPECT_FALSE(before.isReady()) << "a request sent before the source was added ended with it";

    *shared = CancelToken();
    // The source now hands out the fresh token, so the earlier cancellation no longer applies.
    EXPECT_EQ(qmtest::runTask(pipeline.send(HttpRequest("GET", QStringLiteral("/after")))).statusCode, 200);
    pipeline.removeCancelSource(source);
    // Lets the first request finish. It was held through the whole test and still ends with status
    // 200.
    server.release(LoopbackServer::Reply{});
    EXPECT_EQ(qmtest::runTask(std::move(before)).statusCode, 200);
}

// A step that holds the request phase until the test lets it go on.
class GateInterceptor final : public HttpInterceptor {
public:
    struct Wait {
        GateInterceptor* gate;
        // Makes the coroutine suspend every time, so there is a handle for the test to resume.
        bool await_ready() const noexcept { return false; }
        // Keeps the suspended coroutine in the interceptor. Nothing resumes it by itself; a
        // request stays in this step until the test calls resume().
        void await_suspend(std::coroutine_handle<> handle) noexcept { gate->waiting = handle; }
        void await_resume() const noexcept {}
    };
    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override {
        co_await Wait{this};
        co_return request;
    }
    unsigned phases() const override { return requestPhase; }

    // Holds one coroutine, so a second request through the same gate would overwrite the first. It
    // may be resumed once per wait.
    std::coroutine_handle<> waiting; // resumed by the test
};

// A client that goes away with requests still running: on the wire, or inside one of its steps. Each request
// ends as cancelled, touches nothing of the client, and nothing reaches the server afterwards.
TEST_F(HttpPipelineTest, RequestsStillRunningWhenTheClientGoesAwayEndCancelled) {
    for (const bool inStep : {false, true}) {
        SCOPED_TRACE(inStep ? "waiting in a step" : "on the wire");
        server.requests.clear();
        server.setHandler([](const LoopbackServer::Request&) {
            LoopbackServer::Reply reply;
            reply.hold = true;
            return reply;
        });
        // On the heap, so that the test can destroy the client while the request is still running.
        auto pipeline = std::make_unique<HttpPipeline>(options());
        auto gate = std::make_shared<GateInterceptor>();
        if (inStep)
            pipeline->addInterceptor(gate);
        // send() runs up to its first wait within the call, so the gate already holds the
        // coroutine when it returns. On the wire, the event loop has to run before the server sees
        // anything.
        auto task = pipeline->send(HttpRequest("GET", QStringLiteral("/x")));
        if (inStep)
            ASSERT_TRUE(gate->waiting);
        else
            ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
        // Zero when the request waits in the step, since steps run before sending.
        const qsizetype sent = server.requests.size();
        // The order matters: the client is gone first and the step continues afterwards, so the
        // rest of the request has to notice this without using the client.
        pipeline.reset();
        if (inStep)
            gate->waiting.resume();
        ASSERT_TRUE(waitUntil([&] { return task.isReady(); })) << "the request never ended";
        const HttpFailure failure = failureOf(std::move(task));
        EXPECT_EQ(failure.kind(), Kind::cancel);
        // Leaves a moment for a request that was sent in spite of the cancellation to arrive and
        // be counted.
        QTest::qWait(20);
        EXPECT_EQ(server.requests.size(), sent);
        server.release(LoopbackServer::Reply::json("{}"));
    }
}

TEST_F(HttpPipelineTest, SuccessfulBodyStreamsIntoTheSink) {
    const QByteArray bytes(200000, 'b');
    server.setHandler([&](const LoopbackServer::Request&) {
        LoopbackServer::Reply reply = LoopbackServer::Reply::json(bytes);
        reply.contentType = "application/octet-stream";
        return reply;
    });
    HttpPipeline pipeline(options());
    auto sink = std::make_shared<QBuffer>();
    // The sink has to be open for writing before the request is sent. The request shares its
    // ownership, so it lives as long as it is written to.
    sink->open(QIODevice::WriteOnly);
    HttpRequest request("GET", QStringLiteral("/file"));
    request.bodySink = sink;
    const HttpResponse response = qmtest::runTask(pipeline.send(request));
    // The bytes went to the sink, so the response carries no body of its own and bodySize alone
    // tells how much arrived.
    EXPECT_TRUE(response.body.isEmpty());
    EXPECT_EQ(response.bodySize, bytes.size());
    EXPECT_EQ(sink->data(), bytes);
}

TEST_F(HttpPipelineTest, MultipartBodyKeepsItsOwnContentType) {
    HttpClientOptions o = options();
    // The JSON default must not win here: without the boundary in its Content-Type the server
    // could not separate the parts.
    o.defaultHeaders = {{"Content-Type", "application/json"}};
    HttpPipeline pipeline(o);
    // Shared with the request, so the parts stay alive while they are being sent.
    auto multipart = std::make_shared<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"link_id\""));
    part.setBody("L1");
    multipart->append(part);
    HttpRequest request("POST", QStringLiteral("/media/upload"));
    request.setMultipartBody(multipart);
    qmtest::runTask(pipeline.send(request));
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_TRUE(server.requests.front().header("Content-Type")->startsWith("multipart/form-data; boundary="));
    EXPECT_TRUE(server.requests.front().body.contains("L1"));
}

// Records the phases it sees; can reject requests, rewrite answers and resolve failures.
class Recorder final : public HttpInterceptor {
public:
    // Keeps a reference to the log, so the list must outlive the recorder. Two recorders write to
    // the same list, which is how their order becomes visible.
    Recorder(QString name, QStringList& log) : m_name(std::move(name)), m_log(log) {}
    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override {
        m_log << m_name + QStringLiteral(".request");
        // The call is logged before the rejection is thrown, so a rejected request still leaves
        // its ".request" entry.
        if (reject)
            throw HttpFailure::rejection(request, {});
        // Marks the request with a header of its own, so the server side shows that the changes of
        // each step are passed on.
        request.setHeader("X-" + m_name.toLatin1(), "1");
        co_return request;
    }
    QCoro::Task<HttpResponse> onResponse(HttpResponse response) override {
        m_log << m_name + QStringLiteral(".response");
        co_return response;
    }
    QCoro::Task<HttpErrorOutcome> onError(HttpFailure failure) override {
        m_log << m_name + QStringLiteral(".error");
        // Resolving turns the failure into an ordinary response for the caller; otherwise the
        // failure goes on to the next step.
        if (resolveWith) {
            HttpResponse response;
            response.statusCode = *resolveWith;
            co_return HttpErrorOutcome::resolve(response);
        }
        co_return HttpErrorOutcome::next(failure);
    }
    bool reject = false;
    std::optional<int> resolveWith;

private:
    QString m_name;
    QStringList& m_log;
};

TEST_F(HttpPipelineTest, InterceptorsRunInOrderPerPhase) {
    QStringList log;
    HttpPipeline pipeline(options());
    auto a = std::make_shared<Recorder>(QStringLiteral("A"), log);
    auto b = std::make_shared<Recorder>(QStringLiteral("B"), log);
    pipeline.addInterceptor(a);
    pipeline.addInterceptor(b);

    qmtest::runTask(pipeline.send(HttpRequest("GET", QStringLiteral("/ok"))));
    // Answers pass the steps in the order they were added, the same as requests and not reversed.
    EXPECT_EQ(log, QStringList({"A.request", "B.request", "A.response", "B.response"}));
    EXPECT_EQ(server.requests.back().header("X-A"), QByteArray("1"));
    EXPECT_EQ(server.requests.back().header("X-B"), QByteArray("1"));

    log.clear();
    server.setHandler([](const LoopbackServer::Request&) { return LoopbackServer::Reply::json("{}", 500); });
    // The server does not send 299, so a result with that status can only come from step A.
    a->resolveWith = 299;
    EXPECT_EQ(qmtest::runTask(pipeline.send(HttpRequest("GET", QStringLiteral("/fails")))).statusCode, 299);
    // Once A has resolved the failure, B sees neither the failure nor the new response.
    EXPECT_EQ(log, QStringList({"A.request", "B.request", "A.error"}));

    // A rejected request is not sent and no error step sees it.
    log.clear();
    const int sent = server.requests.size();
    // The status 299 is still set on A, so if the rejection did reach the error steps, the call
    // would succeed instead of failing.
    a->reject = true;
    const HttpFailure failure = failureOf(pipeline.send(HttpRequest("GET", QStringLiteral("/never"))));
    EXPECT_EQ(failure.kind(), Kind::unknown);
    EXPECT_TRUE(failure.message().isEmpty());
    EXPECT_EQ(log, QStringList({"A.request"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requests.size(), sent);
}

TEST_F(HttpPipelineTest, ProcessWideConnectCapShortensLongerLimits) {
    QTcpServer stalled;
    // Sets up a connect that gets no answer: the filler below occupies the queue, so the request
    // stays in its connect phase.
    stalled.setListenBacklogSize(0);
    ASSERT_TRUE(stalled.listen(QHostAddress::LocalHost, 0));
    stalled.pauseAccepting();
    QTcpSocket filler;
    filler.connectToHost(QHostAddress::LocalHost, stalled.serverPort());
    ASSERT_TRUE(filler.waitForConnected(5000));

    HttpClientOptions o = options();
    o.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(stalled.serverPort());
    HttpPipeline pipeline(o);

    // The cap is static and applies to the whole process, so it has to be removed at the end or it
    // would act on later tests.
    HttpPipeline::setConnectTimeoutCap(std::chrono::milliseconds(2'000));
    HttpRequest longLimit("GET", QStringLiteral("/x"));
    longLimit.options.connectTimeout = 10s;
    // The connect limit is running when send() returns, so the clock can be advanced directly
    // without waiting for an event.
    auto capped = pipeline.send(longLimit);
    // The smaller of the two values counts: 2 s from the cap instead of the 10 s of the request,
    // so 1999 ms are not enough and the next one is.
    clock.advance(1999ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(capped.isReady());
    clock.advance(1ms);
    EXPECT_EQ(failureOf(std::move(capped)).kind(), Kind::connectionTimeout);

    // The cap never lengthens a shorter limit.
    HttpPipeline::setConnectTimeoutCap(std::chrono::milliseconds(12'000));
    HttpRequest shortLimit("GET", QStringLiteral("/y"));
    shortLimit.options.connectTimeout = 1s;
    auto shorter = pipeline.send(shortLimit);
    clock.advance(1s);
    // Removed before the last check. The shorter limit of 1 s has already run out by then, so this
    // does not affect the result.
    HttpPipeline::setConnectTimeoutCap(std::nullopt);
    EXPECT_EQ(failureOf(std::move(shorter)).kind(), Kind::connectionTimeout);
}

} // namespace

// A 3xx names another host: following it would hand that host every header of the request (a bearer token,
// the anon key, the device id). A client of our backends follows no redirect; the 3xx is the failure.
TEST_F(HttpPipelineTest, RedirectIsAFailureWithItsStatusAndTheOtherHostSeesNothing) {
    // A second server on another port stands for the foreign host, and its request list shows
    // whether anything was forwarded.
    LoopbackServer elsewhere;
    // Covers redirects that keep the method as well as those that may change it; none of them is
    // followed with the default options.
    for (const int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        server.setHandler([&](const LoopbackServer::Request&) {
            LoopbackServer::Reply reply;
            reply.status = status;
            reply.headers.append({"Location", (elsewhere.baseUrl() + QStringLiteral("/steal")).toUtf8()});
            return reply;
        });
        HttpPipeline pipeline(options());
        HttpRequest request("GET", QStringLiteral("/links"));
        request.setHeader("Authorization", "Bearer secret-token");
        const HttpFailure failure = failureOf(pipeline.send(request));
        EXPECT_EQ(failure.kind(), Kind::badResponse);
        // The caller sees the original 3xx status, so it can tell a redirect from another bad
        // answer.
        EXPECT_EQ(failure.responseStatus(), status);
    }
    EXPECT_TRUE(elsewhere.requests.isEmpty());
}

// A credential-free download may follow a few redirects, each to an address the client allows.
TEST_F(HttpPipelineTest, DownloadClientFollowsAllowedRedirectsUpToItsLimit) {
    LoopbackServer storage;
    LoopbackServer elsewhere;
    int hops = 0;
    // Reads the number at the end of the path and redirects to the next lower one; at 0 it points
    // to the storage server. /hop/4 therefore gives five redirects, for 4, 3, 2, 1 and 0.
    server.setHandler([&](const LoopbackServer::Request& request) {
        LoopbackServer::Reply reply;
        reply.status = 302;
        const int left = request.path().mid(request.path().lastIndexOf('/') + 1).toInt();
        reply.headers.append(
            {"Location", left > 0 ? (server.baseUrl() + QStringLiteral("/hop/%1").arg(left - 1)).toUtf8()
                                  : (storage.baseUrl() + QStringLiteral("/file")).toUtf8()});
        ++hops;
        return reply;
    });
    storage.setHandler([](const LoopbackServer::Request&) { return LoopbackServer::Reply::json("bytes"); });
    HttpClientOptions downloads = options();
    downloads.baseUrl.clear();
    downloads.maxRedirects = 5;
    const QString storageHost = storage.baseUrl();
    const QString serverHost = server.baseUrl();
    // The rule compares scheme, host and port with the two known servers. It refers to local
    // variables, which are declared before the pipeline and so outlive it.
    downloads.redirectAllowed = [&](const QUrl& target) {
        const QString origin = target.adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString();
        return origin == storageHost || origin == serverHost;
    };
    HttpPipeline pipeline(downloads);

    HttpRequest fiveHops("GET", server.baseUrl() + QStringLiteral("/hop/4"));
    // The content "bytes" is wanted as it is, so decoding is switched off and the raw body is
    // compared.
    fiveHops.decodeBody = false;
    EXPECT_EQ(qmtest::runTask(pipeline.send(fiveHops)).body, "bytes");
    EXPECT_EQ(hops, 5);
    ASSERT_EQ(storage.requests.size(), 1);

    // Six redirects are needed to reach the storage server, one more than allowed. The sixth 302
    // becomes the failure, and the count of storage requests stays at one.
    HttpRequest sixHops("GET", server.baseUrl() + QStringLiteral("/hop/5"));
    EXPECT_EQ(failureOf(pipeline.send(sixHops)).kind(), Kind::badResponse);
    EXPECT_EQ(storage.requests.size(), 1);

    // An address the client does not allow, and any request that carries a credential, follow nothing.
    server.setHandler([&](const LoopbackServer::Request&) {
        LoopbackServer::Reply reply;
        reply.status = 302;
        reply.headers.append({"Location", (elsewhere.baseUrl() + QStringLiteral("/file")).toUtf8()});
        return reply;
    });
    // The target's port belongs to neither permitted server, so the rule refuses the very first
    // redirect.
    EXPECT_EQ(failureOf(pipeline.send(HttpRequest("GET", server.baseUrl() + QStringLiteral("/x")))).kind(),
              Kind::badResponse);
    EXPECT_TRUE(elsewhere.requests.isEmpty());

    // Points to the permitted storage server this time, so the Authorization header is the one
    // thing that can stop the redirect below.
    server.setHandler([&](const LoopbackServer::Request&) {
        LoopbackServer::Reply reply;
        reply.status = 302;
        reply.headers.append({"Location", (storage.baseUrl() + QStringLiteral("/file")).toUtf8()});
        return reply;
    });
    HttpRequest withToken("GET", server.baseUrl() + QStringLiteral("/x"));
    withToken.setHeader("Authorization", "Bearer secret-token");
    EXPECT_EQ(failureOf(pipeline.send(withToken)).responseStatus(), 302);
    EXPECT_EQ(storage.requests.size(), 1);

    // Without a rule of its own a download client allows https addresses only.
    HttpClientOptions httpsOnly = options();
    // Redirects are allowed in number, but no rule is set. The handler still points to the storage
    // server over plain http, so the request fails.
    httpsOnly.maxRedirects = 5;
    HttpPipeline strict(httpsOnly);
    EXPECT_EQ(failureOf(strict.send(HttpRequest("GET", server.baseUrl() + QStringLiteral("/x")))).kind(),
              Kind::badResponse);
    EXPECT_EQ(storage.requests.size(), 1);
}

// Qt sends a request again by itself when a kept-alive connection closes before the answer. A POST without
// a body (accepting an invite, executing a merge, dissolving a team) must not reach the server twice.
TEST_F(HttpPipelineTest, BodilessPostOverADroppedKeepAliveConnectionIsSentOnce) {
    int posts = 0;
    server.setHandler([&](const LoopbackServer::Request& request) {
        if (request.method != "POST")
            return LoopbackServer::Reply::json("{}");
        LoopbackServer::Reply reply = LoopbackServer::Reply::json(R"({"status":"done"})");
        // The first POST loses its connection without an answer and later ones are answered. The
        // counter grows on arrival, so a repeat by the network layer would show up as 2.
        reply.drop = ++posts == 1;
        return reply;
    });
    HttpPipeline pipeline(options());
    // Leaves a connection open for reuse, because the repeat concerns a request sent over a
    // kept-alive connection.
    qmtest::runTask(pipeline.send(HttpRequest("GET", QStringLiteral("/warm"))));
    ASSERT_EQ(server.connections, 1);

    const HttpFailure failure =
        failureOf(pipeline.send(HttpRequest("POST", QStringLiteral("/invites/abc/accept"))));
    EXPECT_EQ(failure.kind(), Kind::connectionError);
    // Had the request been repeated, the second one would have been answered and the call would
    // have succeeded.
    EXPECT_EQ(posts, 1);

    // It still goes out whole, with an empty body, when the server answers; idempotent verbs stay as before.
    EXPECT_EQ(
        qmtest::runTask(pipeline.send(HttpRequest("POST", QStringLiteral("/invites/abc/accept")))).statusCode,
        200);
    // A POST without a body still states its length, so the server does not wait for content.
    EXPECT_EQ(server.requests.back().header("Content-Length"), QByteArray("0"));
    EXPECT_TRUE(server.requests.back().body.isEmpty());
    EXPECT_EQ(qmtest::runTask(pipeline.send(HttpRequest("DELETE", QStringLiteral("/teams/t")))).statusCode,
              200);
}

// An answer whose connection closes before the length it announced has arrived is a broken connection, never
// a shorter answer: a download would keep the part as the whole file, a JSON answer would read as another
// one. The next request on the client gets its own answer, whole.
TEST_F(HttpPipelineTest, AnswerCutOffBeforeItsAnnouncedLengthFailsAndTheNextRequestGetsItsOwnAnswer) {
    const QByteArray file(64 * 1024, 'f');
    // This is 88 bytes long, so half of it ends inside the padding. Such a part does not parse,
    // and as unparsable JSON is handed out as text, it would pass for a successful answer if the
    // length were not checked.
    const QByteArray json = R"({"data":[],"padding":")" + QByteArray(64, 'x') + R"("})";
    const QByteArray next = R"({"next":true})";
    struct Case {
        const char* name;
        bool toSink;
        bool reset;
    };
    const Case cases[] = {{"file, orderly close", true, false},
                          {"file, reset", true, true},
                          {"json, orderly close", false, false},
                          {"json, reset", false, true}};
    // Whether Qt reports the early end itself depends on how the part and the end of the connection arrive
    // together: several rounds of each.
    for (int round = 0; round < 10; ++round)
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray& whole = c.toSink ? file : json;
        server.setHandler([&](const LoopbackServer::Request& request) {
            // The requests before and after the cut-off one get a complete answer, so the fault is
            // limited to a single path.
            if (!request.path().endsWith("/cut"))
                return LoopbackServer::Reply::json(next);
            LoopbackServer::Reply reply = LoopbackServer::Reply::json(whole);
            // Half of the body is sent although the whole length was announced: 32768 of 65536
            // bytes for the file.
            reply.cutAfter = whole.size() / 2;
            // Chooses how the connection ends: by a reset or by an orderly close, which looks more
            // like a normal end of the answer.
            reply.cutByReset = c.reset;
            return reply;
        });
        HttpPipeline pipeline(options());
        // A kept-alive connection first, as when the cut-off request follows others of a run.
        qmtest::runTask(pipeline.send(HttpRequest("GET", QStringLiteral("/warm"))));
        auto sink = std::make_shared<QBuffer>();
        sink->open(QIODevice::WriteOnly);
        HttpRequest cut("GET", QStringLiteral("/cut"));
        if (c.toSink) {
            // The file is not JSON, so it goes to the sink undecoded. The JSON cases keep the
            // default and are collected in the response.
            cut.decodeBody = false;
            cut.bodySink = sink;
        }
        // Both outcomes are kept, so that a wrongly accepted answer can be reported with the
        // number of bytes it had.
        std::optional<HttpResponse> accepted;
        std::optional<HttpFailure> failure;
        try {
            accepted.emplace(qmtest::runTask(pipeline.send(cut)));
        } catch (const HttpFailure& e) {
            failure.emplace(e);
        }
        // The text behind the assertion is evaluated only when it fails. In that case nothing was
        // thrown, so `accepted` holds a response and may be read.
        ASSERT_TRUE(failure.has_value()) << "a cut-off answer was taken whole: " << accepted->bodySize
                                         << " of " << whole.size() << " bytes";
        EXPECT_EQ(failure->kind(), Kind::connectionError) << failure->message().toStdString();

        // Uses the same client, so bytes or a connection left over from the cut-off answer would
        // show in this body.
        const HttpResponse after = qmtest::runTask(pipeline.send(HttpRequest("GET", QStringLiteral("/after"))));
        EXPECT_EQ(after.body, next);
    }
}
