/*
 * Runs the dissolve controller against a fake backend, with a real repository and database file
 * beneath it. A test scripts the backend's answers or faults, drives the controller's coroutine to
 * its end, and then checks the returned bool, the requests sent, the delays in `waits` and the
 * active workspace. The state changes arrive by signal and are collected as text in `seen`, so a
 * test can compare a whole run in order. The team has to reach the local database and the
 * preferences before the active workspace is built.
 */
#include "account_teams_fixture.h"

#include "core/errors/app_exception.h"
#include "core/services/connectivity_service.h"
#include "core/services/network_interface_monitor.h"
#include "core/storage/preference_store.h"
#include "data/database/app_database.h"
#include "data/remote/mobile_workspace_remote_source_impl.h"
#include "data/repositories/workspace_repository_impl.h"
#include "presentation/state/active_workspace.h"
#include "presentation/state/current_user.h"
#include "presentation/state/workspace_dissolve_controller.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/state/workspace_scope.h"
#include "support/temp_environment.h"

#include <QJsonObject>

#include <numeric>

using namespace qm;
using namespace qmtest;
using namespace std::chrono_literals;

namespace {

const QString kUser = QStringLiteral("user-a");

// Reports Wi-Fi whatever the machine has, so an offline result in these tests comes from the
// health probe alone.
class WifiMonitor final : public NetworkInterfaceMonitor {
public:
    QCoro::Task<QList<NetworkInterfaceKind>> currentInterfaces() override {
        co_return QList<NetworkInterfaceKind>{NetworkInterfaceKind::wifi};
    }
};

QJsonObject progress(const char* status, int done, int total) {
    return QJsonObject{{"status", status}, {"done", done}, {"total", total}};
}

// The dissolve controller of user-a's team "Doomed" over the real workspace repository (a database file and
// the fake backend), the active workspace (the team at first) and a connectivity service whose health probe
// answers `online`.
class WorkspaceDissolveTest : public RemoteSourceTest {
protected:
    void SetUp() override {
        RemoteSourceTest::SetUp();
        // The team is added to the backend first, so that the refresh below can bring it into the
        // local database.
        team = api.addTeam(kUser, QStringLiteral("Doomed"));
        auth->user = UserEntity(UserEntity::Fields{kUser});
        const QString path = tempRoot() + QStringLiteral("/quillmere.db");
        database = std::make_unique<AppDatabase>([path] { return path; }, clock);
        runTask(database->open());
        remote = std::make_unique<MobileWorkspaceRemoteSourceImpl>(*client, user, clock);
        workspaces = std::make_unique<WorkspaceRepositoryImpl>(auth, *remote, TeamMembersDao(*database),
                                                               WorkspacesDao(*database), clock);
        runTask(workspaces->refreshFromRemote({.bypassCache = true}));

        preferences = std::make_unique<SettingsPreferenceStore>(tempRoot() + QStringLiteral("/prefs.ini"));
        // Stored before the active workspace is built: build() then starts on this team, which the
        // tests take as their starting point.
        preferences->setString(activeWorkspacePrefsKey(kUser), team);
        currentUser.setId(kUser);
        active = std::make_unique<ActiveWorkspace>(*workspaces, *preferences, currentUser, nullptr);
        runTask(active->build());

        ConnectivityService::Options options;
        // A clock of its own: timers of the connectivity service would otherwise be counted by
        // clock.pendingCount(), which tests compare with exactly 0 or 1.
        options.clock = &connectivityClock;
        options.monitor = std::make_shared<WifiMonitor>();
        connectivity = std::make_unique<ConnectivityService>(
            [flag = &online]() -> QCoro::Task<bool> { co_return *flag; }, options);
        controller = std::make_unique<WorkspaceDissolveController>(team, *workspaces, *connectivity, *active,
                                                                   currentUser, clock);
        // Turns each signal into one line, for example "dissolving 1/3", so a missing or an extra
        // change makes the list comparison fail.
        QObject::connect(controller.get(), &WorkspaceDissolveController::changed, [this] {
            const WorkspaceDissolveState& state = controller->state();
            seen << QStringLiteral("%1 %2/%3").arg(nameOf(state.stage)).arg(state.done).arg(state.total);
        });
    }

