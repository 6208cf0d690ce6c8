/*
 * Holds the one signed-in session of a hosted auth server: it restores the session from secure
 * storage, obtains one by ID token or browser flow, renews it before it expires and ends it.
 * Requests run through call, token grants through requestSession. A new or changed session takes
 * effect through setSession, which stores it, plans the next refresh and announces it;
 * clearSession undoes this, and its callers announce the end. Because the methods are coroutines,
 * those that change the client after a co_await first test m_alive, as the client may have been
 * destroyed meanwhile.
 */
#include "data/remote/hosted/hosted_auth_client.h"

#include "core/errors/app_exception.h"
#include "core/errors/error_text.h"
#include "core/errors/malformed_data_exception.h"
#include "core/network/http_request.h"
#include "core/services/secure_storage_service.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "core/utils/next_emission.h"
#include "data/remote/hosted/browser_flow_declined.h"
#include "data/remote/hosted/hosted_errors.h"
#include "data/remote/hosted/hosted_http.h"
#include "data/remote/hosted/pkce.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QPointer>
#include <QUrlQuery>

namespace qm {

namespace {
const QString kTag = QStringLiteral("HostedAuth");

// The token endpoint's answers that reject the refresh token itself (the OAuth "invalid_grant" family):
// only these end the session. Every other failure leaves it to be tried again.
bool isRejectedRefreshToken(const AuthException& e) {
    // A missing status counts as 0 and so is no rejection. Both status and code must fit: 400 with
    // "invalid_grant" rejects the token, while 429 or 503 with the same code does not.
    const int status = e.statusCode().value_or(0);
    if (status < 400 || status >= 500 || status == 407 || status == 408 || status == 429)
        return false;
    static const QStringList kRejections{
        QStringLiteral("invalid_grant"), QStringLiteral("refresh_token_not_found"),
        QStringLiteral("refresh_token_already_used"), QStringLiteral("session_not_found"),
        QStringLiteral("session_expired")};
    return kRejections.contains(e.errorCode());
}

// An address with a host and no path is the same as one with the path "/": browsers and command-line
// tools write "<scheme>://login-callback?…" as "<scheme>://login-callback/?…" when they follow the redirect.
QString callbackPath(const QUrl& url) {
    const QString path = url.path();
    return path.isEmpty() ? QStringLiteral("/") : path;
}

// Scheme and host compare without regard to case, the path exactly. Query and fragment take no
// part, since the answer arrives in them. An empty first address matches nothing, so an unset
// callback address claims no link.
bool sameCallbackAddress(const QUrl& a, const QUrl& b) {
    return !a.isEmpty() && a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && callbackPath(a) == callbackPath(b);
}

const QString kStateParam = QStringLiteral("state");

// The callback address with the flow's state in its query, where the server keeps it on its way back.
QString withFlowState(const QString& redirectTo, const QString& state) {
    QUrl url(redirectTo);
    QUrlQuery query(url.query());
    query.removeAllQueryItems(kStateParam);
    query.addQueryItem(kStateParam, state);
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

// The callback's parameters, from its query and (for implicit-style errors) its fragment.
QUrlQuery callbackParams(const QUrl& url) {
    QUrlQuery params(url.query());
    const QUrlQuery fragment(url.fragment());
    // The query wins over the fragment: "?code=a#code=b&error=c" gives code=a and error=c.
    for (const auto& [key, value] : fragment.queryItems())
        if (!params.hasQueryItem(key))
            params.addQueryItem(key, value);
    return params;
}
} // namespace

// What has to be remembered between opening the browser and its callback. The callback is checked
// against redirectTo and state, the verifier goes into the code exchange, and linksIdentity
// decides which event is announced and whether cancelSignInFlow may drop the flow.
struct HostedAuthClient::PendingFlow {
    QString verifier;
    QUrl redirectTo;
    bool linksIdentity = false;
    // Random, carried by the callback address: only the browser window this flow opened knows it.
    QString state;
};

struct HostedAuthClient::AuthCall {
    QByteArray method;
    QString path;
    QueryParams query;
    QJsonObject body;
    std::optional<QString> bearer; // the anonymous key without one
    std::optional<std::chrono::milliseconds> receiveTimeout;
};

// The outcome of one refresh, shared by all callers that wait for it. runRefresh fills in session
// or error and then sets done. Waiters hold the run by shared pointer, so they can still read it
// after m_refresh has been reset or points to a newer run.
struct HostedAuthClient::RefreshRun {
    bool done = false;
    std::optional<HostedSession> session;
    std::exception_ptr error;
};

HostedAuthClient::HostedAuthClient(Options options, HostedHttp& http, SecureStorageService& storage,
                                   Clock& clock, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_http(http), m_storage(storage), m_clock(clock),
      m_openUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); }),
      m_alive(std::make_shared<bool>(true)) {
    qRegisterMetaType<qm::AuthState>();
}

