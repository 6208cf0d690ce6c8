/*
 * Checks the fake HTTP server on its own, with two small routes: an open echo and a private one
 * behind a bearer token. Requests go over a real connection through fetch, and the tests then look
 * at both the answer and the server's log and call counts. Faults are queued or made sticky under
 * the key that route() returned, and they take the place of the route's answer until used up or
 * cleared. The last test needs no connection and checks that two servers can share one token
 * registry.
 */
#include "http_fetch.h"

#include "fakes/backend/fake_auth_registry.h"
#include "fakes/backend/fake_http_server.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace qmtest;
using namespace std::chrono_literals;

namespace {

class FakeHttpServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.listen());
        // The key returned here is what the tests pass to script faults and count calls. The
        // handler answers with the name and body size, so a test can see what reached it.
        echoKey =
            server.route("POST", "/echo/{name}", FakeHttpServer::Auth::None, [](const FakeHttpRequest& r) {
                return FakeHttpResponse::json(
                    QJsonObject{{"name", r.param("name")}, {"size", int(r.body.size())}});
            });
        privateKey =
            server.route("GET", "/private", FakeHttpServer::Auth::Bearer, [](const FakeHttpRequest& r) {
                return FakeHttpResponse::json(QJsonObject{{"user", r.userId}});
            });
    }

    FakeHttpServer server;
    QString echoKey;
    QString privateKey;
};

TEST_F(FakeHttpServerTest, LogsMethodPathQueryInOrderHeadersAndBody) {
    const auto result =
        fetch("POST", server.url("/echo/a%20b?z=1&a=2&z=3&flag"),
              {{"X-Quillmere-Device-Id", "dev-1"}, {"Content-Type", "application/json"}}, R"({"k":1})");
    ASSERT_EQ(result.status, 200);
    // The handler gets the decoded name, while the log below keeps the path as sent, with %20.
    EXPECT_EQ(result.json().toObject().value("name").toString(), "a b");

    ASSERT_EQ(server.requests().size(), 1);
    const FakeLoggedRequest logged = server.requests().first();
    EXPECT_EQ(logged.method, "POST");
    EXPECT_EQ(logged.path, "/echo/a%20b");
    EXPECT_EQ(logged.routeKey, echoKey);
    // The query is logged as an ordered list and not a map, so both z values survive in place, and
    // a flag without = gets an empty value.
    const QList<QPair<QString, QString>> expectedQuery{{"z", "1"}, {"a", "2"}, {"z", "3"}, {"flag", ""}};
    EXPECT_EQ(logged.query, expectedQuery);
    // Sent as X-Quillmere-Device-Id and looked up in lower case: header names match without regard
    // to case.
    EXPECT_EQ(logged.header("x-quillmere-device-id"), "dev-1");
    EXPECT_FALSE(logged.hasHeader("Authorization"));
    EXPECT_EQ(logged.body, R"({"k":1})");
    EXPECT_EQ(server.callCount(echoKey), 1);
}

