// The automation switches as the application wires them: with automatic processing off a shared link is
// stored and pushed but not sent for processing; with automatic sync off a background sync starts nothing,
// while the user's own sync still runs.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "app/app_container.h"
#include "app/app_database_opener.h"
#include "core/channels/channel_registry.h"
#include "core/network/mobile_api_client.h"
#include "core/network/processing_api_client.h"
#include "core/routing/auth_state_source.h"
#include "core/services/app_mode_service.h"
#include "core/services/connectivity_service.h"
#include "core/services/secure_storage_service.h"
#include "core/storage/preference_store.h"
#include "domain/entities/user_settings_entity.h"
#include "fakes/backend/fake_api_backend.h"
#include "fakes/backend/fake_processing_config.h"
#include "fakes/in_memory_secure_storage.h"
#include "fakes/watched_auth_repository.h"
#include "presentation/providers/ai_consent_notifier.h"
#include "presentation/providers/share_intake_reactions.h"
#include "presentation/providers/user_settings_local_copy.h"
#include "presentation/state/settings_auto_gates.h"
#include "presentation/state/sync_trigger_notifier.h"
#include "app/routes/link_editor_factory.h"
#include "presentation/view_models/link_editor/link_editor_view_model.h"
#include "support/container_fixture.h"
#include "support/fake_clock.h"
#include "support/fixed_session.h"
#include "support/run_task.h"
#include "support/share_event_host.h"
#include "support/temp_environment.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Runs a whole application container against a fake server and checks what each automation switch
// lets out of the device. A test stores the settings and signs the user in before it builds the
// container, then shares a link, asks for a sync or saves in the editor, and looks for the effect
// in the server's links and call counts or in the device's database. The clock is fake, so waits
// inside the application end only when a test moves it on, while the HTTP work needs the real
// event loop to turn.
class AutoGatesWiringTest : public ::testing::Test {
protected:
    static inline const QString kUser = QStringLiteral("user-1");

    void SetUp() override {
        ASSERT_TRUE(env.listening());
        const QString token = server.addUserWithToken(kUser);
        personal = server.personalWorkspaceId(kUser);
        env.storage->setValues({{qm::SecureStorageKeys::deviceId, QStringLiteral("device-1")},
                                {qm::SecureStorageKeys::personalWorkspaceId(kUser), personal}});
        prefs->setString(qm::AiConsentNotifier::kPrefsKey, QStringLiteral("granted"));
        env.useWatchedAccount(token);
        auth = env.watchedAccount;
        // The processing client is built on the fixture's server and clock, so its requests show
        // up in the same call counts that the tests read.
        overrides.processingApiClient = [this] {
            return std::make_unique<qm::ProcessingApiClient>(qmtest::keyedProcessingConfig(server), &clock);
        };
    }

    // The user's settings as the settings state leaves them on the device.
    void storeSettings(bool autoSync, bool autoProcess) {
        qm::UserSettingsEntity::Fields f;
        f.userId = kUser;
        f.autoSyncEnabled = autoSync;
        f.autoProcessEnabled = autoProcess;
        // Goes straight into the device's stored copy, which is what the gates answer from here;
        // no settings row is put on the server.
        qm::UserSettingsLocalCopy(*prefs).write(qm::UserSettingsEntity(std::move(f)));
    }

    // Searches by URL because the tests that call it never learn the id of the link they created.
    bool serverHas(const QString& url) const {
        for (const QJsonObject& link : server.state().links) {
            if (link.value("url").toString() == url)
                return true;
        }
        return false;
    }

    // Takes over a running task and turns the event loop until it ends. Returns false if that
    // takes more than 20 seconds of real time, so callers assert on the result.
    bool runToEnd(QCoro::Task<void> run) {
        const bool ended = QTest::qWaitFor(
            [&] {
                // Moves the fake clock only while something is waiting on it. Without this a delay
                // inside the sync would never pass and the task would not end.
                if (clock.pendingCount() > 0)
                    clock.advance(1s);
                return run.isReady();
            },
            20000);
        // Only a finished task is handed on, so a sync that hangs ends in the false result instead
        // of blocking here.
        if (ended)
            qmtest::runTask(std::move(run));
        return ended;
    }

    // Counts only rows not marked deleted, so 0 means that the link has not reached the device as
    // a live one.
    int localRows(qm::AppContainer& container, const QString& id) {
        const qm::SqlResult rows = qmtest::runTask(container.database()->appDatabase()->select(
            QStringLiteral("SELECT id FROM links WHERE id = ? AND is_deleted = 0"), {id}));
        return int(rows.rowCount());
    }

    QString personal;
    qmtest::ContainerFixture env;
    // This and the other references point into env, which has to stay declared above them: members
    // are initialised in the order of their declaration.
    qmtest::FakeClock& clock = env.clock;
    qmtest::FakeApiBackend& server = env.api;
    qmtest::ShareEventHost host{env.messenger};
    std::shared_ptr<qmtest::WatchedAuthRepository> auth;
    std::shared_ptr<qm::SettingsPreferenceStore>& prefs = env.preferences;
    qm::AppContainer::Overrides& overrides = env.overrides;
};

} // namespace

