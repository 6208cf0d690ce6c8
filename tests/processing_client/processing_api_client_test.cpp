/*
 * Tests the processing client from the bottom up: configuration parsing and the request and
 * response JSON mapping run without a network, then calls go over HTTP to a fake backend. In the
 * fixture-based tests the server must be listening before the first client() call, because that
 * call reads its address and builds the client. A task returned by process() runs to its end in
 * runTask, and the tests then check both the outcome and what the server logged. The client is
 * used as constructed, without its standard interceptor chain, so the call counts here describe
 * the bare client.
 */
#include "core/config/app_environment.h"
#include "core/config/define_table.h"
#include "core/config/environment_loader.h"
#include "core/errors/app_exception.h"
#include "core/errors/malformed_data_exception.h"
#include "core/errors/programming_error.h"
#include "core/network/http_failure.h"
#include "core/network/http_pipeline.h"
#include "core/network/processing_api_client.h"
#include "core/network/processing_log_interceptor.h"
#include "core/network/processing_request.h"
#include "core/network/processing_response.h"
#include "core/utils/ordered_json_object.h"

#include "fakes/backend/fake_api_backend.h"
#include "fakes/backend/fake_processing_config.h"
#include "support/run_task.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qm;
using namespace std::chrono_literals;
using qmtest::FakeApiBackend;
using qmtest::FakeFault;

namespace {

// The fake keys its logs and scripted faults by method plus full server path, so the /api/v1
// prefix belongs here even though the client's own log line shows only /process.
const QString kProcessRoute = QStringLiteral("POST /api/v1/process");
const QString kKey = QStringLiteral("k-123");

// Leaves the media path, description, raw information, hash and both flags unset. The tests that
// list exact keys rely on that: adding a field here changes the expected lists below.
ProcessingRequest sampleRequest() {
    ProcessingRequest request;
    request.linkId = QStringLiteral("link-1");
    request.transactionId = QStringLiteral("tx-1");
    request.userId = QStringLiteral("user-1");
    request.url = QStringLiteral("https://example.com/a");
    request.title = QStringLiteral("A title");
    request.callType = QStringLiteral("url");
    request.appLanguage = QStringLiteral("en");
    return request;
}

// Runs the task and returns a copy of the exception, so the caller can go on to inspect its
// message and cause. A thrown subclass of E is accepted too, but the copy then keeps only the E
// part. A different standard exception is recorded as a failure with its text and rethrown, which
// ends the test.
template <typename E, typename T> E expectThrow(QCoro::Task<T> task) {
    try {
        qmtest::runTask(std::move(task));
    } catch (const E& e) {
        return e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected exception: " << e.what();
        throw;
    }
    // ADD_FAILURE does not leave the function, and there is no E to return when the task succeeds,
    // so a throw has to end the test here.
    ADD_FAILURE() << "no exception";
    throw std::runtime_error("no exception");
}

class ProcessingApiClientTest : public ::testing::Test {
protected:
    // A failed assertion in SetUp makes GoogleTest skip the test body, so no test runs against a
    // server that is not listening.
    void SetUp() override {
        ASSERT_TRUE(server.listen());
        server.setProcessApiKey(kKey);
    }

    // Configured from an environment whose QM_API_KEY is `key`; the fake expects kKey.
    ProcessingApiClient& client(const QString& key = kKey) {
        // The key counts only when the client is built. Later calls return the same client
        // whatever key they pass, so a test that needs another key must reset m_client first.
        if (!m_client)
            m_client = std::make_unique<ProcessingApiClient>(
                qmtest::processingConfigFromEnvironment(server.baseUrl().toString(), key));
        return *m_client;
    }

