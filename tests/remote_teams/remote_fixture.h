#pragma once

#include "core/network/access_token_source.h"
#include "core/network/mobile_api_client.h"
#include "data/remote/signed_in_user.h"
#include "fakes/backend/fake_api_backend.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/wait_for.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qmtest {

// The bearer token of whoever the test has signed in.
class SwitchableSession final : public qm::AccessTokenSource {
public:
    std::optional<qm::AccessTokenSnapshot> currentSession() const override {
        if (token.isEmpty())
            return std::nullopt;
        return qm::AccessTokenSnapshot{token, false, false, {}};
    }
    QCoro::Task<void> refreshSession() override { co_return; }

    QString token;
};

// The mobile API client against the fake API on loopback, two users ("user-a" signed in at first,
// "user-b") and a fake clock for the caches and polls. Retry waits run on a clock of their own.
class RemoteSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(api.listen());
        api.setNow(clock.now());
        tokenA = api.addUserWithToken(QStringLiteral("user-a"), QStringLiteral("a@example.test"),
                                      QStringLiteral("User A"));
        tokenB = api.addUserWithToken(QStringLiteral("user-b"), QStringLiteral("b@example.test"),
                                      QStringLiteral("User B"));
        signIn(QStringLiteral("user-a"));
        qm::MobileApiClient::Options options;
        options.retryClock = &retryWaits;
        client = std::make_unique<qm::MobileApiClient>(api.baseUrl().toString(), session, nullptr, options);
    }

    // Switches the token and the signed-in user together, as a sign-in would.
    void signIn(const QString& userId) {
        session->token = userId == u"user-a" ? tokenA : userId == u"user-b" ? tokenB : QString();
        user.setUserId(userId);
    }

    // Moves the caches' clock and the server's clock together.
    void advance(std::chrono::milliseconds by) {
        clock.advance(by);
        api.setNow(clock.now());
    }

    // Runs a task whose waits run on `clock`, moving the clock on whenever the task waits on it. Every
    // wait is recorded.
    template <typename T> T drive(QCoro::Task<T> task) {
        while (!task.isReady()) {
            const bool moved =
                waitFor([&] { return task.isReady() || clock.pendingCount() > 0; }, 10000);
            if (!moved) {
                ADD_FAILURE() << "the task neither finished nor waited";
                break;
            }
            if (clock.pendingCount() > 0) {
                const qint64 before = clock.elapsedMs();
                while (clock.pendingCount() > 0 && !task.isReady())
                    clock.advance(std::chrono::milliseconds(100));
                waits.push_back(clock.elapsedMs() - before);
            }
        }
        return runTask(std::move(task));
    }

    int calls(const char* method, const QString& path) const {
        return api.callCount(FakeApiBackend::key(method, path));
    }

    FakeApiBackend api;
    FakeClock clock;
    FakeClock retryWaits;
    qm::SignedInUser user;
    std::shared_ptr<SwitchableSession> session = std::make_shared<SwitchableSession>();
    std::unique_ptr<qm::MobileApiClient> client;
    QString tokenA;
    QString tokenB;
    std::vector<qint64> waits;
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

} // namespace qmtest
