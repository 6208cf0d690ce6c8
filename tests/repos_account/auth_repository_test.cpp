/*
 * Tests the account repository together with a real hosted client: signing in by browser or native
 * sheet, signing out, deleting the account, and linking identities. A browser sign-in goes from
 * the repository to the client's URL opener, which the fixture answers, and back through the
 * client's callback; the resulting session is then compared with the tokens in secure storage. Two
 * fake clocks keep the repository's waits apart from the client's own limits, and drive() moves
 * just the former while the network runs in real time. Failures are checked by type and text,
 * since a cancellation is treated differently from an error.
 */
#include "core/errors/app_exception.h"
#include "core/services/secure_storage_service.h"
#include "data/remote/hosted/hosted_auth_client.h"
#include "data/remote/hosted/hosted_client.h"
#include "data/remote/hosted/hosted_errors.h"
#include "data/remote/hosted/hosted_http.h"
#include "data/repositories/auth_repository_impl.h"
#include "data/repositories/auth_repository_native_sign_in.h"
#include "fakes/backend/fake_hosted_backend.h"
#include "fakes/in_memory_secure_storage.h"
#include "l10n/l10n.h"
#include "repos_account_fixture.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QLocale>
#include <QTcpServer>
#include <QTimer>
#include <QUrlQuery>

using namespace qm;
using namespace qmtest;
using namespace std::chrono_literals;

namespace {

const QString kCallback = QStringLiteral("app.quillmere.dev://login-callback");

// A platform sign-in sheet that answers what the test sets.
class FakeNativeSignIn final : public AuthRepositoryNativeSignIn {
public:
    // Both providers report a native sheet, so a repository given this object tries the sheet
    // before the browser.
    bool hasGoogle() const override { return true; }
    bool hasApple() const override { return true; }
    QCoro::Task<QString> googleIdToken(QString hashedNonce) override {
        hashedNonces << hashedNonce;
        // A throw inside the coroutine reaches the repository when it awaits the task, not when it
        // makes the call.
        if (failure)
            throw *failure;
        co_return idToken;
    }
    // Both sheets share one path, so failure and idToken steer Apple as well, and its nonces land
    // in the same list.
    QCoro::Task<QString> appleIdToken(QString hashedNonce) override { return googleIdToken(hashedNonce); }
    QCoro::Task<void> disconnectGoogle() override {
        ++disconnects;
        co_return;
    }
    QCoro::Task<void> signOutGoogle() override { co_return; }

    std::optional<NativeSignInFailure> failure;
    QString idToken = QStringLiteral("native-id-token");
    QStringList hashedNonces;
    int disconnects = 0;
};

// The auth repository over a hosted client of the fake hosted backend on loopback. The browser that the
// sign-in opens approves at once (or refuses, or never comes back) and hands its callback to the client.
// The repository's waits and the server's clock run on `waits`, which drive() moves on; the client's own
// limits run on `clock`, which stays put.
class AuthRepositoryTest : public ::testing::Test {
protected:
    // refuses and declines both return with an error in the callback, server_error and
    // access_denied; neverReturns opens but sends no callback, and cannotOpen reports at once that
    // nothing was opened.
    enum class Browser { approves, refuses, declines, neverReturns, cannotOpen };

    void SetUp() override {
        ASSERT_TRUE(backend.listen());
        backend.followClock(&waits);
        // The name has spaces around it, and the tests expect the display name without them.
        userId = backend.addUser(QStringLiteral("reader@example.com"), QStringLiteral("google"),
                                 QJsonObject{{"full_name", "  Ada Reader "}});
        backend.setAuthorizeUser(QStringLiteral("google"), userId);
        backend.setAuthorizeUser(QStringLiteral("apple"), userId);
        HostedClient::Config config{backend.url().toString(), FakeHostedBackend::kAnonKey, kCallback, false};
        hosted = std::make_unique<HostedClient>(config, storage, clock,
                                                std::make_unique<HostedHttp>(config.anonKey, clock));
        hosted->auth().setUrlOpener([this](const QUrl& url) { return openBrowser(url); });
        runTask(hosted->start());
        makeRepository();
    }

