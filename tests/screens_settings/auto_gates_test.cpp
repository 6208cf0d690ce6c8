// The automatic-sync and automatic-processing switches as the device's own triggers obey them, over the
// application's container: the user's settings on the fake backend, the syncs the device reports to the
// server, and the processing requests the fake processing endpoint receives.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"
#include "data/database/connection/sql_value.h"

#include "app/app_container.h"
#include "app/app_database_opener.h"
#include "core/network/processing_api_client.h"
#include "core/services/app_mode_service.h"
#include "core/services/connectivity_service.h"
#include "core/services/secure_storage_service.h"
#include "core/storage/preference_store.h"
#include "domain/entities/user_settings_entity.h"
#include "fakes/backend/fake_api_backend.h"
#include "fakes/backend/fake_processing_config.h"
#include "presentation/providers/ai_consent_notifier.h"
#include "presentation/providers/share_intake_reactions.h"
#include "presentation/providers/user_settings_local_copy.h"
#include "presentation/providers/user_settings_notifier.h"
#include "presentation/state/current_user.h"
#include "presentation/state/settings_auto_gates.h"
#include "presentation/state/sync_trigger_notifier.h"
#include "support/container_fixture.h"
#include "support/run_task.h"
#include "support/share_event_host.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace qm;
using namespace std::chrono_literals;

namespace {

// The signed-in user's settings live on the server and reach the device through the settings state.
class AutoGatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(env.listening());
        ASSERT_TRUE(env.useHostedAccount());
        user = env.addHostedUser(QStringLiteral("gia@example.com"), QStringLiteral("Gia Gates"));
        env.storage->setValues({{SecureStorageKeys::deviceId, QStringLiteral("device-1")}});
    }

    void TearDown() override { env.dispose(); }

    // The user's settings row as the server holds it.
    void serverSettings(bool autoSync, bool autoProcess) {
        env.api.state().settings.insert(user, QJsonObject{{"user_id", user},
                                                          {"auto_sync_enabled", autoSync},
                                                          {"auto_process_enabled", autoProcess},
                                                          {"updated_at", "2026-01-01T00:00:00.000Z"}});
    }

    // Signs in, opens the application and waits for the user's settings from the server.
    void open() {
        ASSERT_TRUE(env.signInHosted(user));
        container = &env.container();
        qmtest::runTask(container->database()->open());
        ASSERT_TRUE(env.until([&] { return container->currentUser().isAuthenticated(); }));
        qmtest::runTask(container->userSettings().ready());
        ASSERT_TRUE(env.until([&] { return container->userSettings().status() == UserSettingsNotifier::Status::data; }));
        trigger = &container->syncTrigger();
    }

    // The sync runs the device reported to the server (each run reports its start when it ends).
    int syncRuns() const {
        int count = 0;
        for (const QJsonObject& event : env.api.state().syncLog)
            count += event.value("event_type").toString() == QStringLiteral("sync_triggered") ? 1 : 0;
        return count;
    }

    // Lets the event loop run for a while without moving the clock: what would start, starts.
    static void linger() { QTest::qWait(300); }

    // Whether a sync beyond the `runs` already reported ends within a few seconds (the clock moving on
    // meanwhile, so a waiting debounced sync would fire).
    bool anotherSyncRuns(int runs) {
        return env.until([&] { return syncRuns() > runs; }, 3000);
    }

    void reconnect() {
        ConnectivityService& connectivity = container->connectivityService();
        connectivity.reportTransport(false);
        connectivity.reportTransport(true);
        QTest::qWait(0);
    }

    qmtest::ContainerFixture env;
    QString user;
    AppContainer* container = nullptr;
    SyncTriggerNotifier* trigger = nullptr;
};

} // namespace

TEST_F(AutoGatesTest, WithAutomaticSyncOffNoTriggerStartsASync) {
    serverSettings(false, true);
    open();
    ASSERT_FALSE(container->settingsAutoGates().autoSyncEnabled());
    // The resume (and workspace switch) trigger.
    qmtest::runTask(trigger->triggerBackgroundSync());
    // Local edits and the processing queue falling idle: the debounced trigger sets no timer.
    qmtest::runTask(trigger->triggerSync());
    EXPECT_FALSE(trigger->hasPendingSync());
    env.clock.advance(60s);
    EXPECT_FALSE(anotherSyncRuns(0));
    EXPECT_EQ(syncRuns(), 0);
}

