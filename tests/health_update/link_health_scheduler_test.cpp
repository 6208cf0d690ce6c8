/*
 * Drives the scheduler with a fake clock and counts how often it asks for candidates, so timing is
 * tested as the number of batches by a given moment. Two inputs decide whether it is armed: the
 * current user, and the sync status that SyncStatusState reads from the repository's watch. A
 * signed-in user with a known last sync disarms it; nobody, a guest, or a missing or failed status
 * leaves it armed. Batches need no network, so they finish within clock.advance().
 */
#include "core/errors/programming_error.h"
#include "core/utils/app_logger.h"
#include "domain/entities/sync_conflict_entity.h"
#include "domain/entities/sync_status_entity.h"
#include "domain/repositories/sync_repository.h"
#include "domain/repositories/watch.h"
#include "presentation/state/current_user.h"
#include "presentation/state/link_health_scheduler.h"
#include "presentation/state/link_health_service.h"
#include "presentation/state/sync_status_state.h"

#include "support/fake_clock.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace std::chrono_literals;

namespace {

const QString kUser = QStringLiteral("6b1f2a3c-1111-4222-8333-444455556666");

class StatusOnlySyncRepository final : public SyncRepository {
public:
    // A new watch has no value yet, which stands for a status that is still loading. Tests may
    // replace the whole watch, and a change of user then makes the status state follow the new
    // one.
    std::shared_ptr<Watch<SyncStatusEntity>> status = Watch<SyncStatusEntity>::create();

    QCoro::Task<void> triggerDifferentialSync() override { co_return; }
    QCoro::Task<void> triggerFullSync() override { co_return; }
    QCoro::Task<bool> pushLinkToRemoteIfOnline(QString) override { co_return false; }
    std::shared_ptr<Watch<SyncStatusEntity>> watchSyncStatus() override { return status; }
    QCoro::Task<void> migrateGuestData(QString) override { co_return; }
    QCoro::Task<QList<SyncConflictEntity>> getUnresolvedConflicts() override { co_return {}; }
    QCoro::Task<void> resolveConflict(QString, QString) override { co_return; }
};

// An empty lastSync gives a status that is known and says "never synced", unlike a watch without
// any value.
SyncStatusEntity statusWithLastSync(std::optional<QDateTime> lastSync) {
    SyncStatusEntity::Fields fields;
    fields.lastSyncAt = std::move(lastSync);
    return SyncStatusEntity(fields);
}

class LinkHealthSchedulerTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppLogger::setConsoleWriter([this](const QString& line) { lines.append(line); });
        // Connected before a test can build a scheduler. Qt calls slots in the order of
        // connection, so the sync status learns of a new user ahead of slots that are connected
        // later.
        QObject::connect(&user, &CurrentUser::changed, &syncStatus, &SyncStatusState::userChanged);
        // Every batch examines one address that fails before any connection is made.
        LinkHealthService::Callbacks callbacks;
        callbacks.candidates = [this]() -> QCoro::Task<QList<HealthCheckCandidate>> {
            // Counted before the possible throw, so a batch that fails still shows up as started.
            ++batches;
            if (failCandidates)
                throw ProgrammingError("broken candidates query");
            QList<HealthCheckCandidate> list{{QStringLiteral("l1"), QStringLiteral("ftp://example.test/")}};
            co_return list;
        };
        callbacks.healthUpdate = [](QString, QDateTime, std::optional<int>) -> QCoro::Task<void> {
            co_return;
        };
        callbacks.invalidTagId = []() -> QCoro::Task<QString> { co_return QStringLiteral("t"); };
        callbacks.hasTag = [](QString, QString) -> QCoro::Task<bool> { co_return true; };
        callbacks.addTag = [](QString, QString) -> QCoro::Task<void> { co_return; };
        callbacks.removeTag = [](QString, QString) -> QCoro::Task<void> { co_return; };
        LinkHealthService::Options options;
        options.clock = &clock;
        service = std::make_unique<LinkHealthService>(callbacks, options);
    }
    // The global writer points at this fixture and must not outlive it.
    void TearDown() override { AppLogger::setConsoleWriter(nullptr); }

    std::unique_ptr<LinkHealthScheduler> makeScheduler() {
        return std::make_unique<LinkHealthScheduler>(*service, user, syncStatus, clock);
    }

    QStringList lines;
    qmtest::FakeClock clock;
    CurrentUser user;
    StatusOnlySyncRepository repository;
    // Declared after the repository and the user it is wired to, since members are initialised in
    // the order of declaration.
    SyncStatusState syncStatus{repository, [this] { return user.id(); }};
    int batches = 0;
    bool failCandidates = false;
    std::unique_ptr<LinkHealthService> service;
};

} // namespace

