// The signed-in side as the container wires it: the user followed from the account, a shared link pushed to
// the server, and a sync run bringing the server's links into the library.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"
#include "data/database/daos/links_dao.h"

#include "app/app_backend_services.h"
#include "app/app_container.h"
#include "app/app_database_opener.h"
#include "app/log_capture.h"
#include "core/channels/channel_registry.h"
#include "core/network/mobile_api_client.h"
#include "core/network/processing_api_client.h"
#include "core/routing/auth_state_source.h"
#include "core/services/app_mode_service.h"
#include "core/services/connectivity_service.h"
#include "core/services/secure_storage_service.h"
#include "core/storage/preference_store.h"
#include "core/utils/display_text.h"
#include "data/processing/content_processing_service.h"
#include "data/remote/signed_in_user.h"
#include "domain/entities/link_entity.h"
#include "domain/entities/sync_status_entity.h"
#include "domain/entities/user_entity.h"
#include "domain/repositories/auth_repository.h"
#include "domain/repositories/link_repository.h"
#include "domain/repositories/sync_repository.h"
#include "domain/repositories/watch.h"
#include "fakes/backend/fake_api_backend.h"
#include "fakes/watched_auth_repository.h"
#include "fakes/backend/fake_processing_config.h"
#include "fakes/in_memory_secure_storage.h"
#include "presentation/providers/ai_consent_notifier.h"
#include "presentation/providers/share_intake_reactions.h"
#include "presentation/providers/user_settings_local_copy.h"
#include "presentation/state/account_merge_controller.h"
#include "presentation/state/active_workspace.h"
#include "presentation/state/app_update.h"
#include "presentation/state/auth_actions.h"
#include "presentation/state/auth_migration_observer.h"
#include "presentation/state/clipboard_detection.h"
#include "presentation/state/conflict_actions.h"
#include "presentation/state/current_user.h"
#include "presentation/state/invite_flow_controller.h"
#include "presentation/state/link_health_scheduler.h"
#include "presentation/state/link_list_model.h"
#include "presentation/state/link_filter_notifier.h"
#include "presentation/state/link_list_state.h"
#include "presentation/state/links_export_import_controller.h"
#include "presentation/state/sync_actions.h"
#include "presentation/state/sync_conflicts_state.h"
#include "presentation/state/sync_status_state.h"
#include "presentation/state/sync_trigger_notifier.h"
#include "presentation/state/tag_category_state.h"
#include "presentation/state/update_banner_state.h"
#include "presentation/state/app_update_dismissed_version_notifier.h"
#include "data/remote/mobile_profile_remote_source_impl.h"
#include "presentation/state/user_identities.h"
#include "presentation/state/workspace_dissolve_controllers.h"
#include "presentation/state/workspace_lists.h"
#include "support/container_fixture.h"
#include "support/fake_clock.h"
#include "support/fixed_session.h"
#include "support/run_task.h"
#include "support/share_event_host.h"

#include <QClipboard>
#include <QGuiApplication>
#include "support/temp_environment.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

using qmtest::WatchedAuthRepository;