TEST_F(AutoGatesTest, TheUsersOwnSyncRunsWhateverTheSetting) {
    serverSettings(true, true);
    open();
    // Turning the switch on would start a sync of its own: the switch goes from on to off.
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        qmtest::runTask(container->userSettings().updateAutoSync(on));
        ASSERT_EQ(container->settingsAutoGates().autoSyncEnabled(), on);
        const int before = syncRuns();
        qmtest::runTask(trigger->triggerUserSync());
        EXPECT_TRUE(env.until([&] { return syncRuns() == before + 1; }));
        linger();
        EXPECT_EQ(syncRuns(), before + 1);
    }
    EXPECT_FALSE(env.api.state().settings.value(user).value("auto_sync_enabled").toBool(true));
}

TEST_F(AutoGatesTest, ADebouncedSyncWaitingWhenTheSettingGoesOffDoesNotRun) {
    serverSettings(true, true);
    open();
    qmtest::runTask(trigger->triggerSync());
    ASSERT_TRUE(trigger->hasPendingSync());
    qmtest::runTask(container->userSettings().updateAutoSync(false));
    env.clock.advance(30s);
    EXPECT_FALSE(anotherSyncRuns(0));
    EXPECT_EQ(syncRuns(), 0);
}

TEST_F(AutoGatesTest, WithAutomaticSyncOnTheTriggersRunAsBefore) {
    serverSettings(true, true);
    open();
    qmtest::runTask(trigger->triggerBackgroundSync());
    EXPECT_TRUE(env.until([&] { return syncRuns() == 1; }));
    qmtest::runTask(trigger->triggerSync());
    env.clock.advance(30s);
    EXPECT_TRUE(env.until([&] { return syncRuns() == 2; }));
    linger();
    EXPECT_EQ(syncRuns(), 2);
}

TEST_F(AutoGatesTest, AReconnectSyncsOnlyWhileAutomaticSyncIsOn) {
    serverSettings(false, true);
    open();
    // As the application's start-up wires it.
    trigger->followReconnects(container->connectivityService());
    QTest::qWait(0);

    reconnect();
    EXPECT_FALSE(anotherSyncRuns(0));
    EXPECT_EQ(syncRuns(), 0);

    // Turning the switch on starts what was held back; a reconnect afterwards syncs again.
    qmtest::runTask(container->userSettings().updateAutoSync(true));
    ASSERT_TRUE(env.until([&] { return syncRuns() == 1; }));
    ASSERT_TRUE(env.until([&] { return !trigger->hasPendingSync(); }));
    reconnect();
    EXPECT_TRUE(env.until([&] { return syncRuns() == 2; }));
}

TEST_F(AutoGatesTest, TheLoadedSettingsDecideAndTheDeviceCopyStandsInWhileTheyLoad) {
    // The device kept both switches off; the server has them on, and its answer comes late.
    UserSettingsEntity::Fields stored;
    stored.userId = user;
    stored.autoSyncEnabled = false;
    stored.autoProcessEnabled = false;
    UserSettingsLocalCopy(*env.preferences).write(UserSettingsEntity(stored));
    serverSettings(true, true);
    env.api.scriptFaults(qmtest::FakeApiBackend::key("GET", "/settings"), {qmtest::FakeFault::delayed(1500ms)});
    ASSERT_TRUE(env.signInHosted(user));
    container = &env.container();
    qmtest::runTask(container->database()->open());
    SettingsAutoGates& gates = container->settingsAutoGates();
    ASSERT_TRUE(env.until([&] { return container->currentUser().isAuthenticated(); }));
    ASSERT_NE(container->userSettings().status(), UserSettingsNotifier::Status::data);
    EXPECT_FALSE(gates.autoSyncEnabled());
    EXPECT_FALSE(gates.autoProcessEnabled());

    ASSERT_TRUE(env.until([&] { return container->userSettings().status() == UserSettingsNotifier::Status::data; }));
    EXPECT_TRUE(gates.autoSyncEnabled());
    EXPECT_TRUE(gates.autoProcessEnabled());
}

TEST_F(AutoGatesTest, TurningASwitchBackOnIsAnnouncedOnce) {
    serverSettings(false, false);
    open();
    SettingsAutoGates& gates = container->settingsAutoGates();
    UserSettingsNotifier& settings = container->userSettings();
    QSignalSpy syncOn(&gates, &SettingsAutoGates::autoSyncTurnedOn);
    QSignalSpy processOn(&gates, &SettingsAutoGates::autoProcessTurnedOn);

    gates.recheck();
    EXPECT_EQ(syncOn.count(), 0);
    qmtest::runTask(settings.updateAutoSync(true));
    gates.recheck();
    gates.recheck();
    EXPECT_EQ(syncOn.count(), 1);
    EXPECT_EQ(processOn.count(), 0);
    // What was held back starts at once.
    EXPECT_TRUE(env.until([&] { return syncRuns() == 1; }));
    qmtest::runTask(settings.updateAutoProcess(true));
    EXPECT_EQ(processOn.count(), 1);
    // Off and on again is a new announcement.
    qmtest::runTask(settings.updateAutoSync(false));
    qmtest::runTask(settings.updateAutoSync(true));
    EXPECT_EQ(syncOn.count(), 2);
    EXPECT_TRUE(env.until([&] { return syncRuns() == 2; }));
}