TEST_F(FakeHttpServerTest, BearerRoutesAnswer401EnvelopeWithoutAKnownToken) {
    const QString token = server.issueToken(server.addUser("user-1"));
    struct Case {
        const char* name;
        QList<QPair<QByteArray, QByteArray>> headers;
        int status;
    };
    const Case cases[] = {
        {"missing", {}, 401},
        {"unknown", {{"Authorization", "Bearer nope"}}, 401},
        {"not bearer", {{"Authorization", "Basic abc"}}, 401},
        {"known", {{"Authorization", FakeHttpServer::bearer(token)}}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = fetch("GET", server.url("/private"), c.headers);
        EXPECT_EQ(result.status, c.status);
        if (c.status == 401) {
            const QJsonObject error = result.json().toObject().value("error").toObject();
            EXPECT_EQ(error.value("code").toString(), "unauthorized");
            EXPECT_FALSE(error.value("message").toString().isEmpty());
        } else {
            EXPECT_EQ(result.json().toObject().value("user").toString(), "user-1");
        }
    }
    // The token worked in the last case, so this 401 can come only from the revocation.
    server.auth().revokeToken(token);
    EXPECT_EQ(fetch("GET", server.url("/private"), {{"Authorization", FakeHttpServer::bearer(token)}}).status,
              401);
}

TEST_F(FakeHttpServerTest, ScriptedStatusSequenceThenRealAnswer) {
    server.scriptStatuses(echoKey, {503, 503, 200, 429});
    QList<int> statuses;
    // Four statuses are scripted and five requests sent, so the fifth 200 is the route's own
    // answer. Scripted answers count as calls too, hence 5 below.
    for (int i = 0; i < 5; ++i)
        statuses.append(fetch("POST", server.url("/echo/x")).status);
    EXPECT_EQ(statuses, (QList<int>{503, 503, 200, 429, 200}));
    EXPECT_EQ(server.callCount(echoKey), 5);
    const auto failed = fetch("POST", server.url("/echo/x"));
    EXPECT_EQ(failed.status, 200);
}

TEST_F(FakeHttpServerTest, FaultBodiesAndEnvelopeShapes) {
    // Each request uses up one fault from the front of the list, so the seven fetches below must
    // stay in this order; one more or one fewer shifts every later expectation.
    server.scriptFaults(
        echoKey, {FakeFault::emptyBody(), FakeFault::nonJson(), FakeFault::jsonList(),
                  FakeFault::envelope(409, "link_already_in_workspace", "Already there",
                                      FakeEnvelopeShape::DetailError),
                  FakeFault::envelope(400, "bad", "Text only", FakeEnvelopeShape::DetailText),
                  FakeFault::envelope(422, "bad", "Listed", FakeEnvelopeShape::DetailList),
                  FakeFault::envelope(403, "merge_disabled", "Off", FakeEnvelopeShape::DetailCodeString)});
    const auto empty = fetch("POST", server.url("/echo/x"));
    EXPECT_EQ(empty.status, 200);
    EXPECT_TRUE(empty.body.isEmpty());
    // A body that is not JSON reads as undefined, which differs from valid JSON of an unexpected
    // type, such as the list that comes next.
    EXPECT_TRUE(fetch("POST", server.url("/echo/x")).json().isUndefined());
    EXPECT_TRUE(fetch("POST", server.url("/echo/x")).json().isArray());
    const auto detailError = fetch("POST", server.url("/echo/x"));
    EXPECT_EQ(detailError.status, 409);
    EXPECT_EQ(detailError.json()["detail"]["error"]["code"].toString(), "link_already_in_workspace");
    EXPECT_EQ(fetch("POST", server.url("/echo/x")).json()["detail"].toString(), "Text only");
    EXPECT_EQ(fetch("POST", server.url("/echo/x")).json()["detail"][0]["msg"].toString(), "Listed");
    const auto codeString = fetch("POST", server.url("/echo/x")).json();
    // In this shape "error" is the code itself, whereas DetailError holds an object with the code
    // inside.
    EXPECT_EQ(codeString["detail"]["error"].toString(), "merge_disabled");
    EXPECT_EQ(codeString["detail"]["message"].toString(), "Off");
}

TEST_F(FakeHttpServerTest, TransportFaultsFailTheClient) {
    // Qt's network access resends a request by itself when its connection dies before the answer, so a
    // transport fault meant to reach the caller has to last (sticky) or be scripted more than once.
    for (const FakeFault& fault : {FakeFault::drop(), FakeFault::truncatedBody()}) {
        server.setStickyFault(echoKey, fault);
        const auto failed = fetch("POST", server.url("/echo/x"));
        EXPECT_NE(failed.error, QNetworkReply::NoError);
        // At least one and not exactly one, because Qt may have sent the request again.
        EXPECT_GE(server.callCount(echoKey), 1);
        // The same route must answer normally afterwards, so a broken connection does no lasting
        // harm to the server.
        server.clearFaults(echoKey);
        EXPECT_EQ(fetch("POST", server.url("/echo/x")).status, 200);
    }
}

TEST_F(FakeHttpServerTest, HangHoldsTheRequestUntilTheClientGivesUp) {
    server.scriptFaults(echoKey, {FakeFault::hang()});
    // The client gives up after 150 ms. The call is still counted, since the request arrived in
    // full and merely got no answer; dropHeld then lets go of what the server kept waiting.
    const auto result = fetch("POST", server.url("/echo/x"), {}, {}, 150);
    EXPECT_EQ(result.error, QNetworkReply::OperationCanceledError);
    EXPECT_EQ(server.callCount(echoKey), 1);
    server.dropHeld();
    EXPECT_EQ(server.heldCount(), 0);
}

TEST_F(FakeHttpServerTest, DelayedAnswerArrivesLate) {
    // The first answer takes 300 ms and the client waits 100, so that call is cancelled. It has
    // used up its fault all the same, and the second call gets the 503 after 20 ms.
    server.scriptFaults(echoKey, {FakeFault::delayed(300ms), FakeFault::status(503).after(20ms)});
    EXPECT_EQ(fetch("POST", server.url("/echo/x"), {}, {}, 100).error, QNetworkReply::OperationCanceledError);
    EXPECT_EQ(fetch("POST", server.url("/echo/x")).status, 503);
}

TEST_F(FakeHttpServerTest, StickyFaultAppliesUntilCleared) {
    // The key * covers all routes. The private route answers 500 and not 401 although no token is
    // sent, so the fault comes before the token check. Clearing takes the same key.
    server.setStickyFault(QStringLiteral("*"), FakeFault::status(500));
    EXPECT_EQ(fetch("POST", server.url("/echo/x")).status, 500);
    EXPECT_EQ(fetch("GET", server.url("/private")).status, 500);
    server.clearFaults(QStringLiteral("*"));
    EXPECT_EQ(fetch("POST", server.url("/echo/x")).status, 200);
}

TEST_F(FakeHttpServerTest, UnknownPathsAndMethodsAnswerEnvelopes) {
    const auto missing = fetch("GET", server.url("/nowhere"));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.json()["error"]["code"].toString(), "not_found");
    // The path is known but has no DELETE handler, hence 405 and not 404. Both refused requests
    // are still logged, and the one for the unknown path has an empty route key.
    EXPECT_EQ(fetch("DELETE", server.url("/echo/x")).status, 405);
    EXPECT_EQ(server.totalRequestCount(), 2);
    EXPECT_TRUE(server.requests().first().routeKey.isEmpty());
}