    void makeRepository(std::shared_ptr<FakeNativeSignIn> native = {},
                        AuthRepositoryImpl::Options options = {}) {
        // Without a native sheet the repository goes to the browser. Making a new repository
        // leaves the client, its session and the storage as they are.
        options.nativeSignIn = native;
        options.prepareNetwork = [this]() -> QCoro::Task<void> {
            ++networkPreparations;
            co_return;
        };
        repository = std::make_unique<AuthRepositoryImpl>(*hosted, storage, waits, options);
    }

    bool openBrowser(const QUrl& url) {
        opened << url;
        if (browser == Browser::cannotOpen)
            return false;
        if (browser == Browser::neverReturns)
            return true;
        QUrl callback = backend.approveAuthorize(url);
        if (browser == Browser::refuses || browser == Browser::declines) {
            // The provider's refusal (or the user's "no" on its consent page) comes back to the callback
            // address with the flow's state.
            QUrlQuery query(callback.query());
            // Just the code is removed; the state must stay, or the client could not match the
            // callback to the flow that it started.
            query.removeAllQueryItems(QStringLiteral("code"));
            query.addQueryItem(QStringLiteral("error"), browser == Browser::declines
                                                            ? QStringLiteral("access_denied")
                                                            : QStringLiteral("server_error"));
            callback.setQuery(query);
        }
        // The callback is queued so that it arrives after the opener has returned, as from a real
        // browser. With the client as context object, the call is dropped if the client is gone by
        // then.
        QTimer::singleShot(0, hosted.get(), [this, callback] { hosted->auth().handleCallback(callback); });
        return true;
    }

    // Runs the task; whenever it waits on `waits` and nothing else happens for a moment, moves that clock on.
    template <typename T> T drive(QCoro::Task<T> task) {
        while (!task.isReady()) {
            // Real network traffic gets 2 ms first, and just when nothing is ready does the clock
            // move by 20 ms. Measured waits can therefore run past the configured ones, which is
            // why tests compare elapsed time with ranges.
            if (QTest::qWaitFor([&] { return task.isReady(); }, 2))
                break;
            if (waits.pendingCount() > 0)
                waits.advance(20ms);
            else if (!QTest::qWaitFor([&] { return task.isReady() || waits.pendingCount() > 0; }, 5000))
                break;
        }
        return runTask(std::move(task));
    }

    // Another exception type is not caught and fails the test on its way out; the final throw is
    // needed because there is no value to return.
    template <typename E, typename T> E driveFailure(QCoro::Task<T> task) {
        try {
            drive(std::move(task));
        } catch (const E& e) {
            return e;
        }
        ADD_FAILURE() << "no failure";
        throw std::runtime_error("no failure");
    }

    // Keys that are absent are left out, so an empty map means that all three are cleared and a
    // size of three that all are stored.
    QMap<QString, QString> storedTokens() const {
        QMap<QString, QString> tokens;
        for (const QString& key : {SecureStorageKeys::authAccessToken, SecureStorageKeys::authRefreshToken,
                                   SecureStorageKeys::authUserId})
            if (storage.values().contains(key))
                tokens.insert(key, storage.values().value(key));
        return tokens;
    }

    void signInByBrowser() { drive(repository->signInWithGoogle()); }