// Suspended coroutines hold only a weak_ptr to this flag, so their expired() tests turn true once
// the client's members are destroyed.
HostedAuthClient::~HostedAuthClient() {
    *m_alive = false;
}

std::optional<HostedUser> HostedAuthClient::currentUser() const {
    if (!m_session)
        return std::nullopt;
    return m_session->user;
}

QList<HostedIdentity> HostedAuthClient::userIdentities() const {
    return m_session ? m_session->user.identities : QList<HostedIdentity>{};
}

QMetaObject::Connection HostedAuthClient::listen(QObject* context,
                                                 std::function<void(const AuthState&)> listener) {
    // The last state is replayed at once, within this call, so a listener that comes late still
    // learns whether someone is signed in. Before the first emitState there is nothing to replay.
    if (m_state)
        listener(*m_state);
    return connect(this, &HostedAuthClient::authStateChanged, context, std::move(listener));
}

QCoro::Task<void> HostedAuthClient::restoreSession() {
    const std::weak_ptr<bool> alive = m_alive;
    std::optional<QString> stored;
    try {
        stored = co_await m_storage.read(kSessionKey);
    } catch (const AppException& e) {
        AppLogger::log(
            QStringLiteral("Could not read the stored session; starting signed out: ") + e.toString(), kTag);
    }
    if (alive.expired())
        co_return;
    if (stored && !stored->isEmpty()) {
        try {
            const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8());
            if (!document.isObject())
                throw MalformedDataException(QStringLiteral("not a JSON object"));
            m_session = HostedSession::fromJson(document.object(), m_clock.now());
            // A stored session that has already expired gets a delay of zero, so its refresh is
            // due immediately.
            scheduleAutoRefresh();
        } catch (const MalformedDataException& e) {
            m_session.reset();
            AppLogger::log(QStringLiteral("Stored session is unreadable (%1); starting signed out")
                               .arg(QString::fromUtf8(e.what())),
                           kTag);
            // With m_session empty this removes the stored entry, so the next start does not meet
            // the same unreadable text.
            persist();
        }
    }
    // Sent also when nothing was stored or reading it failed, so listeners can tell "signed out"
    // from "not restored yet".
    emitState(AuthChangeEvent::initialSession);
}

QUrl HostedAuthClient::authUrl(const QString& path, const QueryParams& query) const {
    return hostedUrl(m_options.baseUrl, QStringLiteral("/auth/v1") + path, query);
}

QCoro::Task<HostedHttpResponse> HostedAuthClient::call(AuthCall authCall) {
    HostedHttpRequest request;
    request.method = authCall.method;
    request.url = authUrl(authCall.path, authCall.query);
    // POST and PUT carry a JSON body even when it is empty, as "{}" for the sign-out; a GET or
    // DELETE with an empty body is sent without one.
    if (!authCall.body.isEmpty() || authCall.method == "POST" || authCall.method == "PUT")
        request.body = QJsonDocument(authCall.body).toJson(QJsonDocument::Compact);
    request.headers.append(
        {QByteArrayLiteral("Authorization"),
         QByteArrayLiteral("Bearer ") + authCall.bearer.value_or(m_http.anonKey()).toUtf8()});
    request.receiveTimeout = authCall.receiveTimeout;
    try {
        co_return co_await m_http.send(std::move(request));
    } catch (const HostedTransportError& e) {
        // Callers see a transport failure as an exception of the auth layer and need not know the
        // HTTP layer's own type.
        throw AuthRetryableFetchException(QString::fromUtf8(e.what()));
    }
}

