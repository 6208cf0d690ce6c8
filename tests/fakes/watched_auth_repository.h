/*
 * Holds one watch of an optional user and serves both the current value and the auth stream from
 * it, so the two cannot disagree. A test moves it with signIn() and signOutNow(), which publish at
 * once; the account operations beyond that throw a ProgrammingError.
 */
#pragma once

// An account whose user the test sets; every change is published on its watch. The container follows it
// like the real account.

#include "core/errors/programming_error.h"
#include "domain/entities/user_entity.h"
#include "domain/repositories/auth_repository.h"
#include "domain/repositories/watch.h"

namespace qmtest {

class WatchedAuthRepository final : public qm::AuthRepository {
public:
    std::shared_ptr<qm::Watch<std::optional<qm::UserEntity>>> watch =
        qm::Watch<std::optional<qm::UserEntity>>::of(std::nullopt);

    // Only the id is filled in; the other three fields stay empty.
    void signIn(const QString& id) { watch->set(qm::UserEntity(qm::UserEntity::Fields{id, {}, {}, {}})); }
    void signOutNow() { watch->set(std::nullopt); }

    QCoro::Task<std::optional<qm::UserEntity>> getCurrentUser() override { co_return watch->current(); }
    std::shared_ptr<qm::Watch<std::optional<qm::UserEntity>>> watchAuthState() override { return watch; }
    // Without co_return in its body this is an ordinary function, so the error leaves the call
    // itself instead of waiting in the returned task. The overrides below do the same.
    QCoro::Task<qm::UserEntity> signInWithGoogle() override { throw unused(); }
    QCoro::Task<qm::UserEntity> signInWithApple() override { throw unused(); }
    QCoro::Task<void> signOut() override { throw unused(); }
    QCoro::Task<void> updateDisplayName(QString) override { throw unused(); }
    QCoro::Task<QList<qm::AppUserIdentity>> getUserIdentities() override { throw unused(); }
    QCoro::Task<void> linkIdentity(qm::AppOAuthProvider) override { throw unused(); }
    QCoro::Task<void> unlinkIdentity(qm::AppUserIdentity) override { throw unused(); }
    QCoro::Task<void> deleteAccount() override { throw unused(); }

private:
    static qm::ProgrammingError unused() { return qm::ProgrammingError("not used here"); }
};

} // namespace qmtest
