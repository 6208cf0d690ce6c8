#pragma once

#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponse;
class QWebSocket;

namespace qm {
class Clock;
}

namespace qmtest {

class FakeAuthRegistry;

// One request as the fake hosted backend received it.
struct FakeHostedRequest {
    QString method;
    QString path;
    QString query;                        // as sent
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    QJsonObject json() const;
    QString queryValue(const QString& key) const;
};

// The hosted backend's authentication, functions, REST and realtime routes, in memory on loopback: users
// and their identities, tokens with an expiry on a settable server clock (rotating refresh tokens), the
// authorize address that approves at once, the "delete-account" function, the user_settings table and a
// realtime endpoint speaking the Phoenix protocol on the same port. Every route requires the "apikey" header.
class FakeHostedBackend : public QObject {
    Q_OBJECT
public:
    static inline const QString kAnonKey = QStringLiteral("fake-anon-key");
    // The develop build's anonymous key (SUPABASE_ANON_KEY in src/assets/.env.develop): not a secret, no real
    // backend takes it; the fake program accepts it by default.
    static inline const QString kDevelopAnonKey = QStringLiteral("local-development-anon-key");

    explicit FakeHostedBackend(QObject* parent = nullptr);
    ~FakeHostedBackend() override;

    // Listens on 127.0.0.1 (port 0: any free port); false when the port is taken.
    bool listen(quint16 port = 0, const QHostAddress& address = QHostAddress::LocalHost);
    quint16 port() const { return m_port; }
    // The anonymous key every route requires (kAnonKey unless set).
    void setAnonKey(QString key) { m_anonKey = std::move(key); }
    const QString& anonKey() const { return m_anonKey; }
    QUrl url() const;

    // Server clock (token expiry, last sign-in times): a set instant, a followed clock, else the real time.
    void setNow(QDateTime now) { m_now = std::move(now); }
    void followClock(const qm::Clock* clock) { m_followed = clock; }
    QDateTime now() const;
    void setTokenLifetimeSeconds(int seconds) { m_tokenLifetime = seconds; }

    // Users. A new user gets an identity of `provider`.
    QString addUser(const QString& email, const QString& provider = QStringLiteral("google"),
                    QJsonObject metadata = {});
    // A user with a chosen id (an account the application API knows already), with an identity of each
    // provider.
    void addUserWithId(const QString& userId, const QString& email, const QStringList& providers,
                       QJsonObject metadata = {});
    // The sign-in part of a seed document (README.md, "Running against the fake backend"): every user with
    // "sign_in" providers becomes an account here, with "display_name" in its metadata, and the authorize
    // address signs in as that user for those providers (the last such user of a provider wins). False, and
    // the error, when a "sign_in" is not a list of provider names or its user has no "id".
    bool loadSeed(const QJsonObject& seed, QString* error = nullptr);
    void addIdentity(const QString& userId, const QString& provider);
    // An identity whose provider reports this address (none when empty) instead of the user's.
    void addIdentityWithEmail(const QString& userId, const QString& provider, const QString& email);
    QJsonObject user(const QString& userId) const;
    bool hasUser(const QString& userId) const { return m_users.contains(userId); }
    // A new signed-in session for the user as the token endpoint answers it. Each session is one sign-in
    // (one installation): a refresh keeps its session, and a sign-out of scope "local" ends only it.
    QJsonObject issueSession(const QString& userId);
    // An identity token that the id_token grant accepts for the user (with the given nonce, if any).
    void acceptIdToken(const QString& idToken, const QString& userId, const QString& nonce = {});
    // The user that the authorize address signs in for a provider (a new user when none is set).
    void setAuthorizeUser(const QString& provider, const QString& userId);
    // What the authorize address does: the callback address with ?code=..., or with ?error=... on failure.
    QUrl approveAuthorize(const QUrl& authorizeUrl);
    // What the authorize address answers when the provider refuses (the user cancelled there, say): the
    // callback address with ?error=...&error_description=...
    QUrl refuseAuthorize(const QUrl& authorizeUrl, const QString& error, const QString& description);

    // Tokens.
    std::optional<QString> userForAccessToken(const QString& token) const;
    bool isRefreshTokenLive(const QString& token) const { return m_refreshTokens.contains(token); }
    // Ends every token of the user (as a sign-out of scope "global" elsewhere would).
    void revokeUserTokens(const QString& userId);
    // The user's sessions still signed in.
    int liveSessionCount(const QString& userId) const;
    // Shares the users and tokens with the fake application API: every access token issued here is added to
    // the registry (so the API accepts it) and removed from it when revoked.
    void useAuth(std::shared_ptr<FakeAuthRegistry> registry) { m_registry = std::move(registry); }

    // The answer status of "delete-account" (2xx deletes the user).
    void setDeleteAccountStatus(int status) { m_deleteAccountStatus = status; }

    // The user_settings table (primary key user_id); a change is pushed to every joined channel that matches.
    void setSettingsRow(const QJsonObject& row);
    void deleteSettingsRow(const QString& userId);
    QList<QJsonObject> settingsRows() const { return m_settings.values(); }