    // Declared before the client so that it is destroyed after it: members go in reverse order,
    // and the client is gone before its server is.
    FakeApiBackend server;
    std::unique_ptr<ProcessingApiClient> m_client;
};

TEST(ProcessingApiConfigTest, BaseUrlIsTrimmedAndEndsInApiV1Once) {
    struct Case {
        QString given;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("  https://api.example.com/  "), QStringLiteral("https://api.example.com/api/v1")},
        {QStringLiteral("https://api.example.com/api/v1"), QStringLiteral("https://api.example.com/api/v1")},
        {QStringLiteral("https://api.example.com/api/v1/"), QStringLiteral("https://api.example.com/api/v1")},
        {QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("http://127.0.0.1:8080/api/v1")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProcessingApiConfig::processingBaseUrl(c.given), c.expected) << c.given.toStdString();
}

TEST(ProcessingApiConfigTest, EnvironmentKeyEmptyMeansNoKey) {
    AppEnvironment environment;
    // The blank after "API_BASE_URL=" must not reach the address, and a key that is present but
    // empty must read as no key rather than as an empty one.
    environment.load(QStringLiteral("API_BASE_URL= https://api.example.com/\nQM_API_KEY=\n"));
    ProcessingApiConfig config = ProcessingApiConfig::fromEnvironment(environment);
    EXPECT_EQ(config.baseUrl, QStringLiteral("https://api.example.com/api/v1"));
    EXPECT_FALSE(config.apiKey.has_value());
    EXPECT_EQ(config.connectTimeout, 10s);
    EXPECT_EQ(config.receiveTimeout, 30s);
    EXPECT_EQ(config.sendTimeout, 60s);

    // Loading into the same object again must replace the earlier values: the key goes from absent
    // to "secret".
    environment.load(QStringLiteral("API_BASE_URL=https://api.example.com\nQM_API_KEY=secret\n"));
    config = ProcessingApiConfig::fromEnvironment(environment);
    EXPECT_EQ(config.apiKey, QStringLiteral("secret"));
}

TEST(ProcessingRequestTest, JsonHasExactlyTheDocumentedKeysInOrder) {
    ProcessingRequest minimal = sampleRequest();
    // An unset optional field is left out of the JSON altogether rather than sent as null, so
    // "url" must vanish from the key list.
    minimal.url.reset();
    EXPECT_EQ(minimal.toJson().keys(), (QList<QString>{"link_id", "transaction_id", "user_id", "title",
                                                       "source_type", "call_type", "app_language"}));
    // The source type is not set by sampleRequest, so this value comes from the request type
    // itself.
    EXPECT_EQ(minimal.toJson().value(u"source_type").toString(), QStringLiteral("website"));

    ProcessingRequest full = sampleRequest();
    full.description = QStringLiteral("d");
    full.rawInformation = QStringLiteral("raw");
    // Set only to show that a local path stays on the device: the exact key list below has no
    // entry for it.
    full.localMediaPath = QStringLiteral("/tmp/never-sent.png");
    full.contentHash = QStringLiteral("hash");
    full.forceReprocess = true;
    full.titleLocked = true;
    const OrderedJsonObject json = full.toJson();
    // OrderedJsonObject keeps insertion order, so this comparison fails when a key is moved as
    // well as when one is added or dropped.
    EXPECT_EQ(json.keys(),
              (QList<QString>{"link_id", "transaction_id", "user_id", "url", "title", "description",
                              "source_type", "call_type", "raw_information", "content_hash",
                              "force_reprocess", "title_locked", "app_language"}));
    EXPECT_EQ(json.value(u"force_reprocess"), QJsonValue(true));
    EXPECT_EQ(json.value(u"title_locked"), QJsonValue(true));
    EXPECT_TRUE(full.hasFile());
    // A null path counts as no file, just like a path that was never set.
    full.localMediaPath = QString();
    EXPECT_FALSE(full.hasFile());
    // The exact text also shows that the title, address and user id stay out of the printed form.
    EXPECT_EQ(full.toString(), QStringLiteral("ProcessingRequest(linkId: link-1, callType: url)"));
}

TEST(ProcessingResponseTest, ReadsDefaultsAndStates) {
    struct Case {
        QJsonValue state;
        bool success;
        QString stored;
    };
    // Only "partial" and "completed" count as success. The stored state keeps "partial" and turns
    // the other values here into "completed": "processing" gives no success but is still stored as
    // "completed".
    const Case cases[] = {
        {QJsonValue(QJsonValue::Undefined), false, QStringLiteral("completed")},
        {QStringLiteral("partial"), true, QStringLiteral("partial")},
        {QStringLiteral("completed"), true, QStringLiteral("completed")},
        {QStringLiteral("processing"), false, QStringLiteral("completed")},
    };
    for (const Case& c : cases) {
        QJsonObject json{{"link_id", "l"}, {"transaction_id", "t"}};
        // The undefined entry stands for an answer with no state key, so nothing is inserted for
        // it.
        if (!c.state.isUndefined())
            json.insert("state", c.state);
        const ProcessingResponse response = ProcessingResponse::fromJson(json);
        EXPECT_EQ(response.isSuccess(), c.success) << response.toString().toStdString();
        EXPECT_EQ(response.storedAiProcessingState(), c.stored);
    }
    // A missing state reads as "failed", which is why the first row above is not a success.
    EXPECT_EQ(ProcessingResponse::fromJson(QJsonObject{{"link_id", "l"}, {"transaction_id", "t"}}).state,
              QStringLiteral("failed"));

    // A null tag list reads as absent. The first URL entry lacks a type and an id, the second an
    // address, so each shows which default fills the gap: "url" for the type, an empty string for
    // the others.
    const ProcessingResponse withUrls = ProcessingResponse::fromJson(QJsonObject{
        {"link_id", "l"},
        {"transaction_id", "t"},
        {"suggested_tag_names", QJsonValue()},
        {"extracted_urls", QJsonArray{QJsonObject{{"url", "https://x"}}, QJsonObject{{"type", "video"}}}}});
    EXPECT_FALSE(withUrls.suggestedTagNames.has_value());
    ASSERT_EQ(withUrls.extractedUrls->size(), 2);
    EXPECT_EQ(withUrls.extractedUrls->at(0).type(), QStringLiteral("url"));
    EXPECT_EQ(withUrls.extractedUrls->at(0).id(), QString());
    EXPECT_EQ(withUrls.extractedUrls->at(1).url(), QString());
    EXPECT_EQ(withUrls.extractedUrls->at(1).type(), QStringLiteral("video"));
    // Compares JSON with JSON after one parse, when the defaults are already filled in. Writing
    // and reading again must then change nothing.
    EXPECT_EQ(ProcessingResponse::fromJson(withUrls.toJson()).toJson(), withUrls.toJson());
}

TEST(ProcessingResponseTest, WrongShapesAreMalformed) {
    // In order: a list instead of an object, plain text, a missing link id, a numeric transaction
    // id, a number inside the tag list and a boolean state. Optional fields may be absent, but a
    // value of the wrong type is refused, not converted.
    const QJsonValue bad[] = {
        QJsonArray{QJsonObject{{"link_id", "l"}, {"transaction_id", "t"}}},
        QJsonValue(QStringLiteral("<html>oops</html>")),
        QJsonObject{{"transaction_id", "t"}},
        QJsonObject{{"link_id", "l"}, {"transaction_id", 5}},
        QJsonObject{{"link_id", "l"}, {"transaction_id", "t"}, {"suggested_tag_names", QJsonArray{1}}},
        QJsonObject{{"link_id", "l"}, {"transaction_id", "t"}, {"state", true}},
    };
    for (const QJsonValue& value : bad)
        EXPECT_THROW(ProcessingResponse::fromJson(value), MalformedDataException)
            << QJsonDocument::fromVariant(value.toVariant()).toJson().toStdString();
}

TEST_F(ProcessingApiClientTest, JsonCallSendsTheRequestKeysAndReadsTheAnswer) {
    const ProcessingResponse response = qmtest::runTask(client().process(sampleRequest()));
    EXPECT_EQ(response.linkId, QStringLiteral("link-1"));
    EXPECT_TRUE(response.isSuccess());

    ASSERT_EQ(server.state().processRequests.size(), 1);
    const QJsonObject sent = server.state().processRequests.first();
    // QJsonObject does not keep the order in which keys were sent, so this checks only which keys
    // arrived. Their order is checked on toJson() above.
    QStringList keys = sent.keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"app_language", "call_type", "link_id", "source_type", "title",
                                 "transaction_id", "url", "user_id"}));
    const auto logged = server.lastRequestTo(kProcessRoute);
    ASSERT_TRUE(logged);
    EXPECT_EQ(logged->header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(logged->header("Accept"), QByteArray("application/json"));
    EXPECT_EQ(logged->header("Authorization"), QByteArray("Bearer k-123"));
}