    FakeClock clock;
    FakeClock waits;
    FakeHostedBackend backend;
    InMemorySecureStorage storage;
    std::unique_ptr<HostedClient> hosted;
    std::unique_ptr<AuthRepositoryImpl> repository;
    QString userId;
    Browser browser = Browser::approves;
    QList<QUrl> opened;
    int networkPreparations = 0;
};

QString queryValue(const QUrl& url, const QString& key) {
    // Decoded fully because a value such as redirect_to is itself an address in percent-encoded
    // form.
    return QUrlQuery(url.query()).queryItemValue(key, QUrl::FullyDecoded);
}

TEST_F(AuthRepositoryTest, BrowserSignInWithPkceStoresTheTokensAndSignOutClearsThem) {
    // The same watch is kept over both sign-ins, so it must follow the session in and out twice.
    const auto state = repository->watchAuthState();
    ASSERT_TRUE(state->hasValue());
    EXPECT_EQ(state->current(), std::nullopt) << "the initial state without a session is signed out";
    EXPECT_EQ(runTask(repository->getCurrentUser()), std::nullopt);

    struct Case {
        const char* provider;
        std::function<QCoro::Task<UserEntity>()> signIn;
        const char* prompt;
    };
    const Case cases[] = {{"google", [&] { return repository->signInWithGoogle(); }, "select_account"},
                          {"apple", [&] { return repository->signInWithApple(); }, "login"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.provider);
        opened.clear();
        const UserEntity user = drive(c.signIn());
        EXPECT_EQ(user.id(), userId);
        EXPECT_EQ(user.email(), "reader@example.com");
        EXPECT_EQ(user.displayName(), "Ada Reader");
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(queryValue(opened[0], "provider"), c.provider);
        EXPECT_EQ(queryValue(opened[0], "prompt"), c.prompt);
        EXPECT_EQ(queryValue(opened[0], "code_challenge_method"), "s256");
        EXPECT_EQ(QUrl(queryValue(opened[0], "redirect_to")).adjusted(QUrl::RemoveQuery).toString(),
                  kCallback);
        // The repository's copies must match the client's session, not just exist.
        const HostedSession session = *hosted->auth().currentSession();
        EXPECT_EQ(storedTokens(),
                  (QMap<QString, QString>{{SecureStorageKeys::authAccessToken, session.accessToken},
                                          {SecureStorageKeys::authRefreshToken, session.refreshToken},
                                          {SecureStorageKeys::authUserId, userId}}));
        ASSERT_TRUE(state->current().has_value());
        EXPECT_EQ(state->current()->id(), userId);
        EXPECT_EQ(runTask(repository->getCurrentUser())->id(), userId);

        runTask(repository->signOut());
        EXPECT_TRUE(storedTokens().isEmpty());
        EXPECT_FALSE(hosted->auth().currentSession());
        EXPECT_EQ(state->current(), std::nullopt);
    }
    // One preparation for each browser sign-in; signing out and reading the user add none.
    EXPECT_EQ(networkPreparations, 2);
}

TEST_F(AuthRepositoryTest, BrowserFlowsThatDoNotSignInFailWithOurOwnText) {
    AuthRepositoryImpl::Options limits;
    // The polling and the wait for a change follow one another: 400 ms and 1000 ms make at least
    // 1400 ms for a browser that does not return, and 1500 ms leave room for the clock's steps.
    limits.sessionPollFor = 400ms;
    limits.authChangeWait = 1000ms;
    makeRepository({}, limits);
    struct Case {
        Browser browser;
        const char* cause;
        // An upper limit on the fake clock: 0 for a failure before any wait, and 200 for a
        // refusal, which must come before the 400 ms of polling are over.
        qint64 maxElapsedMs;
    };
    const Case cases[] = {
        {Browser::cannotOpen, "Failed to start OAuth sign-in flow for google", 0},
        // A refused callback ends the wait at once instead of after the whole limit.
        {Browser::refuses, "The browser sign-in ended without a session", 200},
        {Browser::neverReturns, "OAuth flow started but no authenticated session was established in time",
         1'500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        browser = c.browser;
        const qint64 start = waits.elapsedMs();
        const NetworkException failure = driveFailure<NetworkException>(repository->signInWithGoogle());
        // The message is the same for the three cases; what went wrong is kept in the cause.
        EXPECT_EQ(failure.message(), "Google sign-in did not complete");
        EXPECT_TRUE(causeText(failure.cause()).contains(c.cause)) << causeText(failure.cause()).toStdString();
        EXPECT_LE(waits.elapsedMs() - start, c.maxElapsedMs);
        if (c.browser == Browser::neverReturns) {
            EXPECT_GE(waits.elapsedMs() - start, 1'400) << "the polling, then the wait for a change";
        }
        EXPECT_TRUE(storedTokens().isEmpty());
    }
}

// "No" on the provider's consent page in the browser is the user's cancellation: it ends the wait at once
// with the provider's cancellation text, which the screens show nothing for.
TEST_F(AuthRepositoryTest, AConsentDeclinedInTheBrowserIsACancellation) {
    browser = Browser::declines;
    const qint64 start = waits.elapsedMs();
    const SignInCanceledException google =
        driveFailure<SignInCanceledException>(repository->signInWithGoogle());
    EXPECT_EQ(google.message(), "Google sign-in was canceled");
    const SignInCanceledException apple = driveFailure<SignInCanceledException>(repository->signInWithApple());
    EXPECT_EQ(apple.message(), "Apple sign-in was canceled");
    EXPECT_LE(waits.elapsedMs() - start, 400);
    EXPECT_TRUE(storedTokens().isEmpty());
    EXPECT_FALSE(hosted->auth().currentSession());
}

TEST_F(AuthRepositoryTest, SignInFailuresSpeakTheInterfaceLanguage) {
    browser = Browser::cannotOpen;
    L10n::instance().setLocale(QLocale(QStringLiteral("de")));
    // The browser cannot be opened, so the failure needs no wait and the plain failureOf is
    // enough.
    const NetworkException failure = failureOf<NetworkException>(repository->signInWithApple());
    // The locale is shared by the whole process, so it is set back before the check rather than
    // after it.
    L10n::instance().setLocale(QLocale(QStringLiteral("en")));
    EXPECT_EQ(failure.message(), "Die Anmeldung mit Apple wurde nicht abgeschlossen");
}

// A server that cannot be told is no failure of the sign-out: the session and the tokens are gone here.
TEST_F(AuthRepositoryTest, SignOutFailureOnTheServerStillSignsOutHere) {
    signInByBrowser();
    // ASSERT because the check for cleared tokens below would mean nothing if none had been
    // stored.
    ASSERT_EQ(storedTokens().size(), 3);
    backend.scriptStatuses(QStringLiteral("/auth/v1/logout"), {500});
    EXPECT_NO_THROW(runTask(repository->signOut()));
    EXPECT_TRUE(storedTokens().isEmpty());
    EXPECT_FALSE(hosted->auth().currentSession());
}

// The account signed in on another installation as well: signing out here ends this installation's session
// only. The other one still reads its user and refreshes its tokens.
TEST_F(AuthRepositoryTest, SignOutEndsOnlyThisInstallationsSession) {
    const QJsonObject elsewhere = backend.issueSession(userId);
    const QString otherAccess = elsewhere.value("access_token").toString();
    const QString otherRefresh = elsewhere.value("refresh_token").toString();
    signInByBrowser();
    // Copied now, because the client has no current session after the sign-out.
    const QString ownAccess = hosted->auth().currentSession()->accessToken;

    runTask(repository->signOut());

    const QList<FakeHostedRequest> logouts = backend.requestsTo("POST", "/auth/v1/logout");
    ASSERT_EQ(logouts.size(), 1);
    // The scope is what spares the other session: of the two live ones, one is left.
    EXPECT_EQ(logouts[0].queryValue("scope"), "local");
    EXPECT_FALSE(backend.userForAccessToken(ownAccess));
    EXPECT_EQ(backend.userForAccessToken(otherAccess), userId);
    EXPECT_TRUE(backend.isRefreshTokenLive(otherRefresh));
    EXPECT_EQ(backend.liveSessionCount(userId), 1);
}

TEST_F(AuthRepositoryTest, AccountDeletionStatuses) {
    struct Case {
        int status;
        const char* message;
        const char* cause;
    };
    // The order matters: the refused deletions leave user and session in place for the next case,
    // and the 200 removes them for good, which the last check builds on.
    const Case cases[] = {
        {500, "Failed to delete account", "Account deletion failed with status 500"},
        {403, "Failed to delete account", "Account deletion failed with status 403"},
        {200, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        if (!hosted->auth().currentSession())
            signInByBrowser();
        backend.setDeleteAccountStatus(c.status);
        if (c.message) {
            const NetworkException failure = failureOf<NetworkException>(repository->deleteAccount());
            EXPECT_EQ(failure.message(), c.message);
            EXPECT_TRUE(causeText(failure.cause()).contains(c.cause));
            EXPECT_EQ(storedTokens().size(), 3) << "nothing is cleared when the server refused";
            EXPECT_TRUE(backend.hasUser(userId));
        } else {
            runTask(repository->deleteAccount());
            EXPECT_FALSE(backend.hasUser(userId));
            EXPECT_TRUE(storedTokens().isEmpty());
            EXPECT_FALSE(hosted->auth().currentSession());
        }
    }
    const FakeHostedRequest request = backend.requestsTo("POST", "/functions/v1/delete-account").last();
    EXPECT_EQ(request.body, "{}");

    const NetworkException signedOut = failureOf<NetworkException>(repository->deleteAccount());
    EXPECT_EQ(signedOut.message(), "No authenticated user available for deletion");
}

TEST_F(AuthRepositoryTest, AnAccountTheServerDeletedIsReportedDeletedWhenTheSignOutFails) {
    // The server no longer knows the user, so its sign-out may refuse: the deletion still succeeded.
    signInByBrowser();
    backend.setDeleteAccountStatus(200);
    // The deletion succeeds and the sign-out after it fails; the tokens and the session must go
    // all the same.
    backend.scriptStatuses(QStringLiteral("/auth/v1/logout"), {500});
    runTask(repository->deleteAccount());
    EXPECT_FALSE(backend.hasUser(userId));
    EXPECT_TRUE(storedTokens().isEmpty());
    EXPECT_FALSE(hosted->auth().currentSession());
}

TEST_F(AuthRepositoryTest, AccountDeletionNeedsARecentSignInAndAReachableFunction) {
    signInByBrowser();
    // The limit is 600 s since the last sign-in; 601 s is the first whole second past it.
    waits.advance(601s);
    const ValidationException stale = failureOf<ValidationException>(repository->deleteAccount());
    EXPECT_EQ(stale.message(), "For security reasons, please sign in again before deleting your account.");
    EXPECT_EQ(backend.requestCount("POST", "/functions/v1/delete-account"), 0);

    runTask(repository->signOut());
    signInByBrowser();
    const QDateTime signedInAt =
        QDateTime::fromString(*hosted->auth().currentUser()->lastSignInAt, Qt::ISODateWithMs);
    // Moves to exactly 600 s after the sign-in, which is still allowed. If the clock already
    // stands 40 ms after it, 599,960 ms are added, since drive() may have moved the clock.
    waits.advance(std::chrono::milliseconds(waits.now().msecsTo(signedInAt.addSecs(600))));
    // The function is unreachable: the session's server is gone.
    QTcpServer closed;
    // Port 0 lets the system pick a free port; once it is closed again, connections to it are
    // normally refused, which gives a server that cannot be reached.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 deadPort = closed.serverPort();
    closed.close();
    HostedClient::Config config{QStringLiteral("http://127.0.0.1:%1").arg(deadPort),
                                FakeHostedBackend::kAnonKey, kCallback, false};
    // This client shares the storage, so start() finds the session of the signed-in one, though
    // its server is another.
    HostedClient unreachable(config, storage, clock, std::make_unique<HostedHttp>(config.anonKey, clock));
    runTask(unreachable.start());
    ASSERT_TRUE(unreachable.auth().currentSession()) << "the stored session is restored";
    // The same clock is passed on, so this repository sees the sign-in as 600 s old and gets as
    // far as the request.
    AuthRepositoryImpl offline(unreachable, storage, waits);
    EXPECT_EQ(backend.requestCount("POST", "/functions/v1/delete-account"), 0);
    const NetworkException failure = failureOf<NetworkException>(offline.deleteAccount());
    EXPECT_EQ(failure.message(), "Account deletion is currently unavailable. Try again later.");
}

TEST_F(AuthRepositoryTest, IdentitiesDisplayNameAndLinking) {
    signInByBrowser();
    const QList<AppUserIdentity> identities = runTask(repository->getUserIdentities());
    ASSERT_EQ(identities.size(), 1);
    EXPECT_EQ(identities[0].provider(), "google");

    const ValidationException only =
        failureOf<ValidationException>(repository->unlinkIdentity(identities[0]));
    EXPECT_EQ(only.message(), "Cannot unlink the only identity. Please link another method first.");
    // The identity list still has one entry, yet the answer is not the one about the only
    // identity: the lookup comes first.
    const AppUserIdentity stranger(
        AppUserIdentity::Fields{QStringLiteral("nobody"), QStringLiteral("apple"), {}});
    EXPECT_EQ(failureOf<ValidationException>(repository->unlinkIdentity(stranger)).message(),
              "Identity not found");

    // This error code is turned into the conflict type with its offer to merge, while the other
    // code further down gets the general failure.
    backend.scriptError(QStringLiteral("/auth/v1/user/identities/authorize"), 422,
                        QStringLiteral("identity_already_exists"),
                        QStringLiteral("Identity is already linked to another user"));
    const AccountConflictException conflict =
        failureOf<AccountConflictException>(repository->linkIdentity(AppOAuthProvider::google));
    EXPECT_EQ(conflict.provider(), "google");
    EXPECT_EQ(conflict.message(),
              "The google account is already linked to a different Quillmere profile. You can "
              "merge the two accounts to combine all your links into one.");

    backend.scriptError(QStringLiteral("/auth/v1/user/identities/authorize"), 500,
                        QStringLiteral("unexpected"), QStringLiteral("Database exploded at row 12"));
    const NetworkException other =
        failureOf<NetworkException>(repository->linkIdentity(AppOAuthProvider::apple));
    EXPECT_EQ(other.message(), "Failed to link identity") << "the server's text is not shown";

    runTask(repository->linkIdentity(AppOAuthProvider::apple));
    // Linking goes through the browser, so the second identity may appear after the call has
    // returned, once the callback is handled.
    waitUntil([&] { return runTask(repository->getUserIdentities()).size() == 2; });
    runTask(repository->unlinkIdentity(runTask(repository->getUserIdentities())[0]));
    EXPECT_EQ(runTask(repository->getUserIdentities())[0].provider(), "apple");

    runTask(repository->updateDisplayName(QStringLiteral("Ada L.")));
    EXPECT_EQ(runTask(repository->getCurrentUser())->displayName(), "Ada L.");
}

TEST_F(AuthRepositoryTest, NativeGoogleTokenIsRetriedOnTransientFailuresOnly) {
    auto native = std::make_shared<FakeNativeSignIn>();
    makeRepository(native);
    backend.acceptIdToken(native->idToken, userId);
    backend.scriptStatuses(QStringLiteral("/auth/v1/token"), {503, 503});

    const qint64 start = waits.elapsedMs();
    const UserEntity user = drive(repository->signInWithGoogle());
    EXPECT_EQ(user.id(), userId);
    EXPECT_TRUE(opened.isEmpty()) << "no browser";
    const QList<FakeHostedRequest> attempts = backend.requestsTo("POST", "/auth/v1/token");
    // Two failures and one success. The waits double, 280 ms and 560 ms, which makes 840 ms; the
    // limit of 1000 ms leaves room for the clock's steps but not for a third wait.
    ASSERT_EQ(attempts.size(), 3);
    EXPECT_GE(waits.elapsedMs() - start, 840) << "280 ms, then 560 ms between the attempts";
    EXPECT_LT(waits.elapsedMs() - start, 1000);
    // The sheet receives the SHA-256 of the nonce in hex and the server the raw nonce, so the
    // server can hash it and compare with the token.
    const QString rawNonce = attempts.last().json().value("nonce").toString();
    EXPECT_EQ(
        native->hashedNonces.last(),
        QString::fromLatin1(QCryptographicHash::hash(rawNonce.toUtf8(), QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(storedTokens().size(), 3);

    runTask(repository->signOut());
    EXPECT_EQ(native->disconnects, 1) << "the native session ends with the sign-out";
}

TEST_F(AuthRepositoryTest, NativeGoogleFailuresCancelOrFallBackToTheBrowser) {
    using Kind = NativeSignInFailure::Kind;
    struct Case {
        const char* name;
        std::optional<NativeSignInFailure> failure;
        bool acceptToken;
        bool browser;
    };
    // A cancellation ends the sign-in, while a faulty configuration and a refused token lead to
    // the browser. In the last case the sheet succeeds, but the backend was not told to accept its
    // token.
    const Case cases[] = {
        {"canceled", NativeSignInFailure(Kind::canceled, "user closed the sheet"), false, false},
        {"configuration", NativeSignInFailure(Kind::clientConfiguration, "no client id"), false, true},
        {"rejected token", std::nullopt, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto native = std::make_shared<FakeNativeSignIn>();
        native->failure = c.failure;
        makeRepository(native);
        opened.clear();
        // Requests of earlier rounds stay counted, so the check works with the difference.
        const int tokenCalls = backend.requestCount("POST", "/auth/v1/token");
        if (!c.browser) {
            const SignInCanceledException failure =
                failureOf<SignInCanceledException>(repository->signInWithGoogle());
            EXPECT_EQ(failure.message(), "Google sign-in was canceled");
            EXPECT_TRUE(opened.isEmpty());
            continue;
        }
        const UserEntity user = drive(repository->signInWithGoogle());
        EXPECT_EQ(user.id(), userId);
        EXPECT_EQ(opened.size(), 1);
        if (!c.failure) {
            EXPECT_EQ(backend.requestCount("POST", "/auth/v1/token"), tokenCalls + 2)
                << "a rejected identity token is not tried again; then the browser's code exchange";
        }
        runTask(repository->signOut());
    }
}

TEST_F(AuthRepositoryTest, NativeAppleCancellation) {
    auto native = std::make_shared<FakeNativeSignIn>();
    // An unknown failure of the Apple sheet is reported with the text for a cancellation.
    native->failure = NativeSignInFailure(NativeSignInFailure::Kind::unknown, "");
    makeRepository(native);
    EXPECT_EQ(failureOf<NetworkException>(repository->signInWithApple()).message(),
              "Apple sign-in was canceled");
    // The repository shares this object, so changing it is enough. The sheet now succeeds without
    // handing over a token, which has a text of its own.
    native->failure.reset();
    native->idToken.clear();
    EXPECT_EQ(failureOf<NetworkException>(repository->signInWithApple()).message(),
              "Apple did not confirm your identity. Please try again.");
}

// The application closes while a sign-out waits for the server: the repository goes first, and the sign-out
// that resumes afterwards touches nothing of it. It ends in a failure, never in a sign-out reported done.
TEST_F(AuthRepositoryTest, ASignOutStillWaitingWhenTheRepositoryGoesTouchesNothingOfItAfterwards) {
    signInByBrowser();
    bool repositoryGone = false;
    // The hook runs once the request is there but before it is answered, so the repository is
    // destroyed while its sign-out is suspended.
    backend.beforeAnswering(QStringLiteral("/auth/v1/logout"), [&] {
        repository.reset();
        repositoryGone = true;
    });
    // The task is held by the test and not by the repository, so it can still finish and be asked
    // for its result.
    QCoro::Task<void> signOut = repository->signOut();
    ASSERT_TRUE(QTest::qWaitFor([&] { return signOut.isReady(); }, 10000));
    EXPECT_TRUE(repositoryGone);
    EXPECT_THROW(runTask(std::move(signOut)), NetworkException);
}

TEST(AuthRepositoryKeysTest, TheSessionStoreIsAKnownSecureStorageKey) {
    // Two classes name this key separately; if they drifted apart, code that goes by the storage
    // keys would miss the client's session.
    EXPECT_EQ(HostedAuthClient::kSessionKey, SecureStorageKeys::hostedAuthSession);
}

TEST(AuthRepositoryRetryTest, RetryableMessages) {
    // Words for a bad token win over words for a passing fault: "invalid jwt: connection" is not
    // retried, though "connection reset by peer" is.
    const std::pair<const char*, bool> cases[] = {
        {"connection reset by peer", true}, {"service unavailable (503)", true},
        {"invalid jwt: connection", false}, {"invalid_grant: timeout", false},
        {"malformed token", false},         {"bad id token", false},
        {"request timed out", true},        {"internal error", true},
    };
    for (const auto& [message, retryable] : cases)
        EXPECT_EQ(AuthRepositoryImpl::isRetryableIdTokenError(QString::fromLatin1(message)), retryable)
            << message;
}

} // namespace
