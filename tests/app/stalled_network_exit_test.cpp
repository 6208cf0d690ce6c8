// Quitting and signing out while the first sync after a sign-in waits on a server that has stopped answering
// (it reads every request and sends nothing back): neither waits for the network's limits, and what the run
// had not got through stays pending for the next start.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "app/app_backend_services.h"
#include "app/app_container.h"
#include "app/app_database_opener.h"
#include "domain/entities/link_entity.h"
#include "domain/entities/user_entity.h"
#include "domain/repositories/link_repository.h"
#include "data/sync/sync_engine.h"
#include "domain/repositories/sync_repository.h"
#include "presentation/state/auth_actions.h"
#include "presentation/state/auth_migration_observer.h"
#include "support/container_fixture.h"
#include "support/run_task.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

namespace {

using namespace std::chrono_literals;
using qmtest::runTask;

const QStringList kGuestLinks{QStringLiteral("guest-saved-1"), QStringLiteral("guest-saved-2")};

class StalledNetworkExitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fx.listening());
        ASSERT_TRUE(fx.useHostedAccount());
        userId = fx.addHostedUser(QStringLiteral("ada@example.com"), QStringLiteral("Ada Lovelace"));
        runTask(fx.container().database()->open());
        // What the program starts with the window: the account's sequences and actions.
        fx.container().authMigration().start();
        fx.container().authActions();
    }

    void TearDown() override {
        // Whatever a failed case left held ends, so the fixture's own close does not wait on it.
        fx.api.clearAllFaults();
        fx.api.resetTransport();
    }

    // Two links saved as the guest, then a sign-in: its first sync takes them over and pushes them, and the
    // server stops answering from that push on. True once the push waits there.
    bool signInAndStallAtThePush() {
        for (const QString& id : kGuestLinks) {
            qm::LinkEntity::Fields fields;
            fields.id = id;
            fields.userId = qm::kGuestUserId;
            fields.workspaceId = qm::kGuestUserId;
            fields.url = QStringLiteral("https://saved.example/") + id;
            fields.title = QStringLiteral("Saved as guest");
            fields.sourceType = QStringLiteral("manual");
            fields.createdAt = fx.clock.now().toUTC();
            fields.updatedAt = fields.createdAt;
            fields.aiProcessingState = QStringLiteral("none");
            runTask(fx.container().linkRepository().saveLink(qm::LinkEntity(std::move(fields))));
        }
        auto armed = std::make_shared<bool>(true);
        QObject::connect(&fx.api, &qmtest::FakeHttpServer::requestLogged, &fx.api,
                         [this, armed](const qmtest::FakeLoggedRequest& request) {
                             if (*armed && request.method == QStringLiteral("POST") &&
                                 request.path.endsWith(QStringLiteral("/links/batch"))) {
                                 *armed = false;
                                 fx.api.setStickyFault(QStringLiteral("*"), qmtest::FakeFault::hang());
                             }
                         });
        if (!fx.signInHosted(userId))
            return false;
        // The clock moves only until the push is held: from then on every limit of a request would have to
        // pass on it for anything to end by itself.
        return fx.until([&] { return fx.api.heldCount() > 0; });
    }

    // The links of the file the container leaves behind: id -> whether the server's confirmation is there.
    std::map<QString, bool> confirmedInFile() {
        const QString path = fx.databasePath();
        qm::AppDatabase file([path] { return path; }, fx.clock);
        const qm::SqlResult rows = runTask(file.select(QStringLiteral(
            "SELECT id, synced_at IS NOT NULL, user_id FROM links WHERE id LIKE 'guest-saved-%'")));
        std::map<QString, bool> confirmed;
        for (std::size_t row = 0; row < rows.rowCount(); ++row) {
            EXPECT_EQ(qm::sqlValueText(rows.at(row, 2)), userId) << "the account did not take the link over";
            const QString id = qm::sqlValueText(rows.at(row, 0));
            confirmed[id] = qm::sqlValueText(rows.at(row, 1)) == QStringLiteral("1");
        }
        runTask(file.close());
        return confirmed;
    }

    qmtest::ContainerFixture fx;
    QString userId;
};

TEST_F(StalledNetworkExitTest, QuittingEndsTheRunAtOnceAndWhatItHadNotSentGoesOutAtTheNextStart) {
    ASSERT_TRUE(signInAndStallAtThePush());

    QElapsedTimer elapsed;
    elapsed.start();
    QCoro::Task<void> quit = fx.container().dispose();
    // Real time only: the clock stands still, as the limits of a server that never answers are far off.
    const bool ended = QTest::qWaitFor([&] { return quit.isReady(); }, 3000);
    EXPECT_TRUE(ended) << "closing waited on the stalled server";
    if (!ended) {
        fx.api.clearAllFaults();
        fx.api.resetTransport();
        ASSERT_TRUE(fx.until([&] { return quit.isReady(); }, 120000));
    }
    runTask(std::move(quit));
    EXPECT_LT(elapsed.elapsed(), 3000);
    fx.dispose();

    // Nothing reached the server, and nothing was confirmed: both links wait for the next push.
    for (const QString& id : kGuestLinks)
        EXPECT_TRUE(fx.api.link(id).isEmpty()) << qPrintable(id);
    EXPECT_EQ(confirmedInFile(), (std::map<QString, bool>{{kGuestLinks[0], false}, {kGuestLinks[1], false}}));

    // The next start, with the server answering again, sends them.
    fx.api.clearAllFaults();
    fx.api.resetTransport();
    runTask(fx.container().database()->open());
    QCoro::Task<void> sync = fx.container().syncRepository().triggerDifferentialSync();
    ASSERT_TRUE(fx.until([&] { return sync.isReady(); }));
    runTask(std::move(sync));
    for (const QString& id : kGuestLinks)
        EXPECT_EQ(fx.api.link(id).value("user_id").toString(), userId) << qPrintable(id);
}

TEST_F(StalledNetworkExitTest, SigningOutWaitsAMomentForThePushAndThenEndsTheRun) {
    ASSERT_TRUE(signInAndStallAtThePush());
    qm::AuthActions& actions = fx.container().authActions();
    QSignalSpy signedOut(&actions, &qm::AuthActions::signedOut);
    QSignalSpy failed(&actions, &qm::AuthActions::signOutFailed);
    ASSERT_TRUE(actions.startSignOut());

    // The clock moves on for the sign-out's own short waits, but nowhere near a request's limit.
    const qint64 start = fx.clock.elapsedMs();
    const auto clockMoved = [&] { return std::chrono::milliseconds(fx.clock.elapsedMs() - start); };
    const bool done = QTest::qWaitFor(
        [&] {
            if (fx.clock.pendingCount() > 0 && clockMoved() < 8s)
                fx.clock.advance(100ms);
            return !signedOut.isEmpty() || !failed.isEmpty();
        },
        8000);
    EXPECT_TRUE(done) << "the sign-out is still waiting after " << clockMoved().count() << " ms of the clock";
    EXPECT_EQ(signedOut.size(), 1);
    EXPECT_FALSE(fx.container().signedInUserId().has_value());

    // The run of the account that left ends too, without the clock: its request was ended with the account,
    // so the sign-out's clean-up runs (and keeps what the server never confirmed for the next sign-in).
    EXPECT_TRUE(QTest::qWaitFor([&] { return fx.container().authMigration().isIdle(); }, 3000))
        << "the signed-out account's run still waits on the server";
    EXPECT_FALSE(fx.container().backend().syncEngine().isRunning());
}

} // namespace
