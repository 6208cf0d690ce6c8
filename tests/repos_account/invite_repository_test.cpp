/*
 * Runs the invite repository over the fake API, checking which calls need a signed-in user, how an
 * invite goes from creation to acceptance, and which message a failure carries. Identity sits in
 * two places, the client's sign-in at the API and the user answered by the stub auth repository,
 * so a test that changes accounts has to change both. The fake's request log tells a call refused
 * on the client's side from one the server answered.
 */
#include "repos_account_fixture.h"

#include "core/errors/app_exception.h"
#include "data/remote/mobile_invite_remote_source_impl.h"
#include "data/repositories/invite_repository_impl.h"

using namespace qm;
using namespace qmtest;

namespace {

// The invite repository over the fake API; "user-a" owns the team "Alpha".
class InviteRepositoryTest : public ApiRepositoryTest {
protected:
    void SetUp() override {
        // The base goes first: it prepares the API and sets the stub's user to "user-a", who must
        // exist to own the team.
        ApiRepositoryTest::SetUp();
        team = api.addTeam(QStringLiteral("user-a"), QStringLiteral("Alpha"));
        remote = std::make_unique<MobileInviteRemoteSourceImpl>(*client, clock);
        repository = std::make_unique<InviteRepositoryImpl>(*remote, auth);
    }

    // Signs the other user in, at the API and for the repository.
    void signInAsB() {
        signIn(QStringLiteral("user-b"));
        auth->user = StubAuthRepository::userWithId(QStringLiteral("user-b"));
    }

    QString team;
    std::unique_ptr<MobileInviteRemoteSourceImpl> remote;
    // Declared after the remote it is built over, so it is destroyed first.
    std::unique_ptr<InviteRepositoryImpl> repository;
};

TEST_F(InviteRepositoryTest, SignedOutOnlyThePreviewReachesTheServer) {
    const TeamInviteEntity invite = runTask(repository->createInvite(team, QStringLiteral("member")));
    // Creating the invite was itself a request; without this the count of zero below would fail.
    api.clearLog();
    // Only the stub's user goes; the client keeps its API sign-in, so the refusals below cannot
    // come from the server.
    auth->user.reset();
    for (const QString& failure :
         {failureOf<NetworkException>(repository->acceptByToken(*invite.token())).message(),
          failureOf<NetworkException>(repository->listInvites(team)).message(),
          failureOf<NetworkException>(repository->createInvite(team, QStringLiteral("member"))).message()})
        EXPECT_EQ(failure, "Authentication required");
    EXPECT_EQ(api.totalRequestCount(), 0);

    const InvitePreviewEntity preview = runTask(repository->previewByToken(*invite.token()));
    EXPECT_EQ(preview.teamName(), "Alpha");
    EXPECT_EQ(preview.memberCount(), 1);
    EXPECT_EQ(api.totalRequestCount(), 1);
}

TEST_F(InviteRepositoryTest, CreatedInviteIsListedAndAccepted) {
    const TeamInviteEntity invite = runTask(repository->createInvite(team, QStringLiteral("member")));
    EXPECT_EQ(invite.maxUses(), 20);
    EXPECT_EQ(invite.uses(), 0);
    EXPECT_EQ(invite.createdAt(), clock.now());
    ASSERT_TRUE(invite.token().has_value());
    const QList<TeamInviteEntity> listed = runTask(repository->listInvites(team));
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].id(), invite.id());

    // The same token is accepted twice in this test, first by the owner and then by "user-b".
    const AcceptInviteResult own = runTask(repository->acceptByToken(*invite.token()));
    EXPECT_TRUE(own.alreadyMember()) << "the owner is a member already: still a success";

    signInAsB();
    const AcceptInviteResult joined = runTask(repository->acceptByToken(*invite.token()));
    EXPECT_FALSE(joined.alreadyMember());
    EXPECT_EQ(joined.workspaceId(), team);
    EXPECT_EQ(joined.role(), "member");
}

TEST_F(InviteRepositoryTest, RefusalsCarryTheServersMessage) {
    const TeamInviteEntity invite = runTask(repository->createInvite(team, QStringLiteral("member")));
    // Revokes directly in the fake's state, where invites are keyed by token, so no repository
    // call is involved.
    api.state().invites[*invite.token()].revokedAt = clock.now();
    signInAsB();
    const NetworkException revoked = failureOf<NetworkException>(repository->acceptByToken(*invite.token()));
    EXPECT_EQ(revoked.message(), "Invite was revoked");
    // The server's error code stays readable in the cause, while the message holds its text.
    EXPECT_TRUE(causeText(revoked.cause()).contains("invite_revoked"));

    const NetworkException preview = failureOf<NetworkException>(repository->previewByToken(*invite.token()));
    EXPECT_EQ(preview.message(), "Invite was revoked");

    // Still "user-b", whose acceptance was refused above, so this account is not in the team.
    const NetworkException notOwner =
        failureOf<NetworkException>(repository->createInvite(team, QStringLiteral("member")));
    EXPECT_NE(notOwner.message(), "Failed to create invite") << "an API refusal keeps its own message";
}

TEST_F(InviteRepositoryTest, SigningOutDuringCreationReportsTheOperationFailure) {
    // Two lookups are scripted: the first finds "user-a" and lets the request go out, the second
    // finds nobody.
    auth->script = {StubAuthRepository::userWithId(QStringLiteral("user-a")), std::nullopt};
    const NetworkException failure =
        failureOf<NetworkException>(repository->createInvite(team, QStringLiteral("member")));
    EXPECT_EQ(failure.message(), "Failed to create invite");
    // Signed out before the request, the same text is the message itself; here it is wrapped as
    // the cause.
    EXPECT_EQ(causeText(failure.cause()), "NetworkException: Authentication required");
    EXPECT_EQ(calls("POST", "/teams/{teamId}/invites"), 1) << "the server made the invite all the same";
}

} // namespace