// Each case builds its own AppContainer from the overrides, with a fake server, a fake clock and
// in-memory storage under it, and drives the account through auth. Signing in before the container
// is built stands for a restart with a known session; signing in afterwards tests that a live
// change is followed. The database is opened before anything reads or syncs the library. Results
// are then checked from both ends, in the fake server's state and by SQL on the container's own
// database, so that a service that merely reports success does not pass.
class SignedInWiringTest : public ::testing::Test {
protected:
    // The same id names the server's user, the account that signs in and the owner written into
    // rows, so data seeded under it belongs to the session under test.
    static inline const QString kUser = QStringLiteral("user-1");

    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no case runs against a
        // server that is not listening.
        ASSERT_TRUE(env.listening());
        const QString token = server.addUserWithToken(kUser);
        personal = server.personalWorkspaceId(kUser);
        // Stored before any case builds its container, so the device id and the server's id for
        // the personal workspace are there from the container's first read. The workspace id has
        // to be the one the server handed out, because links are seeded under it.
        storage->setValues({{qm::SecureStorageKeys::deviceId, QStringLiteral("device-1")},
                            {qm::SecureStorageKeys::personalWorkspaceId(kUser), personal}});
        env.useWatchedAccount(token);
        auth = env.watchedAccount;
    }

    // Runs a background sync to its end, moving the clock on through its waits.
    bool syncInBackground(qm::AppContainer& container) {
        // A QCoro task starts running when it is called, so the sync is already under way when the
        // wait below begins.
        QCoro::Task<void> run = container.syncTrigger().triggerBackgroundSync();
        const bool ended = QTest::qWaitFor(
            [&] {
                // The fake clock stands still unless it is moved. Each check moves it one second,
                // and only while something is waiting on it; between checks qWaitFor runs the
                // event loop, which the requests and their replies need. The 20000 below is a
                // limit in real milliseconds and has nothing to do with the fake clock.
                if (clock.pendingCount() > 0)
                    clock.advance(1s);
                return run.isReady();
            },
            20000);
        // Only a finished run is handed to runTask. If the limit passes first, the method returns
        // false, and the callers stop there with ASSERT_TRUE.
        if (ended)
            qmtest::runTask(std::move(run));
        return ended;
    }

    QString personal;
    // Declared before env, so it is built first and destroyed after it: messages logged while the
    // fixture goes up or comes down still fall within its life.
    qmtest::LogCapture log;
    // Has to stay above the members that follow. They bind to its parts, and C++ initialises
    // members in the order they are declared; host, which uses its messenger, is also destroyed
    // before it.
    qmtest::ContainerFixture env;
    qmtest::FakeClock& clock = env.clock;
    qmtest::FakeApiBackend& server = env.api;
    qm::ChannelRegistry& messenger = env.messenger;
    qmtest::ShareEventHost host{env.messenger};
    std::shared_ptr<WatchedAuthRepository> auth;
    // A reference to the fixture's pointer, not a second pointer: if the fixture is given another
    // storage, the cases see that one.
    std::shared_ptr<qmtest::InMemorySecureStorage>& storage = env.storage;
    std::shared_ptr<qm::SettingsPreferenceStore>& prefs = env.preferences;
    // A case that swaps or removes a service changes this first and builds its container
    // afterwards.
    qm::AppContainer::Overrides& overrides = env.overrides;
};

// The checks follow each account change directly, with no turn of the event loop between, so the
// container has to answer from the account's present state and not from a signal delivered later.
TEST_F(SignedInWiringTest, TheSignedInUserFollowsTheAccountAndTheGuestCountsAsNobody) {
    qm::AppContainer container(overrides);
    EXPECT_FALSE(container.signedInUserId().has_value());

    auth->signIn(kUser);
    EXPECT_EQ(container.signedInUserId(), kUser);
    EXPECT_EQ(container.signedInUser().userId(), kUser);
    EXPECT_EQ(container.currentUser().id(), kUser);

    // The guest has a user id of its own, yet signedInUserId() must be empty for it. Code that
    // asks for a signed-in user thus treats the guest like nobody, while currentUser() can still
    // tell that it is the guest.
    auth->signIn(qm::kGuestUserId);
    EXPECT_FALSE(container.signedInUserId().has_value());
    EXPECT_TRUE(container.currentUser().isGuest());

    auth->signOutNow();
    EXPECT_FALSE(container.signedInUserId().has_value());
    EXPECT_TRUE(container.signedInUser().userId().isEmpty());
}

// Both the account and the API client are taken away. Code that may run in such a container has to
// ask hasBackend() first, because backend() throws a ProgrammingError and does not return an empty
// value.
TEST_F(SignedInWiringTest, WithoutABackendThereIsNoAccountAndNothingSyncs) {
    overrides.authRepository.reset();
    overrides.mobileApiClient.reset();
    qm::AppContainer container(overrides);
    EXPECT_FALSE(container.hasBackend());
    EXPECT_FALSE(container.signedInUserId().has_value());
    EXPECT_THROW(container.backend(), qm::ProgrammingError);
}

