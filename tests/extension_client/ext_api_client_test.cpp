/*
 * Runs the extension API client against a fake HTTP backend and checks its requests, error
 * mapping, retries and token refreshes. A test sets faults or tokens on the backend, then passes a
 * client call to drive(), which turns the event loop and moves a fake retry clock so that backoff
 * costs no real time. Afterwards it reads the backend's request log, the recorded waits, the
 * session's refresh count and the captured log lines. failureOf() wraps drive() for calls that
 * must throw. The client is built on first use, so a bridge has to be set before the first
 * client() call.
 */
#include "core/extension/ext_api_client.h"
#include "core/extension/ext_api_exception.h"
#include "core/extension/extension_bridge.h"
#include "core/network/access_token_source.h"
#include "core/utils/app_logger.h"

#include "fakes/backend/fake_api_backend.h"
#include "fakes/backend/fake_auth_registry.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include <QCoroTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace qm;
using namespace std::chrono_literals;
using qmtest::FakeApiBackend;
using qmtest::FakeEnvelopeShape;
using qmtest::FakeFault;
using qmtest::FakeHttpResponse;

namespace {

// A session whose refresh asks the fake backend for a new token; a refresh takes one turn of the event
// loop, so 401s that arrive meanwhile find it in flight.
class FakeSession final : public AccessTokenSource {
public:
    explicit FakeSession(FakeApiBackend& api) : m_api(api) {}
    std::optional<AccessTokenSnapshot> currentSession() const override { return session; }
    QCoro::Task<void> refreshSession() override {
        // Counted on entry, before the coroutine suspends, so a test can tell that a refresh has
        // begun while its new token is still to come.
        ++refreshes;
        QTimer turn;
        turn.setSingleShot(true);
        // A zero timer fires on the next pass of the event loop. Until then currentSession() still
        // returns the old token, which is the window in which other requests can be rejected too.
        turn.start(0);
        co_await turn;
        AccessTokenSnapshot next;
        // The token is issued for userId, so that has to be set before the first refresh; SetUp
        // does this.
        next.accessToken = m_api.issueToken(userId);
        next.hasRefreshToken = true;
        session = next;
    }