// Trades one proof for a session: the grant type goes into the query and the proof itself (refresh
// token, ID token, or code with verifier) into the body. The session is only returned; making it
// the current one is left to the caller.
QCoro::Task<HostedSession> HostedAuthClient::requestSession(QString grantType, QJsonObject body) {
    AuthCall token{
        "POST", QStringLiteral("/token"), {{QStringLiteral("grant_type"), grantType}}, std::move(body), {}};
    const HostedHttpResponse response = co_await call(std::move(token));
    if (!response.isSuccess())
        throw authExceptionFrom(response);
    try {
        co_return HostedSession::fromJson(response.json().toObject(), m_clock.now());
    } catch (const MalformedDataException&) {
        // Keeps the status of the answer, for example 200. isRejectedRefreshToken does not take
        // that for a rejection, so an unreadable answer to a refresh leaves the old session in
        // place.
        throw AuthException(QStringLiteral("The server answered without a valid session"), response.status);
    }
}

// Joins the refresh under way or starts one, so callers that ask at the same time cause a single
// request. Two requests with the same refresh token could make the server refuse the second as
// already used.
QCoro::Task<HostedSession> HostedAuthClient::refreshSession() {
    std::shared_ptr<RefreshRun> run = m_refresh;
    if (!run) {
        run = std::make_shared<RefreshRun>();
        // Set before the run starts, because runRefresh can finish without suspending, for
        // instance when there is no refresh token, and then resets m_refresh itself. Set
        // afterwards, the finished run would stay here and be handed to later callers.
        m_refresh = run;
        runRefresh(run);
    }
    const QPointer<HostedAuthClient> self(this);
    // The flag is tested before waiting: a run that settled inside the call above has already sent
    // its signal, and waiting for that signal would miss it.
    while (!run->done && self)
        co_await nextEmission(this, &HostedAuthClient::refreshSettled);
    if (run->error)
        std::rethrow_exception(run->error);
    // A copy: co_return moves from any lvalue it is given, and every waiter reads the same result.
    HostedSession session = *run->session;
    co_return session;
}

// Nobody awaits this coroutine, so its failures travel through run->error, which refreshSession
// rethrows to each waiter.
QCoro::Task<void> HostedAuthClient::runRefresh(std::shared_ptr<RefreshRun> run) {
    const std::weak_ptr<bool> alive = m_alive;
    // The answer concerns the session this token belongs to. Once that session has ended or been replaced
    // meanwhile (signed out, signed in anew), the answer must neither bring it back nor end its successor.
    QString sentToken;
    // Captures sentToken by reference because it is filled in only later. The test of alive has to
    // come first: it keeps the others from reading members of a destroyed client.
    const auto stillCurrent = [this, &alive, &sentToken] {
        return !alive.expired() && m_session && m_session->refreshToken == sentToken;
    };
    try {
        if (!m_session || m_session->refreshToken.isEmpty())
            throw AuthException(QStringLiteral("No refresh token in the current session"));
        sentToken = m_session->refreshToken;
        QJsonObject body{{QStringLiteral("refresh_token"), sentToken}};
        QString grant = QStringLiteral("refresh_token");
        HostedSession session = co_await requestSession(std::move(grant), std::move(body));
        if (alive.expired())
            co_return;
        // The waiting callers get the answer in either case; only the client's own state depends
        // on the session still being current.
        run->session = session;
        if (stillCurrent())
            setSession(std::move(session), AuthChangeEvent::tokenRefreshed);
    } catch (const AuthException& e) {
        run->error = std::current_exception();
        const int status = e.statusCode().value_or(0);
        if (stillCurrent()) {
            if (isRejectedRefreshToken(e) && m_endingSession) {
                // The program is ending this session itself (a sign-out, or an account deleted at the user's
                // request): the server refusing its token meanwhile is no news, and that ending clears it.
                AppLogger::log(
                    QStringLiteral("Session refresh rejected (status %1) while signing out").arg(status), kTag);
                // Remembered for abandonSignOut, which ends the session with this status if the
                // sign-out does not go through after all.
                m_refusedWhileEnding = status;
            } else if (isRejectedRefreshToken(e)) {
                endRejectedSession(status);
            } else {
                // A proxy, a time-out, a rate limit or a server fault says nothing about the token.
                AppLogger::log(status ? QStringLiteral("Session refresh failed (status %1); keeping the "
                                                       "session and trying again later")
                                            .arg(status)
                                      : QStringLiteral("Session refresh got no answer; keeping the session "
                                                       "and trying again later"),
                               kTag);
                // Waits the retry interval instead of counting from the expiry: for a session that
                // has already expired, that count gives zero and failed refreshes would follow
                // each other without a pause.
                scheduleAutoRefresh(m_options.autoRefreshRetry);
            }
        }
    } catch (...) {
        run->error = std::current_exception();
    }
    // Tested again because setSession and endRejectedSession call listeners, and a listener may
    // destroy the client.
    if (alive.expired())
        co_return;
    // The run is marked done and taken out of m_refresh before the signal. A waiter woken by it
    // must find its result, and one that asks for another refresh must start a new run, not join
    // this one.
    run->done = true;
    if (m_refresh == run)
        m_refresh.reset();
    Q_EMIT refreshSettled();
}

