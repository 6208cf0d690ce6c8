/*
 * Covers signing in through the browser or with an id token, and what a signed-in user can then
 * change or call. In the browser flow signInWithOAuth() builds an authorize address and hands it
 * to the URL opener, and the fixture keeps it in a list. The fake backend's approveAuthorize()
 * turns that address into the callback a browser would bring back, and handleCallback() exchanges
 * its code for a session. A state value inside the redirect address ties a callback to the waiting
 * flow, so tests that write callbacks by hand first read the state from the opened address. The
 * last tests send links through the channel that feeds the callback router.
 */
#include "hosted_fixture.h"

#include "core/channels/channel_registry.h"
#include "core/channels/event_channel.h"
#include "core/errors/app_exception.h"
#include "data/remote/hosted/auth_callback_router.h"
#include "data/remote/hosted/browser_flow_declined.h"
#include "data/remote/hosted/hosted_errors.h"
#include "data/remote/hosted/hosted_functions_client.h"
#include "data/remote/hosted/pkce.h"
#include "support/run_task.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QUrlQuery>

using namespace qm;
using namespace qmtest;
using namespace std::chrono_literals;

namespace {

// Decodes the value fully, which redirect_to needs: it is an address with a query of its own and
// must be readable as a URL again. A missing key gives an empty string.
QString queryValue(const QUrl& url, const QString& key) {
    return QUrlQuery(url.query()).queryItemValue(key, QUrl::FullyDecoded);
}

TEST(PkceTest, ChallengeMatchesTheReferenceVector) {
    // The worked example of RFC 7636, appendix B: a known verifier and its S256 challenge.
    EXPECT_EQ(Pkce::challengeFor(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST(PkceTest, GeneratedVerifiersAreLongRandomAndUnreserved) {
    const Pkce first = Pkce::generate();
    const Pkce second = Pkce::generate();
    EXPECT_NE(first.verifier, second.verifier);
    for (const Pkce& pkce : {first, second}) {
        // Length and characters keep to what RFC 7636 allows for a verifier, so that a server
        // following it accepts them.
        EXPECT_GE(pkce.verifier.size(), 43);
        EXPECT_LE(pkce.verifier.size(), 128);
        for (const QChar c : pkce.verifier)
            EXPECT_TRUE(c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u'.' || c == u'~')
                << int(c.unicode());
        // The pair has to belong together, because the server recomputes the challenge from the
        // verifier when the code is exchanged.
        EXPECT_EQ(pkce.challenge, Pkce::challengeFor(pkce.verifier));
    }
}

TEST_F(HostedClientTest, BrowserSignInExchangesTheCallbackCodeOnce) {
    auto client = makeClient();
    runTask(client->start());
    ASSERT_TRUE(runTask(
        client->auth().signInWithOAuth(QStringLiteral("google"), kCallback,
                                       {{QStringLiteral("prompt"), QStringLiteral("select_account")}})));
    ASSERT_EQ(opened.size(), 1);
    const QUrl authorize = opened[0];
    EXPECT_EQ(authorize.path(), "/auth/v1/authorize");
    EXPECT_EQ(queryValue(authorize, "provider"), "google");
    const QUrl redirect(queryValue(authorize, "redirect_to"));
    // The flow adds its state to the redirect address as a query, so the query is removed before
    // the comparison with the plain callback.
    EXPECT_EQ(redirect.adjusted(QUrl::RemoveQuery).toString(), kCallback);
    EXPECT_GE(queryValue(redirect, "state").size(), 32) << "the callback carries the flow's own state";
    EXPECT_EQ(queryValue(authorize, "code_challenge_method"), "s256");
    EXPECT_EQ(queryValue(authorize, "prompt"), "select_account");
    EXPECT_TRUE(backend.requests().isEmpty()) << "the browser, not the client, opens the authorize address";

    const QUrl callback = backend.approveAuthorize(authorize);
    ASSERT_TRUE(client->auth().isAuthCallback(callback));
    // The first callback uses the flow up. The second one finds nothing waiting, and the request
    // count below shows that its code is not exchanged again.
    EXPECT_TRUE(runTask(client->auth().handleCallback(callback)));
    EXPECT_FALSE(runTask(client->auth().handleCallback(callback))) << "a repeated callback is refused";

    ASSERT_EQ(backend.requestCount("POST", "/auth/v1/token"), 1);
    const FakeHostedRequest exchange = backend.requestsTo("POST", "/auth/v1/token")[0];
    EXPECT_EQ(exchange.queryValue("grant_type"), "pkce");
    EXPECT_EQ(exchange.json().value("auth_code").toString(), queryValue(callback, "code"));
    // Ties the two halves of the flow together: hashing the verifier sent with the code must give
    // the challenge that went out in the authorize address.
    EXPECT_EQ(Pkce::challengeFor(exchange.json().value("code_verifier").toString()),
              queryValue(authorize, "code_challenge"));
    ASSERT_TRUE(client->auth().currentSession());
    EXPECT_EQ(eventKinds().last(), AuthChangeEvent::signedIn);
    EXPECT_TRUE(storedSession());
}

TEST_F(HostedClientTest, AuthorizeRouteRedirectsToTheCallback) {
    auto client = makeClient();
    // The client has not been started here: a browser flow can begin without restoring a session
    // first.
    ASSERT_TRUE(runTask(client->auth().signInWithOAuth(QStringLiteral("apple"), kCallback, {})));
    QNetworkAccessManager network;
    QNetworkRequest request(opened[0]);
    // Redirects are not followed, so the 302 and its Location header stay readable; the target is
    // the application's own address and nothing to fetch over HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const std::unique_ptr<QNetworkReply> reply(network.get(request));
    waitUntil([&] { return reply->isFinished(); });
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 302);
    const QUrl callback(QString::fromUtf8(reply->rawHeader("Location")));
    EXPECT_TRUE(client->auth().isAuthCallback(callback));
    EXPECT_TRUE(runTask(client->auth().handleCallback(callback)));
}

// Callbacks of the flow's own window (they carry its state) that report an error or carry no code end it;
// so do callbacks of another address, and any callback when no flow waits.
TEST_F(HostedClientTest, CallbacksThatDoNotBelongToTheFlowAreRefused) {
    struct Case {
        const char* name;
        bool startFlow;
        QString callback; // "STATE" stands for the waiting flow's state
    };
    // Where a flow waits, the callback carries its state, so it is turned down for its content or
    // address and not as a forgery. Each row must raise browserFlowFailed exactly once, while a
    // callback with a wrong state raises nothing.
    const Case cases[] = {
        {"provider error", true,
         kCallback + QStringLiteral("?state=STATE&error=server_error&error_description=Provider+down")},
        {"error in the fragment", true, kCallback + QStringLiteral("?state=STATE#error=server_error")},
        {"other scheme", true, QStringLiteral("evil.example://login-callback?code=stolen&state=STATE")},
        {"other host", true, QStringLiteral("app.quillmere.dev://join?code=abc&state=STATE")},
        {"no code", true, kCallback + QStringLiteral("?state=STATE")},
        {"no flow waiting", false, kCallback + QStringLiteral("?code=abc")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        auto client = makeClient();
        runTask(client->start());
        QString state;
        if (c.startFlow) {
            ASSERT_TRUE(runTask(client->auth().signInWithOAuth(QStringLiteral("google"), kCallback, {})));
            // Two queries are unpacked: redirect_to from the authorize address, then state from
            // that redirect.
            state = queryValue(QUrl(queryValue(opened.last(), "redirect_to")), "state");
        }
        // Created after the flow has started, so it counts only what the callback causes.
        QSignalSpy failed(&client->auth(), &HostedAuthClient::browserFlowFailed);
        // The state is known only once the flow runs, so it is filled in here. In the round
        // without a flow it is empty, and that callback has no placeholder to replace.
        EXPECT_FALSE(runTask(client->auth().handleCallback(
            QUrl(QString(c.callback).replace(QStringLiteral("STATE"), state)))));
        EXPECT_EQ(failed.count(), 1);
        EXPECT_FALSE(client->auth().currentSession());
    }
    // Checked once for all rounds: none of the codes, not even those that came with the right
    // state, was exchanged.
    EXPECT_EQ(backend.requestCount("POST", "/auth/v1/token"), 0);
}

// The user declining at the provider ends the flow as a cancellation, not as a failure.
TEST_F(HostedClientTest, AConsentDeclinedAtTheProviderEndsTheFlowAsCancelled) {
    auto client = makeClient();
    runTask(client->start());
    ASSERT_TRUE(runTask(client->auth().signInWithOAuth(QStringLiteral("google"), kCallback, {})));
    // Declining is believed only from a callback with the flow's own state, so the state is read
    // from the opened address first.
    const QString state = queryValue(QUrl(queryValue(opened.last(), "redirect_to")), "state");
    QSignalSpy failed(&client->auth(), &HostedAuthClient::browserFlowFailed);
    const QUrl declined(kCallback + QStringLiteral("?state=") + state +
                        QStringLiteral("&error=access_denied&error_description=The+user+denied+the+request"));
    EXPECT_FALSE(runTask(client->auth().handleCallback(declined)));
    ASSERT_EQ(failed.count(), 1);
    // The first argument of the first signal. Listeners can compare it with this fixed reason to
    // tell a refusal by the user from a failure.
    EXPECT_EQ(failed.at(0).at(0).toString(), browserFlowDeclinedReason());
    // The flow is over: the same callback again is refused as one that no flow waits for.
    EXPECT_FALSE(runTask(client->auth().handleCallback(declined)));
    ASSERT_EQ(failed.count(), 2);
    // The second signal gives another reason, so a repeated callback isn't reported as the user
    // declining again.
    EXPECT_NE(failed.at(1).at(0).toString(), browserFlowDeclinedReason());
    EXPECT_FALSE(client->auth().currentSession());
    EXPECT_EQ(backend.requestCount("POST", "/auth/v1/token"), 0);
}

// Any page can open the registered scheme with a callback address. Without the waiting flow's state it is
// ignored: no code is exchanged, nothing fails, and the real callback still completes the sign-in.
TEST_F(HostedClientTest, AForgedCallbackIsIgnoredAndTheWaitingSignInGoesOn) {
    auto client = makeClient();
    runTask(client->start());
    ASSERT_TRUE(runTask(client->auth().signInWithOAuth(QStringLiteral("google"), kCallback, {})));
    // Stays at zero through the whole loop: if a forged callback raised the signal, any page could
    // make a running sign-in look failed.
    QSignalSpy failed(&client->auth(), &HostedAuthClient::browserFlowFailed);
    // Covers a missing state, a guessed one, an error without a state, an empty state and a bare
    // address. The empty state must count as no match, and the error must not end the flow.
    const QString forged[] = {
        kCallback + QStringLiteral("?code=attacker-code"),
        kCallback + QStringLiteral("?code=attacker-code&state=guessed"),
        kCallback + QStringLiteral("?error=access_denied&error_description=Denied"),
        kCallback + QStringLiteral("?state=&code=attacker-code"),
        kCallback,
    };
    for (const QString& callback : forged) {
        SCOPED_TRACE(callback.toStdString());
        // Each address is recognized as a callback, so it is the state check and not the address
        // check that turns it away.
        ASSERT_TRUE(client->auth().isAuthCallback(QUrl(callback)));
        EXPECT_FALSE(runTask(client->auth().handleCallback(QUrl(callback))));
    }
    EXPECT_EQ(failed.count(), 0);
    EXPECT_EQ(backend.requestCount("POST", "/auth/v1/token"), 0);

    // The address from before the loop still works, which shows that the five refusals left the
    // waiting flow and its verifier as they were.
    EXPECT_TRUE(runTask(client->auth().handleCallback(backend.approveAuthorize(opened[0]))));
    EXPECT_TRUE(client->auth().currentSession());
    EXPECT_EQ(eventKinds().last(), AuthChangeEvent::signedIn);
}

// Only the latest flow may complete: the callback of a replaced flow carries the old state and is ignored.
TEST_F(HostedClientTest, CallbackOfAReplacedFlowIsIgnoredAndTheLatestCompletes) {
    auto client = makeClient();
    runTask(client->start());
    ASSERT_TRUE(runTask(client->auth().signInWithOAuth(QStringLiteral("google"), kCallback, {})));
    // Starting again replaces the waiting flow, while both authorize addresses remain in the list.
    ASSERT_TRUE(runTask(client->auth().signInWithOAuth(QStringLiteral("google"), kCallback, {})));
    // The backend approves the old address too, so the stale callback is complete in itself; only
    // its state differs from that of the waiting flow.
    const QUrl staleCallback = backend.approveAuthorize(opened[0]);
    QSignalSpy failed(&client->auth(), &HostedAuthClient::browserFlowFailed);
    EXPECT_FALSE(runTask(client->auth().handleCallback(staleCallback)));
    EXPECT_EQ(failed.count(), 0);
    EXPECT_FALSE(client->auth().currentSession());
    EXPECT_EQ(backend.requestCount("POST", "/auth/v1/token"), 0);
    const QUrl laterCallback = backend.approveAuthorize(opened[1]);
    EXPECT_TRUE(runTask(client->auth().handleCallback(laterCallback)));
    EXPECT_TRUE(client->auth().currentSession());
}

TEST_F(HostedClientTest, BrowserThatCannotOpenStartsNoFlow) {
    auto client = makeClient();
    // An opener that returns false reports that no browser could be started.
    client->auth().setUrlOpener([](const QUrl&) { return false; });
    EXPECT_FALSE(runTask(client->auth().signInWithOAuth(QStringLiteral("google"), kCallback, {})));
    // A flow left waiting would accept or at least examine a callback; here none exists, so the
    // call is refused although a code is present.
    EXPECT_FALSE(runTask(client->auth().handleCallback(QUrl(kCallback + QStringLiteral("?code=abc")))));
}

TEST_F(HostedClientTest, IdTokenSignInStartsASession) {
    // The backend has to know the token and its nonce beforehand; it answers an unknown token with
    // an error, as the next test shows.
    backend.acceptIdToken(QStringLiteral("google-id-token"), userId, QStringLiteral("raw-nonce"));
    auto client = makeClient();
    runTask(client->start());
    const HostedSession session = runTask(client->auth().signInWithIdToken(
        QStringLiteral("google"), QStringLiteral("google-id-token"), QStringLiteral("raw-nonce")));
    EXPECT_EQ(session.user.id, userId);
    EXPECT_EQ(eventKinds().last(), AuthChangeEvent::signedIn);
    // The stored copy holds the same token as the returned session, so a restart would restore
    // this sign-in.
    EXPECT_EQ(storedSession()->value("access_token").toString(), session.accessToken);
    const FakeHostedRequest request = backend.requestsTo("POST", "/auth/v1/token")[0];
    EXPECT_EQ(request.queryValue("grant_type"), "id_token");
    EXPECT_EQ(request.json().value("provider").toString(), "google");
    EXPECT_EQ(request.json().value("nonce").toString(), "raw-nonce");
    EXPECT_EQ(request.headers.value("apikey"), FakeHostedBackend::kAnonKey.toUtf8());
}

TEST_F(HostedClientTest, RejectedIdTokenCarriesTheServersStatusAndMessage) {
    auto client = makeClient();
    runTask(client->start());
    try {
        // This token was never announced through acceptIdToken(), so the backend refuses it.
        runTask(client->auth().signInWithIdToken(QStringLiteral("apple"), QStringLiteral("forged-id-token"),
                                                 QStringLiteral("nonce")));
        ADD_FAILURE() << "accepted";
    } catch (const AuthException& e) {
        EXPECT_EQ(e.statusCode(), 400);
        EXPECT_EQ(e.message(), "Bad ID token");
        EXPECT_EQ(e.errorCode(), "bad_jwt");
        // Exception texts easily end up in logs, so this one must not repeat the token that was
        // sent.
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains("forged-id-token"));
    }
    EXPECT_FALSE(client->auth().currentSession());
}

TEST_F(HostedClientTest, MetadataUpdateReplacesTheSessionUser) {
    storeSession();
    auto client = makeClient();
    runTask(client->start());
    QJsonObject metadata{{QStringLiteral("display_name"), QStringLiteral("Ada")}};
    const HostedUser user = runTask(client->auth().updateUserMetadata(metadata));
    EXPECT_EQ(user.userMetadata.value("display_name").toString(), "Ada");
    // The change has to show in three places: the returned user, the user of the current session,
    // and the stored session checked last, from which the next start would restore.
    EXPECT_EQ(client->auth().currentUser()->userMetadata.value("display_name").toString(), "Ada");
    EXPECT_EQ(eventKinds().last(), AuthChangeEvent::userUpdated);
    EXPECT_EQ(backend.requestsTo("PUT", "/auth/v1/user")[0].json().value("data").toObject(), metadata);
    EXPECT_EQ(
        storedSession()->value("user").toObject().value("user_metadata").toObject().value("display_name"),
        "Ada");
}

TEST_F(HostedClientTest, IdentitiesAreLinkedThroughTheBrowserAndUnlinked) {
    storeSession();
    auto client = makeClient();
    runTask(client->start());
    ASSERT_EQ(client->auth().userIdentities().size(), 1);

    // Unlike signInWithOAuth(), which sends no request itself, linking first asks the backend for
    // the authorize address and then opens what it gets.
    runTask(client->auth().linkIdentity(QStringLiteral("apple"), kCallback,
                                        {{QStringLiteral("prompt"), QStringLiteral("login")}}));
    const FakeHostedRequest authorize = backend.requestsTo("GET", "/auth/v1/user/identities/authorize")[0];
    EXPECT_EQ(authorize.queryValue("provider"), "apple");
    EXPECT_EQ(authorize.queryValue("prompt"), "login");
    EXPECT_EQ(authorize.queryValue("code_challenge_method"), "s256");
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(runTask(client->auth().handleCallback(backend.approveAuthorize(opened[0]))));
    // Linking completes through the same handleCallback() as a sign-in but is announced as
    // userUpdated, since the user was signed in all along.
    EXPECT_EQ(eventKinds().last(), AuthChangeEvent::userUpdated);
    const QList<HostedIdentity> identities = client->auth().userIdentities();
    ASSERT_EQ(identities.size(), 2);
    EXPECT_EQ(identities[1].provider, "apple");

    // Removes the identity the user began with, which leaves only the newly linked one, first in
    // the list.
    runTask(client->auth().unlinkIdentity(identities[0]));
    EXPECT_EQ(backend.requestCount("DELETE", "/auth/v1/user/identities/" + identities[0].identityId), 1);
    ASSERT_EQ(client->auth().userIdentities().size(), 1);
    EXPECT_EQ(client->auth().userIdentities()[0].provider, "apple");

    // The server refuses to remove the last identity with a 422, which reaches the caller as an
    // exception.
    try {
        runTask(client->auth().unlinkIdentity(client->auth().userIdentities()[0]));
        ADD_FAILURE() << "the last identity was unlinked";
    } catch (const AuthException& e) {
        EXPECT_EQ(e.statusCode(), 422);
    }
}

TEST_F(HostedClientTest, DeleteAccountFunctionAnswersAnyStatus) {
    for (const int status : {200, 500, 403}) {
        SCOPED_TRACE(status);
        // Each round needs a new user, because the round answered with 200 really deletes its own.
        const QString user = backend.addUser(QStringLiteral("gone@example.com"));
        // storeSession() makes the session for the fixture's userId, so that is switched to the
        // new user first.
        userId = user;
        const QJsonObject stored = storeSession();
        backend.setDeleteAccountStatus(status);
        auto client = makeClient();
        runTask(client->start());
        const FunctionResponse response =
            runTask(client->functions().invoke(QStringLiteral("delete-account")));
        // An error status is an ordinary response that the caller inspects; nothing is thrown as
        // long as the server answers.
        EXPECT_EQ(response.status, status);
        EXPECT_EQ(backend.hasUser(user), status != 200);
        // Requests pile up over the rounds, so the last one belongs to this round.
        const FakeHostedRequest request = backend.requestsTo("POST", "/functions/v1/delete-account").last();
        // The call passes no body, yet an empty JSON object is sent, in line with the JSON content
        // type checked next.
        EXPECT_EQ(request.body, "{}");
        EXPECT_EQ(request.headers.value("content-type"), "application/json");
        EXPECT_EQ(request.headers.value("authorization"),
                  "Bearer " + stored.value("access_token").toString().toUtf8());
    }
}

TEST_F(HostedClientTest, FunctionWithoutAnAnswerIsAClientError) {
    // With the port closed again nothing answers, which is the one outcome that has no status to
    // return and so must throw.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString deadUrl = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    auto client = makeClient(false, deadUrl);
    EXPECT_THROW(runTask(client->functions().invoke(QStringLiteral("delete-account"))),
                 FunctionsClientException);
}

} // namespace

namespace {

// The host's side of the app-links channel: hands opened URLs to whoever listens.
class FakeHostLinks final : public StreamHandler {
public:
    // Keeps the listener's sink for open(); onCancel() replaces it with an empty one, so links
    // reach a listener only between these two calls.
    void onListen(const QVariant&, EventSink sink) override { m_sink = std::move(sink); }
    void onCancel(const QVariant&) override { m_sink = EventSink(); }
    void open(const QString& url) const { m_sink.success(url); }

private:
    EventSink m_sink;
};

TEST_F(HostedClientTest, OpenedCallbackLinkCompletesTheBrowserSignIn) {
    ChannelRegistry registry;
    const std::shared_ptr<EventChannel> channel = registry.eventChannel(QStringLiteral("links"));
    FakeHostLinks host;
    // Installed before the router is made, so that the host already has a sink when the first link
    // is opened.
    channel->setStreamHandler(&host);
    auto client = makeClient();
    runTask(client->start());
    AuthCallbackRouter router(client->auth(), channel);
    QList<QUrl> others;
    router.setOtherLinkHandler([&](const QString& link) { others.append(QUrl(link)); });

    ASSERT_TRUE(runTask(client->auth().signInWithOAuth(QStringLiteral("google"), kCallback, {})));
    // An ordinary link opened while a sign-in waits must go to the other handler and leave the
    // flow alone; the callback that follows still completes it.
    host.open(QStringLiteral("app.quillmere.dev://join/invite-token"));
    host.open(backend.approveAuthorize(opened[0]).toString());
    // The router handles the callback by itself and gives the test no task to run, so the
    // session's arrival is what shows the end.
    waitUntil([&] { return client->auth().currentSession().has_value(); });
    EXPECT_EQ(others, QList<QUrl>{QUrl(QStringLiteral("app.quillmere.dev://join/invite-token"))});
    EXPECT_EQ(eventKinds().last(), AuthChangeEvent::signedIn);
    // The host is a local declared after the channel and is destroyed before it, so the channel
    // must let go of it first.
    channel->setStreamHandler(nullptr);
}

TEST_F(HostedClientTest, LinksOpenedBeforeAHandlerIsSetAreHandedOverExactlyOnceItIs) {
    ChannelRegistry registry;
    const std::shared_ptr<EventChannel> channel = registry.eventChannel(QStringLiteral("links"));
    FakeHostLinks host;
    channel->setStreamHandler(&host);
    auto client = makeClient();
    runTask(client->start());
    AuthCallbackRouter router(client->auth(), channel);

    // A launch argument arrives during start-up, before anything takes other links; its text is kept as it
    // came.
    const QString early = QStringLiteral("https://example.com/a%2Fb?q=%7E");
    host.open(early);
    QStringList others;
    // Held links are handed over while the handler is being set; the next line checks them without
    // running the event loop.
    router.setOtherLinkHandler([&](const QString& link) { others.append(link); });
    EXPECT_EQ(others, QStringList{early});

    // An empty handler puts the router back to holding links.
    router.setOtherLinkHandler({});
    // Opens five links more than the router holds. The first ones are kept and the five latest are
    // dropped, so the list starts at 0. It also shows that the early link, already delivered, does
    // not come a second time.
    for (int i = 0; i < AuthCallbackRouter::kMaxHeldLinks + 5; ++i)
        host.open(QStringLiteral("https://example.com/%1").arg(i));
    QStringList later;
    router.setOtherLinkHandler([&](const QString& link) { later.append(link); });
    ASSERT_EQ(later.size(), AuthCallbackRouter::kMaxHeldLinks);
    EXPECT_EQ(later.first(), QStringLiteral("https://example.com/0"));
    channel->setStreamHandler(nullptr);
}

} // namespace

namespace {

// An identity id is one encoded path segment: it can never address another route of the hosted backend.
TEST_F(HostedClientTest, AnIdentityIdNeverLeavesItsPathSegment) {
    storeSession();
    auto client = makeClient();
    runTask(client->start());
    HostedIdentity hostile;
    // Put into the path as it is, this would climb from /auth/v1/user/identities/x over three
    // levels to /auth/v1/logout. With the slashes encoded it remains a single segment.
    hostile.identityId = QStringLiteral("x/../../../logout");
    hostile.provider = QStringLiteral("google");
    // No route of the server takes it (the server knows no such identity); above all not the sign-out.
    EXPECT_THROW(runTask(client->auth().unlinkIdentity(hostile)), AuthException);
    EXPECT_TRUE(backend.requests().isEmpty());

    // ".." would be the user itself ("/auth/v1/user"): nothing is sent.
    for (const QString& unusable : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
        hostile.identityId = unusable;
        EXPECT_THROW(runTask(client->auth().unlinkIdentity(hostile)), ValidationException);
    }
    EXPECT_TRUE(backend.requests().isEmpty());
    // The session outlives all the attempts, so none of them worked as a sign-out.
    EXPECT_TRUE(client->auth().currentSession());
}

} // namespace