namespace {

// The processing queue's automatic starts (the application going online again) over the device's copy of the
// settings, as the settings state leaves it: a stored link waits for processing while processing is manual.
class GatedProcessingQueueTest : public ::testing::Test {
protected:
    static inline const QString kUser = QStringLiteral("user-1");

    void SetUp() override {
        ASSERT_TRUE(env.listening());
        const QString token = env.api.addUserWithToken(kUser);
        env.storage->setValues({{SecureStorageKeys::deviceId, QStringLiteral("device-1")},
                                {SecureStorageKeys::personalWorkspaceId(kUser), env.api.personalWorkspaceId(kUser)}});
        env.preferences->setString(AiConsentNotifier::kPrefsKey, QStringLiteral("granted"));
        env.useWatchedAccount(token);
        env.overrides.processingApiClient = [this] {
            return std::make_unique<ProcessingApiClient>(qmtest::keyedProcessingConfig(env.api), &env.clock);
        };
    }

    void TearDown() override { env.dispose(); }

    void storeSettings(bool autoProcess) {
        UserSettingsEntity::Fields f;
        f.userId = kUser;
        f.autoSyncEnabled = true;
        f.autoProcessEnabled = autoProcess;
        UserSettingsLocalCopy(*env.preferences).write(UserSettingsEntity(std::move(f)));
    }

    int processed() const { return env.api.callCount(QStringLiteral("POST /api/v1/process")); }

    qmtest::ContainerFixture env;
    qmtest::ShareEventHost host{env.messenger};
};

} // namespace

TEST_F(GatedProcessingQueueTest, AnAutomaticStartReachesTheQueueOnlyWhileProcessingIsAutomatic) {
    storeSettings(false);
    env.watchedAccount->signIn(kUser);
    AppContainer& container = env.container();
    qmtest::runTask(container.database()->open());
    AppModeService& mode = container.appModeService();
    ASSERT_TRUE(QTest::qWaitFor([&] { return mode.currentMode() == AppMode::online; }));

    // A shared link is stored and waits.
    ShareIntakeReactions& reactions = container.shareIntake();
    QSignalSpy snacks(&reactions, &ShareIntakeReactions::snackRequested);
    reactions.start();
    env.clock.advance(2s);
    host.send(QStringLiteral(R"([{"path":"https://waiting.example/a","type":"url"}])"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !snacks.isEmpty(); }));
    QTest::qWait(200);
    ASSERT_EQ(processed(), 0);
    // The server has not processed it either, as the application's catch-up on a reconnect finds.
    const SqlResult rows = qmtest::runTask(container.database()->appDatabase()->select(
        QStringLiteral("SELECT id FROM links WHERE url = ?"), {QStringLiteral("https://waiting.example/a")}));
    ASSERT_EQ(rows.rowCount(), 1);
    env.api.scriptLinkStatus(sqlValueText(rows.at(0, 0)), {QJsonObject{{"ai_processing_state", "pending"}}});

    // Back online: the start is refused, and the refusal reports the queue idle, so the application does not
    // stay in its catching-up mode waiting for a run that never comes.
    QSignalSpy modes(&mode, &AppModeService::modeChanged);
    container.connectivityService().reportTransport(false);
    container.connectivityService().reportTransport(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return modes.count() >= 3; }));
    EXPECT_EQ(modes.at(1).at(0).value<AppMode>(), AppMode::syncing);
    EXPECT_EQ(mode.currentMode(), AppMode::online);
    QTest::qWait(200);
    EXPECT_EQ(processed(), 0);

    // With processing automatic again, the next return of the connection starts the queue: the waiting link
    // goes for processing.
    storeSettings(true);
    container.connectivityService().reportTransport(false);
    container.connectivityService().reportTransport(true);
    EXPECT_TRUE(env.until([&] { return processed() > 0; }));
    // The queue's own report of its end passes the gate: the catching-up mode ends with the run.
    EXPECT_TRUE(env.until([&] { return mode.currentMode() == AppMode::online; }));
}