TEST_F(ProcessingApiClientTest, WithoutTheServersKeyTheCallFailsAsUnauthorizedAndIsSentOnce) {
    struct Case {
        QString key;
        std::optional<QByteArray> authorization;
    };
    const Case cases[] = {
        {QString(), std::nullopt}, // an empty QM_API_KEY sends no header at all
        {QStringLiteral("k-456"), QByteArray("Bearer k-456")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        // client() builds only when no client exists, so without this reset the second case would
        // still use the first key. Clearing the log lets each case expect a call count of exactly
        // one.
        m_client.reset();
        server.clearLog();
        const HttpException e = expectThrow<HttpException>(client(c.key).process(sampleRequest()));
        EXPECT_EQ(e.message(), QStringLiteral("Unauthorized"));
        ASSERT_TRUE(e.cause());
        // The cause is an exception_ptr, so its type and fields can be read only by rethrowing it.
        // If it holds something other than HttpFailure, it escapes this block and fails the test.
        try {
            std::rethrow_exception(e.cause());
        } catch (const HttpFailure& failure) {
            EXPECT_EQ(failure.kind(), HttpClientException::Kind::badResponse);
            EXPECT_EQ(failure.responseStatus(), 401);
        }
        EXPECT_EQ(server.callCount(kProcessRoute), 1);
        const auto logged = server.lastRequestTo(kProcessRoute);
        ASSERT_TRUE(logged);
        EXPECT_EQ(logged->hasHeader("Authorization"), c.authorization.has_value());
        if (c.authorization)
            EXPECT_EQ(logged->header("Authorization"), *c.authorization);
    }
    // Refused calls appear in the request log but not among the accepted processing requests, so
    // the key is checked before the fake records a request.
    EXPECT_TRUE(server.state().processRequests.isEmpty());
}

TEST(ProcessingDevelopKeyTest, TheDevelopEnvironmentsKeyIsTheOneTheFakeAcceptsByDefault) {
    if (!DefineTable::builtIn().isDevelopFlavour())
        GTEST_SKIP() << "only a develop build has the develop environment";
    // The environment as start-up loads it; only the address moves to this test's fake.
    AppEnvironment environment;
    loadEnvironment(EnvironmentSources{}, environment);
    ProcessingApiConfig config = ProcessingApiConfig::fromEnvironment(environment);
    ASSERT_TRUE(config.apiKey.has_value());
    // No key is set on this server, on purpose: the fake's default has to match the one from the
    // develop environment.
    FakeApiBackend developServer;
    ASSERT_TRUE(developServer.listen());
    // Only the address is replaced. It goes through the same normalisation as a configured one,
    // which adds the /api/v1 that the fake's route expects.
    config.baseUrl = ProcessingApiConfig::processingBaseUrl(developServer.baseUrl().toString());
    ProcessingApiClient client(std::move(config));
    EXPECT_TRUE(qmtest::runTask(client.process(sampleRequest())).isSuccess());
    EXPECT_EQ(developServer.state().processRequests.size(), 1);
}

TEST_F(ProcessingApiClientTest, FileGoesAsMultipartWithDataPart) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("shot.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("PNGBYTES");
    // Closing flushes the bytes to disk before the client opens the file. The temporary directory
    // must outlive the call, since its destructor deletes the file.
    file.close();

    ProcessingRequest request = sampleRequest();
    request.localMediaPath = path;
    qmtest::runTask(client().process(request));

    const auto logged = server.lastRequestTo(kProcessRoute);
    ASSERT_TRUE(logged);
    EXPECT_TRUE(logged->header("Content-Type").startsWith("multipart/form-data"));
    const auto parts = logged->multipartParts();
    // Exactly two parts in this order. The data part must equal toJsonString() byte for byte, and
    // the file part carries only the file name, not its directory.
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].name, QStringLiteral("data"));
    EXPECT_EQ(parts[0].data, request.toJsonString());
    EXPECT_EQ(parts[1].name, QStringLiteral("file"));
    EXPECT_EQ(parts[1].filename, QStringLiteral("shot.png"));
    EXPECT_EQ(parts[1].data, QByteArray("PNGBYTES"));
    ASSERT_EQ(server.state().processRequests.size(), 1);
    // The fake also reads the data part of a multipart call as a processing request, so the
    // absence of the local path can be checked on what was received.
    EXPECT_FALSE(server.state().processRequests.first().contains("local_media_path"));
}

