/*
 * Follows a session through its life in the hosted client: restored from storage at start,
 * refreshed when it expires, and ended by a sign-out or by the server's rejection. The usual path
 * is to store a session, make and start a client, move the fake clock, and then compare the
 * client's current session, the stored copy, the recorded events and the requests the backend saw.
 * The order counts, because start() reads the storage and expiry is judged by the clock. Failure
 * cases script the backend's answers or point the client at a port that gives none.
 */
#include "hosted_fixture.h"

#include "app/log_capture.h"
#include "core/config/app_environment.h"
#include "core/errors/programming_error.h"
#include "core/network/access_token_resolver.h"
#include "core/services/supabase_client_service.h"
#include "data/remote/hosted/hosted_errors.h"
#include "fakes/backend/fake_auth_registry.h"
#include "support/run_task.h"

#include <QTcpServer>
#include <QTest>

using namespace qm;
using namespace qmtest;
using namespace std::chrono_literals;

namespace {

TEST(HostedClientConfigTest, EmptyUrlOrKeyIsRefusedBeforeAnythingStarts) {
    struct Case {
        QString url;
        QString key;
    };
    // Covers a missing URL, a missing key, both missing, and a URL made only of blanks, which
    // counts as empty.
    const Case cases[] = {{QString(), QStringLiteral("key")},
                          {QStringLiteral("http://127.0.0.1:1"), QString()},
                          {QString(), QString()},
                          {QStringLiteral("  "), QStringLiteral("key")}};
    // Shared by all rounds so that the final call count shows the refused constructor never
    // touched it; initialize() gets a storage of its own.
    InMemorySecureStorage storage;
    FakeClock clock;
    for (const Case& c : cases) {
        try {
            HostedClient client({c.url, c.key, kCallback}, storage, clock);
            ADD_FAILURE() << "no error for url=" << c.url.toStdString();
        } catch (const ConfigurationError& e) {
            EXPECT_STREQ(e.what(), "SUPABASE_URL and SUPABASE_ANON_KEY are required.");
        }
        // The same values go through the process-wide service, whose error comes out of the task
        // and has to leave the service uninitialized for the next round.
        try {
            runTask(SupabaseClientService::initialize({c.url, c.key, kCallback},
                                                      std::make_shared<InMemorySecureStorage>(), clock));
            ADD_FAILURE() << "initialize accepted url=" << c.url.toStdString();
        } catch (const ConfigurationError& e) {
            EXPECT_STREQ(e.what(), "SUPABASE_URL and SUPABASE_ANON_KEY are required.");
        }
        EXPECT_FALSE(SupabaseClientService::isInitialized());
    }
    // Asking for the client after the refused attempts throws instead of yielding a half-made
    // client.
    EXPECT_THROW(SupabaseClientService::client(), ProgrammingError);
    EXPECT_EQ(storage.callCount(), 0);
}

TEST_F(HostedClientTest, StartRestoresTheStoredSessionWithoutTheNetwork) {
    const QJsonObject stored = storeSession();
    // Even a session that has expired meanwhile is restored as it is; its refresh comes later.
    advance(2h);
    auto client = makeClient(/*autoRefresh=*/true);
    runTask(client->start());

    ASSERT_TRUE(client->auth().currentSession());
    EXPECT_EQ(client->auth().currentSession()->accessToken, stored.value("access_token").toString());
    EXPECT_EQ(client->auth().currentSession()->user.id, userId);
    EXPECT_TRUE(backend.requests().isEmpty());
    // Restoring announces itself once, as initialSession, and not as a sign-in.
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].event, AuthChangeEvent::initialSession);
    EXPECT_TRUE(events[0].session);
}

TEST_F(HostedClientTest, ServiceStartsTheProcessClientFromTheStoredSession) {
    storeSession();
    // initialize() takes a shared pointer while the fixture's storage is a plain member, so the
    // stored values are copied into a new one.
    auto shared = std::make_shared<InMemorySecureStorage>();
    shared->setValues(storage.values());
    runTask(SupabaseClientService::initialize(
        {backend.url().toString(), FakeHostedBackend::kAnonKey, kCallback}, shared, clock));
    ASSERT_TRUE(SupabaseClientService::isInitialized());
    EXPECT_EQ(SupabaseClientService::client().auth().currentUser()->id, userId);
    EXPECT_TRUE(backend.requests().isEmpty());
    // The service is shared by the whole process: left initialized, it would break a test that
    // expects isInitialized() to be false.
    SupabaseClientService::reset();
}

