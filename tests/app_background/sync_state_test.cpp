/*
 * Drives the sync trigger, full sync, sync status and conflict list against an in-memory
 * repository, with time moved by hand through a fake clock. The fixture holds the current user,
 * the captured log lines, the repository and the clock, and each test builds the objects it checks
 * on top of them. Tests change the user or a failure flag between steps, then read run counters,
 * log lines and signals to see what reached the repository. The fake's coroutines never suspend,
 * so a count can be checked right after the step that caused it.
 */
#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "domain/entities/sync_conflict_entity.h"
#include "domain/entities/sync_status_entity.h"
#include "domain/repositories/sync_repository.h"
#include "domain/repositories/watch.h"
#include "presentation/state/conflict_actions.h"
#include "presentation/state/sync_actions.h"
#include "presentation/state/sync_conflicts_state.h"
#include "presentation/state/sync_status_state.h"
#include "presentation/state/sync_trigger_notifier.h"

#include "support/fake_clock.h"
#include "support/run_task.h"

#include <QCoroSignal>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace qm;
using namespace std::chrono_literals;

namespace {

const QString kUser = QStringLiteral("6b1f2a3c-1111-4222-8333-444455556666");
const QString kOtherUser = QStringLiteral("7c2f2a3c-1111-4222-8333-444455556666");
// The tested code takes this id for the guest: a trigger with it is skipped just like one with no
// user at all.
const QString kGuest = QStringLiteral("00000000-0000-4000-a000-000000000001");

class FakeSyncRepository final : public SyncRepository {
public:
    // The counters go up before the failure flags are looked at, so a run that throws is counted
    // too.
    int differentialRuns = 0;
    int fullRuns = 0;
    int conflictFetches = 0;
    bool failSync = false;
    bool failResolve = false;
    bool failFetch = false;
    QList<std::pair<QString, QString>> resolved;
    QList<SyncConflictEntity> serverConflicts;
    // One shared watch is handed to every caller. Tests push engine states through it and compare
    // the pointer to see whose stream is in use.
    std::shared_ptr<Watch<SyncStatusEntity>> status = Watch<SyncStatusEntity>::create();

    QCoro::Task<void> triggerDifferentialSync() override {
        ++differentialRuns;
        if (failSync)
            throw NetworkException(QStringLiteral("server unreachable"));
        co_return;
    }
    QCoro::Task<void> triggerFullSync() override {
        ++fullRuns;
        if (failSync)
            throw NetworkException(QStringLiteral("server unreachable"));
        co_return;
    }
    QCoro::Task<bool> pushLinkToRemoteIfOnline(QString) override { co_return false; }
    std::shared_ptr<Watch<SyncStatusEntity>> watchSyncStatus() override { return status; }
    QCoro::Task<void> migrateGuestData(QString) override { co_return; }
    QCoro::Task<QList<SyncConflictEntity>> getUnresolvedConflicts() override {
        ++conflictFetches;
        if (failFetch)
            throw NetworkException(QStringLiteral("Failed to fetch unresolved conflicts"));
        // A copy: QCoro's task moves from a non-const value named in co_return.
        QList<SyncConflictEntity> answer = serverConflicts;
        co_return answer;
    }
    // A failure throws before anything is recorded, leaving both lists untouched. On success the
    // conflict also leaves serverConflicts, so the next fetch no longer returns it.
    QCoro::Task<void> resolveConflict(QString conflictId, QString resolution) override {
        if (failResolve)
            throw NetworkException(QStringLiteral("Failed to resolve conflict"));
        resolved.append({conflictId, resolution});
        QList<SyncConflictEntity> kept;
        for (const SyncConflictEntity& c : serverConflicts)
            if (c.id() != conflictId)
                kept.append(c);
        serverConflicts = kept;
        co_return;
    }
};

// The entity id is derived from the conflict id: "c1" belongs to "link-c1".
SyncConflictEntity conflict(const QString& id) {
    return SyncConflictEntity({id, QStringLiteral("link"), QStringLiteral("link-") + id, {}, {}});
}

class SyncStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The writer captures the fixture, so TearDown has to unset it before the fixture is
        // destroyed, or a later log line would write into a dead list.
        AppLogger::setConsoleWriter([this](const QString& line) { lines.append(line); });
    }
    void TearDown() override { AppLogger::setConsoleWriter(nullptr); }

    int linesContaining(const QString& text) const {
        return int(
            std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(text); }));
    }
    // The lambda looks at the member on each call instead of keeping a copy, which lets a test
    // sign a user in or out after the tested object has been built.
    CurrentUserReader reader() {
        return [this] { return user; };
    }

    QStringList lines;
    std::optional<QString> user = kUser;
    FakeSyncRepository repository;
    qmtest::FakeClock clock;
};

} // namespace

