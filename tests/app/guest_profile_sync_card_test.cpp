// The profile's sync card of a guest over the application's container: a guest has no conflicts on the
// server, so the card neither asks for them nor logs a failure; once the user signs in, it counts them.

#include "data/database/app_database.h"

#include "app/database_opener.h"
#include "app/routes/account_factories.h"
#include "fakes/scripted_prompter.h"
#include "log_capture.h"
#include "presentation/view_models/account/profile_view_model.h"
#include "presentation/view_models/account/sync_storage_view_model.h"
#include "support/container_fixture.h"
#include "support/run_task.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using qmtest::runTask;

TEST(GuestProfileSyncCard, AGuestHasNoConflictsToCountAndNoFailureIsLogged) {
    qmtest::ContainerFixture fx;
    ASSERT_TRUE(fx.listening());
    ASSERT_TRUE(fx.useHostedAccount());
    qmtest::ScriptedPrompter prompter;
    qmtest::ScriptedPlatformActions platform;
    fx.overrides.prompter = &prompter;
    fx.overrides.platformActions = &platform;
    const QString userId = fx.addHostedUser(QStringLiteral("ada@example.com"), QStringLiteral("Ada Lovelace"));
    runTask(fx.container().database()->open());

    qmtest::LogCapture log;
    std::unique_ptr<qm::ProfileViewModel> profile(qm::AccountViewModels::makeProfile(fx.container(), QString()));
    ASSERT_TRUE(profile);
    auto* sync = qobject_cast<qm::SyncStorageViewModel*>(profile->syncStorage());
    ASSERT_TRUE(sync);
    runTask(sync->refresh());
    QTest::qWait(50);
    EXPECT_FALSE(log.contains(QStringLiteral("Failed to count sync conflicts"))) << qPrintable(log.lines().join('\n'));
    EXPECT_TRUE(sync->conflictText().isEmpty());
    EXPECT_EQ(fx.api.callCount(qmtest::FakeApiBackend::key("GET", QStringLiteral("/sync/conflicts"))), 0);

    // Signed in, the card asks the server and shows what is open there.
    ASSERT_TRUE(fx.signInHosted(userId));
    ASSERT_TRUE(fx.until([&] { return fx.container().signedInUserId() == userId; }));
    runTask(sync->refresh());
    EXPECT_GE(fx.api.callCount(qmtest::FakeApiBackend::key("GET", QStringLiteral("/sync/conflicts"))), 1);
    EXPECT_FALSE(log.contains(QStringLiteral("Failed to count sync conflicts"))) << qPrintable(log.lines().join('\n'));
}

} // namespace