TEST_F(HostedClientTest, LateListenerGetsTheLatestStateReplayed) {
    storeSession();
    auto client = makeClient();
    runTask(client->start());
    QObject context;
    QList<AuthChangeEvent> seen;
    // Subscribes after start() has already announced initialSession, so the first entry in the
    // list can only come from the replay; the sign-out then arrives as an ordinary event.
    client->auth().listen(&context, [&](const AuthState& state) { seen.append(state.event); });
    runTask(client->auth().signOut());
    EXPECT_EQ(seen, (QList<AuthChangeEvent>{AuthChangeEvent::initialSession, AuthChangeEvent::signedOut}));
}

TEST_F(HostedClientTest, UnreadableStoredSessionStartsSignedOutWithALogLine) {
    // The values get closer to a session step by step: no JSON, an array, an empty object, a token
    // without a user, and a user with an email but no id.
    const QString garbage[] = {QStringLiteral("not json at all"), QStringLiteral("[1,2]"),
                               QStringLiteral("{}"), QStringLiteral("{\"access_token\":\"abc\"}"),
                               QStringLiteral("{\"access_token\":\"abc\",\"user\":{\"email\":\"x\"}}")};
    for (const QString& value : garbage) {
        SCOPED_TRACE(value.toStdString());
        storage.setValues({{HostedAuthClient::kSessionKey, value}});
        // Events and log capture start afresh for each value, so the checks below can't be met by
        // an earlier round.
        events.clear();
        LogCapture log;
        auto client = makeClient();
        runTask(client->start());
        EXPECT_FALSE(client->auth().currentSession());
        ASSERT_EQ(eventKinds(), QList<AuthChangeEvent>{AuthChangeEvent::initialSession});
        // The event is still sent, only without a session, so listeners hear of a signed-out start
        // as well.
        EXPECT_FALSE(events[0].session);
        EXPECT_TRUE(log.contains(QStringLiteral("Stored session is unreadable")));
        EXPECT_FALSE(storedSession()) << "the unreadable value is dropped";
    }
    EXPECT_TRUE(backend.requests().isEmpty());
}

// Three callers find the session expired at the same time: one refresh request serves them all.
TEST_F(HostedClientTest, ConcurrentCallersShareOneRefresh) {
    const QJsonObject stored = storeSession();
    auto client = makeClient();
    runTask(client->start());
    advance(2h);

    // The client is a parameter and not a capture: parameters are copied into the coroutine's
    // frame, whereas captures stay in the lambda object.
    const auto three = [](HostedClient* client) -> QCoro::Task<QStringList> {
        // A QCoro task runs up to its first suspension as soon as it is created, so all three
        // calls are under way before the first co_await. Awaiting each one where it is made would
        // let the later two find a session that is already fresh.
        QCoro::Task<std::optional<QString>> a = client->accessToken();
        QCoro::Task<std::optional<QString>> b = client->accessToken();
        QCoro::Task<HostedSession> c = client->auth().refreshSession();
        const std::optional<QString> first = co_await std::move(a);
        const std::optional<QString> second = co_await std::move(b);
        const HostedSession third = co_await std::move(c);
        // A missing token becomes an empty string, which then fails the comparison with the fresh
        // one.
        co_return QStringList{first.value_or(QString()), second.value_or(QString()), third.accessToken};
    };
    const QStringList tokens = runTask(three(client.get()));

    EXPECT_EQ(backend.requestCount("POST", "/auth/v1/token"), 1);
    const QString fresh = client->auth().currentSession()->accessToken;
    EXPECT_NE(fresh, stored.value("access_token").toString());
    EXPECT_EQ(tokens, (QStringList{fresh, fresh, fresh}));
    // The effects are shared along with the request: three callers, but a single tokenRefreshed
    // event.
    EXPECT_EQ(eventKinds().count(AuthChangeEvent::tokenRefreshed), 1);
    EXPECT_EQ(storedSession()->value("access_token").toString(), fresh);
    EXPECT_EQ(backend.requestsTo("POST", "/auth/v1/token")[0].queryValue("grant_type"), "refresh_token");

    // A session that is still valid is handed out without a request.
    EXPECT_EQ(runTask(client->accessToken()), fresh);
    EXPECT_EQ(backend.requestCount("POST", "/auth/v1/token"), 1);
}

