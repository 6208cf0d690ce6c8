/*
 * Runs an in-process HTTP and WebSocket server that answers like a hosted sign-in, settings and
 * realtime service, with all its state in memory. A request to an ordinary route is logged,
 * checked for the key and for a scripted failure, passed to its handler, and then a one-shot hook
 * runs before the answer leaves. Sign-in handlers end in issueSession or issueSessionTokens, which
 * fill parallel token maps tied together by a session id; logout and account deletion undo those
 * entries. Settings rows are changed through direct calls, and each change is pushed to the
 * realtime channels whose filter matches. Ids and tokens come from one shared counter, so their
 * values depend on the order of calls.
 */
#include "fakes/backend/fake_hosted_backend.h"

#include "core/utils/clock.h"
#include "fakes/backend/fake_auth_registry.h"

#include <QCryptographicHash>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUrlQuery>
#include <QWebSocket>

namespace qmtest {

namespace {
using Status = QHttpServerResponse::StatusCode;

// The status goes out twice, as the HTTP status and as "code" in the body, so a client may read
// either. The number is cast straight to the enum, which lets scripted failures use values the
// enum does not name.
QHttpServerResponse error(int status, const QString& code, const QString& message) {
    return QHttpServerResponse(QJsonObject{{QStringLiteral("code"), status},
                                           {QStringLiteral("error_code"), code},
                                           {QStringLiteral("msg"), message}},
                               Status(status));
}

// PKCE's S256 transform: the SHA-256 digest in URL-safe base64 without padding, so 32 bytes become
// 43 characters. The encoding must match the client's exactly, because handleToken compares the
// result with the stored challenge as plain text.
QString s256(const QString& verifier) {
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// These strings are what requestsTo compares against, so they must stay upper case. A method
// without its own case, such as HEAD, is logged as "OTHER".
QString method(const QHttpServerRequest& request) {
    switch (request.method()) {
    case QHttpServerRequest::Method::Get:
        return QStringLiteral("GET");
    case QHttpServerRequest::Method::Put:
        return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete:
        return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Post:
        return QStringLiteral("POST");
    case QHttpServerRequest::Method::Patch:
        return QStringLiteral("PATCH");
    default:
        return QStringLiteral("OTHER");
    }
}

// Appends to whatever query the address already has. Values are percent-encoded first because
// QUrlQuery expects them in that form: a literal "%41" goes out as "%2541" and decodes back to
// "%41", where it would otherwise arrive as "A". Keys are added as they are and must need no
// encoding.
QUrl withQuery(QUrl url, const QList<QPair<QString, QString>>& items) {
    QUrlQuery query(url.query());
    for (const auto& [key, value] : items)
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setQuery(query);
    return url;
}
} // namespace

// A body that is empty, malformed or not a JSON object yields an empty object, so a caller sees
// missing keys and no parse error.
QJsonObject FakeHostedRequest::json() const {
    return QJsonDocument::fromJson(body).object();
}

// The query is stored fully encoded and decoded here, once. A missing key and an empty value both
// give an empty string.
QString FakeHostedRequest::queryValue(const QString& key) const {
    return QUrlQuery(query).queryItemValue(key, QUrl::FullyDecoded);
}

// Routes and the WebSocket handler are set up before listen can be called, so the first request
// already finds them.
FakeHostedBackend::FakeHostedBackend(QObject* parent)
    : QObject(parent), m_server(std::make_unique<QHttpServer>()) {
    addRoutes();
    connect(m_server.get(), &QHttpServer::newWebSocketConnection, this, &FakeHostedBackend::onWebSocket);
}

// Closing sockets can emit disconnected, and the handler for it edits m_connections. Cutting the
// signals first keeps that handler from running while the members are being destroyed.
FakeHostedBackend::~FakeHostedBackend() {
    for (const auto& connection : std::as_const(m_connections))
        connection->socket->disconnect(this);
}

// Port 0 lets the system pick a free one; m_port then holds the port really bound, or 0 when
// listening failed, which is what the return value reports.
bool FakeHostedBackend::listen(quint16 port, const QHostAddress& address) {
    m_port = m_server->listen(address, port);
    return m_port != 0;
}

// Always names the loopback address, whatever address was given to listen. The port is meaningful
// once listen has succeeded.
QUrl FakeHostedBackend::url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

// The time source for token expiry and for every timestamp in the answers, so moving the clock
// here expires tokens without waiting. A followed clock wins over a fixed time, and the system
// clock is the fallback.
QDateTime FakeHostedBackend::now() const {
    if (m_followed)
        return m_followed->now();
    return m_now.value_or(QDateTime::currentDateTimeUtc());
}

QString FakeHostedBackend::isoNow() const {
    return now().toUTC().toString(Qt::ISODateWithMs);
}

// The counter makes every token unique, while the hash depends on nothing but the serial and the
// prefix, so the same sequence of calls gives the same tokens. Serial 7 with prefix "access-"
// gives "access-7-" followed by 12 hex digits.
QString FakeHostedBackend::newToken(const QString& prefix) {
    const quint64 serial = ++m_counter;
    return prefix + QString::number(serial) + QLatin1Char('-') +
           QString::fromLatin1(QCryptographicHash::hash(QByteArray::number(serial) + prefix.toLatin1(),
                                                        QCryptographicHash::Sha1)
                                   .toHex()
                                   .left(12));
}

// The counter fills the last group, padded to 12 digits: 5 gives
// 00000000-0000-4000-8000-000000000005. Tokens and identities advance the same counter, so the ids
// of successive users are not consecutive.
QString FakeHostedBackend::addUser(const QString& email, const QString& provider, QJsonObject metadata) {
    const QString id =
        QStringLiteral("00000000-0000-4000-8000-%1").arg(++m_counter, 12, 10, QLatin1Char('0'));
    addUserWithId(id, email, {provider}, std::move(metadata));
    return id;
}

// An existing user with the same id is replaced, identities included, while tokens already issued
// for that id stay valid. The first provider goes into app_metadata; with an empty list that is
// "google", and the user gets no identity at all.
void FakeHostedBackend::addUserWithId(const QString& id, const QString& email, const QStringList& providers,
                                      QJsonObject metadata) {
    const QString provider = providers.value(0, QStringLiteral("google"));
    QJsonObject json{{QStringLiteral("id"), id},
                     {QStringLiteral("aud"), QStringLiteral("authenticated")},
                     {QStringLiteral("role"), QStringLiteral("authenticated")},
                     {QStringLiteral("email"), email},
                     {QStringLiteral("user_metadata"), metadata},
                     {QStringLiteral("app_metadata"), QJsonObject{{QStringLiteral("provider"), provider}}},
                     {QStringLiteral("identities"), QJsonArray{}},
                     {QStringLiteral("created_at"), isoNow()}};
    // The user must be stored before the loop, because addIdentity edits the stored record and not
    // the local object.
    m_users.insert(id, User{json});
    for (const QString& each : providers)
        addIdentity(id, each);
}

// Takes the users that carry a "sign_in" list of provider names and skips the others. Loading
// stops at the first bad entry, and the users before it stay added.
bool FakeHostedBackend::loadSeed(const QJsonObject& seed, QString* error) {
    for (const QJsonValue& value : seed.value(QStringLiteral("users")).toArray()) {
        const QJsonObject user = value.toObject();
        const QJsonValue signIn = user.value(QStringLiteral("sign_in"));
        // A missing key is undefined and skips the user, but an explicit null is not: it turns
        // into an empty array and is reported as an error below.
        if (signIn.isUndefined())
            continue;
        const QString id = user.value(QStringLiteral("id")).toString();
        QStringList providers;
        for (const QJsonValue& provider : signIn.toArray()) {
            if (!provider.isString() || provider.toString().isEmpty()) {
                // One bad entry discards the whole list so that the check below rejects the user:
                // ["google", ""] fails as a whole and does not fall back to "google" alone.
                providers.clear();
                break;
            }
            providers << provider.toString();
        }
        if (id.isEmpty() || providers.isEmpty()) {
            if (error)
                *error = QStringLiteral("\"sign_in\" of user \"%1\" is not a list of provider names").arg(id);
            return false;
        }
        QJsonObject metadata;
        const QString name = user.value(QStringLiteral("display_name")).toString();
        if (!name.isEmpty())
            metadata.insert(QStringLiteral("display_name"), name);
        addUserWithId(id, user.value(QStringLiteral("email")).toString(), providers, metadata);
        // Each provider maps to one user, so when two seeded users list the same provider, the
        // later one is signed in by the authorize flow.
        for (const QString& provider : std::as_const(providers))
            setAuthorizeUser(provider, id);
    }
    return true;
}

// The user must already exist, because operator[] would create a blank record for an unknown id.
// One counter step numbers both names: at 8, "google" gets the subject "google-subject-8" and the
// identity_id "identity-8". Deletion looks for the identity_id.
void FakeHostedBackend::addIdentity(const QString& userId, const QString& provider) {
    QJsonObject& json = m_users[userId].json;
    QJsonArray identities = json.value(QStringLiteral("identities")).toArray();
    const QString subject = provider + QStringLiteral("-subject-") + QString::number(++m_counter);
    identities.append(
        QJsonObject{{QStringLiteral("identity_id"), QStringLiteral("identity-%1").arg(m_counter)},
                    {QStringLiteral("id"), subject},
                    {QStringLiteral("user_id"), userId},
                    {QStringLiteral("provider"), provider},
                    {QStringLiteral("identity_data"),
                     QJsonObject{{QStringLiteral("sub"), subject},
                                 {QStringLiteral("email"), json.value(QStringLiteral("email"))}}},
                    {QStringLiteral("created_at"), isoNow()}});
    // value() and toArray() returned a copy, so the longer array has to be written back into the
    // user.
    json.insert(QStringLiteral("identities"), identities);
}

// Lets an identity carry another email than its user. addIdentity first copies the user's email
// into the new entry, which is the last of the array, and that entry is then patched.
void FakeHostedBackend::addIdentityWithEmail(const QString& userId, const QString& provider, const QString& email) {
    addIdentity(userId, provider);
    QJsonObject& json = m_users[userId].json;
    QJsonArray identities = json.value(QStringLiteral("identities")).toArray();
    QJsonObject added = identities.last().toObject();
    QJsonObject data = added.value(QStringLiteral("identity_data")).toObject();
    // An empty email removes the key, which stands for a provider that shares no address; it does
    // not store an empty string.
    if (email.isEmpty())
        data.remove(QStringLiteral("email"));
    else
        data.insert(QStringLiteral("email"), email);
    // Each level was read as a copy, so the change is written back from the inside out: data into
    // identity, identity into array, array into user. Leaving out one step would lose the edit.
    added.insert(QStringLiteral("identity_data"), data);
    identities.replace(identities.size() - 1, added);
    json.insert(QStringLiteral("identities"), identities);
}

// An unknown id gives an empty object, which also makes this a way to see that an account has been
// deleted.
QJsonObject FakeHostedBackend::user(const QString& userId) const {
    return m_users.value(userId).json;
}

// Starts a new session, as after a sign-in. The owner is recorded in m_sessionUsers, which the
// "others" logout reads. A token refresh skips this step and calls issueSessionTokens with the
// session it already has.
QJsonObject FakeHostedBackend::issueSession(const QString& userId) {
    const QString sessionId = newToken(QStringLiteral("session-"));
    m_sessionUsers.insert(sessionId, userId);
    return issueSessionTokens(userId, sessionId);
}

// Adds a new access and refresh token to a session. Earlier access tokens of that session are left
// alone and work until they expire or are revoked. The user must exist, since operator[] would
// create a blank one.
QJsonObject FakeHostedBackend::issueSessionTokens(const QString& userId, const QString& sessionId) {
    QJsonObject& user = m_users[userId].json;
    user.insert(QStringLiteral("last_sign_in_at"), isoNow());
    const QString access = newToken(QStringLiteral("access-"));
    const QString refresh = newToken(QStringLiteral("refresh-"));
    // With a lifetime of 3600 and a clock at 12:00:00, the token is refused from 13:00:00 on. The
    // expiry is fixed here, so changing m_tokenLifetime later affects new tokens only.
    const QDateTime expiresAt = now().addSecs(m_tokenLifetime);
    m_accessTokens.insert(access, userId);
    m_accessExpiry.insert(access, expiresAt);
    m_refreshTokens.insert(refresh, userId);
    // Both tokens point at the session, so ending it can find and remove them together.
    m_tokenSessions.insert(access, sessionId);
    m_tokenSessions.insert(refresh, sessionId);
    // The registry is optional. When set, it learns each access token along with its expiry, and a
    // user it does not know is added first, so a token is not registered for a missing user.
    if (m_registry) {
        if (!m_registry->hasUser(userId))
            m_registry->addUser(userId, user.value(QStringLiteral("email")).toString());
        // The API refuses it too once it has expired.
        m_registry->addToken(access, userId, expiresAt);
    }
    return QJsonObject{{QStringLiteral("access_token"), access},
                       {QStringLiteral("token_type"), QStringLiteral("bearer")},
                       {QStringLiteral("expires_in"), m_tokenLifetime},
                       {QStringLiteral("expires_at"), double(now().toSecsSinceEpoch() + m_tokenLifetime)},
                       {QStringLiteral("refresh_token"), refresh},
                       {QStringLiteral("user"), user}};
}

// The ID token is matched as an opaque string and never parsed. It is not used up by a sign-in, so
// it works repeatedly, and an empty nonce turns the nonce check off.
void FakeHostedBackend::acceptIdToken(const QString& idToken, const QString& userId, const QString& nonce) {
    m_idTokens.insert(idToken, {userId, nonce});
}

// Chooses the account that approveAuthorize signs in for a provider. Link flows ignore this, since
// they carry their own user.
void FakeHostedBackend::setAuthorizeUser(const QString& provider, const QString& userId) {
    m_authorizeUsers.insert(provider, userId);
}

// Unknown, revoked and expired tokens all give nullopt, so callers cannot tell these cases apart.
std::optional<QString> FakeHostedBackend::userForAccessToken(const QString& token) const {
    const auto it = m_accessTokens.constFind(token);
    if (it == m_accessTokens.cend())
        return std::nullopt;
    // The limit itself counts as expired, hence ">=". The contains test makes a token without a
    // recorded expiry count as unlimited, whatever comparing with an invalid date would give.
    if (now() >= m_accessExpiry.value(token, QDateTime()) && m_accessExpiry.contains(token))
        return std::nullopt;
    return *it;
}

// Ends everything the user holds: access tokens, refresh tokens and session entries. Entries in
// m_accessExpiry stay behind, but userForAccessToken looks in m_accessTokens first and no longer
// reaches them.
void FakeHostedBackend::revokeUserTokens(const QString& userId) {
    for (auto it = m_accessTokens.begin(); it != m_accessTokens.end();) {
        if (*it == userId) {
            if (m_registry)
                m_registry->revokeToken(it.key());
            // The key has to be read before erase, which invalidates the iterator; erase then
            // returns the next position, so the loop must not advance as well.
            m_tokenSessions.remove(it.key());
            it = m_accessTokens.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_refreshTokens.begin(); it != m_refreshTokens.end();) {
        if (*it == userId) {
            m_tokenSessions.remove(it.key());
            it = m_refreshTokens.erase(it);
        } else {
            ++it;
        }
    }
    m_sessionUsers.removeIf([&userId](const auto& entry) { return entry.value() == userId; });
}

// Ends the sessions the predicate picks, whoever owns them, so a caller that means one user must
// test for that itself. It works in three steps: choose the sessions, drop their tokens, drop
// their entries.
void FakeHostedBackend::revokeSessions(const std::function<bool(const QString& sessionId)>& ends) {
    // The ids are collected before anything is removed, because the predicate may read
    // m_sessionUsers itself, as the one for "others" does, and must see it unchanged.
    QSet<QString> ended;
    for (auto it = m_sessionUsers.cbegin(); it != m_sessionUsers.cend(); ++it) {
        if (ends(it.key()))
            ended.insert(it.key());
    }
    // A token without a session maps to an empty id, which is not among the ended ones as newToken
    // never makes an empty id.
    const auto endsToken = [&](const QString& token) { return ended.contains(m_tokenSessions.value(token)); };
    for (auto it = m_accessTokens.begin(); it != m_accessTokens.end();) {
        if (endsToken(it.key())) {
            if (m_registry)
                m_registry->revokeToken(it.key());
            m_tokenSessions.remove(it.key());
            it = m_accessTokens.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_refreshTokens.begin(); it != m_refreshTokens.end();) {
        if (endsToken(it.key())) {
            m_tokenSessions.remove(it.key());
            it = m_refreshTokens.erase(it);
        } else {
            ++it;
        }
    }
    for (const QString& session : ended)
        m_sessionUsers.remove(session);
}

// Counts distinct sessions that still have a refresh token. Rotation replaces the token inside its
// session, so two sign-ins followed by a refresh of one still count as 2. An expired access token
// does not lower the count.
int FakeHostedBackend::liveSessionCount(const QString& userId) const {
    QSet<QString> live;
    for (auto it = m_refreshTokens.cbegin(); it != m_refreshTokens.cend(); ++it) {
        if (*it == userId)
            live.insert(m_tokenSessions.value(it.key()));
    }
    return int(live.size());
}

// Each request to the path uses up one entry: {500, 503} fails the first two requests, and the
// third reaches its handler. The list is keyed by path alone, so requests of every method draw
// from it, and a new list replaces what was left of the old one.
void FakeHostedBackend::scriptStatuses(const QString& path, QList<int> statuses) {
    QList<ScriptedError> errors;
    for (const int status : statuses)
        errors.append(
            {status, QStringLiteral("scripted"), QStringLiteral("Scripted failure %1").arg(status)});
    m_scripted[path] = std::move(errors);
}

// Fails one request with a chosen code and message, and replaces failures still queued for that
// path.
void FakeHostedBackend::scriptError(const QString& path, int status, const QString& code,
                                    const QString& message) {
    m_scripted[path] = {{status, code, message}};
}

// take removes the hook before it is called, so it runs once and may install another for the same
// path. At this point the handler has already changed the state but the client has no answer yet.
// A request stopped by checkRequest leaves the hook in place.
void FakeHostedBackend::runBeforeAnswer(const QString& path) {
    const std::function<void()> hook = m_beforeAnswer.take(path);
    if (hook)
        hook();
}

int FakeHostedBackend::requestCount(const QString& method, const QString& path) const {
    return int(requestsTo(method, path).size());
}

// The path must match exactly and is compared without the query. The result is a copy in order of
// arrival, unaffected by later requests.
QList<FakeHostedRequest> FakeHostedBackend::requestsTo(const QString& method, const QString& path) const {
    QList<FakeHostedRequest> matching;
    for (const FakeHostedRequest& request : m_requests)
        if (request.method == method && request.path == path)
            matching.append(request);
    return matching;
}

// Returns the failure to send, or nullopt when the handler should run.
std::optional<QHttpServerResponse> FakeHostedBackend::checkRequest(const QHttpServerRequest& request,
                                                                   bool requireKey) {
    FakeHostedRequest logged;
    logged.method = method(request);
    logged.path = request.url().path();
    // Kept encoded so that queryValue can decode it exactly once; a decoded "&" inside a value
    // would look like a separator.
    logged.query = request.url().query(QUrl::FullyEncoded);
    // HTTP header names ignore case, so they are stored in lower case, and lookups such as
    // "apikey" below must use lower case too.
    for (const auto& [name, value] : request.headers())
        logged.headers.insert(name.toLower(), value);
    logged.body = request.body();
    // Logging comes before every check, so refused and scripted requests are counted as well.
    m_requests.append(logged);
    // The key is tested before the scripted failures, so a request without the key does not use
    // one up.
    if (requireKey && logged.headers.value("apikey") != m_anonKey.toUtf8())
        return error(401, QStringLiteral("no_api_key"), QStringLiteral("No API key found in request"));
    auto scripted = m_scripted.find(logged.path);
    if (scripted != m_scripted.end() && !scripted->isEmpty()) {
        const ScriptedError scriptedError = scripted->takeFirst();
        return error(scriptedError.status, scriptedError.code, scriptedError.message);
    }
    return std::nullopt;
}

// The scheme is matched with this exact spelling, and its 7 characters including the space are cut
// off. A missing header, another scheme and a dead token all give nullopt.
std::optional<QString> FakeHostedBackend::bearerUser(const QHttpServerRequest& request) const {
    const QByteArray header = request.value("Authorization");
    if (!header.startsWith("Bearer "))
        return std::nullopt;
    return userForAccessToken(QString::fromUtf8(header.mid(7)));
}

void FakeHostedBackend::addRoutes() {
    // Every route is logged and faulted first; the browser opens the authorize address without the key.
    using Handle = QHttpServerResponse (FakeHostedBackend::*)(const QHttpServerRequest&);
    using HandleWithArg =
        QHttpServerResponse (FakeHostedBackend::*)(const QString&, const QHttpServerRequest&);
    const auto checked = [this](Handle handle, bool requireKey = true) {
        return [this, handle, requireKey](const QHttpServerRequest& request) {
            // QHttpServerResponse can be moved but not copied, so it has to be moved out of the
            // optional.
            if (auto failure = checkRequest(request, requireKey))
                return std::move(*failure);
            QHttpServerResponse response = (this->*handle)(request);
            runBeforeAnswer(request.url().path());
            return response;
        };
    };
    const auto checkedWithArg = [this](HandleWithArg handle) {
        return [this, handle](const QString& arg, const QHttpServerRequest& request) {
            if (auto failure = checkRequest(request))
                return std::move(*failure);
            QHttpServerResponse response = (this->*handle)(arg, request);
            runBeforeAnswer(request.url().path());
            return response;
        };
    };
    // The routes name no HTTP method, so a call with an unexpected one is still logged and
    // faulted, and its handler decides what to answer.
    m_server->route(QStringLiteral("/auth/v1/token"), checked(&FakeHostedBackend::handleToken));
    // Must be registered before the <arg> route below: rules are tried in order, and <arg> would
    // also match "authorize" and treat it as an identity id.
    m_server->route(QStringLiteral("/auth/v1/user/identities/authorize"),
                    checked(&FakeHostedBackend::handleIdentitiesAuthorize));
    m_server->route(QStringLiteral("/auth/v1/user/identities/<arg>"),
                    checkedWithArg(&FakeHostedBackend::handleIdentityDelete));
    m_server->route(QStringLiteral("/auth/v1/user"), checked(&FakeHostedBackend::handleUser));
    m_server->route(QStringLiteral("/auth/v1/logout"), checked(&FakeHostedBackend::handleLogout));
    m_server->route(QStringLiteral("/auth/v1/authorize"),
                    checked(&FakeHostedBackend::handleAuthorize, false));
    m_server->route(QStringLiteral("/functions/v1/<arg>"),
                    checkedWithArg(&FakeHostedBackend::handleFunction));
    m_server->route(QStringLiteral("/rest/v1/user_settings"), checked(&FakeHostedBackend::handleSettings));
    // Qt's server upgrades a WebSocket request only once a route has taken it (and answered nothing).
    m_server->route(QStringLiteral("/realtime/v1/websocket"),
                    [](const QHttpServerRequest&, QHttpServerResponder&&) {});
}

// The grant type comes from the query and the credentials from the JSON body. All three grants end
// in a new token pair, but a refresh stays within its session while the other two start one.
QHttpServerResponse FakeHostedBackend::handleToken(const QHttpServerRequest& request) {
    if (request.method() != QHttpServerRequest::Method::Post)
        return QHttpServerResponse(Status::MethodNotAllowed);
    const QString grant = request.query().queryItemValue(QStringLiteral("grant_type"));
    const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
    if (grant == QLatin1String("refresh_token")) {
        const QString token = body.value(QStringLiteral("refresh_token")).toString();
        const auto it = m_refreshTokens.constFind(token);
        if (it == m_refreshTokens.cend() || !m_users.contains(*it))
            return error(400, QStringLiteral("refresh_token_not_found"),
                         QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
        // Copied because the iterator points into the map and is erased before the id is used.
        const QString userId = *it;
        // Rotation: a refresh token is used once, and the new tokens belong to the same session.
        const QString sessionId = m_tokenSessions.take(token);
        m_refreshTokens.erase(it);
        // A refresh token that was never tied to a session begins a new one, so its successors can
        // be revoked by session.
        if (sessionId.isEmpty())
            return QHttpServerResponse(issueSession(userId));
        return QHttpServerResponse(issueSessionTokens(userId, sessionId));
    }
    if (grant == QLatin1String("id_token")) {
        const auto it = m_idTokens.constFind(body.value(QStringLiteral("id_token")).toString());
        if (it == m_idTokens.cend() || !m_users.contains(it->first))
            return error(400, QStringLiteral("bad_jwt"), QStringLiteral("Bad ID token"));
        // The nonce is compared as plain text with the one given to acceptIdToken; nothing is
        // hashed.
        if (!it->second.isEmpty() && body.value(QStringLiteral("nonce")).toString() != it->second)
            return error(400, QStringLiteral("bad_jwt"), QStringLiteral("Nonces mismatch"));
        return QHttpServerResponse(issueSession(it->first));
    }
    if (grant == QLatin1String("pkce")) {
        const auto it = m_codes.constFind(body.value(QStringLiteral("auth_code")).toString());
        if (it == m_codes.cend())
            return error(404, QStringLiteral("flow_state_not_found"),
                         QStringLiteral("invalid flow state, no valid flow state found"));
        // The code is copied and erased before the verifier is checked, so one attempt spends it.
        // After a wrong verifier, a retry with the right one gets 404 and not another 403.
        const Code code = *it;
        m_codes.erase(it);
        if (s256(body.value(QStringLiteral("code_verifier")).toString()) != code.challenge)
            return error(403, QStringLiteral("bad_code_verifier"),
                         QStringLiteral("code challenge does not match previously saved code verifier"));
        // A link flow gains its identity here, at the exchange. Approving in the browser without
        // redeeming the code leaves the user unchanged.
        if (!code.linkProvider.isEmpty())
            addIdentity(code.userId, code.linkProvider);
        return QHttpServerResponse(issueSession(code.userId));
    }
    return error(400, QStringLiteral("unsupported_grant_type"), QStringLiteral("Unsupported grant type"));
}

// PUT updates the metadata and every other method just reads; both answer with the whole user.
QHttpServerResponse FakeHostedBackend::handleUser(const QHttpServerRequest& request) {
    const std::optional<QString> userId = bearerUser(request);
    // The account is checked besides the token because operator[] below would otherwise bring a
    // removed user back as a blank record.
    if (!userId || !m_users.contains(*userId))
        return error(401, QStringLiteral("bad_jwt"), QStringLiteral("invalid JWT"));
    QJsonObject& user = m_users[*userId].json;
    if (request.method() == QHttpServerRequest::Method::Put) {
        const QJsonObject data =
            QJsonDocument::fromJson(request.body()).object().value(QStringLiteral("data")).toObject();
        // Metadata is merged key by key, not replaced: a PUT with just "display_name" keeps the
        // other keys. A null value is stored as null and does not remove its key.
        QJsonObject metadata = user.value(QStringLiteral("user_metadata")).toObject();
        for (auto it = data.begin(); it != data.end(); ++it)
            metadata.insert(it.key(), it.value());
        user.insert(QStringLiteral("user_metadata"), metadata);
        user.insert(QStringLiteral("updated_at"), isoNow());
    }
    return QHttpServerResponse(user);
}

// First half of linking a provider. The user is known here from the bearer token, which the
// browser will not send, so user, challenge and provider are stored under a link token that
// travels in the returned address. approveAuthorize picks them up from there.
QHttpServerResponse FakeHostedBackend::handleIdentitiesAuthorize(const QHttpServerRequest& request) {
    const std::optional<QString> userId = bearerUser(request);
    if (!userId)
        return error(401, QStringLiteral("bad_jwt"), QStringLiteral("invalid JWT"));
    const QUrlQuery query = request.query();
    const QString linkToken = newToken(QStringLiteral("link-"));
    m_linkFlows.insert(linkToken, Code{query.queryItemValue(QStringLiteral("code_challenge")), *userId,
                                       query.queryItemValue(QStringLiteral("provider"))});
    QUrl target = url();
    target.setPath(QStringLiteral("/auth/v1/authorize"));
    // redirect_to is decoded because withQuery encodes it again; passing it on encoded would
    // encode it twice and break the redirect.
    target =
        withQuery(target, {{QStringLiteral("provider"), query.queryItemValue(QStringLiteral("provider"))},
                           {QStringLiteral("redirect_to"),
                            query.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded)},
                           {QStringLiteral("link_token"), linkToken}});
    return QHttpServerResponse(QJsonObject{{QStringLiteral("url"), target.toString(QUrl::FullyEncoded)}});
}

// Identities are searched in the caller's own record, so another user's identity_id is answered
// with 404.
QHttpServerResponse FakeHostedBackend::handleIdentityDelete(const QString& identityId,
                                                            const QHttpServerRequest& request) {
    const std::optional<QString> userId = bearerUser(request);
    if (!userId)
        return error(401, QStringLiteral("bad_jwt"), QStringLiteral("invalid JWT"));
    if (request.method() != QHttpServerRequest::Method::Delete)
        return QHttpServerResponse(Status::MethodNotAllowed);
    QJsonObject& user = m_users[*userId].json;
    QJsonArray identities = user.value(QStringLiteral("identities")).toArray();
    for (qsizetype i = 0; i < identities.size(); ++i) {
        if (identities[i].toObject().value(QStringLiteral("identity_id")).toString() != identityId)
            continue;
        // This is checked once the identity has been found, so with a single identity its own id
        // gives 422 and an unknown id gives 404.
        if (identities.size() < 2)
            return error(422, QStringLiteral("single_identity_not_deletable"),
                         QStringLiteral("User must have at least 1 identity after unlinking"));
        identities.removeAt(i);
        user.insert(QStringLiteral("identities"), identities);
        return QHttpServerResponse(QJsonObject{});
    }
    return error(404, QStringLiteral("identity_not_found"), QStringLiteral("Identity doesn't exist"));
}

QHttpServerResponse FakeHostedBackend::handleLogout(const QHttpServerRequest& request) {
    const std::optional<QString> userId = bearerUser(request);
    if (!userId)
        return error(401, QStringLiteral("bad_jwt"), QStringLiteral("invalid JWT"));
    // As the hosted service: "global" (also when no scope is named) ends every session of the user, "local"
    // the caller's own, "others" every session but the caller's.
    const QString scope = request.query().queryItemValue(QStringLiteral("scope"));
    // bearerUser has already accepted the header, so it starts with the 7 characters cut off here.
    // The session must be looked up before revoking, which removes the token's entry.
    const QString caller =
        m_tokenSessions.value(QString::fromUtf8(request.value("Authorization").mid(7)));
    if (scope.isEmpty() || scope == QLatin1String("global"))
        revokeUserTokens(*userId);
    else if (scope == QLatin1String("local"))
        revokeSessions([&caller](const QString& session) { return session == caller; });
    else if (scope == QLatin1String("others"))
        revokeSessions([this, &caller, &userId](const QString& session) {
            // The owner test is needed because revokeSessions walks the sessions of all users;
            // without it, "others" would sign out everyone else too.
            return session != caller && m_sessionUsers.value(session) == *userId;
        });
    else
        return error(400, QStringLiteral("validation_failed"), QStringLiteral("Unsupported logout scope"));
    return QHttpServerResponse(Status::NoContent);
}

// Plays the user who agrees in the browser and returns the address the browser would be sent to.
// Failures come back as redirects with an "error" item. Callable directly, without an HTTP
// request, or through handleAuthorize.
QUrl FakeHostedBackend::approveAuthorize(const QUrl& authorizeUrl) {
    const QUrlQuery query(authorizeUrl.query());
    const QUrl redirect(query.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded));
    const QString provider = query.queryItemValue(QStringLiteral("provider"));
    const QString linkToken = query.queryItemValue(QStringLiteral("link_token"));
    Code code;
    if (!linkToken.isEmpty()) {
        if (!m_linkFlows.contains(linkToken))
            return withQuery(redirect,
                             {{QStringLiteral("error"), QStringLiteral("invalid_request")},
                              {QStringLiteral("error_description"), QStringLiteral("Unknown link flow")}});
        // take makes a link token good for one approval. The stored challenge and user are used,
        // so those in the address do not matter.
        code = m_linkFlows.take(linkToken);
    } else {
        // A plain sign-in must bring an S256 challenge, with the method spelled exactly "s256".
        // Link flows skip this test.
        if (query.queryItemValue(QStringLiteral("code_challenge_method")) != QLatin1String("s256") ||
            query.queryItemValue(QStringLiteral("code_challenge")).isEmpty())
            return withQuery(redirect,
                             {{QStringLiteral("error"), QStringLiteral("invalid_request")},
                              {QStringLiteral("error_description"), QStringLiteral("PKCE is required")}});
        QString userId = m_authorizeUsers.value(provider);
        // The first sign-in with a provider creates an account and remembers it, so later ones
        // return to the same user. If that account has been deleted, a fresh one takes its place.
        if (userId.isEmpty() || !m_users.contains(userId)) {
            userId = addUser(provider + QStringLiteral("-user@example.com"), provider);
            m_authorizeUsers.insert(provider, userId);
        }
        code = Code{query.queryItemValue(QStringLiteral("code_challenge")), userId, {}};
    }
    // The code carries the challenge, user and link provider over to the "pkce" grant, which
    // redeems it once.
    const QString value = newToken(QStringLiteral("code-"));
    m_codes.insert(value, code);
    return withQuery(redirect, {{QStringLiteral("code"), value}});
}

// Plays the user who declines. No state changes, so the link token of a refused link flow can
// still be approved afterwards.
QUrl FakeHostedBackend::refuseAuthorize(const QUrl& authorizeUrl, const QString& error,
                                        const QString& description) {
    const QUrlQuery query(authorizeUrl.query());
    const QUrl redirect(query.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded));
    return withQuery(redirect, {{QStringLiteral("error"), error}, {QStringLiteral("error_description"), description}});
}

// Approves at once, with no consent page: the 302 leads straight to the redirect address with a
// code or an error.
QHttpServerResponse FakeHostedBackend::handleAuthorize(const QHttpServerRequest& request) {
    QHttpServerResponse response(Status::Found);
    response.setHeader("Location", approveAuthorize(request.url()).toString(QUrl::FullyEncoded).toUtf8());
    return response;
}

// "delete-account" is the one function known here; other names get 404 before the caller's token
// is looked at.
QHttpServerResponse FakeHostedBackend::handleFunction(const QString& name,
                                                      const QHttpServerRequest& request) {
    if (request.method() != QHttpServerRequest::Method::Post)
        return QHttpServerResponse(Status::MethodNotAllowed);
    if (name != QLatin1String("delete-account"))
        return error(404, QStringLiteral("not_found"), QStringLiteral("Function not found"));
    const std::optional<QString> userId = bearerUser(request);
    if (!userId)
        return error(401, QStringLiteral("unauthorized"), QStringLiteral("Missing authorization"));
    // A configured status outside 200 to 299 fails with the account untouched. One inside the
    // range, such as 202, deletes the account and is returned as the status.
    if (m_deleteAccountStatus < 200 || m_deleteAccountStatus > 299)
        return error(m_deleteAccountStatus, QStringLiteral("delete_failed"),
                     QStringLiteral("Account deletion failed"));
    revokeUserTokens(*userId);
    m_users.remove(*userId);
    // Drops the row directly, so no DELETE event reaches realtime clients, unlike
    // deleteSettingsRow.
    m_settings.remove(*userId);
    return QHttpServerResponse(QJsonObject{{QStringLiteral("success"), true}}, Status(m_deleteAccountStatus));
}

QHttpServerResponse FakeHostedBackend::handleSettings(const QHttpServerRequest& request) {
    if (request.method() != QHttpServerRequest::Method::Get)
        return QHttpServerResponse(Status::MethodNotAllowed);
    const std::optional<QString> userId = bearerUser(request);
    if (!userId)
        return error(401, QStringLiteral("PGRST301"), QStringLiteral("JWT expired"));
    // The filter has the form "eq." followed by a user id. Leaving it out returns the caller's
    // row, and naming another user gives an empty array, not an error.
    const QString filter = request.query().queryItemValue(QStringLiteral("user_id"), QUrl::FullyDecoded);
    QJsonArray rows;
    // Row-level security: a user sees only the own row.
    for (const QJsonObject& row : std::as_const(m_settings))
        if (row.value(QStringLiteral("user_id")).toString() == *userId &&
            (filter.isEmpty() || filter == QStringLiteral("eq.") + *userId))
            rows.append(row);
    return QHttpServerResponse(rows);
}

// Replaces the whole row; keys missing from the new one are gone. The old record of an UPDATE
// holds just the user_id, not the former values.
void FakeHostedBackend::setSettingsRow(const QJsonObject& row) {
    const QString userId = row.value(QStringLiteral("user_id")).toString();
    // Must be read before the insert, after which every row would look like an update.
    const bool existed = m_settings.contains(userId);
    m_settings.insert(userId, row);
    pushChange(existed ? QStringLiteral("UPDATE") : QStringLiteral("INSERT"), row,
               existed ? QJsonObject{{QStringLiteral("user_id"), userId}} : QJsonObject{});
}

void FakeHostedBackend::deleteSettingsRow(const QString& userId) {
    // Removing a row that is not there pushes no event.
    if (m_settings.remove(userId) == 0)
        return;
    pushChange(QStringLiteral("DELETE"), {}, QJsonObject{{QStringLiteral("user_id"), userId}});
}

// Realtime.

void FakeHostedBackend::onWebSocket() {
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (m_server->hasPendingWebSocketConnections()) {
        auto connection = std::make_shared<Connection>();
        connection->socket = m_server->nextPendingWebSocketConnection();
        // The handlers capture the plain pointer. A shared pointer stored in the socket's own
        // handlers would keep the connection alive through itself.
        Connection* raw = connection.get();
        const QUrlQuery query(raw->socket->requestUrl().query());
        if (query.queryItemValue(QStringLiteral("apikey")) != m_anonKey) {
            // This connection is never added to m_connections, so it is released, socket included,
            // as the loop continues.
            raw->socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            continue;
        }
        connect(raw->socket.get(), &QWebSocket::textMessageReceived, this,
                [this, raw](const QString& text) { onRealtimeMessage(raw, text); });
        connect(raw->socket.get(), &QWebSocket::disconnected, this, [this, raw] {
            for (qsizetype i = 0; i < m_connections.size(); ++i) {
                if (m_connections[i].get() == raw) {
                    // The entry is found by pointer because positions shift as others leave.
                    // Holding it in a local keeps the connection alive until this handler is
                    // finished.
                    std::shared_ptr<Connection> gone = m_connections.takeAt(i);
                    gone->socket->disconnect(this);
                    // The socket is still emitting the signal being handled, so it is released
                    // from its owner and deleted later by the event loop; deleting it here would
                    // destroy the sender in the middle of its call.
                    gone->socket.release()->deleteLater();
                    return;
                }
            }
        });
        m_connections.append(std::move(connection));
    }
}

// Answers the Phoenix-style messages of a realtime client. Everything received is recorded first,
// and a message that is not a JSON object is recorded as an empty one. Events without a branch
// below get no answer.
void FakeHostedBackend::onRealtimeMessage(Connection* connection, const QString& text) {
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    m_realtimeMessages.append(message);
    const QString topic = message.value(QStringLiteral("topic")).toString();
    const QString event = message.value(QStringLiteral("event")).toString();
    // Kept as a raw JSON value so that the reply echoes it with the same type, which lets the
    // client match the reply to its request.
    const QJsonValue ref = message.value(QStringLiteral("ref"));
    const auto reply = [&](const QString& status, const QJsonObject& response) {
        const QJsonObject answer{
            {QStringLiteral("topic"), topic},
            {QStringLiteral("event"), QStringLiteral("phx_reply")},
            {QStringLiteral("payload"),
             QJsonObject{{QStringLiteral("status"), status}, {QStringLiteral("response"), response}}},
            {QStringLiteral("ref"), ref}};
        connection->socket->sendTextMessage(
            QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact)));
    };
    if (topic == QLatin1String("phoenix") && event == QLatin1String("heartbeat")) {
        // Counted even when answers are turned off, so a silent server still shows that the client
        // keeps sending.
        ++m_heartbeats;
        if (m_answerHeartbeats)
            reply(QStringLiteral("ok"), {});
        return;
    }
    if (event == QLatin1String("phx_join")) {
        const QJsonObject payload = message.value(QStringLiteral("payload")).toObject();
        // A configured refusal comes before the token check, so it hits every join, whether the
        // token is good or not.
        if (!m_refuseJoinReason.isEmpty()) {
            reply(QStringLiteral("error"), QJsonObject{{QStringLiteral("reason"), m_refuseJoinReason}});
            return;
        }
        // The token is checked at the join and not again: pushChange keeps delivering to the
        // channel after the token has expired or been revoked.
        const std::optional<QString> joiner =
            userForAccessToken(payload.value(QStringLiteral("access_token")).toString());
        if (!joiner) {
            reply(QStringLiteral("error"),
                  QJsonObject{{QStringLiteral("reason"), QStringLiteral("Invalid token")}});
            return;
        }
        const QJsonArray changes = payload.value(QStringLiteral("config"))
                                       .toObject()
                                       .value(QStringLiteral("postgres_changes"))
                                       .toArray();
        // Row security: a user's own rows only. A subscription to another user's rows (or to all rows)
        // is refused as the server's policies would.
        for (const QJsonValue& value : changes) {
            // Every filter is checked before the second loop adds a channel, so a join with one
            // bad filter subscribes to nothing. A join without changes passes and adds no channel.
            const QString filter = value.toObject().value(QStringLiteral("filter")).toString();
            if (filter != QStringLiteral("user_id=eq.") + *joiner) {
                reply(QStringLiteral("error"),
                      QJsonObject{
                          {QStringLiteral("reason"),
                           QStringLiteral("Unauthorized: the subscription is not limited to your rows")}});
                return;
            }
        }
        QJsonArray accepted;
        for (const QJsonValue& value : changes) {
            const QJsonObject change = value.toObject();
            const QString filter = change.value(QStringLiteral("filter")).toString();
            // Splits the filter into column and value: in "user_id=eq.42" the separator is at 7,
            // so the column is the first 7 characters and the value starts at 11.
            const qsizetype eq = filter.indexOf(QStringLiteral("=eq."));
            Channel channel{topic, change.value(QStringLiteral("table")).toString(), filter.left(eq),
                            eq >= 0 ? filter.mid(eq + 4) : QString()};
            // One entry per requested change, not per topic, so a topic joined with two changes
            // has two entries.
            connection->channels.append(channel);
            QJsonObject answer = change;
            answer.insert(QStringLiteral("id"), int(++m_counter));
            accepted.append(answer);
        }
        reply(QStringLiteral("ok"), QJsonObject{{QStringLiteral("postgres_changes"), accepted}});
        return;
    }
    if (event == QLatin1String("phx_leave")) {
        // Removes every entry of the topic on this connection; leaving a topic that was never
        // joined is answered with "ok" too.
        connection->channels.removeIf([&topic](const Channel& channel) { return channel.topic == topic; });
        reply(QStringLiteral("ok"), {});
        return;
    }
    // A renewed token is taken without a reply and changes nothing, since channels stay bound to
    // the user who joined.
    if (event == QLatin1String("access_token"))
        return;
}