TEST_F(ProcessingApiClientTest, ListAndNonJsonAnswersAreMalformed) {
    const FakeFault faults[] = {FakeFault::jsonList(), FakeFault::nonJson()};
    for (const FakeFault& fault : faults) {
        // One fault is scripted per round and meets one call, so a total of two calls at the end
        // shows that a malformed answer is not asked for again.
        server.scriptFaults(kProcessRoute, {fault});
        expectThrow<MalformedDataException>(client().process(sampleRequest()));
    }
    EXPECT_EQ(server.callCount(kProcessRoute), 2);
}

TEST_F(ProcessingApiClientTest, ReceiveTimeoutIsRequestTimedOutAndNotRetried) {
    server.scriptFaults(kProcessRoute, {FakeFault::hang()});
    // The configured receive timeout is 30 seconds; the short one lets the hanging answer fail
    // quickly. It is set on the same client instance that makes the next call.
    client().setProcessReceiveTimeout(150ms);
    const NetworkException e = expectThrow<NetworkException>(client().process(sampleRequest()));
    EXPECT_EQ(e.message(), QStringLiteral("Request timed out"));
    ASSERT_TRUE(e.cause());
    // The outer exception carries the readable message, while the cause keeps the precise kind.
    // This tells a receive timeout from a connection timeout.
    try {
        std::rethrow_exception(e.cause());
    } catch (const HttpFailure& failure) {
        EXPECT_EQ(failure.kind(), HttpClientException::Kind::receiveTimeout);
    }
    EXPECT_EQ(server.callCount(kProcessRoute), 1);
}

