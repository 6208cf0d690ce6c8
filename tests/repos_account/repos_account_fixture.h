#pragma once

#include "core/errors/programming_error.h"
#include "core/network/access_token_source.h"
#include "core/network/mobile_api_client.h"
#include "data/remote/signed_in_user.h"
#include "domain/repositories/auth_repository.h"
#include "fakes/backend/fake_api_backend.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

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
        // A copy: GCC 12 moves from a member named in co_return.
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

// The bearer token of whoever the test has signed in at the fake API.
class TestApiSession final : public qm::AccessTokenSource {
public:
    std::optional<qm::AccessTokenSnapshot> currentSession() const override {
        if (token.isEmpty())
            return std::nullopt;
        return qm::AccessTokenSnapshot{token, false, false, {}};
    }
    QCoro::Task<void> refreshSession() override { co_return; }

    QString token;
};

// The mobile API client against the fake API on loopback with "user-a" signed in ("user-b" and "user-c"
// known too) and a fake clock. Retries never wait (their clock is never moved), so only statuses that are
// not retried are scripted.
class ApiRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(api.listen());
        api.setNow(clock.now());
        tokenA = api.addUserWithToken(QStringLiteral("user-a"), QStringLiteral("a@example.test"),
                                      QStringLiteral("User A"));
        tokenB = api.addUserWithToken(QStringLiteral("user-b"), QStringLiteral("  b@example.test "),
                                      QStringLiteral("  Bee  "));
        session->token = tokenA;
        api.addUserWithToken(QStringLiteral("user-c"), QStringLiteral("c@example.test"),
                             QStringLiteral("   "));
        user.setUserId(QStringLiteral("user-a"));
        auth->user = StubAuthRepository::userWithId(QStringLiteral("user-a"));
        qm::MobileApiClient::Options options;
        options.retryClock = &retryWaits;
        client = std::make_unique<qm::MobileApiClient>(api.baseUrl().toString(), session, nullptr, options);
    }

    int calls(const char* method, const QString& path) const {
        return api.callCount(FakeApiBackend::key(method, path));
    }

    FakeApiBackend api;
    FakeClock clock;
    FakeClock retryWaits;
    qm::SignedInUser user;
    std::shared_ptr<TestApiSession> session = std::make_shared<TestApiSession>();
    std::shared_ptr<StubAuthRepository> auth = std::make_shared<StubAuthRepository>();
    std::unique_ptr<qm::MobileApiClient> client;
    QString tokenA;
    QString tokenB;
};

// The exception a task ends with, as E; a failure of the test when it ends otherwise.
template <typename E, typename T> E failureOf(QCoro::Task<T> task) {
    try {
        runTask(std::move(task));
    } catch (const E& e) {
        return e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "another failure: " << e.what();
        throw;
    }
    ADD_FAILURE() << "no failure";
    throw std::runtime_error("no failure");
}

// The message of the failure that caused an application failure ("" when there is none).
QString causeText(const std::exception_ptr& cause);

inline void waitUntil(const std::function<bool()>& condition) {
    ASSERT_TRUE(QTest::qWaitFor(condition, 5000));
}

} // namespace qmtest