// Sends one message for each matching channel, so a client with two matching subscriptions
// receives the change twice.
void FakeHostedBackend::pushChange(const QString& type, const QJsonObject& record,
                                   const QJsonObject& oldRecord) {
    // A DELETE has an empty new record, so the filter is matched against the old one, which must
    // contain the filter column.
    const QJsonObject& keyRow = type == QLatin1String("DELETE") ? oldRecord : record;
    for (const auto& connection : std::as_const(m_connections)) {
        for (const Channel& channel : std::as_const(connection->channels)) {
            if (channel.table != QLatin1String("user_settings") ||
                keyRow.value(channel.filterColumn).toString() != channel.filterValue)
                continue;
            const QJsonObject data{{QStringLiteral("schema"), QStringLiteral("public")},
                                   {QStringLiteral("table"), channel.table},
                                   {QStringLiteral("commit_timestamp"), isoNow()},
                                   {QStringLiteral("type"), type},
                                   {QStringLiteral("record"), record},
                                   {QStringLiteral("old_record"), oldRecord},
                                   {QStringLiteral("errors"), QJsonValue()}};
            const QJsonObject message{
                {QStringLiteral("topic"), channel.topic},
                {QStringLiteral("event"), QStringLiteral("postgres_changes")},
                {QStringLiteral("payload"),
                 QJsonObject{{QStringLiteral("ids"), QJsonArray{1}}, {QStringLiteral("data"), data}}},
                {QStringLiteral("ref"), QJsonValue()}};
            connection->socket->sendTextMessage(
                QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
        }
    }
}

int FakeHostedBackend::realtimeConnectionCount() const {
    return int(m_connections.size());
}

// Counts subscribed changes over all connections, so one topic joined with two changes adds 2.
int FakeHostedBackend::joinedChannelCount() const {
    int count = 0;
    for (const auto& connection : m_connections)
        count += int(connection->channels.size());
    return count;
}

void FakeHostedBackend::dropRealtimeConnections() {
    // The list is emptied before any socket is touched, so the counts are 0 at once and the loop
    // walks a list that nothing else edits.
    const QList<std::shared_ptr<Connection>> connections = std::exchange(m_connections, {});
    for (const auto& connection : connections) {
        // Disconnecting first keeps the disconnected handler out; the sockets are freed with the
        // local list instead. abort then drops the link without a closing handshake, which the
        // client sees as a sudden loss.
        connection->socket->disconnect(this);
        connection->socket->abort();
    }
}

} // namespace qmtest