TEST_F(ProcessingApiClientTest, ErrorStatusIsHttpExceptionAndNotRetried) {
    server.scriptFaults(kProcessRoute, {FakeFault::status(503)});
    const HttpException e = expectThrow<HttpException>(client().process(sampleRequest()));
    EXPECT_EQ(e.message(), QStringLiteral("Service Unavailable"));
    EXPECT_EQ(server.callCount(kProcessRoute), 1);
}

// A Qt message handler is a plain function and cannot capture a local list, so the target travels
// through this pointer. Null means that nothing is collected.
QStringList* g_apiClientLines = nullptr;
void captureApiClient(QtMsgType, const QMessageLogContext& context, const QString& message) {
    // The category may be null, and it is compared by content rather than by pointer. Messages
    // from other categories are dropped while this handler is installed.
    if (g_apiClientLines && context.category && QLatin1String(context.category) == QLatin1String("ApiClient"))
        g_apiClientLines->append(message);
}

TEST_F(ProcessingApiClientTest, TrafficLogShowsStatusAndCodeButNeitherBodyNorKey) {
    QStringList lines;
    g_apiClientLines = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(captureApiClient);
    QLoggingCategory::setFilterRules(QStringLiteral("ApiClient.info=true"));

    // Server and client share the unusual key so that the first call succeeds and the key can be
    // searched for in the log. This must be the first client() call of the test, because the key
    // is fixed when the client is built.
    server.setProcessApiKey(QStringLiteral("very-secret-key"));
    client(QStringLiteral("very-secret-key")).addInterceptor(std::make_shared<ProcessingLogInterceptor>());
    qmtest::runTask(client().process(sampleRequest()));
    // The second call fails with a status, an error code and a message. The first two may be
    // logged; the message stands for private server text and must not be.
    server.scriptFaults(kProcessRoute,
                        {FakeFault::envelope(503, QStringLiteral("model_overloaded"),
                                             QStringLiteral("stack trace with private details"))});
    expectThrow<HttpException>(client().process(sampleRequest()));

    // The handler is put back and the pointer cleared before the local list goes out of scope, so
    // later log messages cannot write to it.
    qInstallMessageHandler(previous);
    g_apiClientLines = nullptr;

    const QString all = lines.join(u'\n');
    EXPECT_TRUE(all.contains(QStringLiteral("→ POST /process"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("← 200 ") + server.baseUrl().toString() + "/api/v1/process"))
        << all.toStdString();
    EXPECT_TRUE(
        all.contains(QStringLiteral("✗ badResponse ") + server.baseUrl().toString() + "/api/v1/process — "))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("503"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("model_overloaded"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("private details"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("very-secret-key"))) << all.toStdString();
}

TEST_F(ProcessingApiClientTest, RefusedConnectionIsConnectionFailed) {
    // Builds the client while the server still listens, because the address, port included, is
    // read at that moment. Closing afterwards leaves the client pointing at a port that nobody
    // answers.
    client();
    server.close();
    const NetworkException e = expectThrow<NetworkException>(client().process(sampleRequest()));
    EXPECT_EQ(e.message(), QStringLiteral("Connection failed"));
}

TEST_F(ProcessingApiClientTest, DisposedClientRefusesRequests) {
    client().dispose();
    // Both the call to process() and the running of its task sit inside the macro, so the test
    // holds whether the refusal comes at once or when the task runs.
    EXPECT_THROW(qmtest::runTask(client().process(sampleRequest())), ProgrammingError);
}

} // namespace