    QString userId;
    std::optional<AccessTokenSnapshot> session;
    int refreshes = 0;

private:
    FakeApiBackend& m_api;
};

class IdentityBridge final : public ExtensionBridge {
public:
    std::optional<QString> machineId() override { return QStringLiteral("machine-7"); }
    std::optional<QString> deviceId() override { return QStringLiteral("device-9"); }
    std::optional<QString> catalogueLocale() override { return QStringLiteral("pt-BR"); }
};

// The backend keys faults, call counts and logged requests by method and path in this form, so the
// same constant serves for setting a fault and for counting the calls that met it.
const QString kLinks = QStringLiteral("GET /api/v1/ext/links");

class ExtApiClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The base URL is used to build the client, so the backend must be listening first. A
        // fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(api.listen());
        session->userId = QStringLiteral("user-a");
        session->session = AccessTokenSnapshot{api.addUserWithToken(session->userId), false, true, {}};
        // The sinks belong to the logger and not to the fixture, and both lambdas hold this
        // fixture's address, so TearDown has to take them out before the fixture is destroyed.
        AppLogger::setCrashSink([this](const AppLogger::Line& line) { reports.append(line); });
        AppLogger::setDiagnosticSink([this](const AppLogger::Line& line) { logLines.append(line.message); });
    }
    void TearDown() override {
        AppLogger::setCrashSink(nullptr);
        AppLogger::setDiagnosticSink(nullptr);
    }

    // Built once and then reused, so changes to the bridge after the first call do not reach the
    // client. After closeClient() the next call builds a new client on the same session, which
    // therefore keeps its token and refresh count.
    ExtApiClient& client() {
        if (!m_client) {
            ExtApiClient::Options options;
            options.clock = &clock;
            // Retry waits run on a clock of their own, so moving time on to end a backoff leaves
            // the client's ordinary clock where it was.
            options.retryClock = &waits;
            options.bridge = bridge;
            m_client = std::make_unique<ExtApiClient>(
                api.baseUrl().toString() + QStringLiteral("/api/v1/ext/"), session, options);
        }
        return *m_client;
    }
    // Destroys the client even if a request it started is still running; the lifetime test depends
    // on this.
    void closeClient() { m_client.reset(); }

    // Runs the task, moving the retry clock on whenever a retry waits; records the waits.
    template <typename T> T drive(QCoro::Task<T> task) {
        while (!task.isReady()) {
            // Two things can end this wait: the task is done, or it sleeps on the retry clock,
            // which nothing else would move. The 10000 ms are real time and keep a stuck request
            // from hanging the test run.
            const bool moved =
                QTest::qWaitFor([&] { return task.isReady() || waits.pendingCount() > 0; }, 10000);
            if (!moved) {
                ADD_FAILURE() << "the request neither finished nor waited";
                break;
            }
            if (waits.pendingCount() > 0) {
                std::chrono::milliseconds wait{0};
                // The clock moves in steps of one second until nothing is pending, so a wait is
                // recorded in whole seconds: a backoff of 4 s takes four steps and is stored as
                // 4s.
                while (waits.pendingCount() > 0) {
                    waits.advance(1s);
                    wait += 1s;
                }
                waited.push_back(wait);
            }
        }
        // A task that failed counts as ready too; its exception comes out here, which is what
        // failureOf() catches.
        return qmtest::runTask(std::move(task));
    }

    // Returns a copy of the exception as type E. Subclasses of E match as well, and the copy then
    // has type E, so a test that cares about the exact subclass names it as E. An exception of
    // another type passes through and fails the test.
    template <typename E, typename T> E failureOf(QCoro::Task<T> task) {
        try {
            drive(std::move(task));
        } catch (const E& e) {
            return e;
        }
        ADD_FAILURE() << "expected failure not thrown";
        // There is no E to return at this point, so the function leaves by throwing; the failure
        // is already recorded above.
        throw std::runtime_error("no failure");
    }

    FakeApiBackend api;
    qmtest::FakeClock clock;
    qmtest::FakeClock waits;
    std::vector<std::chrono::milliseconds> waited;
    // Initialised from api, which must therefore stay declared above it; the session keeps a
    // reference to the backend.
    std::shared_ptr<FakeSession> session = std::make_shared<FakeSession>(api);
    std::shared_ptr<ExtensionBridge> bridge;
    QList<AppLogger::Line> reports;
    QStringList logLines;

private:
    // Declared last so that it is destroyed first, while the clocks its options point to and the
    // backend it talks to still exist.
    std::unique_ptr<ExtApiClient> m_client;
};