TEST_F(SignedInWiringTest, ALinkSharedBySignedInUserIsStoredForThemAndPushedToTheServer) {
    auth->signIn(kUser);
    qm::AppContainer container(overrides);
    qmtest::runTask(container.database()->open());
    qm::AppModeService& mode = container.appModeService();
    // The share is sent only once the mode is online, since the case is about a link that goes on
    // to the server and not about one kept for later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return mode.currentMode() == qm::AppMode::online; }));
    qm::ShareIntakeReactions& reactions = container.shareIntake();
    // The spy is attached before start() and before the share is sent, so a snack requested early
    // is not missed.
    QSignalSpy snacks(&reactions, &qm::ShareIntakeReactions::snackRequested);
    reactions.start();
    clock.advance(2s);
    host.send(QStringLiteral(R"([{"path":"https://shared.example/pushed","type":"url"}])"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !snacks.isEmpty(); }));

    // Without AI consent nothing is processed, so the follow-up pushes the row itself.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The push happens after the snack, with no signal here to wait for, so the server's
        // stored links are searched again at each check until the URL turns up.
        for (const QJsonObject& link : server.state().links) {
            if (link.value("url").toString() == QStringLiteral("https://shared.example/pushed"))
                return true;
        }
        return false;
    }));
    const qm::SqlResult rows = qmtest::runTask(container.database()->appDatabase()->select(
        QStringLiteral("SELECT user_id, workspace_id FROM links WHERE url = ?"),
        {QStringLiteral("https://shared.example/pushed")}));
    ASSERT_EQ(rows.rowCount(), 1u);
    EXPECT_EQ(qm::sqlValueText(rows.at(0, 0)), kUser);
    // Shows which way the link travelled: it is on the server although the processing route was
    // never called, so it came by the push.
    EXPECT_EQ(server.callCount(QStringLiteral("POST /api/v1/process")), 0);
    // Waited for here, so that the shutdown has ended before the container itself is destroyed at
    // the end of the case.
    qmtest::runTask(container.dispose());
}

// The link exists only on the server at first, under the workspace id that SetUp put into storage.
// One background run has to fetch it and write it to the local table, where the title is read back
// by SQL, past any state a screen might hold.
TEST_F(SignedInWiringTest, ABackgroundSyncBringsTheServersLinksIntoTheLibrary) {
    server.seedLink(QJsonObject{{"id", "server-link"},
                                {"user_id", kUser},
                                {"workspace_id", personal},
                                {"url", "https://server.example/a"},
                                {"title", "From the server"}});
    auth->signIn(kUser);
    qm::AppContainer container(overrides);
    qmtest::runTask(container.database()->open());
    ASSERT_TRUE(syncInBackground(container));
    const qm::SqlResult rows = qmtest::runTask(container.database()->appDatabase()->select(
        QStringLiteral("SELECT title FROM links WHERE id = 'server-link' AND is_deleted = 0")));
    ASSERT_EQ(rows.rowCount(), 1u);
    EXPECT_EQ(qm::sqlValueText(rows.at(0, 0)), QStringLiteral("From the server"));
    qmtest::runTask(container.dispose());
}

