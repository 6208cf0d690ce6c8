#pragma once

#include "core/diagnostics/local_dev_diag_log.h"
#include "core/errors/app_exception.h"
#include "core/network/access_token_source.h"
#include "core/network/mobile_api_client.h"

#include "fakes/backend/fake_api_backend.h"
#include "support/fake_clock.h"
#include "support/fixed_session.h"
#include "support/run_task.h"
#include "support/temp_environment.h"
#include "support/wait_for.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <memory>

namespace qmtest {

// The fake API on loopback with "user-1" signed in and a mobile API client whose retry waits run on a fake
// clock (drive() moves it on, so a request that would be retried shows it in the request log).
class RemoteMediaFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(api.listen());
        ASSERT_TRUE(dir.isValid());
        const QString token = api.addUserWithToken(QStringLiteral("user-1"));
        personal = api.personalWorkspaceId(QStringLiteral("user-1"));
        qm::MobileApiClient::Options options;
        options.retryClock = &waits;
        options.diagLog = &diag;
        client = std::make_shared<qm::MobileApiClient>(
            api.baseUrl().toString(), std::make_shared<qmtest::FixedSession>(token), nullptr, options);
    }

    static QString key(const char* method, const QString& path) { return FakeApiBackend::key(method, path); }

    template <typename T> T drive(QCoro::Task<T> task) {
        while (!task.isReady()) {
            const bool moved =
                qmtest::waitFor([&] { return task.isReady() || waits.pendingCount() > 0; }, 10000);
            if (!moved) {
                ADD_FAILURE() << "the call neither finished nor waited";
                break;
            }
            if (waits.pendingCount() > 0)
                waits.advance(std::chrono::seconds(8));
        }
        return runTask(std::move(task));
    }
    void drive(QCoro::Task<void> task) {
        while (!task.isReady()) {
            if (!qmtest::waitFor([&] { return task.isReady() || waits.pendingCount() > 0; }, 10000)) {
                ADD_FAILURE() << "the call neither finished nor waited";
                break;
            }
            if (waits.pendingCount() > 0)
                waits.advance(std::chrono::seconds(8));
        }
        runTask(std::move(task));
    }

    // Runs the task and gives the exception it ended with (null when it succeeded).
    template <typename T> std::exception_ptr failureOf(QCoro::Task<T> task) {
        try {
            drive(std::move(task));
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    void answerOnce(const QString& routeKey, const QJsonValue& body) {
        api.scriptFaults(routeKey, {FakeFault::respond(FakeHttpResponse::json(body))});
    }

    // The JSON body of the last request to the route, as sent.
    QByteArray lastBody(const QString& routeKey) const {
        const auto request = api.lastRequestTo(routeKey);
        return request ? request->body : QByteArray();
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    FakeApiBackend api;
    FakeClock waits;
    qm::LocalDevDiagLog diag{qm::LocalDevDiagLog::Options{&waits, tempRoot(), [] { return false; },
                                                          std::chrono::milliseconds(2000)}};
    std::shared_ptr<qm::MobileApiClient> client;
    QString personal;
    QTemporaryDir dir;
};

// Rethrows a failure that failureOf() or cause() gave; a missing one fails the test instead.
inline void rethrowFailure(const std::exception_ptr& error) {
    if (!error)
        throw std::logic_error("expected a failure, got none");
    std::rethrow_exception(error);
}

// The exception's own cause (null for none or for a kind without one).
inline std::exception_ptr causeOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const qm::AppException& e) {
        return e.cause();
    } catch (...) {
        return nullptr;
    }
}

// The message of a failure of kind E; a missing failure or another kind fails the test.
template <typename E> QString messageOf(const std::exception_ptr& error) {
    try {
        rethrowFailure(error);
    } catch (const E& e) {
        return e.message();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected failure: " << e.what();
    }
    return {};
}

} // namespace qmtest