TEST_F(HostedClientTest, ApiClientsGetTheirTokenThroughTheAccessTokenSource) {
    storeSession();
    auto client = makeClient();
    runTask(client->start());
    // The deleter does nothing because the unique_ptr above owns the client; this pointer only
    // fits the resolver's parameter. Both are declared after the client and so are destroyed
    // before it.
    const std::shared_ptr<AccessTokenSource> source(client.get(), [](AccessTokenSource*) {});
    AccessTokenResolver resolver(source);
    ASSERT_TRUE(client->currentSession());
    EXPECT_FALSE(client->currentSession()->isExpired);
    EXPECT_TRUE(client->currentSession()->hasRefreshToken);

    advance(2h);
    EXPECT_TRUE(client->currentSession()->isExpired);
    // The session has expired by now, so the resolver gets its token through a refresh in the
    // client, reports that in the refreshed flag, and returns the token that is now the client's
    // current one.
    const AccessTokenResolver::Token token = runTask(resolver.accessToken());
    EXPECT_TRUE(token.refreshed);
    EXPECT_EQ(token.value, client->auth().currentSession()->accessToken);
    EXPECT_EQ(backend.requestCount("POST", "/auth/v1/token"), 1);
}

// The application API fake accepts exactly the access tokens that the hosted fake has live.
TEST_F(HostedClientTest, IssuedTokensAreSharedWithTheApiFake) {
    auto registry = std::make_shared<FakeAuthRegistry>();
    // Connected before the session is stored, so that the session's token is already known to the
    // registry.
    backend.useAuth(registry);
    const QString token = storeSession().value("access_token").toString();
    EXPECT_EQ(registry->userForToken(token), userId);
    auto client = makeClient();
    runTask(client->start());
    // Signing out at the hosted fake also withdraws the token from the registry, so the
    // application API fake would stop accepting it.
    runTask(client->auth().signOut());
    EXPECT_FALSE(registry->userForToken(token));
}

TEST_F(HostedClientTest, AutomaticRefreshRunsBeforeExpiryOnTheClock) {
    storeSession();
    auto client = makeClient(/*autoRefresh=*/true);
    runTask(client->start());
    // Adds up to 3529 s, where no refresh may have been sent yet. The single second that follows
    // reaches 3530 s, 70 s short of the hour, and sets it off.
    advance(3600s - 10s - 60s - 1s);
    EXPECT_EQ(backend.requestCount("POST", "/auth/v1/token"), 0);
    advance(1s);
    waitUntil([&] { return eventKinds().contains(AuthChangeEvent::tokenRefreshed); });
    EXPECT_EQ(backend.requestCount("POST", "/auth/v1/token"), 1);
}

TEST_F(HostedClientTest, RejectedRefreshTokenEndsTheSession) {
    storeSession();
    auto client = makeClient();
    runTask(client->start());
    // The client isn't told of the revocation. It finds out when the expired token makes
    // accessToken() ask for a refresh.
    backend.revokeUserTokens(userId);
    advance(2h);

    // accessToken() turns the rejection into an empty result, whereas refreshSession() throws to
    // its caller.
    EXPECT_EQ(runTask(client->accessToken()), std::nullopt);
    EXPECT_FALSE(client->auth().currentSession());
    EXPECT_EQ(eventKinds().last(), AuthChangeEvent::signedOut);
    EXPECT_FALSE(storedSession());
}

// A refresh's answer is about the session whose token it sent. When that session has ended before the answer
// arrives, a new one does not bring it back; when another session has begun, a refusal does not end that one.
TEST_F(HostedClientTest, ARefreshAnsweredAfterItsSessionEndedChangesNothing) {
    storeSession();
    auto client = makeClient();
    runTask(client->start());
    // Must stay at zero: in neither half of the test is the session current at the time of the
    // answer the one that was refused.
    int rejections = 0;
    QObject::connect(&client->auth(), &qm::HostedAuthClient::sessionRejected, [&] { ++rejections; });

    // Signed out while the new session is on its way.
    backend.beforeAnswering(QStringLiteral("/auth/v1/token"), [&] { runTask(client->auth().signOut()); });
    // The caller gets no error although the refreshed session is not taken over: it is neither
    // current, nor stored, nor announced.
    EXPECT_NO_THROW(runTask(client->auth().refreshSession()));
    EXPECT_FALSE(client->auth().currentSession());
    EXPECT_FALSE(storedSession());
    EXPECT_EQ(eventKinds().last(), AuthChangeEvent::signedOut);
    EXPECT_FALSE(eventKinds().contains(AuthChangeEvent::tokenRefreshed));

    // Signed in anew while the refusal of the old session's refresh is on its way.
    backend.acceptIdToken(QStringLiteral("id-token"), userId);
    runTask(client->auth().signInWithIdToken(QStringLiteral("google"), QStringLiteral("id-token"), {}));
    // Makes the coming refresh one that the server refuses; the sign-in inside the hook then
    // creates a second session that this revocation came too early to touch.
    backend.revokeUserTokens(userId);
    QString newer;
    backend.beforeAnswering(QStringLiteral("/auth/v1/token"), [&] {
        newer = runTask(client->auth().signInWithIdToken(QStringLiteral("google"), QStringLiteral("id-token"), {}))
                    .refreshToken;
    });
    EXPECT_THROW(runTask(client->auth().refreshSession()), AuthException);
    ASSERT_TRUE(client->auth().currentSession());
    // Compares the refresh token itself, as merely finding a session would not tell the new one
    // from the revoked one.
    EXPECT_EQ(client->auth().currentSession()->refreshToken, newer);
    ASSERT_TRUE(storedSession());
    EXPECT_EQ(storedSession()->value("refresh_token").toString(), newer);
    EXPECT_EQ(eventKinds().last(), AuthChangeEvent::signedIn);
    EXPECT_EQ(rejections, 0);
}