// Quitting while a sync run pushes: the run ends before the database closes, so what the server took is
// confirmed in the file the application leaves behind, and no run starts after the quit.
TEST_F(SignedInWiringTest, QuittingDuringASyncLetsTheRunEndBeforeTheDatabaseCloses) {
    auth->signIn(kUser);
    qm::AppContainer container(overrides);
    qmtest::runTask(container.database()->open());
    qm::LinkEntity::Fields fields;
    fields.id = QStringLiteral("saved-before-quit");
    fields.userId = kUser;
    fields.workspaceId = personal;
    fields.url = QStringLiteral("https://saved.example/quit");
    fields.title = QStringLiteral("Saved before the quit");
    fields.sourceType = QStringLiteral("manual");
    // Taken from the fake clock, so the row's times agree with the clock the container's services
    // run on.
    fields.createdAt = clock.now().toUTC();
    fields.updatedAt = fields.createdAt;
    fields.aiProcessingState = QStringLiteral("none");
    qmtest::runTask(container.linkRepository().saveLink(qm::LinkEntity(std::move(fields))));

    // Empty until the push is seen. It holds the running shutdown and also serves as the mark that
    // the quit has already begun.
    std::optional<QCoro::Task<void>> quit;
    const QString batch = qmtest::FakeApiBackend::key("POST", QStringLiteral("/links/batch"));
    const auto onPush = QObject::connect(&server, &qmtest::FakeHttpServer::requestLogged, &server,
                                         [&](const qmtest::FakeLoggedRequest& request) {
                                             // The quit starts from inside the server's log
                                             // signal, while the run is still waiting for the
                                             // answer to its push. Without the check on quit, a
                                             // second batch request would replace the task and
                                             // call dispose() again.
                                             if (!quit && request.method == QStringLiteral("POST") &&
                                                 request.path.endsWith(QStringLiteral("/links/batch")))
                                                 quit.emplace(container.dispose());
                                         });
    QCoro::Task<void> run = container.syncRepository().triggerDifferentialSync();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (clock.pendingCount() > 0)
                clock.advance(1s);
            // The order matters: quit is tested before it is dereferenced, as it stays empty until
            // a push arrives. If no push ever came, the wait would run into its limit and fail the
            // case, so the quit cannot go untested unnoticed.
            return run.isReady() && quit && quit->isReady();
        },
        20000));
    // The handler refers to local variables of this case, while the server belongs to the fixture
    // and lives longer. A request logged after the case's end would otherwise reach variables that
    // are gone.
    QObject::disconnect(onPush);
    qmtest::runTask(std::move(run));
    qmtest::runTask(std::move(*quit));
    ASSERT_EQ(server.link(QStringLiteral("saved-before-quit")).value("title").toString(),
              QStringLiteral("Saved before the quit"));

    // Nothing runs any more.
    const int pushes = server.callCount(batch);
    // Both directions are counted before the extra trigger. The task it returns must still end, so
    // a caller is not left waiting, but neither count may move.
    const int pulls = server.callCount(qmtest::FakeApiBackend::key("GET", QStringLiteral("/links")));
    qmtest::runTask(container.syncRepository().triggerDifferentialSync());
    EXPECT_EQ(server.callCount(batch), pushes);
    EXPECT_EQ(server.callCount(qmtest::FakeApiBackend::key("GET", QStringLiteral("/links"))), pulls);

    const QString path = env.databasePath();
    // A second, independent AppDatabase on the same path, opened after the container has shut
    // down. It sees what was really written to the file and not what the closed container had in
    // memory.
    qm::AppDatabase file([path] { return path; }, clock);
    // The SQL expression gives 1 for a row with a confirmation time and 0 for one without, which
    // is why the text \"1\" is expected below.
    const qm::SqlResult rows = qmtest::runTask(
        file.select(QStringLiteral("SELECT synced_at IS NOT NULL FROM links WHERE id = 'saved-before-quit'")));
    ASSERT_EQ(rows.rowCount(), 1u);
    EXPECT_EQ(qm::sqlValueText(rows.at(0, 0)), QStringLiteral("1")) << "the push the server took is unconfirmed";
    qmtest::runTask(file.close());
}

TEST_F(SignedInWiringTest, TheScreensStateIsBuiltOverOneDatabaseAndFollowsTheUser) {
    auth->signIn(kUser);
    qm::AppContainer container(overrides);
    qmtest::runTask(container.database()->open());
    // The workspace id is the user's own id, the same id the active workspace has after a start,
    // so the row falls within what the list shows by default. Both times are 1, as only the number
    // of rows matters here.
    qmtest::runTask(container.database()->appDatabase()->execute(
        QStringLiteral("INSERT INTO links (id, user_id, workspace_id, url, title, created_at, updated_at) "
                       "VALUES ('local-1', ?, ?, 'https://local.example/', 'Local', 1, 1)"),
        {kUser, kUser}));

    qm::LinkListState& list = container.linkListState();
    // The results are dropped on purpose: these calls only check that each object can be built
    // over the open database and a signed-in user.
    container.tagCategoryState();
    container.linkHealthScheduler();
    container.linksExportImport();
    container.appUpdate();
    container.clipboardDetection();
    container.userIdentities();
    container.accountMerge();
    container.inviteFlow();
    container.workspaceDissolve();
    EXPECT_EQ(&container.activeWorkspace(), &container.activeWorkspace());
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.list().rowCount() == 1; }));

    // Another user sees nothing of the first one's library.
    auth->signIn(QStringLiteral("user-2"));
    // The row is still in the table. The list empties because it now asks for the rows of user-2,
    // so a count of 0 shows the change of user and not a deletion.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.list().rowCount() == 0; }));
    qmtest::runTask(container.dispose());
}

