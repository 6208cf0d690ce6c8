// The automatic-sync and automatic-processing switches as the device's own triggers obey them.

#include "core/errors/app_exception.h"
#include "core/services/connectivity_service.h"
#include "domain/entities/sync_conflict_entity.h"
#include "domain/entities/sync_status_entity.h"
#include "domain/entities/user_settings_entity.h"
#include "domain/repositories/sync_repository.h"
#include "domain/repositories/watch.h"
#include "presentation/state/settings_auto_gates.h"
#include "presentation/state/sync_trigger_notifier.h"

#include "support/fake_clock.h"
#include "support/run_task.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace qm;
using namespace std::chrono_literals;

namespace {

const QString kUser = QStringLiteral("6b1f2a3c-1111-4222-8333-444455556666");

class CountingSyncRepository final : public SyncRepository {
public:
    int differentialRuns = 0;
    int fullRuns = 0;
    QCoro::Task<void> triggerDifferentialSync() override {
        ++differentialRuns;
        co_return;
    }
    QCoro::Task<void> triggerFullSync() override {
        ++fullRuns;
        co_return;
    }
    QCoro::Task<bool> pushLinkToRemoteIfOnline(QString) override { co_return false; }
    std::shared_ptr<Watch<SyncStatusEntity>> watchSyncStatus() override { return Watch<SyncStatusEntity>::create(); }
    QCoro::Task<void> migrateGuestData(QString) override { co_return; }
    QCoro::Task<QList<SyncConflictEntity>> getUnresolvedConflicts() override { co_return {}; }
    QCoro::Task<void> resolveConflict(QString, QString) override { co_return; }
};

class RecordingQueue final : public ProcessingQueueControl {
public:
    int starts = 0;
    int pauses = 0;
    QCoro::Task<void> recoverStaleEntries() override { co_return; }
    void startProcessing() override { ++starts; }
    void pauseProcessing() override { ++pauses; }
};

class SyncGateTest : public ::testing::Test {
protected:
    SyncGateTest() {
        notifier.setAutoSyncGate([this] { return autoSync; });
    }
    bool autoSync = true;
    CountingSyncRepository repository;
    qmtest::FakeClock clock;
    SyncTriggerNotifier notifier{repository, [] { return std::optional<QString>(kUser); }, clock};
};

} // namespace

TEST_F(SyncGateTest, WithAutomaticSyncOffNoTriggerStartsASync) {
    autoSync = false;
    // The resume (and workspace switch) trigger.
    qmtest::runTask(notifier.triggerBackgroundSync());
    // Local edits and the processing queue falling idle: the debounced trigger sets no timer.
    qmtest::runTask(notifier.triggerSync());
    EXPECT_FALSE(notifier.hasPendingSync());
    clock.advance(60s);
    EXPECT_EQ(repository.differentialRuns, 0);
}

TEST_F(SyncGateTest, TheUsersOwnSyncRunsWhateverTheSetting) {
    for (const bool on : {false, true}) {
        autoSync = on;
        const int before = repository.differentialRuns;
        qmtest::runTask(notifier.triggerUserSync());
        EXPECT_EQ(repository.differentialRuns, before + 1) << on;
    }
}

TEST_F(SyncGateTest, ADebouncedSyncWaitingWhenTheSettingGoesOffDoesNotRun) {
    qmtest::runTask(notifier.triggerSync());
    ASSERT_TRUE(notifier.hasPendingSync());
    autoSync = false;
    clock.advance(30s);
    EXPECT_EQ(repository.differentialRuns, 0);
}

TEST_F(SyncGateTest, WithAutomaticSyncOnTheTriggersRunAsBefore) {
    qmtest::runTask(notifier.triggerBackgroundSync());
    EXPECT_EQ(repository.differentialRuns, 1);
    qmtest::runTask(notifier.triggerSync());
    clock.advance(30s);
    EXPECT_EQ(repository.differentialRuns, 2);
}

TEST_F(SyncGateTest, AReconnectSyncsOnlyWhileAutomaticSyncIsOn) {
    bool up = false;
    ConnectivityService::Options options;
    options.clock = &clock;
    ConnectivityService connectivity([&up]() -> QCoro::Task<bool> { co_return up; }, options);
    notifier.followReconnects(connectivity);
    QTest::qWait(0);
    const auto reconnect = [&] {
        connectivity.reportTransport(false);
        connectivity.reportTransport(true);
        QTest::qWait(0);
    };

    autoSync = false;
    reconnect();
    EXPECT_EQ(repository.differentialRuns, 0);

    autoSync = true;
    reconnect();
    EXPECT_EQ(repository.differentialRuns, 1);
}

TEST(SettingsAutoGatesTest, TheLoadedSettingsDecideAndTheDeviceCopyStandsInWhileTheyLoad) {
    std::optional<UserSettingsEntity> loaded;
    UserSettingsEntity::Fields storedFields;
    storedFields.userId = kUser;
    storedFields.autoSyncEnabled = false;
    storedFields.autoProcessEnabled = false;
    const UserSettingsEntity stored(storedFields);
    SettingsAutoGates gates({[&] { return loaded; }, [&] { return stored; }});
    EXPECT_FALSE(gates.autoSyncEnabled());
    EXPECT_FALSE(gates.autoProcessEnabled());

    UserSettingsEntity::Fields on;
    on.userId = kUser;
    loaded = UserSettingsEntity(on);
    EXPECT_TRUE(gates.autoSyncEnabled());
    EXPECT_TRUE(gates.autoProcessEnabled());
}

TEST(SettingsAutoGatesTest, TurningASwitchBackOnIsAnnouncedOnce) {
    UserSettingsEntity::Fields f;
    f.userId = kUser;
    f.autoSyncEnabled = false;
    f.autoProcessEnabled = false;
    SettingsAutoGates gates({[&] { return std::optional<UserSettingsEntity>(UserSettingsEntity(f)); }, {}});
    QSignalSpy syncOn(&gates, &SettingsAutoGates::autoSyncTurnedOn);
    QSignalSpy processOn(&gates, &SettingsAutoGates::autoProcessTurnedOn);

    gates.recheck();
    EXPECT_EQ(syncOn.count(), 0);
    f.autoSyncEnabled = true;
    gates.recheck();
    gates.recheck();
    EXPECT_EQ(syncOn.count(), 1);
    EXPECT_EQ(processOn.count(), 0);
    f.autoProcessEnabled = true;
    gates.recheck();
    EXPECT_EQ(processOn.count(), 1);
    // Off and on again is a new announcement.
    f.autoSyncEnabled = false;
    gates.recheck();
    f.autoSyncEnabled = true;
    gates.recheck();
    EXPECT_EQ(syncOn.count(), 2);
}

TEST(GatedProcessingQueueTest, AnAutomaticStartReachesTheQueueOnlyWhileProcessingIsAutomatic) {
    auto queue = std::make_shared<RecordingQueue>();
    bool automatic = false;
    GatedProcessingQueue gated(queue, [&] { return automatic; });
    QSignalSpy states(&gated, &ProcessingQueueControl::queueStateChanged);

    gated.startProcessing();
    EXPECT_EQ(queue->starts, 0);
    // A refused start reports the queue idle, so nothing waits for a run that never comes.
    EXPECT_EQ(states.count(), 1);
    automatic = true;
    gated.startProcessing();
    EXPECT_EQ(queue->starts, 1);
    // Pausing and the queue's own reports pass through unchanged.
    gated.pauseProcessing();
    EXPECT_EQ(queue->pauses, 1);
    Q_EMIT queue->queueStateChanged(QueueState::idle);
    EXPECT_EQ(states.count(), 2);
}
