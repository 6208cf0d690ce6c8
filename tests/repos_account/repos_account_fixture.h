#pragma once

#include "core/errors/programming_error.h"
#include "core/network/mobile_api_client.h"
#include "data/remote/signed_in_user.h"
#include "domain/repositories/auth_repository.h"
#include "fakes/backend/fake_api_backend.h"
#include "remote_teams/remote_fixture.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/wait_for.h"

#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

namespace qmtest {

// Only the signed-in user of an account, as the repositories over the application's API ask for it. Each
// answer may be scripted; after the script the current `user` answers.
class StubAuthRepository final : public qm::AuthRepository {
public:
    QCoro::Task<std::optional<qm::UserEntity>> getCurrentUser() override {
        ++calls;
        if (!script.empty()) {
            std::optional<qm::UserEntity> next = script.front();
            script.pop_front();
            co_return next;
        }
        // A copy: QCoro's task moves from a non-const value named in co_return.
        std::optional<qm::UserEntity> current = user;
        co_return current;
    }
    std::shared_ptr<qm::Watch<std::optional<qm::UserEntity>>> watchAuthState() override { unused(); }
    QCoro::Task<qm::UserEntity> signInWithGoogle() override { unused(); }
    QCoro::Task<qm::UserEntity> signInWithApple() override { unused(); }
    QCoro::Task<void> signOut() override { unused(); }
    QCoro::Task<void> updateDisplayName(QString) override { unused(); }
    QCoro::Task<QList<qm::AppUserIdentity>> getUserIdentities() override { unused(); }
    QCoro::Task<void> linkIdentity(qm::AppOAuthProvider) override { unused(); }
    QCoro::Task<void> unlinkIdentity(qm::AppUserIdentity) override { unused(); }
    QCoro::Task<void> deleteAccount() override { unused(); }

    static qm::UserEntity userWithId(const QString& id) { return qm::UserEntity(qm::UserEntity::Fields{id}); }

    std::optional<qm::UserEntity> user;
    std::deque<std::optional<qm::UserEntity>> script;
    int calls = 0;

private:
    [[noreturn]] static void unused() { throw qm::ProgrammingError("not used by these tests"); }
};

// The remote sources' fixture (the fake API on loopback, "user-a" signed in) with the user-b's name and
// e-mail padded with blanks, a "user-c" with a blank name, and "user-a" as the repositories' signed-in user.
class ApiRepositoryTest : public RemoteSourceTest {
protected:
    void SetUp() override {
        RemoteSourceTest::SetUp();
        tokenB = api.addUserWithToken(QStringLiteral("user-b"), QStringLiteral("  b@example.test "),
                                      QStringLiteral("  Bee  "));
        api.addUserWithToken(QStringLiteral("user-c"), QStringLiteral("c@example.test"),
                             QStringLiteral("   "));
        auth->user = StubAuthRepository::userWithId(QStringLiteral("user-a"));
    }

    std::shared_ptr<StubAuthRepository> auth = std::make_shared<StubAuthRepository>();
};

// The message of the failure that caused an application failure ("" when there is none).
QString causeText(const std::exception_ptr& cause);

inline void waitUntil(const std::function<bool()>& condition) {
    ASSERT_TRUE(qmtest::waitFor(condition, 5000));
}

} // namespace qmtest