TEST_F(HostedClientTest, RefreshWithoutAnAnswerKeepsTheSession) {
    // Port 0 lets the system choose a free port. Closing the server again leaves an address where
    // nothing listens, so requests to it end without a reply.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString deadUrl = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    storeSession();
    auto client = makeClient(false, deadUrl);
    runTask(client->start());
    advance(2h);
    // No answer says nothing about the refresh token, so the error is of the retryable kind and
    // the session stays both in memory and in storage.
    EXPECT_THROW(runTask(client->auth().refreshSession()), AuthRetryableFetchException);
    EXPECT_TRUE(client->auth().currentSession());
    EXPECT_TRUE(storedSession());
}

// Only the token endpoint's rejection of the refresh token itself ends the session. A proxy asking for its
// credentials, a time-out, a rate limit, a rejected key or a server fault keep it, and it is tried again.
TEST_F(HostedClientTest, OnlyARejectedRefreshTokenEndsTheSession) {
    struct Case {
        int status;
        QString code;
        bool ends;
    };
    // The code decides together with the status: both 400 rows name the grant or the refresh token
    // and end the session, while the 401 row is about the key, and ending on it would sign the
    // user out for no fault of the session.
    const Case cases[] = {
        {400, QStringLiteral("invalid_grant"), true},
        {400, QStringLiteral("refresh_token_not_found"), true},
        {401, QStringLiteral("no_api_key"), false},
        {407, QStringLiteral("proxy_authentication_required"), false},
        {408, QStringLiteral("request_timeout"), false},
        {429, QStringLiteral("over_request_rate_limit"), false},
        {500, QStringLiteral("unexpected_failure"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        events.clear();
        // Set before the client is made, so that the explicit refresh below meets the error. The
        // later try succeeds with no reset, as the error is spent on one request.
        backend.scriptError(QStringLiteral("/auth/v1/token"), c.status, c.code, QStringLiteral("refused"));
        storeSession();
        auto client = makeClient(/*autoRefresh=*/true);
        runTask(client->start());
        EXPECT_THROW(runTask(client->auth().refreshSession()), AuthException);
        EXPECT_EQ(bool(client->auth().currentSession()), !c.ends);
        EXPECT_EQ(storedSession().has_value(), !c.ends);
        if (c.ends) {
            EXPECT_EQ(eventKinds().last(), AuthChangeEvent::signedOut);
            // An ended session has no refresh token left to try again with.
            continue;
        }
        // Kept, and refreshed by the next try once the server answers again.
        const int before = backend.requestCount("POST", "/auth/v1/token");
        // Enough clock time for the automatic retry to fall due; the client was made with
        // autoRefresh for this part.
        advance(30s);
        waitUntil([&] { return backend.requestCount("POST", "/auth/v1/token") > before; });
        waitUntil([&] { return eventKinds().contains(AuthChangeEvent::tokenRefreshed); });
        EXPECT_TRUE(eventKinds().contains(AuthChangeEvent::tokenRefreshed));
        EXPECT_TRUE(client->auth().currentSession());
    }
}

TEST_F(HostedClientTest, SignOutClearsTheStoredSession) {
    const QJsonObject stored = storeSession();
    auto client = makeClient();
    runTask(client->start());
    runTask(client->auth().signOut());

    EXPECT_FALSE(client->auth().currentSession());
    EXPECT_FALSE(storedSession());
    EXPECT_EQ(eventKinds().last(), AuthChangeEvent::signedOut);
    ASSERT_EQ(backend.requestCount("POST", "/auth/v1/logout"), 1);
    // The request is authorized by the very session it ends, so the token has to be read before
    // the local session is cleared.
    EXPECT_EQ(backend.requestsTo("POST", "/auth/v1/logout")[0].headers.value("authorization"),
              "Bearer " + stored.value("access_token").toString().toUtf8());
    // The sign-out counts at the server too: the old access token no longer leads to a user.
    EXPECT_FALSE(backend.userForAccessToken(stored.value("access_token").toString()));
}

// The local session goes even when the server could not be told, and that is a sign-out that succeeded: the
// server's failure reaches the log only.
TEST_F(HostedClientTest, SignOutClearsLocallyWhenTheServerFails) {
    // A port taken and given back at once provides the address for the round without an answer.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString deadUrl = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    struct Case {
        const char* name;
        bool deadServer;
    };
    const Case cases[] = {{"server error", false}, {"no answer", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeSession();
        events.clear();
        backend.scriptStatuses(QStringLiteral("/auth/v1/logout"), {500});
        auto client = makeClient(false, c.deadServer ? deadUrl : QString());
        runTask(client->start());
        // Captured only after start(), so the line looked for must come from the sign-out.
        LogCapture log;
        EXPECT_NO_THROW(runTask(client->auth().signOut()));
        EXPECT_TRUE(log.contains(QStringLiteral("the server's sign-out failed"))) << log.lines().join('\n').toStdString();
        EXPECT_FALSE(client->auth().currentSession());
        EXPECT_FALSE(storedSession());
        EXPECT_EQ(eventKinds().last(), AuthChangeEvent::signedOut);
        // The script is emptied because the round against the dead address never reaches the
        // backend to use it.
        backend.scriptStatuses(QStringLiteral("/auth/v1/logout"), {});
    }
}

// A server that takes the connection and never answers (stopped, not gone) holds the sign-out up for a
// moment only, not for the whole receive limit of a request: the session ends on this device all the same.
TEST_F(HostedClientTest, SignOutWaitsOnlyAMomentForAServerThatDoesNotAnswer) {
    QTcpServer stalled; // accepts through its backlog, reads nothing, answers nothing
    ASSERT_TRUE(stalled.listen(QHostAddress::LocalHost, 0));
    storeSession();
    auto client = makeClient(false, QStringLiteral("http://127.0.0.1:%1").arg(stalled.serverPort()));
    runTask(client->start());

    // Only started here, not run to its end: the time limit follows the fake clock, and nobody
    // would move that clock while runTask() waited.
    QCoro::Task<void> signOut = client->auth().signOut();
    std::chrono::milliseconds moved{0};
    // Each turn gives the event loop 20 ms of real time and the clock 250 ms. At most 24 turns
    // reach 6 s of clock time in roughly half a second.
    while (!signOut.isReady() && moved < 6s) {
        QTest::qWait(20);
        advance(250ms);
        moved += 250ms;
    }
    // Leaves a last real second for a completion that is already on its way through the event
    // loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return signOut.isReady(); }, 1000))
        << "still waiting for the server after " << moved.count() << " ms of the clock";
    // Running the finished task brings out an exception it may hold, which isReady() alone would
    // not show.
    EXPECT_NO_THROW(runTask(std::move(signOut)));
    EXPECT_FALSE(client->auth().currentSession());
    EXPECT_FALSE(storedSession());
    EXPECT_EQ(eventKinds().last(), AuthChangeEvent::signedOut);
}

// No token, refresh token or key reaches a log line, even on the failure paths.
TEST_F(HostedClientTest, SecretsNeverReachTheLog) {
    // Opened first, so that storing, starting and refreshing are all covered.
    LogCapture log;
    const QJsonObject stored = storeSession();
    auto client = makeClient(true);
    runTask(client->start());
    // First failure path: the refresh of the expired session is answered with 400.
    backend.scriptStatuses(QStringLiteral("/auth/v1/token"), {400});
    advance(2h);
    runTask(client->accessToken());
    // Second failure path: a stored value that has a token but no user can't be read, and the line
    // logged about it must not quote the value.
    storage.setValues(
        {{HostedAuthClient::kSessionKey, QStringLiteral("{\"access_token\":\"secret-garbage\"}")}});
    auto second = makeClient();
    runTask(second->start());
    for (const QString& line : log.lines()) {
        for (const QString& secret :
             {stored.value("access_token").toString(), stored.value("refresh_token").toString(),
              FakeHostedBackend::kAnonKey, QStringLiteral("secret-garbage")})
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
    // Guards against an empty pass: without any captured line the loop above would have checked
    // nothing.
    EXPECT_FALSE(log.lines().isEmpty());
}

} // namespace
