/*
 * Gives each sync test its own fake backend, fake clock and client, wired together in SetUp(). A
 * test prepares answers through api or answerOnce(), then runs a client or source call with
 * runTask(), or with drive() when the call may wait for a retry. The clock is shared by the
 * client, the diagnostic log and drive(), so moving it on in drive() is what lets a waiting retry
 * continue.
 */
#pragma once

#include "core/diagnostics/local_dev_diag_log.h"
#include "core/models/mobile_batch_soft_delete_response.h"
#include "core/models/mobile_batch_upsert_response.h"
#include "core/models/mobile_devices_page.h"
#include "core/models/mobile_id_records_page.h"
#include "core/models/mobile_link_user_state_batch_response.h"
#include "core/models/mobile_link_user_state_page.h"
#include "core/network/access_token_source.h"
#include "core/network/mobile_api_client.h"

#include "fakes/backend/fake_api_backend.h"
#include "support/fake_clock.h"
#include "support/fixed_session.h"
#include "support/run_task.h"
#include "support/temp_environment.h"
#include "support/wait_for.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace qmtest {

// The fake API on loopback with user "user-1" signed in, and a mobile API client whose retry waits run on
// a fake clock (drive() moves it on whenever a retry waits).
class RemoteSyncFixture : public ::testing::Test {
protected:
    // The order counts: the backend must be listening before its base URL is read, and the user
    // must exist before the token and the personal workspace can be asked for.
    void SetUp() override {
        ASSERT_TRUE(api.listen());
        const QString token = api.addUserWithToken(QStringLiteral("user-1"));
        personal = api.personalWorkspaceId(QStringLiteral("user-1"));
        qm::MobileApiClient::Options options;
        // The client gets plain pointers to waits and diag, so both must outlive it.
        options.retryClock = &waits;
        options.diagLog = &diag;
        // Requests that depend on the content locale ask for "de", so tests seed their locale
        // texts in that language.
        options.contentLocale = [] { return QStringLiteral("de"); };
        client = std::make_shared<qm::MobileApiClient>(
            api.baseUrl().toString(), std::make_shared<qmtest::FixedSession>(token), nullptr, options);
    }

    static QString key(const char* method, const QString& path) { return FakeApiBackend::key(method, path); }

    // Each round waits until the task is done or something waits on the clock, then moves the
    // clock on by 8 seconds; a call with several retries takes several rounds. An exception from
    // the task comes out of the final runTask().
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

    // The route answers `body` (status 200) to its next request.
    void answerOnce(const QString& routeKey, const QJsonValue& body) {
        api.scriptFaults(routeKey, {FakeFault::respond(FakeHttpResponse::json(body))});
    }

    QJsonObject linkRow(const QString& id) const {
        return QJsonObject{{"id", id}, {"user_id", "user-1"}, {"url", "https://example.test/" + id}};
    }

    // Declaration order matters here: diag takes the address of waits, and client, declared after
    // both, is destroyed before them.
    FakeApiBackend api;
    FakeClock waits;
    qm::LocalDevDiagLog diag{qm::LocalDevDiagLog::Options{&waits, tempRoot(), [] { return false; },
                                                          std::chrono::milliseconds(2000)}};
    std::shared_ptr<qm::MobileApiClient> client;
    QString personal;
};

} // namespace qmtest
