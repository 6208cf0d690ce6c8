/*
 * Checks creating a team, leaving one and accepting an invite against fakes that record what they
 * were asked to do. Input checks come first, so a refused call must leave the workspace log empty.
 * What passes the checks differs: a team name is trimmed before it is sent, while ids and invite
 * tokens go on exactly as given. Accepting an invite uses two repositories in a fixed order, first
 * the invite and then, only on success, a refresh of the workspaces.
 */
#include "domain/usecases/accept_invite.h"
#include "domain/usecases/create_team.h"
#include "domain/usecases/leave_team.h"

#include "support/run_task.h"
#include "fakes/fake_invite_repository.h"
#include "fakes/fake_workspace_repository.h"

#include "core/errors/app_exception.h"

#include <gtest/gtest.h>

using namespace qm;
using qmtest::FakeInviteRepository;
using qmtest::FakeWorkspaceRepository;

namespace {

const QString kUser = QStringLiteral("user-1");

// Turns the expected exception into text, so a test needs a single comparison. If nothing is
// thrown, the placeholder text makes that comparison fail, and exceptions of other types are not
// caught here.
template <typename Call> QString validationMessage(Call&& call) {
    try {
        call();
    } catch (const ValidationException& e) {
        return e.message();
    }
    return QStringLiteral("(no ValidationException)");
}

} // namespace

TEST(CreateTeamTest, BlankNamesFailBeforeAnyRequest) {
    // The last name holds a no-break space and U+FEFF, which must count as blank just like a tab
    // or a newline.
    for (const QString& name : {QString(), QStringLiteral("   "), QStringLiteral("\t\n\u00a0\ufeff")}) {
        FakeWorkspaceRepository workspaces(kUser);
        EXPECT_EQ(validationMessage([&] { qmtest::runTask(CreateTeam(workspaces).call(name)); }),
                  QStringLiteral("Team name must not be empty"));
        EXPECT_TRUE(workspaces.calls.isEmpty());
    }
}

TEST(CreateTeamTest, CreatesTheTeamUnderTheTrimmedName) {
    FakeWorkspaceRepository workspaces(kUser);
    const WorkspaceEntity team =
        qmtest::runTask(CreateTeam(workspaces).call(QStringLiteral("  Book club \n")));
    EXPECT_EQ(workspaces.createdTeamNames, QStringList{QStringLiteral("Book club")});
    EXPECT_EQ(team.name(), QStringLiteral("Book club"));
    EXPECT_TRUE(team.isTeam());
}

TEST(CreateTeamTest, RepositoryFailuresPassUnchanged) {
    FakeWorkspaceRepository signedOut; // no current user
    try {
        // "Team" passes the name check, so the failure can only come from the repository, and its
        // type and message must arrive unaltered.
        qmtest::runTask(CreateTeam(signedOut).call(QStringLiteral("Team")));
        // Without this line, a call that returned normally would let the test pass.
        FAIL() << "expected a NetworkException";
    } catch (const NetworkException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Authentication required"));
    }
}

TEST(LeaveTeamTest, BlankIdsFailBeforeAnyRequest) {
    // One blank id is enough to refuse the call, whichever of the two it is.
    const LeaveTeam::Params cases[] = {
        {QStringLiteral("  "), kUser},
        {QStringLiteral("team-1"), QString()},
        {QString(), QString()},
    };
    for (const auto& params : cases) {
        FakeWorkspaceRepository workspaces(kUser);
        EXPECT_EQ(validationMessage([&] { qmtest::runTask(LeaveTeam(workspaces).call(params)); }),
                  QStringLiteral("Team and user id are required"));
        EXPECT_TRUE(workspaces.calls.isEmpty());
    }
}

TEST(LeaveTeamTest, PassesTheIdsOnUnchanged) {
    FakeWorkspaceRepository workspaces(kUser);
    qmtest::runTask(LeaveTeam(workspaces)
                          .call({.teamId = QStringLiteral(" team-1 "), .userId = QStringLiteral("user-2 ")}));
    ASSERT_EQ(workspaces.removedMembers.size(), 1);
    // The blank check does not clean up the ids: "  " is refused, but " team-1 " goes through with
    // its spaces.
    EXPECT_EQ(workspaces.removedMembers.first().first, QStringLiteral(" team-1 "));
    EXPECT_EQ(workspaces.removedMembers.first().second, QStringLiteral("user-2 "));
}

TEST(LeaveTeamTest, LeavingAsTheCurrentUserRetiresTheTeamLocally) {
    FakeWorkspaceRepository workspaces(kUser);
    // The team is created through the same fake, so there is a stored workspace for the leave to
    // act on.
    const WorkspaceEntity team = qmtest::runTask(workspaces.createTeam(QStringLiteral("Team")));

    qmtest::runTask(LeaveTeam(workspaces).call({.teamId = team.id(), .userId = kUser}));

    // The workspace can still be looked up after leaving. It is marked as deleted and not removed,
    // while its member list is emptied.
    EXPECT_TRUE(workspaces.storedWorkspace(team.id())->isDeleted());
    EXPECT_TRUE(workspaces.storedMembers(team.id()).isEmpty());
}

TEST(AcceptInviteTest, AcceptsThenRefreshesBypassingTheTeamCache) {
    FakeInviteRepository invites;
    // alreadyMember is true on purpose, since the refresh is expected even when the user was in
    // the team before. No role is set, so the check below sees the default, "member".
    invites.acceptResult =
        AcceptInviteResult({.workspaceId = QStringLiteral("team-9"), .alreadyMember = true});
    FakeWorkspaceRepository workspaces(kUser);

    const AcceptInviteResult result =
        qmtest::runTask(AcceptInvite(invites, workspaces).call(QStringLiteral(" tok ")));

    EXPECT_EQ(result, invites.acceptResult);
    EXPECT_EQ(result.role(), QStringLiteral("member"));
    EXPECT_EQ(invites.acceptedTokens, QStringList{QStringLiteral(" tok ")}); // neither trimmed nor checked
    // The list holds one entry per refresh, so this checks that there was exactly one and that it
    // bypassed the cache.
    EXPECT_EQ(workspaces.refreshBypassCache, QList<bool>{true});
}

TEST(AcceptInviteTest, AFailedAcceptanceDoesNotRefresh) {
    FakeInviteRepository invites;
    invites.failures.failNext(
        QStringLiteral("acceptByToken"),
        std::make_exception_ptr(NetworkException(QStringLiteral("Failed to accept invite"))));
    FakeWorkspaceRepository workspaces(kUser);

    EXPECT_THROW(qmtest::runTask(AcceptInvite(invites, workspaces).call(QStringLiteral("tok"))),
                 NetworkException);
    // The whole log must be empty, so a failed acceptance leads to no workspace call of any kind.
    EXPECT_TRUE(workspaces.calls.isEmpty());
}