    // Goes from user to used: the controller and the active workspace hold references to the
    // repository, and the repository works on the database, so the database is closed last.
    void TearDown() override {
        controller.reset();
        connectivity.reset();
        // A refresh still running in the background would use the repository and the database
        // after they are gone.
        waitUntil([this] { return workspaces->backgroundRefreshCount() == 0; });
        active.reset();
        workspaces.reset();
        runTask(database->close());
    }

    int dissolveCalls() const { return calls("POST", QStringLiteral("/teams/{teamId}/dissolve")); }
    static QString dissolveKey() { return FakeApiBackend::key("POST", "/teams/{teamId}/dissolve"); }
    QString activeId() const { return active->value() ? active->value()->id() : QString(); }

    bool online = true;
    QString team;
    std::shared_ptr<IdentityAuthRepository> auth = std::make_shared<IdentityAuthRepository>();
    std::unique_ptr<AppDatabase> database;
    std::unique_ptr<MobileWorkspaceRemoteSourceImpl> remote;
    std::unique_ptr<WorkspaceRepositoryImpl> workspaces;
    std::unique_ptr<SettingsPreferenceStore> preferences;
    CurrentUser currentUser;
    std::unique_ptr<ActiveWorkspace> active;
    FakeClock connectivityClock;
    std::unique_ptr<ConnectivityService> connectivity;
    std::unique_ptr<WorkspaceDissolveController> controller;
    QStringList seen;
};

TEST_F(WorkspaceDissolveTest, OfflineNothingIsSent) {
    online = false;
    // The offline check ends the run before a request, so the only state seen is "offline 0/0".
    EXPECT_FALSE(drive(controller->dissolve()));
    EXPECT_EQ(seen, QStringList{"offline 0/0"});
    EXPECT_EQ(dissolveCalls(), 0);
    EXPECT_EQ(activeId(), team);
}

TEST_F(WorkspaceDissolveTest, ADissolvedActiveWorkspaceGivesWayToThePersonalOne) {
    ASSERT_EQ(activeId(), team);

    EXPECT_TRUE(drive(controller->dissolve()));

    EXPECT_EQ(dissolveCalls(), 1) << "done at the first answer: no poll";
    EXPECT_TRUE(waits.empty());
    // The state is set to 0/0 before the request goes out. The single answer is shown as progress
    // first, "dissolving 1/1", and only then as done.
    EXPECT_EQ(seen, QStringList({"dissolving 0/0", "dissolving 1/1", "done 1/1"}));
    // The personal workspace has the user's own id. The switch is also stored, so the deleted team
    // is not chosen again from the preferences.
    EXPECT_EQ(activeId(), kUser);
    EXPECT_EQ(preferences->getString(activeWorkspacePrefsKey(kUser)), kUser);
}

TEST_F(WorkspaceDissolveTest, AnotherActiveWorkspaceStaysActive) {
    const QString other = api.addTeam(kUser, QStringLiteral("Keeper"));
    // The second team was added after SetUp's refresh, so it has to be fetched before it can be
    // switched to.
    runTask(workspaces->refreshFromRemote({.bypassCache = true}));
    runTask(active->switchWorkspace(other));

    EXPECT_TRUE(drive(controller->dissolve()));
    EXPECT_EQ(activeId(), other);
}

TEST_F(WorkspaceDissolveTest, ProgressIsPolledWithBackOffUntilDone) {
    // One answer for each request: "moving" keeps the poll going, "done" ends it.
    api.scriptDissolve({progress("moving", 1, 3), progress("moving", 2, 3), progress("done", 3, 3)});

    EXPECT_TRUE(drive(controller->dissolve()));

    EXPECT_EQ(waits, (std::vector<qint64>{600, 1000})) << "at once, after 600 ms, after a further 1 s";
    EXPECT_EQ(dissolveCalls(), 3);
    EXPECT_EQ(seen, QStringList({"dissolving 0/0", "dissolving 1/3", "dissolving 2/3", "dissolving 3/3",
                                 "done 3/3"}));
    EXPECT_EQ(activeId(), kUser);
}

TEST_F(WorkspaceDissolveTest, FailuresAreShownAndOnlyTheFirstIsThrown) {
    // A failure before any answer is thrown to the caller. Once an answer has come, a failure
    // shows only in the state and in the false result.
    const struct {
        const char* name;
        QList<FakeFault> faults;
        bool thrown;
        QString last;
    } cases[] = {
        {"first request", {FakeFault::envelope(409, "busy", "Team is busy")}, true, "failed 0/0"},
        {"later poll",
         {FakeFault::pass(), FakeFault::envelope(409, "busy", "Team is busy")},
         false,
         "failed 1/4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases use the same controller, so the second also shows that a failed run does not
        // block the next. There the first request passes with 1/4 and the poll fails, which leaves
        // "failed 1/4".
        api.scriptDissolve({progress("moving", 1, 4)});
        api.scriptFaults(dissolveKey(), c.faults);
        seen.clear();
        bool thrown = false;
        try {
            EXPECT_FALSE(drive(controller->dissolve()));
        } catch (const NetworkException& e) {
            thrown = true;
            EXPECT_EQ(e.message(), "Team is busy");
        }
        EXPECT_EQ(thrown, c.thrown);
        EXPECT_EQ(seen.last(), c.last) << "done and total keep the last answer";
        // The state carries a general sentence for the kind of failure, while the exception keeps
        // the server's own "Team is busy".
        EXPECT_EQ(controller->state().error, "The server did not accept the request.");
        EXPECT_EQ(activeId(), team);
    }
}

TEST_F(WorkspaceDissolveTest, ADissolveThatNeverEndsFailsAtTheDeadline) {
    // The only scripted answer is given again to every later request, so the run can end only by
    // its time limit.
    api.scriptDissolve({progress("moving", 2, 9)});

    EXPECT_FALSE(drive(controller->dissolve()));

    EXPECT_EQ(controller->state().stage, WorkspaceDissolveStage::failed);
    EXPECT_EQ(controller->state().error, qm::L10n::instance().current().teamSettingsDissolveTimedOut());
    EXPECT_EQ(controller->state().done, 2);
    const qint64 waited = std::accumulate(waits.begin(), waits.end(), qint64(0));
    EXPECT_LE(waited, 10 * 60 * 1000);
    // The waits add up to at most 600,000 ms, and one more wait of 5 s would pass that limit. A
    // sum of 596,000 is accepted, 594,000 is not.
    EXPECT_GT(waited + 5000, 10 * 60 * 1000);
    // Each wait is followed by one request, and the first request goes out without a wait.
    EXPECT_EQ(dissolveCalls(), int(waits.size()) + 1);
    EXPECT_EQ(clock.pendingCount(), 0);
    EXPECT_EQ(activeId(), team);
}

TEST_F(WorkspaceDissolveTest, DisposalWhileWaitingEndsTheDissolveQuietly) {
    api.scriptDissolve({progress("moving", 1, 2)});
    QCoro::Task<bool> task = controller->dissolve();
    // One pending timer means that the first answer is in and the run is waiting to poll again.
    waitUntil([&] { return clock.pendingCount() == 1; });
    const QStringList before = seen;

    controller->dispose();
    waitUntil([&] { return task.isReady(); });
    EXPECT_FALSE(runTask(std::move(task)));
    // Long enough for a forgotten poll timer to fire; the short real wait then lets a request it
    // had sent show up in the count.
    clock.advance(60s);
    QTest::qWait(20);

    EXPECT_EQ(dissolveCalls(), 1);
    EXPECT_EQ(seen, before);
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(WorkspaceDissolveTest, ANewDissolveRestartsFromZero) {
    api.scriptDissolve({progress("moving", 1, 2)});
    QCoro::Task<bool> first = controller->dissolve();
    waitUntil([&] { return clock.pendingCount() == 1; });

    // Scripted before the second call, so that its first request already gets the final answer.
    api.scriptDissolve({progress("done", 2, 2)});
    QCoro::Task<bool> second = controller->dissolve();
    waitUntil([&] { return first.isReady() && second.isReady(); });

    EXPECT_FALSE(runTask(std::move(first))) << "the superseded run ends without a result of its own";
    EXPECT_TRUE(runTask(std::move(second)));
    // One request from each run: the poll that the first run was waiting for is not sent.
    EXPECT_EQ(dissolveCalls(), 2);
    EXPECT_TRUE(seen.contains("dissolving 0/0"));
    EXPECT_EQ(seen.last(), "done 2/2");
}

} // namespace