TEST_F(SignedInWiringTest, TheActiveWorkspaceIsBuiltForASessionKnownAtStart) {
    // A restart: the account is known before the container exists, so no change of user ever comes.
    for (const bool signedIn : {true, false}) {
        // Names the pass in a failure message, as both passes run the same assertions.
        SCOPED_TRACE(signedIn);
        if (signedIn)
            auth->signIn(kUser);
        else
            auth->signOutNow();
        qm::AppContainer container(overrides);
        qmtest::runTask(container.database()->open());
        qm::ActiveWorkspace& workspace = container.activeWorkspace();
        ASSERT_TRUE(QTest::qWaitFor([&] { return workspace.status() == qm::ActiveWorkspace::Status::data; }));
        ASSERT_TRUE(workspace.data());
        // The expected id depends on the pass: user-1 when signed in, and the guest's id when
        // nobody is, so there is a workspace to show in both cases.
        EXPECT_EQ(workspace.data()->id(), container.currentUser().idOrGuest());
        // The next pass builds another container from the same overrides, so this one has to be
        // finished with them first.
        qmtest::runTask(container.dispose());
    }
}

TEST_F(SignedInWiringTest, TheClipboardOfferSkipsAnyLinkOfTheWorkspaceNotOnlyTheShownOnes) {
    auth->signIn(kUser);
    qm::AppContainer container(overrides);
    qmtest::runTask(container.database()->open());
    qm::AppDatabase& db = *container.database()->appDatabase();
    // The parameter ?1 is used four times but bound once, so one value fills the user and
    // workspace of both rows. Only 'fav' has is_favorite set, which makes it the one left when the
    // filter goes on.
    qmtest::runTask(db.execute(
        QStringLiteral("INSERT INTO links (id, user_id, workspace_id, url, title, is_favorite, created_at, updated_at) "
                       "VALUES ('fav', ?1, ?1, 'https://fav.example/', 'Favourite', 1, 2, 2), "
                       "('plain', ?1, ?1, 'https://plain.example/a', 'Plain', 0, 1, 1)"),
        {kUser}));
    qm::LinkListState& list = container.linkListState();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.list().rowCount() == 2; }));
    list.filter().toggleFavorites(); // the list now shows only the favourite
    // Waiting for the filtered list matters: only now is 'plain' in the table but off the screen,
    // which is the state the clipboard check has to cope with.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.list().rowCount() == 1; }));

    qm::ClipboardDetection& clipboard = container.clipboardDetection();
    // This URL belongs to the hidden row. A check against the shown rows alone would find no match
    // and offer it, so no offer means the whole workspace was searched. The new URL further down
    // shows that offers do work.
    QGuiApplication::clipboard()->setText(QStringLiteral("https://plain.example/a"));
    qmtest::runTask(clipboard.checkOnResume());
    EXPECT_FALSE(clipboard.offered());
    QGuiApplication::clipboard()->setText(QStringLiteral("https://new.example/"));
    qmtest::runTask(clipboard.checkOnResume());
    EXPECT_TRUE(clipboard.offered());
    EXPECT_EQ(clipboard.url(), "https://new.example/");
    qmtest::runTask(container.dispose());
}

TEST_F(SignedInWiringTest, TheRoutersAuthenticationFollowsTheAccountAndTheSequencesListen) {
    // With no override, the container has to supply the authentication state itself, and that is
    // the object under test.
    overrides.authState = nullptr;
    qm::AppContainer container(overrides);
    qmtest::runTask(container.database()->open());
    qm::AuthStateSource& state = container.authState();
    EXPECT_FALSE(state.isAuthenticated());
    qm::AuthMigrationObserver& sequences = container.authMigration();
    // Started before the first sign-in, so the account's sequences are already listening when the
    // user changes.
    sequences.start();
    container.authActions();

    auth->signIn(kUser);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.isAuthenticated(); }));
    EXPECT_EQ(container.currentUser().id(), kUser);
    // The account still has a user here, only it is the guest, and that must count as not
    // authenticated. Going straight from user-1 to the guest, with no sign-out between, tests that
    // change by itself.
    auth->signIn(qm::kGuestUserId);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.isAuthenticated(); }));
    qmtest::runTask(container.dispose());
}