// Surrounding spaces and a trailing slash go along with the suffix, so the result can have a path
// appended directly.
TEST(ExtApiClientStatics, StripsToTheRoot) {
    const QString x = QStringLiteral("https://api.example.com");
    struct Case {
        QString input;
        QString root;
    } cases[] = {
        {x + "/api/v1/ext/", x},
        {"  " + x + "/api/v1/ext  ", x},
        {x + "/api/v1", x},
        {x + "/api/v1/", x},
        // Only one suffix goes: the mobile suffix is not this client's.
        {x + "/api/v1/mobile", x + "/api/v1/mobile"},
        {x + "/api/v1/ext/api/v1", x + "/api/v1/ext"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtApiClient::stripToRoot(c.input), c.root) << c.input.toStdString();
}

// The text is trimmed, lowercased and cut at the hyphen: "pt-BR" gives "pt". An underscore does
// not split, so "zh_HK" becomes "zh_hk". "-x" has nothing before the hyphen and counts as absent,
// as do "system" and the empty text.
TEST(ExtApiClientStatics, NormalizesTheCatalogueLocale) {
    struct Case {
        std::optional<QString> input;
        std::optional<QString> expected;
    } cases[] = {
        {QStringLiteral("pt-BR"), QStringLiteral("pt")},
        {QStringLiteral("system"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {std::nullopt, std::nullopt},
        {QStringLiteral("zh_HK"), QStringLiteral("zh_hk")},
        {QStringLiteral(" DE "), QStringLiteral("de")},
        {QStringLiteral("-x"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtApiClient::normalizeExtCatalogueLocale(c.input), c.expected)
            << c.input.value_or("<absent>").toStdString();
}

// Text is looked for under "detail" alone; a top-level "error" is ignored. In a list the first
// entry with a non-empty msg wins, so {"x":1} and {"msg":""} are passed over. A code is trimmed
// and a blank one counts as none. An incident id is added to the message as "(ref: inc-42)", while
// a null one adds nothing.
TEST(ExtApiClientStatics, ReadsFastApiErrorBodies) {
    auto parse = [](const char* json) { return QJsonDocument::fromJson(json).object(); };
    struct Case {
        QJsonValue body;
        QString message;
        std::optional<QString> code;
    } cases[] = {
        {QJsonValue(QStringLiteral("plain")), "Request could not be processed", std::nullopt},
        {parse(R"({"detail":"Slow down"})"), "Slow down", std::nullopt},
        {parse(R"({"detail":[{"x":1},{"msg":""},{"msg":"field required"}]})"), "field required",
         std::nullopt},
        {parse(R"({"detail":{"error":{"code":" gone ","message":"Went away","incident_id":"inc-42"}}})"),
         "Went away (ref: inc-42)", QStringLiteral("gone")},
        {parse(R"({"detail":{"error":{"code":"  ","message":"M","incident_id":null}}})"), "M", std::nullopt},
        {parse(R"({"detail":{"message":"Top message"}})"), "Top message", std::nullopt},
        {parse(R"({"detail":{"error":"code_text"}})"), "Request could not be processed", std::nullopt},
        {parse(R"({"error":{"code":"x","message":"not detail"}})"), "Request could not be processed",
         std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtApiClient::readFastApiErrorMessage(c.body), c.message) << c.message.toStdString();
        EXPECT_EQ(ExtApiClient::readFastApiErrorCode(c.body), c.code) << c.message.toStdString();
    }
}

// The bracketed code appears when there is one. The rate limit exception fills in its own status
// and text.
TEST(ExtApiClientStatics, ExceptionTextForm) {
    EXPECT_EQ(ExtApiException(QStringLiteral("M"), 403, QStringLiteral("c")).describe(),
              QStringLiteral("ExtApiException(403): M [c]"));
    EXPECT_EQ(ExtApiRateLimitException().describe(),
              QStringLiteral("ExtApiException(429): Rate limit exceeded"));
}

TEST_F(ExtApiClientTest, SendsSourceHeadersAndTokenButNoBridgeIdentityOnThisPlatform) {
    drive(client().getTags());
    const auto request = api.lastRequestTo(QStringLiteral("GET /api/v1/ext/tags"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->header("X-Source-Type"), "browser_extension");
    EXPECT_EQ(request->header("X-Browser-Name"), "chrome");
    // No refresh happens in this call, so the session still holds the token that was sent.
    EXPECT_EQ(request->header("Authorization"), FakeApiBackend::bearer(session->session->accessToken));
    EXPECT_TRUE(request->header("X-Machine-ID").isEmpty());
    EXPECT_TRUE(request->header("X-Quillmere-Device-Id").isEmpty());

    drive(client().getCategories());
    const auto categories = api.lastRequestTo(QStringLiteral("GET /api/v1/ext/global-categories"));
    ASSERT_TRUE(categories);
    // With no bridge there is no catalogue locale, and the request falls back to "en" instead of
    // leaving the parameter out.
    EXPECT_EQ(categories->rawQuery, QStringLiteral("locale=en"));
}

TEST_F(ExtApiClientTest, AHostingExtensionSuppliesMachineDeviceAndLocale) {
    // Must come before client(), which copies the bridge into the options when it builds the
    // client.
    bridge = std::make_shared<IdentityBridge>();
    drive(client().getCategories());
    const auto request = api.lastRequestTo(QStringLiteral("GET /api/v1/ext/global-categories"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->header("X-Machine-ID"), "machine-7");
    EXPECT_EQ(request->header("X-Quillmere-Device-Id"), "device-9");
    // The bridge says "pt-BR"; what is sent is the normalised "pt".
    EXPECT_EQ(request->rawQuery, QStringLiteral("locale=pt"));
}

TEST_F(ExtApiClientTest, PagesThroughLinksWithTheCursor) {
    const QString workspace = api.personalWorkspaceId(session->userId);
    api.seedManyLinks(session->userId, workspace, 25);

    const ExtLinksPage first = drive(client().getLinks(20));
    EXPECT_EQ(first.data.size(), 20);
    // An ASSERT, since the cursor is dereferenced for the second page.
    ASSERT_EQ(first.nextCursor, QStringLiteral("20"));
    EXPECT_EQ(api.lastRequestTo(kLinks)->rawQuery, QStringLiteral("limit=20"));

    const ExtLinksPage second = drive(client().getLinks(20, *first.nextCursor));
    EXPECT_EQ(second.data.size(), 5);
    EXPECT_FALSE(second.nextCursor);
    QSet<QString> ids;
    for (const auto& page : {first, second})
        for (const ExtLinkModel& link : page.data)
            ids.insert(link.id);
    // 20 and 5 links could still overlap; 25 different ids show that the pages neither repeat nor
    // miss one.
    EXPECT_EQ(ids.size(), 25);

    // The JSON form reads back to the same link.
    const ExtLinkModel& link = first.data.front();
    const ExtLinkModel again = ExtLinkModel::fromJson(link.toJson());
    EXPECT_EQ(again.toJson(), link.toJson());
    EXPECT_EQ(again.createdAt, link.createdAt);

    drive(client().getLinks(5, QStringLiteral("c"), true, QStringLiteral("web"), workspace));
    // The query is compared as raw text, so the order of the parameters is part of what is
    // checked. Arguments not given are left out, as in the plain "limit=20" above.
    EXPECT_EQ(api.lastRequestTo(kLinks)->rawQuery,
              QStringLiteral("limit=5&cursor=c&is_private=true&source_type=web&workspace_id=") + workspace);
}

// The exception class follows the status, except for 403, where the code decides:
// workspace_access_revoked has a class of its own and "forbidden" stays a plain ExtApiException. A
// 503 without a body gets the generic text, while a 504 with a detail keeps that detail. The
// numeric incident id 77 is shown as text.
TEST_F(ExtApiClientTest, MapsErrorAnswers) {
    struct Case {
        int status;
        FakeHttpResponse answer;
        QString type;
        QString message;
        std::optional<QString> code;
    } cases[] = {
        {401, FakeHttpResponse::empty(401), "ExtApiUnauthorizedException", "Authentication required", {}},
        {403,
         FakeHttpResponse::error(403, "workspace_access_revoked", "No longer a member",
                                 FakeEnvelopeShape::DetailError),
         "ExtApiWorkspaceAccessRevokedException", "No longer a member",
         QStringLiteral("workspace_access_revoked")},
        {403, FakeHttpResponse::error(403, "forbidden", "Owners only", FakeEnvelopeShape::DetailError),
         "ExtApiException", "Owners only", QStringLiteral("forbidden")},
        {404, FakeHttpResponse::empty(404), "ExtApiNotFoundException", "Resource not found", {}},
        {409, FakeHttpResponse::empty(409), "ExtApiDuplicateUrlException", "Duplicate link URL", {}},
        {429, FakeHttpResponse::empty(429), "ExtApiRateLimitException", "Rate limit exceeded", {}},
        {422,
         FakeHttpResponse::error(422, "bad", "limit too large", FakeEnvelopeShape::DetailList),
         "ExtApiException",
         "limit too large",
         {}},
        {503, FakeHttpResponse::empty(503), "ExtApiException", "Request could not be processed", {}},
        {504,
         FakeHttpResponse::json(504, QJsonObject{{"detail", "Upstream slow"}}),
         "ExtApiException",
         "Upstream slow",
         {}},
        {418,
         FakeHttpResponse::json(
             418, QJsonObject{{"detail", QJsonObject{{"error", QJsonObject{{"message", "Teapot"},
                                                                           {"incident_id", 77}}}}}}),
         "ExtApiException",
         "Teapot (ref: 77)",
         {}},
    };
    // Without a refresh token the 401 case ends at once, instead of refreshing and sending the
    // request again.
    session->session->hasRefreshToken = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        api.clearAllFaults();
        // The fault is sticky because server errors are sent again after a wait; one used up by
        // the first call would let the retry succeed.
        api.setStickyFault(kLinks, FakeFault::respond(c.answer));
        try {
            drive(client().getLinks(20));
            ADD_FAILURE() << "no failure";
        } catch (const ExtApiException& e) {
            // The catch is by base reference, so typeName() is what tells the subclasses apart.
            EXPECT_EQ(e.typeName(), c.type);
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(e.statusCode(), c.status);
            EXPECT_EQ(e.code(), c.code);
        }
    }
}

TEST_F(ExtApiClientTest, AGatewayTimeOutWithoutBodyFallsBackToTheTransportMessage) {
    api.setStickyFault(kLinks, FakeFault::respond(FakeHttpResponse::empty(504)));
    const auto e = failureOf<ExtApiException>(client().getLinks(20));
    EXPECT_EQ(e.statusCode(), 504);
    // The wording belongs to the network layer, so the test asks for some text other than the
    // generic one and does not fix the exact message.
    EXPECT_NE(e.message(), QStringLiteral("Request could not be processed"));
    EXPECT_FALSE(e.message().isEmpty());
}

TEST_F(ExtApiClientTest, RetriesServerErrorsAfterOneTwoAndFourSeconds) {
    api.scriptStatuses(kLinks, {503, 503, 503, 200});
    const ExtLinksPage page = drive(client().getLinks(20));
    EXPECT_TRUE(page.data.isEmpty());
    EXPECT_EQ(api.callCount(kLinks), 4);
    // The wait doubles after each failure, 1 s, 2 s and 4 s, and the fourth answer, 200, ends the
    // series: four calls with three waits between them.
    EXPECT_EQ(waited, (std::vector<std::chrono::milliseconds>{1s, 2s, 4s}));
}

// The client may go away while a retry waits or a token refresh runs (the screen that asked closed): the
// request ends as cancelled, nothing more is sent, and nothing of the gone client is touched (ASan).
TEST_F(ExtApiClientTest, AClientDestroyedWhileARetryWaitsOrATokenRefreshesEndsTheRequestSafely) {
    api.setStickyFault(kLinks, FakeFault::status(503));
    auto waiting = client().getLinks(20);
    // The request is already running although nobody awaits it, since a QCoro task starts when it
    // is called. drive() is not used here because it would move the retry clock and end the wait
    // that this test needs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return waits.pendingCount() > 0; }, 10000));
    closeClient();
    // 10 s is well past the first backoff of 1 s, so the sleeping request does wake up, now
    // without its client.
    waits.advance(10s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return waiting.isReady(); }, 10000));
    EXPECT_THROW(qmtest::runTask(std::move(waiting)), ExtApiNetworkException);
    EXPECT_EQ(api.callCount(kLinks), 1);

    api.clearAllFaults();
    api.setStickyFault(kLinks, FakeFault::status(401));
    const int refreshesBefore = session->refreshes;
    auto refreshing = client().getLinks(20);
    // The counter goes up before the refresh suspends, so the client is closed while the refresh
    // is under way and not after it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->refreshes > refreshesBefore; }, 10000));
    closeClient();
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshing.isReady(); }, 10000));
    EXPECT_THROW(qmtest::runTask(std::move(refreshing)), ExtApiException);
    // The log is not cleared between the two halves: one call from the first and one from the
    // second. A resend after the refresh would make it three.
    EXPECT_EQ(api.callCount(kLinks), 2);
}

// A workspace the user lost: the server's answer reaches the client in the envelope it reads, so the
// snapshot can fall back to the personal workspace.
TEST_F(ExtApiClientTest, ARevokedWorkspaceIsRecognisedOnEveryWorkspaceRoute) {
    // The team belongs to another user, so the backend's own membership check refuses the request
    // and no fault is needed.
    const QString team = api.addTeam(QStringLiteral("someone-else"), QStringLiteral("Not mine"));
    const auto links =
        failureOf<ExtApiWorkspaceAccessRevokedException>(client().getLinks(20, {}, false, {}, team));
    EXPECT_EQ(links.statusCode(), 403);
    EXPECT_EQ(links.code(), QStringLiteral("workspace_access_revoked"));
    EXPECT_TRUE(links.message().contains(team));
    failureOf<ExtApiWorkspaceAccessRevokedException>(client().getTags(team));
}

TEST_F(ExtApiClientTest, GivesUpAfterThreeRetriesAndNeverRetriesRateLimits) {
    api.setStickyFault(kLinks, FakeFault::status(502));
    EXPECT_EQ(failureOf<ExtApiException>(client().getLinks(20)).statusCode(), 502);
    // The first attempt and three retries.
    EXPECT_EQ(api.callCount(kLinks), 4);

    api.clearAllFaults();
    // Clearing faults leaves the call counts standing, so the log is cleared too; otherwise the
    // count below would start from 4.
    api.clearLog();
    api.setStickyFault(kLinks, FakeFault::status(429));
    failureOf<ExtApiRateLimitException>(client().getLinks(20));
    EXPECT_EQ(api.callCount(kLinks), 1);
}

TEST_F(ExtApiClientTest, AMissingPersonalWorkspaceIsNotRetried) {
    api.setStickyFault(kLinks, FakeFault::respond(FakeHttpResponse::json(
                                   500, QJsonObject{{"detail", "Personal Workspace MISSING for user"}})));
    const auto e = failureOf<ExtApiException>(client().getLinks(20));
    EXPECT_EQ(e.message(), QStringLiteral("Personal Workspace MISSING for user"));
    EXPECT_EQ(e.statusCode(), 500);
    // One call, where the 502 above led to four: the detail text stops the retries, although the
    // status is a server error.
    EXPECT_EQ(api.callCount(kLinks), 1);
}

TEST_F(ExtApiClientTest, ARejectedTokenIsRefreshedOnceAndTheRequestResent) {
    // Revoked on the backend alone. The session still holds the old token, so the first request
    // goes out with it and is answered with 401.
    api.auth().revokeToken(session->session->accessToken);
    drive(client().getTags());
    EXPECT_EQ(session->refreshes, 1);
    const auto requests = api.requestsTo(QStringLiteral("GET /api/v1/ext/tags"));
    ASSERT_EQ(requests.size(), 2);
    // By now the session holds the refreshed token, so this shows that the second request used it
    // and did not repeat the old header.
    EXPECT_EQ(requests[1].header("Authorization"), FakeApiBackend::bearer(session->session->accessToken));
    EXPECT_TRUE(logLines.contains(QStringLiteral("Extension access token refreshed successfully")));
}

TEST_F(ExtApiClientTest, ASecond401IsNeitherRefreshedNorRetried) {
    api.setStickyFault(kLinks, FakeFault::status(401));
    failureOf<ExtApiUnauthorizedException>(client().getLinks(20));
    EXPECT_EQ(session->refreshes, 1);
    // The refresh itself works, but the resent request meets the same sticky 401. That second
    // answer is final: two calls, one refresh and no backoff.
    EXPECT_EQ(api.callCount(kLinks), 2);
    EXPECT_TRUE(waited.empty());
}

TEST_F(ExtApiClientTest, ConcurrentRejectionsShareOneRefresh) {
    api.auth().revokeToken(session->session->accessToken);
    // The three requests are started before the first is driven, so they overlap. They share one
    // event loop, so b and c also move forward while a is being driven.
    auto a = client().getLinks(20);
    auto b = client().getTags();
    auto c = client().getCategories();
    drive(std::move(a));
    drive(std::move(b));
    drive(std::move(c));
    EXPECT_EQ(session->refreshes, 1);
}

TEST_F(ExtApiClientTest, WithoutARefreshTokenA401IsUnauthorized) {
    session->session->hasRefreshToken = false;
    api.auth().revokeToken(session->session->accessToken);
    failureOf<ExtApiUnauthorizedException>(client().getLinks(20));
    // The check for a refresh token comes before the refresh, so the session is not asked and the
    // request is not sent again.
    EXPECT_EQ(session->refreshes, 0);
    EXPECT_EQ(api.callCount(kLinks), 1);
    EXPECT_TRUE(logLines.contains(
        QStringLiteral("Extension token refresh skipped: no refresh token in current session")));
}

TEST_F(ExtApiClientTest, CrashReportsCarryStatusCodeAndACutMessageOnly) {
    // 513 characters, against a limit of 300 for the whole error text below, so the message has to
    // be shortened. The echo field stands outside "detail" and must not reach the report.
    const QString secretish = QStringLiteral("private note ") + QString(500, u'x');
    QJsonObject body{
        {"detail", QJsonObject{{"error", QJsonObject{{"code", "forbidden"}, {"message", secretish}}}}},
        {"echo", "user content that must stay out"}};
    api.setStickyFault(kLinks, FakeFault::respond(FakeHttpResponse::json(403, body)));
    failureOf<ExtApiException>(client().getLinks(20));
    ASSERT_EQ(reports.size(), 1);
    const AppLogger::Line& line = reports.front();
    EXPECT_TRUE(line.message.startsWith(QStringLiteral("API GET ")));
    EXPECT_TRUE(line.message.endsWith(QStringLiteral(" → HTTP 403")));
    EXPECT_TRUE(line.errorText.contains(QStringLiteral("status=403 code=forbidden")));
    EXPECT_FALSE(line.errorText.contains(QStringLiteral("user content")));
    EXPECT_LT(line.errorText.size(), 300);
}

TEST_F(ExtApiClientTest, ATransportFailureIsANetworkException) {
    api.setStickyFault(kLinks, FakeFault::drop());
    const auto e = failureOf<ExtApiNetworkException>(client().getLinks(20));
    // No HTTP answer arrived, so there is no status to report and the optional stays empty.
    EXPECT_FALSE(e.statusCode());
    EXPECT_FALSE(e.message().isEmpty());
}

TEST_F(ExtApiClientTest, ListsTheTeamsThroughTheMobilePath) {
    const QString team = api.addTeam(session->userId, QStringLiteral("Crew"));
    const QList<QJsonObject> teams = drive(client().listTeams());
    ASSERT_EQ(teams.size(), 1);
    EXPECT_EQ(teams.front().value("id").toString(), team);
    // Teams have no route under the ext path, so the key comes from the helper and not from a
    // literal like kLinks. The source header must still name the extension.
    const auto request = api.lastRequestTo(FakeApiBackend::key("GET", QStringLiteral("/teams")));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->header("X-Source-Type"), "browser_extension");
}

} // namespace