TEST_F(LinkHealthSchedulerTest, FirstRunAfterFifteenSecondsThenEveryFourHours) {
    const auto scheduler = makeScheduler();
    EXPECT_TRUE(scheduler->isArmed()) << "nobody signed in";
    clock.advance(14'999ms);
    EXPECT_EQ(batches, 0);
    clock.advance(1ms);
    EXPECT_EQ(batches, 1);
    EXPECT_EQ(scheduler->examinedCount(), 1);
    // The clock stands at 15,000 ms, so this moves it to one millisecond before 4 h. The second
    // run is due 4 h after arming, not 4 h after the first run.
    clock.advance(4h - 15'001ms);
    EXPECT_EQ(batches, 1);
    clock.advance(1ms);
    EXPECT_EQ(batches, 2);
    clock.advance(4h);
    EXPECT_EQ(batches, 3);
    // The count is a running total: three batches with one address each.
    EXPECT_EQ(scheduler->examinedCount(), 3);
}

TEST_F(LinkHealthSchedulerTest, PolicyFollowsTheUserAndTheSyncStatus) {
    struct Case {
        const char* name;
        std::optional<QString> user;
        // none: the status is still loading
        std::optional<std::optional<QDateTime>> lastSync;
        bool failed;
        bool allowed;
    } cases[] = {
        {"nobody", std::nullopt, std::nullopt, false, true},
        {"guest", QStringLiteral("00000000-0000-4000-a000-000000000001"), std::nullopt, false, true},
        {"never synced", kUser, std::optional<QDateTime>(), false, true},
        {"synced", kUser, std::optional<QDateTime>(clock.now()), false, false},
        {"status loading", kUser, std::nullopt, false, true},
        {"status failed", kUser, std::optional<QDateTime>(clock.now()), true, true},
    };
    for (const Case& c : cases) {
        // A fresh watch keeps the value or failure of the previous case out of this one. It has to
        // be in place before the user changes.
        repository.status = Watch<SyncStatusEntity>::create();
        if (c.lastSync)
            repository.status->set(statusWithLastSync(*c.lastSync));
        // The failure comes after the value, so the case shows that a failed status allows the
        // checks even though a last sync was published before it.
        if (c.failed)
            repository.status->fail(std::make_exception_ptr(std::runtime_error("unreadable")));
        // Four cases in a row use the same user. Going through nobody makes each of them a real
        // change, which brings the status state to the new watch.
        user.setId(std::nullopt);
        user.setId(c.user);
        const auto scheduler = makeScheduler();
        EXPECT_EQ(scheduler->shouldRunLocalLinkHealth(), c.allowed) << c.name;
        EXPECT_EQ(scheduler->isArmed(), c.allowed) << c.name;
    }
}

TEST_F(LinkHealthSchedulerTest, SyncingStopsTheChecksAndSigningOutStartsThemAgain) {
    repository.status->set(statusWithLastSync(clock.now()));
    user.setId(kUser);
    const auto scheduler = makeScheduler();
    EXPECT_FALSE(scheduler->isArmed());
    clock.advance(24h);
    EXPECT_EQ(batches, 0);

    // The status loses its last sync: armed, with a first run 15 seconds later.
    repository.status->set(statusWithLastSync(std::nullopt));
    EXPECT_TRUE(scheduler->isArmed());
    clock.advance(15s);
    EXPECT_EQ(batches, 1);

    // Disarming takes effect in the middle of a period: the 8 h that follow would have held two
    // four-hourly runs.
    repository.status->set(statusWithLastSync(clock.now()));
    EXPECT_FALSE(scheduler->isArmed());
    clock.advance(8h);
    EXPECT_EQ(batches, 1);

    // The repository still reports a last sync; without a user it no longer counts.
    user.setId(std::nullopt);
    EXPECT_TRUE(scheduler->isArmed());
    // Arming starts a new 15-second delay and does not resume the earlier schedule: nothing at 14
    // s, a batch at 15 s.
    clock.advance(14s);
    EXPECT_EQ(batches, 1);
    clock.advance(1s);
    EXPECT_EQ(batches, 2);
}

TEST_F(LinkHealthSchedulerTest, AFirstRunThatFallsDueAfterSyncingChecksThePolicyAgain) {
    const auto scheduler = makeScheduler();
    clock.advance(5s);
    repository.status->set(statusWithLastSync(clock.now()));
    // Both steps are needed, as a last sync alone does not stop the checks while nobody is signed
    // in.
    user.setId(kUser);
    EXPECT_FALSE(scheduler->isArmed());
    // Passes the first run, due 10 s from here, and nearly reaches the next one, due 5 s later
    // than this.
    clock.advance(4h);
    EXPECT_EQ(batches, 0);
}

TEST_F(LinkHealthSchedulerTest, AFailingBatchIsLoggedAndNotCounted) {
    failCandidates = true;
    const auto scheduler = makeScheduler();
    clock.advance(15s);
    EXPECT_EQ(batches, 1);
    EXPECT_EQ(scheduler->examinedCount(), 0);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const QString& l) {
                                return l.contains(QStringLiteral(
                                    "[LinkHealthProvider] ERROR: Scheduled health check failed"));
                            }),
              1)
        << lines.join(u'\n').toStdString();
    failCandidates = false;
    // Moves from 15 s to 4 h 15 s, a stretch with one run in it, at 4 h. The total of 1 is that
    // run alone.
    clock.advance(4h);
    EXPECT_EQ(scheduler->examinedCount(), 1) << "the timer keeps running after a failure";
}