// Throws where accessToken returns nothing: without a session, or when the refresh fails. The
// server is asked only if the session has expired by the client's clock; otherwise the token in
// memory is returned.
QCoro::Task<QString> HostedAuthClient::validAccessToken() {
    if (!m_session)
        throw AuthException(QStringLiteral("No signed-in session"));
    if (m_session->isExpired(m_clock.now())) {
        const HostedSession session = co_await refreshSession();
        co_return session.accessToken;
    }
    QString token = m_session->accessToken; // a copy: co_return moves from the lvalue it is given
    co_return token;
}

// For callers that can go on without a token: no session, an empty token, an expired session
// without a refresh token and a refresh failing with a std::runtime_error all give nullopt.
QCoro::Task<std::optional<QString>> HostedAuthClient::accessToken() {
    if (!m_session)
        co_return std::nullopt;
    if (!m_session->isExpired(m_clock.now()))
        co_return m_session->accessToken.isEmpty() ? std::nullopt
                                                   : std::optional<QString>(m_session->accessToken);
    if (m_session->refreshToken.isEmpty())
        co_return std::nullopt;
    try {
        const HostedSession session = co_await refreshSession();
        co_return session.accessToken.isEmpty() ? std::nullopt : std::optional<QString>(session.accessToken);
    } catch (const std::runtime_error&) {
        co_return std::nullopt;
    }
}

QCoro::Task<HostedSession> HostedAuthClient::signInWithIdToken(QString provider, QString idToken,
                                                               QString nonce) {
    const std::weak_ptr<bool> alive = m_alive;
    QJsonObject body{{QStringLiteral("provider"), provider}, {QStringLiteral("id_token"), idToken}};
    if (!nonce.isEmpty())
        body.insert(QStringLiteral("nonce"), nonce);
    QString grant = QStringLiteral("id_token");
    HostedSession session = co_await requestSession(std::move(grant), std::move(body));
    // The caller gets the session even if the client has gone meanwhile; storing and announcing it
    // need the client.
    if (!alive.expired())
        setSession(session, AuthChangeEvent::signedIn);
    co_return session;
}

