#pragma once

#include "data/remote/hosted/hosted_http.h"
#include "data/remote/hosted/hosted_session.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace qm {

class Clock;
class TimerHandle;
class SecureStorageService;

enum class AuthChangeEvent { initialSession, signedIn, signedOut, tokenRefreshed, userUpdated };

// One change of the authentication state; the session is absent when signed out.
struct AuthState {
    AuthChangeEvent event = AuthChangeEvent::initialSession;
    std::optional<HostedSession> session;
};

// The authentication part of the hosted-backend client: the session (kept in secure storage and restored
// without the network), its refresh (one in flight, shared by every caller), the stream of authentication
// changes, identity-token and browser (PKCE) sign-in, the user's metadata and identities, and sign-out.
// Tokens never reach a log line or an error text.
class HostedAuthClient : public QObject {
    Q_OBJECT
public:
    struct Options {
        QUrl baseUrl; // the project URL
        // The application's sign-in callback address ("<bundle id>://login-callback").
        QUrl callbackUrl;
        // Refresh the session this long before it counts as expired.
        std::chrono::milliseconds autoRefreshLead{std::chrono::seconds(60)};
        // After a refresh that got no answer, try again after this long.
        std::chrono::milliseconds autoRefreshRetry{std::chrono::seconds(30)};
        bool autoRefresh = true;
    };
    // Opens an address in the system browser; true when it could be opened.
    using UrlOpener = std::function<bool(const QUrl&)>;

    // How long the sign-out's request to the server may wait for the answer.
    static constexpr std::chrono::milliseconds kSignOutRequestLimit{std::chrono::seconds(3)};

    // The secure-storage key of the client's own session store (the whole session as JSON).
    static inline const QString kSessionKey = QStringLiteral("hosted_auth_session");

    HostedAuthClient(Options options, HostedHttp& http, SecureStorageService& storage, Clock& clock,
                     QObject* parent = nullptr);
    ~HostedAuthClient() override;

    // Reads the stored session (no network) and announces the initial session, also when there is none.
    // A stored value that cannot be read is deleted and the client starts signed out (logged).
    QCoro::Task<void> restoreSession();

    const std::optional<HostedSession>& currentSession() const { return m_session; }
    std::optional<HostedUser> currentUser() const;
    // The latest change, absent before restoreSession() finished.
    const std::optional<AuthState>& current() const { return m_state; }
    // Calls `listener` with the latest change at once (when there is one) and with every later change, until
    // `context` is destroyed.
    QMetaObject::Connection listen(QObject* context, std::function<void(const AuthState&)> listener);

    // The current access token: refreshed first when the session counts as expired; absent when there is no
    // session or the refresh failed.
    QCoro::Task<std::optional<QString>> accessToken();
    // Refreshes the session; concurrent calls share one request. A refresh token that the server rejects
    // ends the session (signed out). Throws AuthException (AuthRetryableFetchException without an answer).
    QCoro::Task<HostedSession> refreshSession();

    // grant_type=id_token with the provider ("google", "apple"), the identity token and the raw nonce.
    QCoro::Task<HostedSession> signInWithIdToken(QString provider, QString idToken, QString nonce);

    // Starts the browser sign-in with PKCE: opens the authorize address; false when it could not be opened.
    QCoro::Task<bool> signInWithOAuth(QString provider, QString redirectTo, QueryParams queryParams);
    // Starts linking another identity to the signed-in user (PKCE, browser); throws AuthException.
    QCoro::Task<void> linkIdentity(QString provider, QString redirectTo, QueryParams queryParams);
    // True when the address is the callback of the pending browser flow's redirect (scheme and host).
    bool isAuthCallback(const QUrl& url) const;
    // Completes the pending browser flow from its callback address: its code is exchanged (once) for a
    // session. A callback with an error, without a code, of another address or without a pending flow is
    // refused (false, logged without the address).
    QCoro::Task<bool> handleCallback(QUrl url);
    // Forgets a pending browser sign-in (not an identity link): its callback is refused from now on.
    void cancelSignInFlow();

    // PUT /user with {"data": metadata}; the session's user becomes the answer (user updated).
    QCoro::Task<HostedUser> updateUserMetadata(QJsonObject metadata);
    QList<HostedIdentity> userIdentities() const;
    QCoro::Task<void> unlinkIdentity(HostedIdentity identity);

    // Ends the session at the server and always locally (signed out). Throws after the local clean-up when
    // the server could not be told (AuthRetryableFetchException) or failed (AuthException).
    QCoro::Task<void> signOut();
    // The program has begun to end the session itself (signOut() does so too): until it has ended, a refresh
    // that the server refuses is part of that ending, raises no sessionRejected and leaves the session to it.
    void beginSignOut() { m_endingSession = true; }
    // The ending begun is called off and the session stays: a refusal met meanwhile ends it now, as the
    // server's doing (signed out, sessionRejected).
    void abandonSignOut();

    // A random nonce for identity-provider sign-ins.
    static QString generateRawNonce();

    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

Q_SIGNALS:
    void authStateChanged(const qm::AuthState& state);
    // A browser flow's callback was refused or its exchange failed (a message without secrets).
    void browserFlowFailed(const QString& message);
    // The server refused the session's refresh token: the user is signed out without having asked for it
    // (emitted after the signed-out state; never while a sign-out of the program's own is under way).
    void sessionRejected();
    void refreshSettled();

private:
    struct PendingFlow;
    struct RefreshRun;

    QUrl authUrl(const QString& path, const QueryParams& query = {}) const;
    struct AuthCall;
    QCoro::Task<HostedHttpResponse> call(AuthCall authCall);
    QCoro::Task<HostedSession> requestSession(QString grantType, QJsonObject body);
    QCoro::Task<void> runRefresh(std::shared_ptr<RefreshRun> run);
    QCoro::Task<HostedSession> exchangeCode(QString code, QString verifier);
    void setSession(HostedSession session, AuthChangeEvent event);
    void clearSession();
    // The server refused the session's refresh token: signed out without the user having asked.
    void endRejectedSession(int status);
    void emitState(AuthChangeEvent event);
    void persist();
    void scheduleAutoRefresh(std::optional<std::chrono::milliseconds> after = std::nullopt);
    QString requireAccessToken() const;
    QCoro::Task<QString> validAccessToken();

    Options m_options;
    HostedHttp& m_http;
    SecureStorageService& m_storage;
    Clock& m_clock;
    UrlOpener m_openUrl;
    std::optional<HostedSession> m_session;
    std::optional<AuthState> m_state;
    std::shared_ptr<RefreshRun> m_refresh;
    std::unique_ptr<PendingFlow> m_pendingFlow;
    std::unique_ptr<TimerHandle> m_autoRefresh;
    std::shared_ptr<bool> m_alive;
    bool m_endingSession = false;
    // The status of a refusal met while the session was being ended.
    std::optional<int> m_refusedWhileEnding;
};

} // namespace qm

Q_DECLARE_METATYPE(qm::AuthState)
