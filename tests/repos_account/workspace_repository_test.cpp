/*
 * Drives the workspace repository against a real database file and a fake HTTP API, and checks
 * both what reaches the server and what is left in the local tables. Setup opens the database
 * first and then builds the remote source and the repository on it; teardown goes the other way
 * round and closes the database last. A test usually seeds teams on the fake server, copies them
 * into the workspaces table with a refresh, and reads them back through the repository or with
 * plain SQL. Signing in and out is done by changing the user of the auth stub, and server errors
 * are scripted per route before the call that should meet them.
 */
#include "repos_account_fixture.h"

#include "core/errors/app_exception.h"
#include "core/errors/quillmere_api_exception.h"
#include "data/database/app_database.h"
#include "data/database/connection/sql_value.h"
#include "data/remote/mobile_workspace_remote_source_impl.h"
#include "data/repositories/workspace_repository_impl.h"
#include "support/temp_environment.h"

#include <QJsonObject>

#include <map>

using namespace qm;
using namespace qmtest;
using namespace std::chrono_literals;

namespace {

// The workspace repository over a real database file and the fake API; "user-a" is signed in.
class WorkspaceRepositoryTest : public ApiRepositoryTest {
protected:
    void SetUp() override {
        ApiRepositoryTest::SetUp();
        const QString path = tempRoot() + QStringLiteral("/quillmere.db");
        // The lambda holds its own copy of the path, because the local variable is gone once setup
        // returns and the database may ask for its location later.
        database = std::make_unique<AppDatabase>([path] { return path; }, clock);
        runTask(database->open());
        remote = std::make_unique<MobileWorkspaceRemoteSourceImpl>(*client, user, clock);
        // Built last, since it needs the open database for both DAOs and the remote source for its
        // requests. The same clock goes to all three objects, so their times agree.
        repository = std::make_unique<WorkspaceRepositoryImpl>(auth, *remote, TeamMembersDao(*database),
                                                               WorkspacesDao(*database), clock);
    }

    void TearDown() override {
        // Watching a team or removing a member can start a refresh that outlives the call. Waiting
        // for the count to reach zero lets it finish before the repository and the database go.
        // The null check is for the test that drops the repository itself.
        if (repository)
            waitUntil([this] { return repository->backgroundRefreshCount() == 0; });
        repository.reset();
        if (database)
            runTask(database->close());
    }