// The result says whether the browser opened, not whether the user signed in; that is settled
// later in handleCallback. The server is sent only the PKCE challenge, while the verifier stays in
// the pending flow until the code exchange, so the code alone does not yield a session.
QCoro::Task<bool> HostedAuthClient::signInWithOAuth(QString provider, QString redirectTo,
                                                    QueryParams queryParams) {
    const Pkce pkce = Pkce::generate();
    const QString state = Pkce::randomText(32);
    QueryParams query{{QStringLiteral("provider"), provider},
                      {QStringLiteral("redirect_to"), withFlowState(redirectTo, state)},
                      {QStringLiteral("code_challenge"), pkce.challenge},
                      {QStringLiteral("code_challenge_method"), QStringLiteral("s256")}};
    query += queryParams;
    // A newer flow replaces any earlier one: only the latest browser window may complete.
    m_pendingFlow = std::make_unique<PendingFlow>(PendingFlow{pkce.verifier, QUrl(redirectTo), false, state});
    // The flow has to be in place before this call, as a callback is refused when none is waiting.
    // If the browser did not open, no callback will come and the flow is dropped again.
    const bool opened = m_openUrl(authUrl(QStringLiteral("/authorize"), query));
    if (!opened)
        m_pendingFlow.reset();
    co_return opened;
}

// Leaves a flow that links an identity waiting. After a cancelled sign-in, a callback that still
// arrives finds no flow and is refused.
void HostedAuthClient::cancelSignInFlow() {
    if (m_pendingFlow && !m_pendingFlow->linksIdentity)
        m_pendingFlow.reset();
}

// The authorize request needs the user's bearer token, which a browser opened at an address would
// not send. So the client makes the request itself, asks with skip_http_redirect for the target as
// JSON instead of a redirect, and opens that target in the browser.
QCoro::Task<void> HostedAuthClient::linkIdentity(QString provider, QString redirectTo,
                                                 QueryParams queryParams) {
    const std::weak_ptr<bool> alive = m_alive;
    const QString token = co_await validAccessToken();
    const Pkce pkce = Pkce::generate();
    const QString state = Pkce::randomText(32);
    QueryParams query{{QStringLiteral("provider"), provider},
                      {QStringLiteral("redirect_to"), withFlowState(redirectTo, state)},
                      {QStringLiteral("code_challenge"), pkce.challenge},
                      {QStringLiteral("code_challenge_method"), QStringLiteral("s256")},
                      {QStringLiteral("skip_http_redirect"), QStringLiteral("true")}};
    query += queryParams;
    AuthCall authorize{"GET", QStringLiteral("/user/identities/authorize"), std::move(query), {}, token};
    const HostedHttpResponse response = co_await call(std::move(authorize));
    if (!response.isSuccess())
        throw authExceptionFrom(response);
    // A missing "url", or one that is not text, becomes an empty address here and ends in the
    // exception below.
    const QUrl target(response.json().toObject().value(QStringLiteral("url")).toString());
    if (!target.isValid() || target.isEmpty())
        throw AuthException(QStringLiteral("The server answered without an address to link the identity"),
                            response.status);
    if (alive.expired())
        co_return;
    // Stored only once the server has given an address, so a failed request leaves an earlier flow
    // waiting as it was.
    m_pendingFlow = std::make_unique<PendingFlow>(PendingFlow{pkce.verifier, QUrl(redirectTo), true, state});
    if (!m_openUrl(target)) {
        m_pendingFlow.reset();
        throw AuthException(QStringLiteral("Could not open the browser to link the identity"));
    }
}

// The waiting flow's own address counts besides the configured one, as a flow may have been
// started with a different redirectTo. The configured address counts even when no flow is waiting:
// handleCallback then refuses it, and it is not passed on as an ordinary link.
bool HostedAuthClient::isAuthCallback(const QUrl& url) const {
    return sameCallbackAddress(m_options.callbackUrl, url) ||
           (m_pendingFlow && sameCallbackAddress(m_pendingFlow->redirectTo, url));
}