TEST_F(AutoGatesWiringTest, ASharedLinkIsProcessedOnlyWhileProcessingIsAutomatic) {
    // Both rounds use the same server and device storage, but each builds its own container. That
    // is why the URL differs per round and the processing calls are compared with a count taken in
    // the round.
    for (const bool automatic : {false, true}) {
        SCOPED_TRACE(automatic);
        storeSettings(true, automatic);
        auth->signIn(kUser);
        qm::AppContainer container(overrides);
        qmtest::runTask(container.database()->open());
        EXPECT_EQ(container.settingsAutoGates().autoProcessEnabled(), automatic);
        qm::AppModeService& mode = container.appModeService();
        // Waits until the application is online, so that a missing processing request can be put
        // down to the switch and not to the connection.
        ASSERT_TRUE(QTest::qWaitFor([&] { return mode.currentMode() == qm::AppMode::online; }));
        qm::ShareIntakeReactions& reactions = container.shareIntake();
        // The spy is in place before the reactions start, so no notice can slip by unseen.
        QSignalSpy snacks(&reactions, &qm::ShareIntakeReactions::snackRequested);
        reactions.start();
        clock.advance(2s);
        const QString url = QStringLiteral("https://shared.example/%1").arg(automatic ? "on" : "off");
        const int processedBefore = server.callCount(QStringLiteral("POST /api/v1/process"));
        host.send(QStringLiteral(R"([{"path":"%1","type":"url"}])").arg(url));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !snacks.isEmpty(); }));

        if (automatic) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return server.callCount(QStringLiteral("POST /api/v1/process")) > processedBefore; }));
        } else {
            // Stored and pushed like any link, but nothing goes to processing.
            ASSERT_TRUE(QTest::qWaitFor([&] { return serverHas(url); }));
            // The link has already reached the server; the extra 200 ms give an unwanted
            // processing request time to show up before the count is compared.
            QTest::qWait(200);
            EXPECT_EQ(server.callCount(QStringLiteral("POST /api/v1/process")), processedBefore);
        }
        // The container is shut down while the user is still signed in, and the sign-out follows,
        // so the next round starts with a new sign-in and a new container.
        qmtest::runTask(container.dispose());
        auth->signOutNow();
    }
}

TEST_F(AutoGatesWiringTest, WithAutomaticSyncOffOnlyTheUsersOwnSyncRuns) {
    // The link exists only on the server, so its row turning up on the device proves that a sync
    // ran and pulled it.
    server.seedLink(QJsonObject{{"id", "server-link"},
                                {"user_id", kUser},
                                {"workspace_id", personal},
                                {"url", "https://server.example/a"},
                                {"title", "From the server"}});
    storeSettings(false, true);
    auth->signIn(kUser);
    qm::AppContainer container(overrides);
    qmtest::runTask(container.database()->open());
    qm::SyncTriggerNotifier& trigger = container.syncTrigger();
    EXPECT_FALSE(trigger.autoSyncAllowed());

    // A resume asks for a background sync: nothing arrives.
    ASSERT_TRUE(runToEnd(trigger.triggerBackgroundSync()));
    // With the switch off the background sync still ends normally, so the evidence that it did
    // nothing is the missing row, not a failed task.
    EXPECT_EQ(localRows(container, QStringLiteral("server-link")), 0);
    qmtest::runTask(trigger.triggerSync());
    // No timer is left waiting. One that fired later could pull the link in and make the user's
    // own sync below look as if it had worked.
    EXPECT_FALSE(trigger.hasPendingSync());

    // The user asks: the sync runs.
    ASSERT_TRUE(runToEnd(trigger.triggerUserSync()));
    EXPECT_EQ(localRows(container, QStringLiteral("server-link")), 1);
    qmtest::runTask(container.dispose());
}

// The editor's push right after a save is automatic sync: with the switch off the new link stays on the device
// until the user's own sync sends it; with it on the link goes out at once.
TEST_F(AutoGatesWiringTest, TheEditorsPushAfterASaveFollowsTheAutomaticSyncSwitch) {
    for (const bool automatic : {false, true}) {
        SCOPED_TRACE(automatic ? "automatic sync on" : "automatic sync off");
        // Automatic processing is off in both rounds, so the sync switch is the only setting that
        // differs between them.
        storeSettings(automatic, false);
        auth->signIn(kUser);
        qm::AppContainer container(overrides);
        qmtest::runTask(container.database()->open());
        ASSERT_EQ(container.settingsAutoGates().autoSyncEnabled(), automatic);
        // Online, so that nothing but the switch keeps the push back.
        qm::AppModeService& mode = container.appModeService();
        ASSERT_TRUE(QTest::qWaitFor([&] { return mode.currentMode() == qm::AppMode::online; }));
        const QString url = QStringLiteral("https://typed.example/%1").arg(automatic ? "on" : "off");
        const QString batch = qmtest::FakeApiBackend::key("POST", QStringLiteral("/links/batch"));
        // Counted once the application is online and before the save, so earlier pushes do not
        // weigh in the comparison below.
        const int pushesBefore = server.callCount(batch);
        {
            // The inner scope destroys the editor before the container it was built from is
            // disposed of. The checks on the upload come after that, with the editor already gone.
            std::unique_ptr<qm::LinkEditorViewModel> editor(qm::makeLinkEditor(container, std::nullopt, std::nullopt));
            editor->editUrl(url);
            editor->editTitle(QStringLiteral("Typed in"));
            editor->save();
            // Saving ends in both rounds, whatever the switch says: it governs the push, not the
            // storing of the link.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->saving(); }, 10000));
        }

        if (automatic) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return serverHas(url); }, 10000)) << "the saved link never went out";
        } else {
            QTest::qWait(300);
            EXPECT_FALSE(serverHas(url)) << "the save uploaded the link with automatic sync off";
            // The unchanged count shows that no batch was even sent; the missing URL alone would
            // also fit a push that had failed.
            EXPECT_EQ(server.callCount(batch), pushesBefore);
            // The user's own sync still sends it.
            ASSERT_TRUE(runToEnd(container.syncTrigger().triggerUserSync()));
            // The link arriving now shows that it was kept on the device and still due for upload,
            // not lost when the push was held back.
            EXPECT_TRUE(serverHas(url));
        }
        qmtest::runTask(container.dispose());
        auth->signOutNow();
    }
}