TEST_F(SyncStateTest, BurstOfTriggersGivesOneSyncThirtySecondsAfterTheLast) {
    SyncTriggerNotifier notifier(repository, reader(), clock);
    // Triggers fall at 0 s, 1 s and so on up to 9 s, and the clock stands at 10 s when the loop
    // ends.
    for (int i = 0; i < 10; ++i) {
        qmtest::runTask(notifier.triggerSync());
        clock.advance(1s);
    }
    EXPECT_EQ(linesContaining(QStringLiteral("[SyncTrigger] Sync trigger received (debounce window: 30s)")),
              10);
    // Each trigger replaces the timer of the one before it, so ten triggers leave a single pending
    // entry.
    EXPECT_EQ(clock.pendingCount(), 1);
    // The tenth trigger came at 9 s; its window ends at 39 s.
    clock.advance(28s);
    // The clock is at 10 + 28 = 38 s here, one second short of the window's end.
    EXPECT_EQ(repository.differentialRuns, 0);
    clock.advance(1s);
    EXPECT_EQ(repository.differentialRuns, 1);
    EXPECT_EQ(linesContaining(QStringLiteral("Debounce window expired. Triggering differential sync.")), 1);
    // The timer fires once and is not rearmed; two more minutes add no run.
    clock.advance(120s);
    EXPECT_EQ(repository.differentialRuns, 1);
}

TEST_F(SyncStateTest, DebouncedSyncStillRunsAfterSignOutAndItsFailureIsLogged) {
    SyncTriggerNotifier notifier(repository, reader(), clock);
    repository.failSync = true;
    qmtest::runTask(notifier.triggerSync());
    // The user is checked when the trigger arrives, not when the window ends, so signing out in
    // between does not cancel the sync. Its exception has no caller left to reach and ends up in
    // the log.
    user.reset();
    clock.advance(30s);
    EXPECT_EQ(repository.differentialRuns, 1);
    EXPECT_EQ(linesContaining(QStringLiteral("Error during debounced sync")), 1);
}

TEST_F(SyncStateTest, NothingIsTriggeredForTheGuestOrNobody) {
    for (const std::optional<QString>& who : {std::optional<QString>(kGuest), std::optional<QString>()}) {
        lines.clear();
        user = who;
        SyncTriggerNotifier notifier(repository, reader(), clock);
        SyncActions actions(repository, reader());
        qmtest::runTask(notifier.triggerSync());
        // The whole list is compared, so the debounced trigger must log exactly this one line and
        // nothing about a window.
        EXPECT_EQ(lines, QStringList{QStringLiteral("[SyncTrigger] Skipping sync: no authenticated user")});
        EXPECT_EQ(clock.pendingCount(), 0);
        lines.clear();
        qmtest::runTask(notifier.triggerBackgroundSync());
        qmtest::runTask(actions.triggerFullSync());
        // Unlike the debounced trigger, the background and full sync turn the guest away without a
        // word in the log.
        EXPECT_TRUE(lines.isEmpty());
        clock.advance(60s);
    }
    EXPECT_EQ(repository.differentialRuns, 0);
    EXPECT_EQ(repository.fullRuns, 0);
}

TEST_F(SyncStateTest, BackgroundSyncRunsAtOnceLeavesTheTimerAndSwallowsFailure) {
    SyncTriggerNotifier notifier(repository, reader(), clock);
    qmtest::runTask(notifier.triggerSync());
    qmtest::runTask(notifier.triggerBackgroundSync());
    EXPECT_EQ(repository.differentialRuns, 1);
    EXPECT_EQ(linesContaining(QStringLiteral("App resumed. Triggering background sync (no debounce).")), 1);
    // The immediate run neither uses up nor restarts the debounce window that triggerSync()
    // opened.
    EXPECT_TRUE(notifier.hasPendingSync());

    repository.failSync = true;
    EXPECT_NO_THROW(qmtest::runTask(notifier.triggerBackgroundSync()));
    EXPECT_EQ(linesContaining(QStringLiteral("Error during background sync")), 1);
    clock.advance(30s);
    // Three runs add up here: the first background sync, the failed one, and the debounced one
    // that fires at 30 s. The last fails as well, since failSync is still set, but is counted all
    // the same.
    EXPECT_EQ(repository.differentialRuns, 3);
}

TEST_F(SyncStateTest, DisposalDropsThePendingSync) {
    {
        // The inner scope destroys the notifier while its timer is pending. The timer has to go
        // with it, as the clock lives on and would otherwise call into a destroyed object.
        SyncTriggerNotifier notifier(repository, reader(), clock);
        qmtest::runTask(notifier.triggerSync());
    }
    clock.advance(60s);
    EXPECT_EQ(repository.differentialRuns, 0);
}