// Returns true only after the new session has been set. A wrong address, a wrong state or a
// missing code leaves the flow waiting; an error from the provider or the start of the code
// exchange uses it up.
QCoro::Task<bool> HostedAuthClient::handleCallback(QUrl url) {
    const std::weak_ptr<bool> alive = m_alive;
    const auto refuse = [this](const QString& reason) {
        AppLogger::log(QStringLiteral("Sign-in callback refused: ") + reason, kTag);
        Q_EMIT browserFlowFailed(reason);
        return false;
    };
    if (!m_pendingFlow)
        co_return refuse(QStringLiteral("no browser sign-in is waiting"));
    if (!sameCallbackAddress(m_pendingFlow->redirectTo, url))
        co_return refuse(QStringLiteral("the address is not the waiting flow's callback"));
    const QUrlQuery params = callbackParams(url);
    // Any page can open the callback address. Only the one carrying this flow's state comes from the
    // browser window the flow opened; any other is ignored and the flow goes on waiting for that one.
    if (params.queryItemValue(kStateParam, QUrl::FullyDecoded) != m_pendingFlow->state) {
        AppLogger::log(
            QStringLiteral("Sign-in callback ignored: it does not carry the waiting sign-in's state"), kTag);
        co_return false;
    }
    // Comes after the state check, so an error that does not carry this flow's state cannot end
    // the flow.
    if (params.hasQueryItem(QStringLiteral("error")) ||
        params.hasQueryItem(QStringLiteral("error_description"))) {
        m_pendingFlow.reset();
        // The user turned the request down on the provider's page: a cancellation, told apart by its reason.
        if (params.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded).trimmed() ==
            QLatin1String("access_denied"))
            co_return refuse(browserFlowDeclinedReason());
        const QString description =
            params.queryItemValue(QStringLiteral("error_description"), QUrl::FullyDecoded).trimmed();
        // Without a description the error code takes its place: "error=server_error" alone gives
        // "the provider reported an error: server_error".
        co_return refuse(
            QStringLiteral("the provider reported an error: ") +
            (description.isEmpty() ? params.queryItemValue(QStringLiteral("error")) : description));
    }
    const QString code = params.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (code.isEmpty())
        co_return refuse(QStringLiteral("the callback carries no code"));

    // The flow is spent before the exchange, so a repeated callback cannot send the code a second time.
    const std::unique_ptr<PendingFlow> flow = std::move(m_pendingFlow);
    try {
        QJsonObject body{{QStringLiteral("auth_code"), code},
                         {QStringLiteral("code_verifier"), flow->verifier}};
        QString grant = QStringLiteral("pkce");
        HostedSession session = co_await requestSession(std::move(grant), std::move(body));
        if (alive.expired())
            co_return false;
        // Linking an identity concerns a user who is signed in already, so it is announced as a
        // change to the user, not as a new sign-in.
        setSession(std::move(session),
                   flow->linksIdentity ? AuthChangeEvent::userUpdated : AuthChangeEvent::signedIn);
        co_return true;
    } catch (const AuthException& e) {
        if (alive.expired())
            co_return false;
        AppLogger::log(QStringLiteral("Code exchange of the browser sign-in failed: ") + e.message(), kTag);
        Q_EMIT browserFlowFailed(e.message());
        co_return false;
    }
}

QCoro::Task<HostedUser> HostedAuthClient::updateUserMetadata(QJsonObject metadata) {
    const std::weak_ptr<bool> alive = m_alive;
    const QString token = co_await validAccessToken();
    AuthCall update{
        "PUT", QStringLiteral("/user"), {}, QJsonObject{{QStringLiteral("data"), metadata}}, token};
    const HostedHttpResponse response = co_await call(std::move(update));
    if (!response.isSuccess())
        throw authExceptionFrom(response);
    HostedUser user;
    try {
        user = HostedUser::fromJson(response.json().toObject());
    } catch (const MalformedDataException&) {
        throw AuthException(QStringLiteral("The server answered without a valid user"), response.status);
    }
    // While the request ran, the session may have ended or passed to another user, so the ids must
    // match. The copy is taken from the current session, not from one saved before the request, so
    // tokens refreshed meanwhile are kept.
    if (!alive.expired() && m_session && m_session->user.id == user.id) {
        HostedSession session = *m_session;
        session.user = user;
        setSession(std::move(session), AuthChangeEvent::userUpdated);
    }
    co_return user;
}