TEST_F(SignedInWiringTest, TheSyncStatusAndConflictsFollowAChangeOfUser) {
    server.seedConflict(QJsonObject{{"id", "c1"},
                                    {"user_id", kUser},
                                    {"entity_type", "link"},
                                    {"entity_id", "l1"},
                                    {"resolution", "pending"}});
    auth->signIn(kUser);
    qm::AppContainer container(overrides);
    qmtest::runTask(container.database()->open());
    qm::SyncStatusState& status = container.syncStatus();
    qm::SyncConflictsState& conflicts = container.syncConflicts();
    // Keeping this shared pointer holds the first watch alive, so its address cannot be used again
    // and the comparison after the sign-out really tells two objects apart.
    const std::shared_ptr<qm::Watch<qm::SyncStatusEntity>> first = status.watch();
    conflicts.conflicts();
    ASSERT_TRUE(QTest::qWaitFor([&] { return conflicts.items().size() == 1; }));
    QSignalSpy replaced(&status, &qm::SyncStatusState::watchReplaced);

    // Nobody's status and nobody's conflicts: the signed-out screens show the idle state and an empty list.
    auth->signOutNow();
    // Read without waiting: the watch is replaced within the sign-out call itself. The conflicts
    // need a wait further down, because their list is loaded again.
    EXPECT_EQ(replaced.size(), 1);
    EXPECT_NE(status.watch(), first);
    EXPECT_TRUE(status.watch()->isCompleted());
    EXPECT_FALSE(status.syncing());
    // Both halves are needed, since a list can be empty for a moment while it is still loading.
    ASSERT_TRUE(QTest::qWaitFor([&] { return conflicts.items().isEmpty() && !conflicts.loading(); }));

    auth->signIn(kUser);
    // The count runs on from the sign-out, so 2 means exactly one more replacement for the
    // sign-in.
    EXPECT_EQ(replaced.size(), 2);
    EXPECT_FALSE(status.watch()->isCompleted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return conflicts.items().size() == 1; }));
    qmtest::runTask(container.dispose());
}

