#pragma once

#include "domain/repositories/auth_repository.h"

#include <chrono>
#include <functional>
#include <memory>

namespace qm {

class AuthRepositoryNativeSignIn;
class Clock;
class HostedClient;
class SecureStorageService;
struct HostedUser;

// The signed-in account on the hosted backend's authentication: the current user and its changes, sign-in
// with Google and Apple (the platform's sheet and an identity token where there is one, else the browser
// with PKCE), the tokens kept in secure storage, sign-out, display name, linked identities and deletion of
// the account through the server function "delete-account". What reaches the caller is a NetworkException,
// a ValidationException or an AccountConflictException; sign-in failures carry the application's own
// texts, never the server's.
class AuthRepositoryImpl final : public AuthRepository {
public:
    struct Options {
        // After a browser or identity-token sign-in: look at the session this often for `sessionPollFor`,
        // then wait for an authentication change for at most `authChangeWait`.
        std::chrono::milliseconds sessionPollInterval{80};
        std::chrono::milliseconds sessionPollFor{std::chrono::seconds(5)};
        std::chrono::milliseconds authChangeWait{std::chrono::seconds(85)};
        // Identity-token sign-in: attempts, and the wait after attempt n (n times this step).
        int idTokenAttempts = 3;
        std::chrono::milliseconds idTokenRetryStep{280};
        // Deleting the account needs a sign-in at most this long ago.
        std::chrono::seconds recentSignInLimit{600};
        // Readies the network before a sign-in (the desktop proxy); nothing when empty.
        std::function<QCoro::Task<void>()> prepareNetwork;
        // The platform's sign-in sheets; none on this platform.
        std::shared_ptr<AuthRepositoryNativeSignIn> nativeSignIn;
    };

    AuthRepositoryImpl(HostedClient& hosted, SecureStorageService& storage, Clock& clock, Options options);
    AuthRepositoryImpl(HostedClient& hosted, SecureStorageService& storage, Clock& clock);
    ~AuthRepositoryImpl() override;

    QCoro::Task<std::optional<UserEntity>> getCurrentUser() override;
    std::shared_ptr<Watch<std::optional<UserEntity>>> watchAuthState() override;
    QCoro::Task<UserEntity> signInWithGoogle() override;
    QCoro::Task<UserEntity> signInWithApple() override;
    QCoro::Task<void> signOut() override;
    QCoro::Task<void> updateDisplayName(QString name) override;
    QCoro::Task<QList<AppUserIdentity>> getUserIdentities() override;
    QCoro::Task<void> linkIdentity(AppOAuthProvider provider) override;
    QCoro::Task<void> unlinkIdentity(AppUserIdentity identity) override;
    QCoro::Task<void> deleteAccount() override;
    void cancelPendingSignIn() override;

    static UserEntity mapUser(const HostedUser& user);
    // Whether a failed identity-token sign-in is worth another attempt, by its lower-cased message.
    static bool isRetryableIdTokenError(const QString& lowerCasedMessage);

private:
    QCoro::Task<void> prepareNetwork();
    QCoro::Task<UserEntity> signInWithGoogleNative();
    QCoro::Task<UserEntity> signInWithAppleNative();
    QCoro::Task<UserEntity> signInWithBrowser(QString provider);
    QCoro::Task<void> signInWithIdTokenWithRetry(QString idToken, QString rawNonce, QString provider);
    QCoro::Task<HostedUser> waitForAuthenticatedUser();
    QCoro::Task<void> persistSessionTokens();
    QCoro::Task<void> clearStoredAuthTokens();
    // Ends this device's session of an account the server has just deleted; never throws.
    QCoro::Task<void> forgetDeletedAccountSession();
    QCoro::Task<void> clearNativeGoogleSession();
    void requireRecentAuthentication(const std::optional<QString>& lastSignInAt) const;

    HostedClient& m_hosted;
    SecureStorageService& m_storage;
    Clock& m_clock;
    Options m_options;
    bool m_nativeGoogleInitialised = false;
    // Ends the browser sign-in that waits now (empty when none waits).
    std::function<void()> m_cancelWait;
    // Expires with the repository: a coroutine of it that resumes after the repository has gone (the
    // application closing while a request waits) touches none of its members.
    std::shared_ptr<const char> m_alive = std::make_shared<const char>('\0');
};

} // namespace qm
