/*
 * Signs users in and out against the hosted auth service, links and unlinks their identities, and
 * deletes accounts. A sign-in gets its session either from a native sheet, whose ID token is
 * exchanged with a nonce, or from a browser flow; both paths then wait for the client to hold a
 * user and copy the session's tokens to secure storage. The waiting is shared through a
 * SessionWait state that client signals, a timer and a cancel callback can settle. Failures are
 * turned into exceptions whose text a screen can show, while clean-up steps go on past the
 * failures they expect.
 */
#include "data/repositories/auth_repository_impl.h"

#include "core/errors/app_exception.h"
#include "core/errors/error_text.h"
#include "core/errors/rethrow_wrapped.h"
#include "core/services/secure_storage_service.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "data/remote/hosted/browser_flow_declined.h"
#include "data/remote/hosted/hosted_auth_client.h"
#include "data/remote/hosted/hosted_client.h"
#include "data/remote/hosted/hosted_errors.h"
#include "data/remote/hosted/hosted_functions_client.h"
#include "data/repositories/auth_repository_native_sign_in.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QTimer>

#include <coroutine>
#include <utility>

namespace qm {

namespace {

const QString kTag = QStringLiteral("AuthRepositoryImpl");

// These ids do double duty: they are sent to the auth client as the provider and compared with it
// to choose prompts, messages and clean-up.
const QString kGoogle = QStringLiteral("google");
const QString kApple = QStringLiteral("apple");

const QString kNoSessionInTime =
    QStringLiteral("OAuth flow started but no authenticated session was established in time");

// What the user is shown of a failed sign-in: the catalogue of the current language, read when it fails.
const AppLocalizations& texts() {
    return L10n::instance().current();
}

// The provider as the catalogue names it ("Google", "Apple").
QString providerName(const QString& provider) {
    if (provider == QLatin1String("google"))
        return texts().oauthProviderGoogle();
    if (provider == QLatin1String("apple"))
        return texts().oauthProviderApple();
    // A provider without a catalogue name is shown by its raw id.
    return provider;
}

// Matches both spellings in any letter case, so "User Cancelled" counts. The word "cancellation"
// alone does not, as it contains neither form.
bool mentionsCancel(const QString& text) {
    const QString lower = text.toLower();
    return lower.contains(QLatin1String("canceled")) || lower.contains(QLatin1String("cancelled"));
}

// The text a failure is judged by: a NetworkException's message, else the error's text form.
QString failureText(const std::exception_ptr& error) {
    // An exception_ptr can only be looked into by throwing it again, so the handlers below do the
    // type check.
    try {
        std::rethrow_exception(error);
    } catch (const NetworkException& e) {
        return e.message();
    } catch (...) {
        return errorText(error);
    }
}

// Extra query parameters for the provider's page, shared by browser sign-in and identity linking.
// They make Google offer the account choice and Apple ask for a login; another provider gets none.
QueryParams promptParams(const QString& provider) {
    if (provider == kGoogle)
        return {{QStringLiteral("prompt"), QStringLiteral("select_account")}};
    if (provider == kApple)
        return {{QStringLiteral("prompt"), QStringLiteral("login")}};
    return {};
}

// The sheet receives this SHA-256 digest as 64 lower-case hex characters, while the auth service
// later receives the raw nonce. The service can then hash the raw value itself and compare it with
// the one in the ID token, so the two must come from the same call.
QString hashedNonce(const QString& rawNonce) {
    return QString::fromLatin1(
        QCryptographicHash::hash(rawNonce.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Chooses the sentence by the failure's kind first and falls back to its description only for the
// two vague kinds.
QString friendlyGoogleMessage(const NativeSignInFailure& failure) {
    using Kind = NativeSignInFailure::Kind;
    switch (failure.kind()) {
    case Kind::canceled:
    case Kind::interrupted:
        return texts().authErrorGoogleCanceled();
    case Kind::clientConfiguration:
    case Kind::providerConfiguration:
        return texts().authErrorGoogleDeviceUnavailable();
    case Kind::uiUnavailable:
        return texts().authErrorGoogleNotDisplayed();
    case Kind::userMismatch:
        return texts().authErrorGoogleAccountIssue();
    case Kind::unknown:
    case Kind::failed:
        break;
    }
    // Only unknown and failed get here. A description such as "Connection reset" is lower-cased,
    // matches "connection" and gives the network message; one without these words gives the
    // general one.
    const QString description = failure.description().toLower();
    if (description.contains(QLatin1String("network")) || description.contains(QLatin1String("timeout")) ||
        description.contains(QLatin1String("connection")))
        return texts().authErrorGoogleNetwork();
    return texts().authErrorGoogleUnavailable();
}

// What a wait for the signed-in user has seen so far. The listeners resume the waiting coroutine from a
// queued call, never from inside the signal that woke them (the wait may end and free this state).
struct SessionWait {
    // Set by the auth-state listener when a state with a session arrives.
    std::optional<HostedUser> user;
    std::optional<QString> browserFailure;
    bool timedOut = false;
    bool cancelled = false;
    // Empty until the awaiter suspends, and emptied again by the wake that resumes it.
    std::coroutine_handle<> waiter;
    TimerHandle timer;
    // The receiver of both signal connections. It dies with this state, and Qt then drops the
    // connections, so no listener runs on a freed wait.
    QObject context;

    // The first outcome wins: the listeners and the cancel callback check this before they write,
    // so a later signal cannot replace an earlier result.
    bool settled() const { return user || browserFailure || timedOut || cancelled; }

    // Call it after an outcome has been stored. It stops the time-out and queues the resume; the
    // queued call holds only a weak pointer, so a wait that ended meanwhile is left alone. Taking
    // the handle out before resuming keeps two queued wakes from resuming the same coroutine
    // twice.
    static void wake(const std::shared_ptr<SessionWait>& state) {
        state->timer.cancel();
        std::weak_ptr<SessionWait> weak = state;
        QTimer::singleShot(0, [weak] {
            if (const auto s = weak.lock())
                if (auto handle = std::exchange(s->waiter, {}))
                    handle.resume();
        });
    }
};

// Suspends only while nothing is settled. An outcome that arrived before the co_await, when there
// was no handle to wake, is therefore picked up at once instead of being waited for.
struct SessionWaitAwaiter {
    SessionWait& state;
    bool await_ready() const noexcept { return state.settled(); }
    void await_suspend(std::coroutine_handle<> handle) noexcept { state.waiter = handle; }
    void await_resume() const noexcept {}
};

} // namespace

// The three services are kept by reference and must outlive this object; the options are owned.
AuthRepositoryImpl::AuthRepositoryImpl(HostedClient& hosted, SecureStorageService& storage, Clock& clock,
                                       Options options)
    : m_hosted(hosted), m_storage(storage), m_clock(clock), m_options(std::move(options)) {}

AuthRepositoryImpl::AuthRepositoryImpl(HostedClient& hosted, SecureStorageService& storage, Clock& clock)
    : AuthRepositoryImpl(hosted, storage, clock, Options{}) {}

AuthRepositoryImpl::~AuthRepositoryImpl() = default;

UserEntity AuthRepositoryImpl::mapUser(const HostedUser& user) {
    std::optional<QString> email;
    // The auth client gives an empty string for a missing address, and the entity expects no value
    // there.
    if (!user.email.isEmpty())
        email = user.email;
    return UserEntity::fromAccount(user.id, email, user.userMetadata.toVariantMap());
}

// Expects text already in lower case, as the retry loop passes it. Permanent markers are tested
// before transient ones, so "bad_jwt after timeout" is not retried though it contains "timeout",
// while "503 service unavailable" is. Text that matches neither list is not retried.
bool AuthRepositoryImpl::isRetryableIdTokenError(const QString& message) {
    if (message.contains(QLatin1String("invalid")) && message.contains(QLatin1String("jwt")))
        return false;
    for (const char* permanent : {"invalid_grant", "bad_jwt", "malformed"})
        if (message.contains(QLatin1String(permanent)))
            return false;
    for (const char* transient :
         {"socket", "timeout", "timed out", "connection", "host lookup", "failed host", "network",
          "temporarily", "unavailable", "503", "502", "504", "try again", "internal error"})
        if (message.contains(QLatin1String(transient)))
            return true;
    return false;
}

QCoro::Task<std::optional<UserEntity>> AuthRepositoryImpl::getCurrentUser() {
    try {
        // Reads the user the client already holds, without a request. No user is a normal answer,
        // not a failure.
        const std::optional<HostedUser> user = m_hosted.auth().currentUser();
        if (!user)
            co_return std::nullopt;
        co_return mapUser(*user);
    } catch (...) {
        rethrowWrapped<NetworkException>(QStringLiteral("Failed to get current authenticated user"));
    }
}

// Turns the client's auth states into a watched user. A state with a session sets its user,
// whatever the event; one without a session clears the user only for the two events named below,
// so other events leave the last value standing.
std::shared_ptr<Watch<std::optional<UserEntity>>> AuthRepositoryImpl::watchAuthState() {
    auto watch = Watch<std::optional<UserEntity>>::create();
    Watch<std::optional<UserEntity>>* target = watch.get();
    // The callback takes a bare pointer so that the listener does not keep its own watch alive.
    m_hosted.auth().listen(target, [target](const AuthState& state) {
        if (state.session) {
            target->set(mapUser(state.session->user));
            return;
        }
        // Without a session only the sign-out and the start-up state say something about the user.
        if (state.event == AuthChangeEvent::signedOut || state.event == AuthChangeEvent::initialSession)
            target->set(std::nullopt);
    });
    return watch;
}

// Runs the hook from the options when there is one. The sign-in paths await it before their first
// request.
QCoro::Task<void> AuthRepositoryImpl::prepareNetwork() {
    if (m_options.prepareNetwork)
        co_await m_options.prepareNetwork();
}

// Tries the native sheet first when there is one and opens the browser if the sheet fails. A
// cancel in either form ends the sign-in, and an unexpected exception leaves unchanged, without
// the fallback.
QCoro::Task<UserEntity> AuthRepositoryImpl::signInWithGoogle() {
    std::exception_ptr nativeFailure;
    try {
        co_await prepareNetwork();
        if (!m_options.nativeSignIn || !m_options.nativeSignIn->hasGoogle())
            co_return co_await signInWithBrowser(kGoogle);
        try {
            co_return co_await signInWithGoogleNative();
        } catch (const SignInCanceledException&) {
            // This handler stands first so that a cancel ends here instead of being stored as a
            // failure, which would open the browser on a user who has just said no.
            throw;
        } catch (const NetworkException&) {
            // C++ does not allow co_await inside a handler, so the failure is kept and the browser
            // flow starts after the block.
            nativeFailure = std::current_exception();
        } catch (...) {
            if (!isExpectedFailure(std::current_exception()))
                throw;
            nativeFailure = std::current_exception();
        }
        // Some cancels show only in the failure's text, so that is checked before the fallback
        // begins.
        if (mentionsCancel(failureText(nativeFailure)))
            throw SignInCanceledException(catalogueMessage(&AppLocalizations::authErrorGoogleCanceled), nativeFailure);
        AppLogger::error(QStringLiteral("Native Google sign-in failed; falling back to browser OAuth: ") +
                             failureText(nativeFailure),
                         kTag, AppLogger::ErrorOptions{nativeFailure, {}, {}, {}});
        co_return co_await signInWithBrowser(kGoogle);
    } catch (const NetworkException&) {
        // These already carry a text meant for the user and must not be wrapped in the general one
        // below.
        throw;
    } catch (...) {
        if (!isExpectedFailure(std::current_exception()))
            throw;
        AppLogger::error(QStringLiteral("Google sign-in failed with an unhandled exception type: ") +
                             errorText(std::current_exception()),
                         kTag, AppLogger::ErrorOptions{std::current_exception(), {}, {}, {}});
        throw NetworkException(catalogueMessage(&AppLocalizations::authErrorGoogleUnavailable), std::current_exception());
    }
}

QCoro::Task<UserEntity> AuthRepositoryImpl::signInWithGoogleNative() {
    // Kept for the whole method: the sheet gets its hash, the token exchange gets the value
    // itself.
    const QString rawNonce = HostedAuthClient::generateRawNonce();
    QString idToken;
    try {
        idToken = co_await m_options.nativeSignIn->googleIdToken(hashedNonce(rawNonce));
        // Lets clearNativeGoogleSession act later; while this is false it returns without touching
        // the sheet.
        m_nativeGoogleInitialised = true;
    } catch (const NativeSignInFailure& failure) {
        using Kind = NativeSignInFailure::Kind;
        // A sheet that could not even be configured holds no session to clear later.
        if (failure.kind() != Kind::clientConfiguration && failure.kind() != Kind::providerConfiguration)
            m_nativeGoogleInitialised = true;
        // An interrupted sheet counts as a cancel too, so signInWithGoogle does not go on to the
        // browser.
        if (failure.kind() == Kind::canceled || failure.kind() == Kind::interrupted)
            throw SignInCanceledException(catalogueMessage(&AppLocalizations::authErrorGoogleCanceled), std::current_exception());
        AppLogger::error(QStringLiteral("Google Sign-In failed at authenticate — code=") +
                             NativeSignInFailure::kindName(failure.kind()) + QStringLiteral(" description=") +
                             failure.description(),
                         kTag, AppLogger::ErrorOptions{std::current_exception(), {}, {}, {}});
        // The lambda holds its own copy of the failure because it leaves this handler inside the
        // exception.
        throw NetworkException([failure] { return friendlyGoogleMessage(failure); }, std::current_exception());
    }
    // A sheet can succeed without a token. Throwing here skips an exchange that has nothing to
    // send and lets signInWithGoogle try the browser.
    if (idToken.isEmpty()) {
        AppLogger::error(QStringLiteral("Google Sign-In returned no ID token — check "
                                        "GOOGLE_WEB_CLIENT_ID/GOOGLE_IOS_CLIENT_ID"),
                         kTag);
        throw NetworkException(catalogueMessage(&AppLocalizations::authErrorGoogleUnavailable));
    }
    // The order matters: the exchange creates the session, the wait makes sure the client holds
    // its user, and only then is there a current session for persistSessionTokens to read.
    co_await signInWithIdTokenWithRetry(idToken, rawNonce, kGoogle);
    const HostedUser user = co_await waitForAuthenticatedUser();
    co_await persistSessionTokens();
    co_return mapUser(user);
}

// Unlike Google there is no second try: the browser is used only when no native Apple sheet
// exists, and a native failure is final.
QCoro::Task<UserEntity> AuthRepositoryImpl::signInWithApple() {
    if (!m_options.nativeSignIn || !m_options.nativeSignIn->hasApple()) {
        try {
            // Only the browser path prepares the network here; the native one does it inside its
            // own try block, with its own error text.
            co_await prepareNetwork();
        } catch (...) {
            rethrowWrapped<NetworkException>(
                [] { return texts().authErrorProviderFailed(providerName(kApple)); });
        }
        co_return co_await signInWithBrowser(kApple);
    }
    co_return co_await signInWithAppleNative();
}

QCoro::Task<UserEntity> AuthRepositoryImpl::signInWithAppleNative() {
    try {
        co_await prepareNetwork();
        const QString rawNonce = HostedAuthClient::generateRawNonce();
        const QString idToken = co_await m_options.nativeSignIn->appleIdToken(hashedNonce(rawNonce));
        // Thrown inside the try block, but the NetworkException handler passes it on, so this text
        // survives.
        if (idToken.isEmpty())
            throw NetworkException(catalogueMessage(&AppLocalizations::authErrorAppleNoToken));
        co_await signInWithIdTokenWithRetry(idToken, rawNonce, kApple);
        const HostedUser user = co_await waitForAuthenticatedUser();
        co_await persistSessionTokens();
        co_return mapUser(user);
    } catch (const NetworkException&) {
        throw;
    } catch (const NativeSignInFailure& failure) {
        using Kind = NativeSignInFailure::Kind;
        // For Apple the unknown kind is treated as a cancel, whereas the Google path treats it as
        // a failure. An interrupted sheet is a failure here.
        if (failure.kind() == Kind::canceled || failure.kind() == Kind::unknown)
            throw SignInCanceledException(catalogueMessage(&AppLocalizations::authErrorAppleCanceled), std::current_exception());
        throw NetworkException(catalogueMessage(&AppLocalizations::authErrorAppleFailed), std::current_exception());
    } catch (...) {
        rethrowWrapped<NetworkException>(catalogueMessage(&AppLocalizations::authErrorAppleFailed));
    }
}

// Opens the provider's page and waits until the callback has produced a session. Each failure is
// reworded for the provider, with the first exception kept as the cause.
QCoro::Task<UserEntity> AuthRepositoryImpl::signInWithBrowser(QString provider) {
    try {
        const QString redirectTo = m_hosted.config().callbackUrl;
        QueryParams params = promptParams(provider);
        const bool started =
            co_await m_hosted.auth().signInWithOAuth(provider, redirectTo, std::move(params));
        // False means the flow never began, so waiting would only run into the time-out.
        if (!started)
            throw NetworkException(QStringLiteral("Failed to start OAuth sign-in flow for ") + provider);
        const HostedUser user = co_await waitForAuthenticatedUser();
        co_await persistSessionTokens();
        co_return mapUser(user);
    } catch (const SignInCanceledException&) {
        // The wait throws a neutral sentence because it does not know the provider; it is replaced
        // here by the one for Apple or Google.
        throw SignInCanceledException(catalogueMessage(provider == kApple ? &AppLocalizations::authErrorAppleCanceled
                                                                          : &AppLocalizations::authErrorGoogleCanceled),
                                      std::current_exception());
    } catch (const AuthException&) {
        // The auth service itself refused the flow, which gets a different sentence from a failure
        // of the connection or the wait.
        throw NetworkException(catalogueMessage(&AppLocalizations::authErrorBrowserRejected), std::current_exception());
    } catch (...) {
        rethrowWrapped<NetworkException>(
            [provider] { return texts().authErrorProviderFailed(providerName(provider)); });
    }
}

// Exchanges the native ID token for a session. Only an AuthException whose text looks transient is
// tried again; the last failure reaches the caller unchanged.
QCoro::Task<void> AuthRepositoryImpl::signInWithIdTokenWithRetry(QString idToken, QString rawNonce,
                                                                 QString provider) {
    const int limit = m_options.idTokenAttempts;
    // Has no end condition: the loop is left by the co_return on success or by a throw. Attempts
    // count from 1, so with a limit of 3 the third failure is rethrown.
    for (int attempt = 1;; ++attempt) {
        const QString prefix = QStringLiteral("[Auth] signInWithIdToken %1 attempt %2/%3 ")
                                   .arg(provider)
                                   .arg(attempt)
                                   .arg(limit);
        try {
            co_await m_hosted.auth().signInWithIdToken(provider, idToken, rawNonce);
            co_return;
        } catch (const AuthException& e) {
            const QString status = e.statusCode() ? QString::number(*e.statusCode()) : QStringLiteral("null");
            AppLogger::error(prefix + QStringLiteral("failed — statusCode=") + status +
                                 QStringLiteral("  message=") + e.message(),
                             kTag, AppLogger::ErrorOptions{std::current_exception(), {}, {}, {}});
            if (attempt >= limit || !isRetryableIdTokenError(e.message().toLower()))
                throw;
        } catch (...) {
            // A failure of another type is logged and never retried.
            AppLogger::error(prefix + QStringLiteral("unexpected exception: ") +
                                 errorText(std::current_exception()),
                             kTag, AppLogger::ErrorOptions{std::current_exception(), {}, {}, {}});
            throw;
        }
        // The pause grows with the attempt: with a step of 500 ms it is 500 ms after the first
        // failure and 1000 ms after the second. It stands after the handlers because co_await is
        // not allowed inside them.
        co_await sleepFor(m_clock, m_options.idTokenRetryStep * attempt);
    }
}

// Waits in two stages: it first polls the client for a user, then suspends until a signal, a
// cancel or the time-out settles the shared state. It returns the user or throws an exception that
// tells cancel, browser failure and time-out apart.
QCoro::Task<HostedUser> AuthRepositoryImpl::waitForAuthenticatedUser() {
    HostedAuthClient& auth = m_hosted.auth();
    // A session that is already there needs no listeners, and an earlier wait is left undisturbed.
    if (const std::optional<HostedUser> user = auth.currentUser())
        co_return *user;

    // Listening starts before the first look, so a refused browser callback ends the wait at once rather
    // than after the whole time-out.
    auto state = std::make_shared<SessionWait>();
    // The listeners hold a bare and a weak pointer, not a shared one. The state owns the context
    // that keeps the connections, so a shared pointer in them would make a cycle and the state
    // would never be freed.
    SessionWait* raw = state.get();
    std::weak_ptr<SessionWait> weak = state;
    // Only the newest browser sign-in waits: an earlier one that still waits ends as cancelled.
    if (m_cancelWait)
        std::exchange(m_cancelWait, {})();
    // May be called long after this wait has ended; the weak pointer is then empty and nothing
    // happens.
    m_cancelWait = [weak] {
        if (const auto s = weak.lock()) {
            if (s->settled())
                return;
            s->cancelled = true;
            SessionWait::wake(s);
        }
    };
    // States without a session are skipped, since they say nothing about a finished sign-in.
    QObject::connect(&auth, &HostedAuthClient::authStateChanged, &state->context,
                     [raw, weak](const AuthState& s) {
                         if (raw->settled() || !s.session)
                             return;
                         raw->user = s.session->user;
                         if (const auto locked = weak.lock())
                             SessionWait::wake(locked);
                     });
    QObject::connect(&auth, &HostedAuthClient::browserFlowFailed, &state->context,
                     [raw, weak](const QString& reason) {
                         if (raw->settled())
                             return;
                         // "No" on the provider's page is the user's cancellation, not a failure.
                         if (reason == browserFlowDeclinedReason())
                             raw->cancelled = true;
                         else
                             raw->browserFailure = reason;
                         if (const auto locked = weak.lock())
                             SessionWait::wake(locked);
                     });
    // With 5000 ms to poll and an interval of 500 ms this gives about ten looks, fewer if the
    // sleeps run long.
    const qint64 deadline = m_clock.elapsedMs() + m_options.sessionPollFor.count();
    int ticks = 0;
    while (m_clock.elapsedMs() < deadline) {
        co_await sleepFor(m_clock, m_options.sessionPollInterval);
        ++ticks;
        // Checked before the user, so a cancelled wait does not return a session that arrived
        // during the same sleep.
        if (state->cancelled)
            break;
        if (const std::optional<HostedUser> user = auth.currentUser())
            co_return *user;
        // A user delivered by the listener does not end the loop by itself. The look above
        // normally finds it; if not, the awaiter below sees a settled state and does not suspend.
        if (state->browserFailure)
            break;
    }
    if (!state->browserFailure && !state->cancelled) {
        AppLogger::log(
            QStringLiteral("[Auth] Poll exhausted after %1 ticks — falling back to auth stream").arg(ticks),
            kTag);
        // Must be scheduled before the co_await, as it is what ends the wait when no signal comes.
        // Each wake cancels it.
        state->timer = m_clock.schedule(m_options.authChangeWait, [weak] {
            if (const auto s = weak.lock()) {
                s->timedOut = true;
                SessionWait::wake(s);
            }
        });
        co_await SessionWaitAwaiter{*state};
    }
    // The outcomes are read in a fixed order: cancel, user, browser failure, and what remains is
    // the time-out.
    if (state->cancelled)
        throw SignInCanceledException(QStringLiteral("The browser sign-in was canceled"));
    if (state->user && !state->timedOut) {
        AppLogger::log(QStringLiteral("[Auth] Auth stream delivered user — id=") + state->user->id, kTag);
        co_return *state->user;
    }
    if (state->browserFailure) {
        AppLogger::log(QStringLiteral("[Auth] Browser sign-in ended without a session: ") +
                           *state->browserFailure,
                       kTag);
        // The reason goes to the log only; signInWithBrowser gives the user a sentence from the
        // catalogue.
        throw NetworkException(QStringLiteral("The browser sign-in ended without a session"));
    }
    const QString limit = QStringLiteral("%1 ms").arg(m_options.authChangeWait.count());
    AppLogger::log(QStringLiteral("[Auth] _waitForAuthenticatedUser timed out: ") + limit, kTag);
    // The exception has a type of its own, and its cause records how long the second stage waited.
    throw SignInTimedOutException(kNoSessionInTime, std::make_exception_ptr(std::runtime_error(
                                                 "No session after " + limit.toStdString())));
}

// Stops the client's flow first and then wakes the waiting coroutine, which throws a cancel. The
// callback is taken out of the member before it runs, so a second call finds nothing to do.
void AuthRepositoryImpl::cancelPendingSignIn() {
    m_hosted.auth().cancelSignInFlow();
    if (m_cancelWait)
        std::exchange(m_cancelWait, {})();
}

QCoro::Task<void> AuthRepositoryImpl::persistSessionTokens() {
    const std::optional<HostedSession> session = m_hosted.auth().currentSession();
    // Without a session or a user id nothing is written, so the store does not get tokens that
    // belong to no user.
    if (!session || session->user.id.isEmpty())
        co_return;
    co_await m_storage.write(SecureStorageKeys::authAccessToken, session->accessToken);
    // An empty refresh token is not written over a stored one.
    if (!session->refreshToken.isEmpty())
        co_await m_storage.write(SecureStorageKeys::authRefreshToken, session->refreshToken);
    co_await m_storage.write(SecureStorageKeys::authUserId, session->user.id);
}

// The removals run one after another, and a failure stops at that key and goes to the caller. The
// deletion path catches it; signOut lets it through.
QCoro::Task<void> AuthRepositoryImpl::clearStoredAuthTokens() {
    co_await m_storage.remove(SecureStorageKeys::authAccessToken);
    co_await m_storage.remove(SecureStorageKeys::authRefreshToken);
    co_await m_storage.remove(SecureStorageKeys::authUserId);
}

// Ends the Google session held by the sheet: it tries to disconnect and, if that fails, to sign
// out. Both failures are only logged, so callers can go on with their own clean-up.
QCoro::Task<void> AuthRepositoryImpl::clearNativeGoogleSession() {
    if (!m_nativeGoogleInitialised || !m_options.nativeSignIn)
        co_return;
    // Kept so that the second step can be awaited outside the handler.
    std::exception_ptr disconnectFailure;
    try {
        co_await m_options.nativeSignIn->disconnectGoogle();
        co_return;
    } catch (...) {
        disconnectFailure = std::current_exception();
    }
    AppLogger::log(QStringLiteral("Native Google disconnect skipped: ") + errorText(disconnectFailure), kTag);
    try {
        co_await m_options.nativeSignIn->signOutGoogle();
    } catch (...) {
        AppLogger::log(
            QStringLiteral("Native Google sign-out skipped: ") + errorText(std::current_exception()), kTag);
    }
}

// Asks the server first, then clears this device even if the server failed, and only then decides
// whether to report a failure.
QCoro::Task<void> AuthRepositoryImpl::signOut() {
    // Lives in the coroutine's own frame, so it can still be read after the await when this object
    // is gone. It must be checked before a member is touched again.
    const std::weak_ptr<const char> alive = m_alive;
    std::exception_ptr failure;
    try {
        co_await m_hosted.auth().signOut();
    } catch (...) {
        failure = std::current_exception();
    }
    // The application closed while the server was asked: what is left of the clean-up is not done here, and
    // the sign-out is not reported as done.
    if (alive.expired())
        throw NetworkException(QStringLiteral("Sign-out stopped: the application is closing"), failure);
    // An expected failure is logged and may be forgiven below; an unexpected one is rethrown, but
    // only after the clean-up has run.
    const bool expected = failure && isExpectedFailure(failure);
    if (expected)
        AppLogger::error(QStringLiteral("Supabase sign-out failed, continuing secure storage cleanup"), kTag,
                         AppLogger::ErrorOptions{failure, {}, {}, {}});
    co_await clearNativeGoogleSession();
    co_await clearStoredAuthTokens();
    if (failure && !expected)
        std::rethrow_exception(failure);
    // A sign-out that ended the session on this device succeeded; only a session still held here is a
    // failure to report.
    if (expected && m_hosted.auth().currentSession())
        throw NetworkException(QStringLiteral("Failed to sign out from Supabase"), failure);
}

QCoro::Task<void> AuthRepositoryImpl::updateDisplayName(QString name) {
    try {
        // Only the display_name key is sent.
        QJsonObject metadata{{QStringLiteral("display_name"), name}};
        co_await m_hosted.auth().updateUserMetadata(std::move(metadata));
    } catch (...) {
        rethrowWrapped<NetworkException>(QStringLiteral("Failed to update display name"));
    }
}

// Reads the identities the client already holds and converts each one's JSON data to a variant
// map.
QCoro::Task<QList<AppUserIdentity>> AuthRepositoryImpl::getUserIdentities() {
    try {
        QList<AppUserIdentity> identities;
        for (const HostedIdentity& identity : m_hosted.auth().userIdentities())
            identities.append(AppUserIdentity(AppUserIdentity::Fields{identity.id, identity.provider,
                                                                      identity.identityData.toVariantMap()}));
        co_return identities;
    } catch (...) {
        rethrowWrapped<NetworkException>(QStringLiteral("Failed to get user identities"));
    }
}

// Starts linking another provider through the browser, with the same callback address and prompts
// as a sign-in. A refusal because the account belongs to another profile becomes an
// AccountConflictException, so that the caller can offer a merge.
QCoro::Task<void> AuthRepositoryImpl::linkIdentity(AppOAuthProvider provider) {
    const QString name = nameOf(provider);
    try {
        QueryParams params = promptParams(name);
        co_await m_hosted.auth().linkIdentity(name, m_hosted.config().callbackUrl, std::move(params));
    } catch (const AuthException& e) {
        // The service's wording is all there is to go by. "Identity is already linked to another
        // user" is lower-cased, matches "identity is already" and becomes a conflict that carries
        // the provider's id.
        const QString message = e.message().toLower();
        for (const char* conflict :
             {"already linked", "already exists", "identity is already", "user already registered"})
            if (message.contains(QLatin1String(conflict)))
                throw AccountConflictException(
                    QStringLiteral("The ") + name +
                        QStringLiteral(" account is already linked to a different "
                                       "Quillmere profile. You can merge the two "
                                       "accounts to combine all your links into one."),
                    name);
        // An exception thrown in one handler is not caught by the next one, so this is not wrapped
        // twice.
        throw NetworkException(QStringLiteral("Failed to link identity"), std::current_exception());
    } catch (...) {
        rethrowWrapped<NetworkException>(QStringLiteral("Failed to link identity"));
    }
}

// Refuses an unknown identity and the last remaining one before asking the server, since removing
// the last would leave no way to sign in.
QCoro::Task<void> AuthRepositoryImpl::unlinkIdentity(AppUserIdentity identity) {
    try {
        // Must stay alive while found is in use, as that points into this list.
        const QList<HostedIdentity> identities = m_hosted.auth().userIdentities();
        const HostedIdentity* found = nullptr;
        for (const HostedIdentity& candidate : identities)
            if (candidate.id == identity.id()) {
                found = &candidate;
                break;
            }
        if (!found)
            throw ValidationException(QStringLiteral("Identity not found"));
        if (identities.size() < 2)
            throw ValidationException(catalogueMessage(&AppLocalizations::profileUnlinkOnlyIdentity));
        // A copy of its own, so that what follows the await does not depend on the pointer.
        const HostedIdentity target = *found;
        co_await m_hosted.auth().unlinkIdentity(target);
        // The sheet's session belongs to the identity just removed, so it is ended too. This comes
        // after the server's answer: a failed unlink leaves it in place.
        if (target.provider == kGoogle)
            co_await clearNativeGoogleSession();
    } catch (const ValidationException&) {
        // Passed on unwrapped, so the user sees the reason for the refusal rather than a general
        // failure.
        throw;
    } catch (...) {
        rethrowWrapped<NetworkException>(QStringLiteral("Failed to unlink identity"));
    }
}

// Throws unless the last sign-in is recent enough for a deletion. A missing, an unreadable and an
// old time each have their own sentence.
void AuthRepositoryImpl::requireRecentAuthentication(const std::optional<QString>& lastSignInAt) const {
    // Worded from the catalogue: the profile shows the sentence as it stands.
    if (!lastSignInAt || lastSignInAt->isEmpty())
        throw ValidationException(catalogueMessage(&AppLocalizations::authDeleteNeedsSignIn));
    const QDateTime signedInAt = QDateTime::fromString(*lastSignInAt, Qt::ISODateWithMs);
    if (!signedInAt.isValid())
        throw ValidationException(catalogueMessage(&AppLocalizations::authDeleteCannotVerifySignIn));
    // Both times are taken in UTC. With a limit of 10 minutes, a sign-in 601 seconds ago gives
    // 601000, which is above 600000, and is refused; exactly 600 seconds still passes.
    const qint64 ageMs = signedInAt.toUTC().msecsTo(m_clock.now().toUTC());
    if (ageMs > std::chrono::duration_cast<std::chrono::milliseconds>(m_options.recentSignInLimit).count())
        throw ValidationException(catalogueMessage(&AppLocalizations::authDeleteSignInTooOld));
}

// Checks the user and the age of the sign-in before anything changes, has the server delete the
// account, and then cleans up this device.
QCoro::Task<void> AuthRepositoryImpl::deleteAccount() {
    const std::optional<HostedUser> user = m_hosted.auth().currentUser();
    if (!user)
        throw NetworkException(QStringLiteral("No authenticated user available for deletion"));
    requireRecentAuthentication(user->lastSignInAt);
    // Once the server has deleted the account it refuses every token of it, before its answer is here and
    // until the session has ended below: a refresh refused meanwhile is this deletion's doing, not a sign-out
    // to tell the user about. A deletion that fails leaves the session as the server has it.
    m_hosted.auth().beginSignOut();
    try {
        QString function = QStringLiteral("delete-account");
        QJsonObject emptyBody;
        // Only 200 to 299 counts as deleted: 204 passes, 404 throws. That throw is caught by the
        // last handler below, so the announced sign-out is taken back there as well.
        const FunctionResponse response =
            co_await m_hosted.functions().invoke(function, std::move(emptyBody));
        // The status travels as the answer's own failure, so that the screen can say the server refused.
        if (response.status < 200 || response.status > 299)
            throw NetworkException(QStringLiteral("Account deletion failed with status %1").arg(response.status),
                                   std::make_exception_ptr(
                                       HttpException(QStringLiteral("HTTP %1").arg(response.status))));
    } catch (const FunctionsClientException&) {
        // Each failing path must undo beginSignOut, because the account still exists and a refused
        // refresh has its usual meaning again.
        m_hosted.auth().abandonSignOut();
        throw NetworkException(QStringLiteral("Account deletion is currently unavailable. Try again later."),
                               std::current_exception());
    } catch (...) {
        m_hosted.auth().abandonSignOut();
        rethrowWrapped<NetworkException>(QStringLiteral("Failed to delete account"));
    }
    // The account is gone on the server from here on. What is left is this device's own clean-up: a step that
    // fails is logged and the others still run, so the deletion is never reported as failed (the server
    // may well refuse to sign out a user it no longer has).
    co_await forgetDeletedAccountSession();
}

// Gives each step its own try block, so one failure does not keep the next from running and none
// reaches deleteAccount.
QCoro::Task<void> AuthRepositoryImpl::forgetDeletedAccountSession() {
    // Reads the current exception, so it may only be called from inside a handler.
    const auto logFailure = [](const QString& step) {
        AppLogger::error(QStringLiteral("Account deleted; ") + step + QStringLiteral(" failed"), kTag,
                         AppLogger::ErrorOptions{std::current_exception(), {}, {}, {}});
    };
    try {
        co_await clearNativeGoogleSession();
    } catch (...) {
        logFailure(QStringLiteral("ending the native Google session"));
    }
    try {
        co_await clearStoredAuthTokens();
    } catch (...) {
        logFailure(QStringLiteral("removing the stored tokens"));
    }
    try {
        // Calls the client's sign-out directly. This class's own signOut would repeat the two
        // steps above and could throw for an account that is already gone.
        co_await m_hosted.auth().signOut();
    } catch (...) {
        logFailure(QStringLiteral("signing out"));
    }
}

} // namespace qm