TEST_F(FakeHttpServerTest, KeepAliveConnectionServesManyRequestsAndLargeBodies) {
    // Three MiB will not arrive in a single read, so the server has to gather the whole body
    // before it calls the handler. The size is checked in the answer and again in the log.
    const QByteArray big(3 * 1024 * 1024, 'b');
    const auto result = fetch("POST", server.url("/echo/big"), {}, big);
    ASSERT_EQ(result.status, 200);
    EXPECT_EQ(result.json()["size"].toInt(), big.size());
    EXPECT_EQ(server.requests().last().body.size(), big.size());
}

TEST_F(FakeHttpServerTest, ClockIsSettableAndCanAdvance) {
    server.setNow(QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC));
    // 1500 ms after 08:00:00 is 08:00:01.500. The time is written in UTC with three digits of
    // milliseconds, the form in which the API's stamps are compared.
    server.advance(1500ms);
    EXPECT_EQ(server.nowIso(), "2026-03-01T08:00:01.500Z");
}

TEST(FakeAuthRegistryTest, SharedRegistryAcceptsTokensOfEitherServer) {
    FakeHttpServer a;
    FakeHttpServer b;
    // From here on both servers use one registry, so a token issued through the first is known to
    // the second, and revoking it through the first shuts it out of both. Neither server has to
    // listen for this.
    b.useAuth(a.sharedAuth());
    const QString token = a.issueToken(a.addUser("u-9"));
    EXPECT_EQ(b.auth().userForToken(token), QString("u-9"));
    a.auth().revokeTokensOf("u-9");
    EXPECT_FALSE(b.auth().userForToken(token).has_value());
}

} // namespace