TEST_F(SyncStateTest, FullSyncRunsForAUserAndPassesFailuresOn) {
    SyncActions actions(repository, reader());
    qmtest::runTask(actions.triggerFullSync());
    EXPECT_EQ(repository.fullRuns, 1);
    repository.failSync = true;
    // A full sync hands its exception to the caller, where the background sync only logs it.
    EXPECT_THROW(qmtest::runTask(actions.triggerFullSync()), NetworkException);
}

TEST_F(SyncStateTest, StatusIsTheEnginesForAUserAndOneIdleStatusForTheGuest) {
    user = kGuest;
    SyncStatusState state(repository, reader());
    // The guest gets a finished stream with one idle value, so a reader has something to show and
    // waits for nothing more.
    auto guestWatch = state.watch();
    ASSERT_TRUE(guestWatch->hasValue());
    EXPECT_TRUE(guestWatch->isCompleted());
    EXPECT_FALSE(guestWatch->current().isSyncing());
    EXPECT_FALSE(guestWatch->current().lastSyncAt().has_value());
    EXPECT_FALSE(state.syncing());

    QSignalSpy replaced(&state, &SyncStatusState::watchReplaced);
    state.userChanged();
    EXPECT_EQ(replaced.count(), 0) << "same user, same stream";

    user = kUser;
    state.userChanged();
    EXPECT_EQ(replaced.count(), 1);
    EXPECT_EQ(state.watch(), repository.status);
    // The spy is attached after the switch of streams, so it counts only the status set below.
    QSignalSpy changed(&state, &SyncStatusState::statusChanged);
    SyncStatusEntity::Fields running;
    running.isSyncing = true;
    running.currentPhase = QStringLiteral("links");
    repository.status->set(SyncStatusEntity(running));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(state.syncing());
    EXPECT_EQ(state.currentPhase(), QStringLiteral("links"));

    user.reset();
    state.userChanged();
    // The old engine stream still changes, but the state has let go of it and must not report
    // syncing again.
    repository.status->set(SyncStatusEntity(running));
    EXPECT_FALSE(state.syncing()) << "the signed-out user no longer follows the engine";
}

TEST_F(SyncStateTest, ConflictsAreFetchedForAUserAndEmptyForTheGuest) {
    repository.serverConflicts = {conflict(QStringLiteral("c1")), conflict(QStringLiteral("c2"))};
    user = kGuest;
    SyncConflictsState state(repository, reader());
    EXPECT_TRUE(qmtest::runTask(firstValue(state.conflicts())).isEmpty());
    // The guest's empty list is made locally, without asking the repository.
    EXPECT_EQ(repository.conflictFetches, 0);

    user = kUser;
    // The reader only answers when asked, so the state has to be told that the user changed before
    // it fetches for the new one.
    state.userChanged();
    EXPECT_EQ(qmtest::runTask(firstValue(state.conflicts())).size(), 2);
    EXPECT_EQ(state.items().size(), 2);
    EXPECT_EQ(state.items().first().toMap().value(QStringLiteral("entityId")).toString(),
              QStringLiteral("link-c1"));

    repository.failFetch = true;
    // Invalidating starts a new fetch, which now fails. The error must reach the awaiting caller
    // as well as errorText(), and loading() must not stay stuck at true.
    state.invalidate();
    EXPECT_THROW(qmtest::runTask(firstValue(state.conflicts())), NetworkException);
    EXPECT_FALSE(state.errorText().isEmpty());
    EXPECT_FALSE(state.loading());
}

TEST_F(SyncStateTest, ResolvingAConflictReloadsTheListAndAFailureLeavesItAsItIs) {
    repository.serverConflicts = {conflict(QStringLiteral("c1")), conflict(QStringLiteral("c2"))};
    SyncConflictsState state(repository, reader());
    ConflictActions actions(repository, state);
    qmtest::runTask(firstValue(state.conflicts()));
    // Kept to compare identity: after a failed resolve the state must still hold this very watch,
    // with no second fetch.
    const auto before = state.conflicts();

    repository.failResolve = true;
    EXPECT_THROW(qmtest::runTask(actions.resolveConflict(QStringLiteral("c1"), QStringLiteral("keep_local"))),
                 NetworkException);
    EXPECT_EQ(state.conflicts(), before);
    EXPECT_EQ(repository.conflictFetches, 1);

    repository.failResolve = false;
    qmtest::runTask(actions.resolveConflict(QStringLiteral("c1"), QStringLiteral("keep_remote")));
    EXPECT_EQ(repository.resolved.last(),
              std::make_pair(QStringLiteral("c1"), QStringLiteral("keep_remote")));
    const auto after = qmtest::runTask(firstValue(state.conflicts()));
    // The successful resolve causes exactly one more fetch, and the list it brings holds only c2.
    EXPECT_EQ(repository.conflictFetches, 2);
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after.first().id(), QStringLiteral("c2"));
}