    // Realtime.
    int realtimeConnectionCount() const;
    int joinedChannelCount() const;
    int heartbeatCount() const { return m_heartbeats; }
    void setAnswerHeartbeats(bool answer) { m_answerHeartbeats = answer; }
    // A reason refuses every later join with it.
    void setRefuseJoins(QString reason) { m_refuseJoinReason = std::move(reason); }
    // Closes every realtime socket.
    void dropRealtimeConnections();
    QList<QJsonObject> realtimeMessages() const { return m_realtimeMessages; }

    // Faults: the next requests of `path` (exact path) answer these statuses with an error body, in order
    // (replacing what was scripted before).
    void scriptStatuses(const QString& path, QList<int> statuses);
    // The next request of `path` answers this status with this error code and message.
    void scriptError(const QString& path, int status, const QString& code, const QString& message);
    // Runs `hook` once, when the next request of `path` has been handled and before its answer leaves: what
    // the hook does (it may turn the event loop) happens while the client still waits for that answer.
    void beforeAnswering(const QString& path, std::function<void()> hook) {
        m_beforeAnswer.insert(path, std::move(hook));
    }

    const QList<FakeHostedRequest>& requests() const { return m_requests; }
    int requestCount(const QString& method, const QString& path) const;
    QList<FakeHostedRequest> requestsTo(const QString& method, const QString& path) const;

private:
    struct User {
        QJsonObject json;
    };
    struct Code {
        QString challenge;
        QString userId;
        QString linkProvider; // set for an identity link: the provider to add
    };
    struct Channel {
        QString topic;
        QString table;
        QString filterColumn;
        QString filterValue;
    };
    struct Connection {
        std::unique_ptr<QWebSocket> socket;
        QList<Channel> channels;
    };

    void addRoutes();
    std::optional<QHttpServerResponse> checkRequest(const QHttpServerRequest& request,
                                                    bool requireKey = true);
    QHttpServerResponse handleToken(const QHttpServerRequest& request);
    QHttpServerResponse handleUser(const QHttpServerRequest& request);
    QHttpServerResponse handleIdentitiesAuthorize(const QHttpServerRequest& request);
    QHttpServerResponse handleIdentityDelete(const QString& identityId, const QHttpServerRequest& request);
    QHttpServerResponse handleLogout(const QHttpServerRequest& request);
    QHttpServerResponse handleAuthorize(const QHttpServerRequest& request);
    QHttpServerResponse handleFunction(const QString& name, const QHttpServerRequest& request);
    QHttpServerResponse handleSettings(const QHttpServerRequest& request);
    std::optional<QString> bearerUser(const QHttpServerRequest& request) const;
    QJsonObject issueSessionTokens(const QString& userId, const QString& sessionId);
    // Ends the tokens of the sessions `ends` picks, given their id.
    void revokeSessions(const std::function<bool(const QString& sessionId)>& ends);
    void runBeforeAnswer(const QString& path);
    void onWebSocket();
    void onRealtimeMessage(Connection* connection, const QString& text);
    void pushChange(const QString& type, const QJsonObject& record, const QJsonObject& oldRecord);
    QString newToken(const QString& prefix);
    QString isoNow() const;

    std::unique_ptr<QHttpServer> m_server;
    quint16 m_port = 0;
    QString m_anonKey = kAnonKey;
    std::optional<QDateTime> m_now;
    const qm::Clock* m_followed = nullptr;
    std::shared_ptr<FakeAuthRegistry> m_registry;
    int m_tokenLifetime = 3600;
    quint64 m_counter = 0;
    QMap<QString, User> m_users;
    QHash<QString, QString> m_accessTokens;                 // token -> user id
    QHash<QString, QDateTime> m_accessExpiry;               // token -> the end of its lifetime
    QHash<QString, QString> m_refreshTokens;                // token -> user id
    QHash<QString, QString> m_tokenSessions;                // access or refresh token -> session id
    QHash<QString, QString> m_sessionUsers;                 // session id -> user id
    QHash<QString, std::pair<QString, QString>> m_idTokens; // id token -> (user id, nonce)
    QHash<QString, QString> m_authorizeUsers;               // provider -> user id
    QHash<QString, Code> m_codes;
    QHash<QString, Code> m_linkFlows; // link token -> flow
    int m_deleteAccountStatus = 200;
    QMap<QString, QJsonObject> m_settings;
    QList<std::shared_ptr<Connection>> m_connections;
    QList<QJsonObject> m_realtimeMessages;
    int m_heartbeats = 0;
    bool m_answerHeartbeats = true;
    QString m_refuseJoinReason;
    struct ScriptedError {
        int status;
        QString code;
        QString message;
    };
    QHash<QString, QList<ScriptedError>> m_scripted;
    QHash<QString, std::function<void()>> m_beforeAnswer;
    QList<FakeHostedRequest> m_requests;
};

} // namespace qmtest