    // Runs a query and turns each row into one string, its cells joined by a bar, so that a whole
    // result can be compared with a QStringList. A member row reads "user-a|owner", and an SQL
    // null becomes the word NULL.
    QStringList rows(const QString& sql) {
        const SqlResult result = runTask(database->select(sql));
        QStringList out;
        for (size_t r = 0; r < result.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < result.columnCount(); ++c)
                cells << (isNull(result.at(r, c)) ? QStringLiteral("NULL") : sqlValueText(result.at(r, c)));
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

    // The fixed order by user id makes the result comparable as a list. The id is pasted into the
    // SQL text, so this suits plain ids without quotes.
    QStringList memberRows(const QString& teamId) {
        return rows(QStringLiteral("SELECT user_id, role FROM team_members WHERE workspace_id = '%1' "
                                   "ORDER BY user_id")
                        .arg(teamId));
    }

    // Throws when the row is missing, because a gtest ASSERT cannot be used in a function that
    // returns a value. Teams marked as deleted are found too, which is what lets the tests check
    // isDeleted() and the cleared role.
    WorkspaceEntity workspace(const QString& id) {
        const std::optional<WorkspaceEntity> found = runTask(repository->getWorkspace(id));
        if (!found)
            throw std::runtime_error("no workspace " + id.toStdString());
        return *found;
    }

    // Runs the refresh to its end, so the stored rows can be read straight after the call.
    void refresh(bool bypass = true) {
        runTask(repository->refreshFromRemote(WorkspaceRefreshOptions{bypass}));
    }

    // A team row as another device or an earlier refresh left it.
    void storeTeam(const QString& id, const QString& ownerId, bool deleted) {
        // The old name, version 7 and the June 2025 update time are marks: after a refresh a test
        // can tell which columns were overwritten and which were kept. The deletion time is set
        // just for a deleted row and is null otherwise.
        WorkspacesCompanion row = WorkspacesCompanion::insert(WorkspaceEntity::kTeamKind, ownerId);
        row.id = id;
        row.name = QStringLiteral("Old name");
        row.isDeleted = deleted;
        row.deletedAt = Value<QDateTime>::fromOptional(
            deleted ? std::optional<QDateTime>(QDateTime(QDate(2025, 5, 1), QTime(9, 0), Qt::UTC))
                    : std::nullopt);
        row.updatedAt = QDateTime(QDate(2025, 6, 1), QTime(8, 0), Qt::UTC);
        row.version = 7;
        runTask(WorkspacesDao(*database).upsertWorkspace(row));
    }

    // Members are destroyed in reverse order, so even without the explicit resets the repository
    // would go before the remote source and the database it was built from.
    std::unique_ptr<AppDatabase> database;
    std::unique_ptr<MobileWorkspaceRemoteSourceImpl> remote;
    std::unique_ptr<WorkspaceRepositoryImpl> repository;
};

// The three teams take three different paths: one the user owns, one joined and unknown locally,
// and one joined that is already stored. They differ in where the owner id can come from.
TEST_F(WorkspaceRepositoryTest, RefreshStoresListedTeamsWithRoleCountAndOwner) {
    const QString own = api.addTeam(QStringLiteral("user-a"), QStringLiteral("Alpha"));
    const QString joinedNew = api.addTeam(QStringLiteral("user-b"), QStringLiteral("Beta"));
    const QString joinedKnown = api.addTeam(QStringLiteral("user-b"), QStringLiteral("Gamma"));
    api.addMember(joinedNew, QStringLiteral("user-a"));
    api.addMember(joinedKnown, QStringLiteral("user-a"));
    // Stored as deleted before the refresh, so that the refresh meets an existing row instead of
    // inserting a new one. The owner "user-b" is known from this row alone.
    storeTeam(joinedKnown, QStringLiteral("user-b"), true);

    refresh();

    const WorkspaceEntity alpha = workspace(own);
    EXPECT_EQ(alpha.ownerId(), "user-a");
    EXPECT_EQ(alpha.role(), "owner");
    EXPECT_EQ(alpha.memberCount(), 1);
    EXPECT_FALSE(alpha.isDeleted());

    const WorkspaceEntity beta = workspace(joinedNew);
    EXPECT_EQ(beta.ownerId(), "") << "a joined team not stored before has no known owner";
    EXPECT_EQ(beta.role(), "member");
    // Two people: the owner "user-b" and the signed-in "user-a" added above. Alpha counts one, its
    // owner.
    EXPECT_EQ(beta.memberCount(), 2);

    const WorkspaceEntity gamma = workspace(joinedKnown);
    EXPECT_EQ(gamma.ownerId(), "user-b") << "a known team keeps its stored owner";
    EXPECT_EQ(gamma.name(), "Gamma");
    EXPECT_FALSE(gamma.isDeleted()) << "a team the server lists again comes back";
    EXPECT_EQ(gamma.version(), 7);
    EXPECT_EQ(gamma.updatedAt(), QDateTime(QDate(2025, 6, 1), QTime(8, 0), Qt::UTC));
    // Read with SQL because the check is on the column itself: the expression gives 1 when a
    // deletion time is present. A revived team therefore has isDeleted false and still carries its
    // old deleted_at, so that column alone does not tell whether a team is deleted.
    EXPECT_EQ(rows("SELECT deleted_at IS NOT NULL FROM workspaces WHERE id = '" + joinedKnown + "'"),
              QStringList{"1"})
        << "the old deletion time stays";
    // With no member rows stored, the count of 1 seen above must have come with the team list and
    // not from counting this table.
    EXPECT_TRUE(memberRows(own).isEmpty()) << "the team refresh writes no member rows";
}

TEST_F(WorkspaceRepositoryTest, SignedOutRefreshSendsAndWritesNothing) {
    api.addTeam(QStringLiteral("user-a"), QStringLiteral("Alpha"));
    // The team exists on the server, so an empty table afterwards shows that the refresh stopped
    // for want of a user and not for want of data.
    auth->user.reset();
    refresh();
    EXPECT_EQ(calls("GET", "/teams"), 0);
    EXPECT_TRUE(rows("SELECT id FROM workspaces WHERE kind = 'team'").isEmpty());
}

TEST_F(WorkspaceRepositoryTest, RefreshFailuresAreSwallowedAndUnlistedTeamsStay) {
    const QString alpha = api.addTeam(QStringLiteral("user-a"), QStringLiteral("Alpha"));
    refresh();

    // A 403 answer must end the refresh task normally, and the row stored by the first refresh
    // must keep its role.
    api.scriptFaults(FakeApiBackend::key("GET", "/teams"), {FakeFault::envelope(403, "forbidden", "No")});
    EXPECT_NO_THROW(refresh());
    EXPECT_EQ(workspace(alpha).role(), "owner");

    // From here on the server's list no longer has Alpha. The refresh takes absence from the list
    // as no news about the team: the row keeps the role and the count of its last listing, instead
    // of being marked deleted as it is after leaving.
    api.removeMember(alpha, QStringLiteral("user-a"));
    refresh();
    const WorkspaceEntity kept = workspace(alpha);
    EXPECT_FALSE(kept.isDeleted()) << "a team that is no longer listed is left as it is";
    EXPECT_EQ(kept.role(), "owner");
    EXPECT_EQ(kept.memberCount(), 1);
}

TEST_F(WorkspaceRepositoryTest, WatchTeamsRefreshesAndShowsRoleAfterwards) {
    const QString alpha = api.addTeam(QStringLiteral("user-a"), QStringLiteral("Alpha"));
    // No refresh is called in this test; opening the watch has to start it. The wait asks for a
    // role because that comes with the server's list, and it checks hasValue() before reading
    // current().
    const auto watch = repository->watchTeams();
    waitUntil([&] {
        return watch->hasValue() && watch->current().size() == 1 && watch->current()[0].role().has_value();
    });
    EXPECT_EQ(watch->current()[0].id(), alpha);
    EXPECT_EQ(watch->current()[0].memberCount(), 1);
    EXPECT_EQ(calls("GET", "/teams"), 1);
}

// The application closes while a team list is on its way: the repository and the database go first, and the
// refresh that resumes with the answer touches neither.
TEST_F(WorkspaceRepositoryTest, ATeamListArrivingAfterTheRepositoryAndDatabaseWentTouchesNeither) {
    api.addTeam(QStringLiteral("user-a"), QStringLiteral("Alpha"));
    // The delay keeps the answer back long enough for the repository and the database to be taken
    // down in between.
    api.scriptFaults(FakeApiBackend::key("GET", "/teams"), {FakeFault::delayed(300ms)});
    QCoro::Task<void> refreshing = repository->refreshFromRemote(WorkspaceRefreshOptions{true});
    // Once the server has seen the request, the refresh is suspended on its answer. Without this
    // wait the repository could go before anything was sent, and the late answer would not be
    // exercised.
    waitUntil([&] { return calls("GET", "/teams") == 1; });
    // Same order as in teardown but without waiting for work in progress. Teardown finds both
    // pointers null afterwards and skips them.
    repository.reset();
    runTask(database->close());
    database.reset();
    // An ASSERT, so that a refresh that does not end within five seconds stops the test here
    // instead of blocking in runTask below. Running the finished task then brings out any
    // exception it holds.
    ASSERT_TRUE(qmtest::waitFor([&] { return refreshing.isReady(); }, 5000));
    EXPECT_NO_THROW(runTask(std::move(refreshing)));
}

TEST_F(WorkspaceRepositoryTest, CreateTeamStoresTheTeamAndItsOwner) {
    auth->user.reset();
    const NetworkException signedOut =
        failureOf<NetworkException>(repository->createTeam(QStringLiteral("Team")));
    // The user is checked before the request, so the server sees no call at all.
    EXPECT_EQ(signedOut.message(), "Authentication required");
    EXPECT_EQ(calls("POST", "/teams"), 0);

    auth->user = StubAuthRepository::userWithId(QStringLiteral("user-a"));
    const WorkspaceEntity team = runTask(repository->createTeam(QStringLiteral("Team")));
    EXPECT_EQ(team.ownerId(), "user-a");
    EXPECT_EQ(team.role(), "owner");
    // Unlike a refresh, creating a team also writes the owner's member row, so the member list is
    // filled without asking the server.
    EXPECT_EQ(memberRows(team.id()), QStringList{"user-a|owner"});
    EXPECT_EQ(workspace(team.id()).role(), "owner");
    EXPECT_EQ(workspace(team.id()).name(), "Team");
}

TEST_F(WorkspaceRepositoryTest, TeamOperationFailuresCarryTheServersMessage) {
    const QString alpha = api.addTeam(QStringLiteral("user-a"), QStringLiteral("Alpha"));
    refresh();
    // The operation is kept as a function and not as a task: a QCoro task starts running when it
    // is called, so a task made while the table is built would send its request before the fault
    // is scripted.
    struct Case {
        const char* routeMethod;
        const char* route;
        std::function<QCoro::Task<void>()> run;
    };
    // A coroutine lambda reaches its captures through its closure, which must therefore live as
    // long as the task. The table outlives them, as each task is finished within its own pass of
    // the loop.
    const Case cases[] = {
        {"POST", "/teams",
         [&]() -> QCoro::Task<void> { co_await repository->createTeam(QStringLiteral("T")); }},
        {"DELETE", "/teams/{teamId}/members/{userId}",
         [&]() -> QCoro::Task<void> { co_await repository->removeMember(alpha, QStringLiteral("user-a")); }},
        {"DELETE", "/teams/{teamId}", [&]() -> QCoro::Task<void> { co_await repository->deleteTeam(alpha); }},
        {"POST", "/teams/{teamId}/dissolve",
         [&]() -> QCoro::Task<void> { co_await repository->dissolveTeam(alpha); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        api.scriptFaults(FakeApiBackend::key(c.routeMethod, QString::fromLatin1(c.route)),
                         {FakeFault::envelope(409, "team_conflict", "The server says no")});
        const NetworkException failure = failureOf<NetworkException>(c.run());
        // The text of the server's envelope is passed on as it is, and the cause keeps it too.
        // Compare the next test, where a failure without a server message gets the operation's own
        // text.
        EXPECT_EQ(failure.message(), "The server says no");
        EXPECT_TRUE(causeText(failure.cause()).contains("The server says no"));
        // Removing oneself or deleting the team marks the row as deleted when the server agrees,
        // so an unchanged row shows that the local write waits for the answer.
        EXPECT_FALSE(workspace(alpha).isDeleted()) << "nothing local changes when the server refuses";
    }
}

TEST_F(WorkspaceRepositoryTest, LocalFailureAfterTheServerAgreedUsesTheOperationMessage) {
    // Closing the database leaves the server side working, so the request succeeds and the step
    // that fails is the local write after it.
    runTask(database->close());
    const NetworkException failure = failureOf<NetworkException>(repository->createTeam(QStringLiteral("T")));
    EXPECT_EQ(failure.message(), "Failed to create team");
    EXPECT_EQ(calls("POST", "/teams"), 1) << "the server was asked first";
}

TEST_F(WorkspaceRepositoryTest, MembersShowTrimmedNamesAndLeavingForgetsTheTeam) {
    const QString team = api.addTeam(QStringLiteral("user-b"), QStringLiteral("Beta"));
    api.addMember(team, QStringLiteral("user-a"));
    api.addMember(team, QStringLiteral("user-c"));
    refresh();

    const auto members = repository->watchMembers(team);
    // Waiting for an email as well as for three entries keeps the checks below from running on an
    // earlier list that has no profile data yet.
    waitUntil([&] {
        return members->hasValue() && members->current().size() == 3 &&
               members->current()[0].email().has_value();
    });
    // Keyed by user id, so the checks do not depend on the order of the list.
    std::map<QString, TeamMemberEntity> byId;
    for (const TeamMemberEntity& member : members->current())
        byId.emplace(member.userId(), member);
    EXPECT_EQ(byId.at("user-b").displayName(), "Bee");
    EXPECT_EQ(byId.at("user-b").email(), "b@example.test");
    EXPECT_EQ(byId.at("user-c").displayName(), std::nullopt) << "a blank name is no name";
    EXPECT_EQ(byId.at("user-a").displayName(), "User A");
    EXPECT_EQ(workspace(team).memberCount(), 3);

    // The signed-in user removes itself, which means leaving. The team is marked deleted, its role
    // and count are cleared, and the rows of all its members go, not just the user's own.
    runTask(repository->removeMember(team, QStringLiteral("user-a")));
    const WorkspaceEntity left = workspace(team);
    EXPECT_TRUE(left.isDeleted());
    EXPECT_EQ(left.role(), std::nullopt);
    EXPECT_EQ(left.memberCount(), std::nullopt);
    EXPECT_TRUE(memberRows(team).isEmpty());
}

TEST_F(WorkspaceRepositoryTest, RemovingAnotherMemberDeletesOnlyThatRowAndRefreshesInTheBackground) {
    const QString team = api.addTeam(QStringLiteral("user-a"), QStringLiteral("Alpha"));
    api.addMember(team, QStringLiteral("user-b"));
    refresh();
    const auto members = repository->watchMembers(team);
    waitUntil([&] { return members->hasValue() && members->current().size() == 2; });
    // A baseline, taken after the first list has arrived. The watch has made its own read by then,
    // so a later difference belongs to the removal.
    const int memberReads = calls("GET", "/teams/{teamId}/members");

    runTask(repository->removeMember(team, QStringLiteral("user-b")));
    EXPECT_EQ(memberRows(team), QStringList{"user-a|owner"});
    EXPECT_FALSE(workspace(team).isDeleted());
    // The removal returns before its follow-up refresh is done. Without this wait the read count
    // and the member count could still be the old ones.
    waitUntil([&] { return repository->backgroundRefreshCount() == 0; });
    EXPECT_EQ(calls("GET", "/teams/{teamId}/members"), memberReads + 1);
    // Down from two to one, the owner alone.
    EXPECT_EQ(workspace(team).memberCount(), 1);
}

TEST_F(WorkspaceRepositoryTest, DeleteTeamMarksItDeletedAndDissolveChangesNothingLocally) {
    const QString alpha = api.addTeam(QStringLiteral("user-a"), QStringLiteral("Alpha"));
    const QString beta = api.addTeam(QStringLiteral("user-a"), QStringLiteral("Beta"));
    refresh();
    runTask(repository->createTeam(QStringLiteral("Gamma")));

    runTask(repository->deleteTeam(alpha));
    EXPECT_TRUE(workspace(alpha).isDeleted());
    EXPECT_EQ(workspace(alpha).role(), std::nullopt);

    // The answer describes a job still under way, two of five steps done. The progress is handed
    // to the caller as it came, and the local row keeps its owner role; compare deleteTeam above,
    // which marks the row at once.
    api.scriptDissolve({QJsonObject{{"status", "running"}, {"done", 2}, {"total", 5}}});
    const WorkspaceDissolveProgress progress = runTask(repository->dissolveTeam(beta));
    EXPECT_EQ(progress.status(), "running");
    EXPECT_EQ(progress.done(), 2);
    EXPECT_EQ(progress.total(), 5);
    EXPECT_FALSE(workspace(beta).isDeleted());
    EXPECT_EQ(workspace(beta).role(), "owner");
}

} // namespace

// The detail page of a personal link follows its workspace's members: only a team has any to ask for.
TEST_F(WorkspaceRepositoryTest, MembersOfThePersonalWorkspaceAreNeverAskedFor) {
    // The id is the one the fake server uses for this user, and the row is written directly, so
    // the repository can find out locally that this workspace is personal.
    const QString personal = api.personalWorkspaceId(QStringLiteral("user-a"));
    WorkspacesCompanion row = WorkspacesCompanion::insert(WorkspaceEntity::kPersonalKind, QStringLiteral("user-a"));
    row.id = personal;
    row.name = QStringLiteral("Personal");
    runTask(WorkspacesDao(*database).upsertWorkspace(row));
    const QString team = api.addTeam(QStringLiteral("user-a"), QStringLiteral("Alpha"));
    refresh();

    const auto own = repository->watchMembers(personal);
    // Both conditions are needed: a count of zero means something only when no background refresh
    // is left that could still send a request.
    waitUntil([&] { return own->hasValue() && repository->backgroundRefreshCount() == 0; });
    EXPECT_EQ(calls("GET", "/teams/{teamId}/members"), 0);
    EXPECT_TRUE(own->current().isEmpty());

    // The counter-check: the same call for a team does ask the server, exactly once, so the zero
    // above comes from the kind of workspace.
    const auto members = repository->watchMembers(team);
    waitUntil([&] { return members->hasValue() && members->current().size() == 1; });
    EXPECT_EQ(calls("GET", "/teams/{teamId}/members"), 1);
}