TEST_F(SignedInWiringTest, TheScreensResolveConflictsAndSyncOverTheContainersSync) {
    server.seedConflict(QJsonObject{{"id", "c1"},
                                    {"user_id", kUser},
                                    {"entity_type", "link"},
                                    {"entity_id", "l1"},
                                    {"resolution", "pending"}});
    server.seedLink(QJsonObject{{"id", "server-link"},
                                {"user_id", kUser},
                                {"workspace_id", personal},
                                {"url", "https://server.example/manual"},
                                {"title", "Fetched by hand"}});
    auth->signIn(kUser);
    qm::AppContainer container(overrides);
    qmtest::runTask(container.database()->open());
    qm::SyncConflictsState& conflicts = container.syncConflicts();
    conflicts.conflicts();
    ASSERT_TRUE(QTest::qWaitFor([&] { return conflicts.items().size() == 1; }));

    qm::ConflictActions& conflictActions = container.conflictActions();
    EXPECT_EQ(&container.conflictActions(), &conflictActions);
    QSignalSpy resolved(&conflictActions, &qm::ConflictActions::resolved);
    QSignalSpy resolveFailed(&conflictActions, &qm::ConflictActions::resolveFailed);
    ASSERT_TRUE(conflictActions.startResolve(QStringLiteral("c1"), QStringLiteral("local_wins")));
    EXPECT_TRUE(conflictActions.isBusy());
    // The event loop has not run since the first call, so that resolution is still under way and
    // this one is turned down. That local_wins is what the server holds afterwards shows that the
    // refused choice was not sent.
    EXPECT_FALSE(conflictActions.startResolve(QStringLiteral("c1"), QStringLiteral("remote_wins")))
        << "one resolution at a time";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !resolved.isEmpty(); }));
    EXPECT_EQ(server.state().conflicts.at(0).value("resolution").toString(), QStringLiteral("local_wins"));
    // The container's list is fetched again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return conflicts.items().isEmpty() && !conflicts.loading(); }));

    // No conflict with this id was seeded. The call is still accepted, as the id is judged by the
    // server, and the failure comes back later through resolveFailed. It also shows that the first
    // resolution released the busy state.
    ASSERT_TRUE(conflictActions.startResolve(QStringLiteral("gone"), QStringLiteral("local_wins")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !resolveFailed.isEmpty(); }));
    EXPECT_FALSE(conflictActions.isBusy());
    // The server's 404 is worded for the screen; its body stays in the log.
    EXPECT_EQ(resolveFailed.at(0).at(1).toString(), QStringLiteral("This item no longer exists on the server."));
    EXPECT_EQ(conflictActions.errorMessage(), QStringLiteral("This item no longer exists on the server."));

    qm::SyncActions& syncActions = container.syncActions();
    EXPECT_EQ(&container.syncActions(), &syncActions);
    QSignalSpy finished(&syncActions, &qm::SyncActions::fullSyncFinished);
    ASSERT_TRUE(syncActions.startFullSync());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // A full sync waits on the clock at times, so the clock is moved on in the same way as
            // for a background run, until the finishing signal arrives.
            if (clock.pendingCount() > 0)
                clock.advance(1s);
            return !finished.isEmpty();
        },
        20000));
    EXPECT_FALSE(syncActions.isBusy());
    EXPECT_TRUE(syncActions.errorMessage().isEmpty());
    // The run's record reaches the server once it is over.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.callCount(QStringLiteral("POST /api/v1/mobile/sync/log")) > 0; }));
    const qm::SqlResult rows = qmtest::runTask(container.database()->appDatabase()->select(
        QStringLiteral("SELECT title FROM links WHERE id = 'server-link' AND is_deleted = 0")));
    ASSERT_EQ(rows.rowCount(), 1u);
    EXPECT_EQ(qm::sqlValueText(rows.at(0, 0)), QStringLiteral("Fetched by hand"));
    qmtest::runTask(container.dispose());
}

TEST_F(SignedInWiringTest, TheManualSyncOfTheGuestAsksNothingOfTheServer) {
    auth->signIn(qm::kGuestUserId);
    qm::AppContainer container(overrides);
    qmtest::runTask(container.database()->open());
    qm::SyncActions& syncActions = container.syncActions();
    QSignalSpy finished(&syncActions, &qm::SyncActions::fullSyncFinished);
    // The guest's sync is accepted and reports its end like any other, so a screen needs no
    // special case. The clock is never moved here, so the run must end without waiting on it.
    ASSERT_TRUE(syncActions.startFullSync());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }));
    EXPECT_FALSE(syncActions.isBusy());
    // The full sync of a signed-in user posts its record to this route, as the case above checks,
    // so a count of 0 tells the guest's run from a real one.
    EXPECT_EQ(server.callCount(QStringLiteral("POST /api/v1/mobile/sync/log")), 0);
    qmtest::runTask(container.dispose());
}

TEST_F(SignedInWiringTest, TheUpdateBannerAndTheProfileSourceAreBuiltOnceOverTheContainersServices) {
    auth->signIn(kUser);
    qm::AppContainer container(overrides);

    qm::UpdateBannerState& banner = container.updateBanner();
    EXPECT_EQ(&container.updateBanner(), &banner);
    QSignalSpy bannerChanged(&banner, &qm::UpdateBannerState::changed);
    // The version is dismissed through the container's own notifier and not through the banner.
    // The banner's signal therefore shows that the two are connected.
    qmtest::runTask(container.appUpdateDismissedVersion().dismiss(QStringLiteral("9.9.9")));
    EXPECT_FALSE(bannerChanged.isEmpty()) << "the banner follows the container's dismissed version";
    EXPECT_FALSE(banner.shouldShow()) << "no check has found an update";

    qm::MobileProfileRemoteSourceImpl& profile = container.profileRemote();
    EXPECT_EQ(&container.profileRemote(), &profile);
    const QString usageRoute = QStringLiteral("GET /api/v1/mobile/profile/storage-usage");
    // The first call goes to the server and its answer is kept. The second comes at the same
    // moment of the fake clock and is served from it, so the count stays at 1.
    const QJsonObject usage = qmtest::runTask(profile.getStorageUsage());
    EXPECT_TRUE(usage.contains(QStringLiteral("storage_limit_bytes")));
    qmtest::runTask(profile.getStorageUsage());
    EXPECT_EQ(server.callCount(usageRoute), 1) << "kept for a minute on the container's clock";
    // One second past the minute the answer is kept for, so the third call has to ask again and
    // the count goes from 1 to 2.
    clock.advance(61s);
    qmtest::runTask(profile.getStorageUsage());
    EXPECT_EQ(server.callCount(usageRoute), 2);
}