QCoro::Task<void> HostedAuthClient::unlinkIdentity(HostedIdentity identity) {
    const std::weak_ptr<bool> alive = m_alive;
    const QString token = co_await validAccessToken();
    const QString path =
        QStringLiteral("/user/identities/") + HttpRequest::encodePathSegment(identity.identityId);
    AuthCall unlink{"DELETE", path, {}, {}, token};
    const HostedHttpResponse response = co_await call(std::move(unlink));
    if (!response.isSuccess())
        throw authExceptionFrom(response);
    if (alive.expired() || !m_session)
        co_return;
    // The identities live on the user: read it again so the session shows the change.
    try {
        // The identity is already unlinked at this point, so a failure from here on is only
        // logged. The user is parsed into a copy, which leaves the current session untouched if
        // the answer is malformed.
        AuthCall readUser{"GET", QStringLiteral("/user"), {}, {}, token};
        const HostedHttpResponse userResponse = co_await call(std::move(readUser));
        if (!alive.expired() && m_session && userResponse.isSuccess()) {
            HostedSession session = *m_session;
            session.user = HostedUser::fromJson(userResponse.json().toObject());
            setSession(std::move(session), AuthChangeEvent::userUpdated);
        }
    } catch (const std::runtime_error& e) {
        AppLogger::log(QStringLiteral("Could not read the user after unlinking an identity: ") +
                           QString::fromUtf8(e.what()),
                       kTag);
    } catch (const MalformedDataException& e) {
        AppLogger::log(QStringLiteral("Could not read the user after unlinking an identity: ") + e.toString(),
                       kTag);
    }
}

QCoro::Task<void> HostedAuthClient::signOut() {
    const std::weak_ptr<bool> alive = m_alive;
    beginSignOut();
    std::exception_ptr failure;
    if (m_session && !m_session->accessToken.isEmpty()) {
        const QString token = m_session->accessToken;
        try {
            // The session ends on this device whatever the server hears: a server that does not answer holds
            // the sign-out up for a moment only. Only this installation's session ends: the account stays
            // signed in wherever else it is.
            AuthCall logout{"POST", QStringLiteral("/logout"), {{QStringLiteral("scope"), QStringLiteral("local")}},
                            {}, token, kSignOutRequestLimit};
            const HostedHttpResponse response = co_await call(std::move(logout));
            // A session the server no longer knows is signed out already.
            if (!response.isSuccess() && response.status != 401 && response.status != 403 &&
                response.status != 404)
                failure = std::make_exception_ptr(authExceptionFrom(response));
        } catch (...) {
            if (!isExpectedFailure(std::current_exception())) {
                // The session stays in this case, so the ending is taken back before the exception
                // goes on to the caller.
                if (!alive.expired())
                    abandonSignOut();
                throw;
            }
            failure = std::current_exception();
        }
    }
    if (alive.expired())
        co_return;
    // A browser window left open from before must not sign the user in again after the sign-out.
    m_pendingFlow.reset();
    // Cleared before the announcement, because emitState copies m_session into the state that
    // listeners receive.
    clearSession();
    emitState(AuthChangeEvent::signedOut);
    // Signed out here whatever the server heard: the session is gone from this device, and a token the
    // server still holds runs out on its own. Only the log keeps the server's failure.
    if (failure)
        AppLogger::log(QStringLiteral("Signed out on this device; the server's sign-out failed: ") + errorText(failure),
                       kTag);
}

QString HostedAuthClient::generateRawNonce() {
    return Pkce::randomText(32);
}

// The announcement comes last: listeners then find the session stored and its refresh planned, and
// nothing here touches the client after a listener may have destroyed it.
void HostedAuthClient::setSession(HostedSession session, AuthChangeEvent event) {
    // A new sign-in is not the session that was being ended.
    if (event == AuthChangeEvent::signedIn) {
        // Other events, such as a refresh that succeeds during a sign-out, leave the mark set, as
        // the session is still being ended.
        m_endingSession = false;
        m_refusedWhileEnding.reset();
    }
    m_session = std::move(session);
    persist();
    scheduleAutoRefresh();
    emitState(event);
}

