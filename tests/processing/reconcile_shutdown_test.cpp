// The catch-up sweep of processing states runs detached from the application's container: closing the
// application while it waits for the server must leave it nothing to touch when the answer comes.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "app/app_container.h"
#include "app/app_database_opener.h"
#include "core/services/app_mode_service.h"
#include "core/services/secure_storage_service.h"
#include "domain/entities/link_entity.h"
#include "domain/repositories/link_repository.h"
#include "fakes/backend/fake_fault.h"
#include "support/container_fixture.h"
#include "support/run_task.h"

#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const QString kUser = QStringLiteral("user-1");

TEST(ProcessingReconcileShutdownTest, AContainerClosedWhileTheSweepWaitsForTheServerLeavesTheSweepNothingToDo) {
    qmtest::ContainerFixture env;
    ASSERT_TRUE(env.listening());
    env.useWatchedAccount(env.api.addUserWithToken(kUser));
    const QString personal = env.api.personalWorkspaceId(kUser);
    qmtest::runTask(env.storage->write(qm::SecureStorageKeys::deviceId, QStringLiteral("device-1")));
    qmtest::runTask(env.storage->write(qm::SecureStorageKeys::personalWorkspaceId(kUser), personal));
    env.watchedAccount->signIn(kUser);

    // Two links wait for their processing here; the server has finished both.
    qm::AppContainer& container = env.container();
    qmtest::runTask(container.database()->open());
    for (const QString& id : {QStringLiteral("first"), QStringLiteral("second")}) {
        qm::LinkEntity::Fields fields;
        fields.id = id;
        fields.userId = kUser;
        fields.workspaceId = personal;
        fields.url = QStringLiteral("https://example.com/") + id;
        fields.title = id;
        fields.sourceType = QStringLiteral("website");
        fields.createdAt = env.clock.now().toUTC();
        fields.updatedAt = fields.createdAt;
        fields.aiProcessingState = QStringLiteral("pending");
        qmtest::runTask(container.linkRepository().saveLink(qm::LinkEntity(std::move(fields))));
        env.api.seedLink(QJsonObject{{"id", id},
                                     {"user_id", kUser},
                                     {"workspace_id", personal},
                                     {"url", QStringLiteral("https://example.com/") + id},
                                     {"title", id},
                                     {"description", "From processing"},
                                     {"ai_processing_state", "completed"}});
    }

    // The first status request is answered late: the application closes meanwhile.
    const QString status = qmtest::FakeApiBackend::key("GET", QStringLiteral("/links/{id}/status"));
    env.api.scriptFaults(status, {qmtest::FakeFault::delayed(1500ms)});
    qm::AppModeService& mode = container.appModeService(); // online: the catch-up starts the sweep
    ASSERT_TRUE(env.until([&] { return env.api.callCount(status) == 1; }, 10000));
    ASSERT_EQ(mode.currentMode(), qm::AppMode::online);
    env.dispose();

    // The late answer arrives after the container is gone: the sweep asks nothing more and writes nothing.
    QTest::qWait(2000);
    EXPECT_EQ(env.api.callCount(status), 1);
    EXPECT_EQ(env.api.callCount(qmtest::FakeApiBackend::key("GET", QStringLiteral("/links/{id}"))), 0);
    qm::AppDatabase reopened([path = env.databasePath()] { return path; }, env.clock);
    const qm::SqlResult rows = qmtest::runTask(reopened.select(
        QStringLiteral("SELECT ai_processing_state FROM links WHERE id IN ('first', 'second') ORDER BY id")));
    ASSERT_EQ(rows.rowCount(), 2u);
    EXPECT_EQ(qm::sqlValueText(rows.at(0, 0)), QStringLiteral("pending"));
    EXPECT_EQ(qm::sqlValueText(rows.at(1, 0)), QStringLiteral("pending"));
    qmtest::runTask(reopened.close());
}

} // namespace