TEST_F(SignedInWiringTest, TheCatalogueOfTheChosenLanguageKeepsItsRegion) {
    server.seedGlobalCategory(QJsonObject{{"id", "g1"},
                                          {"canonical_key", "news"},
                                          {"is_active", true},
                                          {"name", "News"},
                                          {"translations", QJsonObject{{"zh", "新闻"}, {"zh_HK", "新聞"}}}});
    // Set before the container is built, so the first sync already runs with this language. The
    // seeded category has different names under zh and zh_HK, so cutting the region off would
    // bring the wrong one.
    prefs->setString(QString::fromLatin1(qm::kAppLanguagePreferenceKey), QStringLiteral("zh_HK"));
    auth->signIn(kUser);
    qm::AppContainer container(overrides);
    qmtest::runTask(container.database()->open());
    ASSERT_TRUE(syncInBackground(container));
    const QList<qmtest::FakeLoggedRequest> pulls =
        server.requestsTo(qmtest::FakeApiBackend::key("GET", QStringLiteral("/global-categories")));
    ASSERT_FALSE(pulls.isEmpty());
    // Each request for the catalogue is checked, so one pull with a shortened locale is enough to
    // fail the case.
    for (const qmtest::FakeLoggedRequest& pull : pulls)
        EXPECT_EQ(pull.queryValueOr(QStringLiteral("locale")), QStringLiteral("zh_HK"));
    qmtest::runTask(container.dispose());
}

TEST_F(SignedInWiringTest, APrivateItemIsNotProcessedOnAnotherUsersOptIn) {
    // The AI consent is granted and a processing client is supplied below, so neither a missing
    // consent nor a missing client can be what stops the item. Only the rule for private items is
    // left.
    prefs->setString(qm::AiConsentNotifier::kPrefsKey, QStringLiteral("granted"));
    overrides.processingApiClient = [this] {
        return std::make_unique<qm::ProcessingApiClient>(qmtest::keyedProcessingConfig(server), &clock);
    };
    auth->signIn(kUser);
    qm::AppContainer container(overrides);
    qmtest::runTask(container.database()->open());
    // The user opts in (the device copy the settings state writes on that change).
    qm::UserSettingsEntity::Fields optedIn;
    optedIn.userId = kUser;
    optedIn.processPrivateEnabled = true;
    // The copy carries the id of the user who opted in. It stays on the device after the sign-out,
    // and that is the risk tested here: it must not be read as the guest's choice.
    qm::UserSettingsLocalCopy(*prefs).write(qm::UserSettingsEntity(std::move(optedIn)));

    // Signed out: the guest's private item stays on the device.
    auth->signOutNow();
    qmtest::runTask(container.database()->appDatabase()->execute(
        QStringLiteral(
            "INSERT INTO links (id, user_id, workspace_id, url, title, is_private, created_at, "
            "updated_at) VALUES ('guest-private', ?, ?, 'https://private.example/', 'Mine', 1, 1, 1)"),
        {QString(qm::kGuestUserId), QString(qm::kGuestUserId)}));
    // A skipped item also returns true, so the result alone does not tell skipping from
    // processing. The log line and the count of 0 on the processing route do.
    EXPECT_TRUE(
        qmtest::runTask(container.contentProcessingService().processEntry(QStringLiteral("guest-private"))));
    EXPECT_TRUE(log.contains(QStringLiteral("processEntry SKIPPED (private): guest-private")));
    EXPECT_EQ(server.callCount(QStringLiteral("POST /api/v1/process")), 0);
    qmtest::runTask(container.dispose());
}

} // namespace
