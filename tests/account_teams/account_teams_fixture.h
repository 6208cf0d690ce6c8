#pragma once

#include "core/errors/programming_error.h"
#include "domain/repositories/auth_repository.h"
#include "remote_teams/remote_fixture.h"
#include "support/wait_for.h"

#include <QTest>

#include <gtest/gtest.h>

#include <exception>
#include <functional>

namespace qmtest {

// The account's sign-in methods as the hosted backend would keep them: links and unlinks are recorded and
// may be made to fail; the list of identities answers `identities` (or `listFailure`).
class IdentityAuthRepository final : public qm::AuthRepository {
public:
    QCoro::Task<std::optional<qm::UserEntity>> getCurrentUser() override {
        std::optional<qm::UserEntity> current = user;
        co_return current;
    }
    std::shared_ptr<qm::Watch<std::optional<qm::UserEntity>>> watchAuthState() override { unused(); }
    QCoro::Task<qm::UserEntity> signInWithGoogle() override { unused(); }
    QCoro::Task<qm::UserEntity> signInWithApple() override { unused(); }
    QCoro::Task<void> signOut() override { unused(); }
    QCoro::Task<void> updateDisplayName(QString) override { unused(); }
    QCoro::Task<void> deleteAccount() override { unused(); }

    QCoro::Task<QList<qm::AppUserIdentity>> getUserIdentities() override {
        ++listCalls;
        if (listFailure)
            std::rethrow_exception(listFailure);
        QList<qm::AppUserIdentity> copy = identities;
        co_return copy;
    }
    QCoro::Task<void> linkIdentity(qm::AppOAuthProvider provider) override {
        linked.append(qm::nameOf(provider));
        if (linkFailure)
            std::rethrow_exception(linkFailure);
        co_return;
    }
    QCoro::Task<void> unlinkIdentity(qm::AppUserIdentity identity) override {
        unlinked.append(identity.id());
        if (unlinkFailure)
            std::rethrow_exception(unlinkFailure);
        co_return;
    }

    std::optional<qm::UserEntity> user;
    QList<qm::AppUserIdentity> identities;
    std::exception_ptr listFailure;
    std::exception_ptr linkFailure;
    std::exception_ptr unlinkFailure;
    QStringList linked; // provider names
    QStringList unlinked;
    int listCalls = 0;

private:
    [[noreturn]] static void unused() { throw qm::ProgrammingError("not used by these tests"); }
};

// Runs the event loop until the condition holds (at most five seconds).
inline void waitUntil(const std::function<bool()>& condition) {
    ASSERT_TRUE(waitFor(condition, 5000));
}

} // namespace qmtest
