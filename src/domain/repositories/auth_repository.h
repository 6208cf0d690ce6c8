#pragma once

#include "core/errors/app_exception.h"
#include "domain/entities/app_oauth_provider.h"
#include "domain/entities/app_user_identity.h"
#include "domain/entities/user_entity.h"
#include "domain/repositories/watch.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace qm {

// The user closed the sign-in before it finished: nothing to report. Its message is the catalogue's text
// ("Google sign-in was canceled", "Apple sign-in was canceled"), so screens tell it by its kind.
class SignInCanceledException final : public NetworkException {
public:
    using NetworkException::NetworkException;
    QString typeName() const override { return QStringLiteral("SignInCanceledException"); }
};

// No session came while a browser sign-in waited for one. Its browser flow stays open: the callback handed
// over later still signs in. Carried as the cause of the sign-in's failure.
class SignInTimedOutException final : public NetworkException {
public:
    using NetworkException::NetworkException;
};

// Accounts and sessions of the hosted backend. Sign-in failures carry the catalogue's texts in the current
// language, never the server's.
class AuthRepository {
public:
    virtual ~AuthRepository() = default;

    // Nothing when signed out. NetworkException "Failed to get current authenticated user".
    virtual QCoro::Task<std::optional<UserEntity>> getCurrentUser() = 0;
    // The session's user on every event that carries a session; nothing on sign-out and on an initial
    // event without a session.
    virtual std::shared_ptr<Watch<std::optional<UserEntity>>> watchAuthState() = 0;
    virtual QCoro::Task<UserEntity> signInWithGoogle() = 0;
    // SignInCanceledException on cancellation.
    virtual QCoro::Task<UserEntity> signInWithApple() = 0;
    // Always clears the stored tokens, also when the remote sign-out failed (then NetworkException
    // "Failed to sign out from Supabase" after the clean-up).
    virtual QCoro::Task<void> signOut() = 0;
    // NetworkException "Failed to update display name".
    virtual QCoro::Task<void> updateDisplayName(QString name) = 0;
    // NetworkException "Failed to get user identities".
    virtual QCoro::Task<QList<AppUserIdentity>> getUserIdentities() = 0;
    // AccountConflictException when the identity belongs to another profile, else NetworkException.
    virtual QCoro::Task<void> linkIdentity(AppOAuthProvider provider) = 0;
    // ValidationException "Cannot unlink the only identity. Please link another method first." for the last
    // one.
    virtual QCoro::Task<void> unlinkIdentity(AppUserIdentity identity) = 0;
    // Needs a sign-in at most 600 seconds back (else ValidationException); NetworkException otherwise.
    virtual QCoro::Task<void> deleteAccount() = 0;
    // Drops a browser sign-in that waits for its callback: the waiting sign-in ends as cancelled and a late
    // callback of that browser window is refused. Nothing happens when none waits.
    virtual void cancelPendingSignIn() {}
};

} // namespace qm