// Makes up for what runRefresh held back: if the server refused the refresh token during the
// sign-out, the session ends now with that status. Otherwise it simply goes on. The status is
// copied first because the reset below clears it.
void HostedAuthClient::abandonSignOut() {
    const std::optional<int> refused = m_refusedWhileEnding;
    m_endingSession = false;
    m_refusedWhileEnding.reset();
    if (refused && m_session)
        endRejectedSession(*refused);
}

void HostedAuthClient::endRejectedSession(int status) {
    const std::weak_ptr<bool> alive = m_alive;
    // The refresh token is spent or revoked: this session can never be used again.
    AppLogger::log(QStringLiteral("Session refresh rejected (status %1); signing out").arg(status), kTag);
    clearSession();
    emitState(AuthChangeEvent::signedOut);
    // A listener of the signed-out state may have destroyed the client, so the second signal needs
    // its own test.
    if (!alive.expired())
        Q_EMIT sessionRejected();
}

// Does not announce anything; the caller follows with emitState. persist comes after the reset,
// since it removes the stored entry only when m_session is empty.
void HostedAuthClient::clearSession() {
    m_session.reset();
    m_endingSession = false;
    m_refusedWhileEnding.reset();
    if (m_autoRefresh)
        m_autoRefresh->cancel();
    persist();
}

void HostedAuthClient::emitState(AuthChangeEvent event) {
    // Updated before the signal, so that listen called during the emission replays the new state.
    // The signal gets a local copy: a listener may cause another emitState or destroy the client,
    // and the remaining listeners must not see their reference change or dangle.
    m_state = AuthState{event, m_session};
    const AuthState state = *m_state;
    Q_EMIT authStateChanged(state);
}

void HostedAuthClient::persist() {
    // The keychain answers asynchronously; failures are logged, the session in memory stays authoritative.
    const auto write = [](SecureStorageService& storage, std::optional<QString> value) -> QCoro::Task<void> {
        try {
            if (value)
                co_await storage.write(kSessionKey, *value);
            else
                co_await storage.remove(kSessionKey);
        } catch (const AppException& e) {
            AppLogger::log(QStringLiteral("Could not store the session: ") + e.toString(), kTag);
        }
    };
    std::optional<QString> value;
    if (m_session)
        value = QString::fromUtf8(QJsonDocument(m_session->toJson()).toJson(QJsonDocument::Compact));
    // Started but not awaited. The storage and the text are passed as parameters because a
    // coroutine keeps those in its own frame, whereas captures would belong to the lambda, which
    // ends with this function.
    write(m_storage, std::move(value));
}

void HostedAuthClient::scheduleAutoRefresh(std::optional<std::chrono::milliseconds> after) {
    if (!m_autoRefresh)
        m_autoRefresh = std::make_unique<TimerHandle>();
    // The old timer is cancelled before the checks, so a session that cannot be refreshed or has
    // no expiry does not inherit the refresh planned for the one before it.
    m_autoRefresh->cancel();
    if (!m_options.autoRefresh || !m_session || m_session->refreshToken.isEmpty())
        return;
    std::chrono::milliseconds delay{0};
    if (after) {
        delay = *after;
    } else {
        const std::optional<QDateTime> expiry = m_session->expiryTime();
        if (!expiry)
            return;
        // With a lead of 60 seconds, an expiry 3600 seconds away gives a delay of 3540 seconds;
        // one only 30 seconds away would give minus 30 and is raised to zero.
        delay =
            std::max(std::chrono::milliseconds(0),
                     std::chrono::milliseconds(m_clock.now().msecsTo(*expiry)) - m_options.autoRefreshLead);
    }
    *m_autoRefresh = m_clock.schedule(delay, [this] {
        const auto refresh = [](HostedAuthClient* self) -> QCoro::Task<void> {
            const std::weak_ptr<bool> alive = self->m_alive;
            try {
                co_await self->refreshSession();
            } catch (const AuthException& e) {
                // The refresh itself signed out or planned the next try.
                if (!alive.expired())
                    AppLogger::log(QStringLiteral("Automatic session refresh failed: ") + e.message(), kTag);
            }
        };
        // Not awaited either, so the client is handed over as a parameter and lives in the
        // coroutine's frame, not in a capture.
        refresh(this);
    });
}

} // namespace qm
