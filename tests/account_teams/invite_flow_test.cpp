/*
 * Follows a team invite from an opened link to membership, against a fake backend and an in-memory
 * store. The route redirect parks the link's token in PendingInvite, which writes it to the store;
 * after sign-in the redirect leads back to the invite, and accepting it joins the team through the
 * repository before the parked token is consumed. Further tests cover malformed links, store
 * failures and the controller that lists and creates invites. They share the fixture's sign-in
 * state, which has to be switched through its helpers so that backend, repository and navigation
 * agree.
 */
#include "account_teams_fixture.h"

#include "core/errors/app_exception.h"
#include "core/routing/auth_state_source.h"
#include "core/routing/route_redirect.h"
#include "core/services/secure_storage_service.h"
#include "data/remote/mobile_invite_remote_source_impl.h"
#include "data/repositories/invite_repository_impl.h"
#include "domain/usecases/accept_invite.h"
#include "fakes/fake_workspace_repository.h"
#include "fakes/in_memory_secure_storage.h"
#include "presentation/state/current_user.h"
#include "presentation/state/invite_flow_controller.h"
#include "presentation/state/pending_invite.h"

using namespace qm;
using namespace qmtest;
using namespace std::chrono_literals;

namespace {

const QString kToken = QStringLiteral("tok-Beta_1");
const QString kTokenKey = QStringLiteral("pending_invite_token");
const QString kAutoKey = QStringLiteral("pending_invite_auto");

// An invite into user-b's team "Beta" on the fake backend, the invite repository of the application's user
// ("user-a" once signed in), the parked invite over an in-memory secure store and the navigation's view of
// the authentication state.
class InviteFlowTest : public RemoteSourceTest {
protected:
    // The base setup comes first because the steps below use its backend, client and clock. Each
    // test then starts signed out, with one invite valid for seven days and nothing parked.
    void SetUp() override {
        RemoteSourceTest::SetUp();
        team = api.addTeam(QStringLiteral("user-b"), QStringLiteral("Beta"));
        FakeInvite invite;
        invite.id = QStringLiteral("invite-1");
        invite.token = kToken;
        invite.teamId = team;
        invite.role = QStringLiteral("member");
        invite.createdBy = QStringLiteral("user-b");
        invite.createdAt = api.now();
        invite.expiresAt = api.now().addDays(7);
        api.state().invites.insert(kToken, invite);

        remote = std::make_unique<MobileInviteRemoteSourceImpl>(*client, clock);
        // The repository shares the auth object with the fixture, so a later change to auth->user
        // also changes whom it acts for.
        invites = std::make_unique<InviteRepositoryImpl>(*remote, auth);
        pending = std::make_unique<PendingInvite>(storage);
        signOut();
    }

    // The sign-in state lives in three places: the backend session, the auth repository's user and
    // the navigation's view. Changing only one would let, say, the redirect treat the user as
    // signed in while the repository finds nobody.
    void signOut() {
        signIn(QString());
        auth->user.reset();
        authState.set(false, false);
    }
    void signInAsA() {
        signIn(QStringLiteral("user-a"));
        auth->user = UserEntity(UserEntity::Fields{QStringLiteral("user-a")});
        authState.set(false, true);
    }

    // Returns the address to go to instead, or nullopt to stay. The pointer is taken at each call,
    // so a test that replaces the pending invite gets the new one here.
    std::optional<QString> redirect(const QString& address) {
        return runTask(routeRedirect(address, &authState, pending.get()));
    }
    // Looks up a copy with value(), so an unknown team reads as having no members and is not
    // inserted into the backend's state.
    bool isMember(const QString& userId) {
        return api.state().workspaces.value(team).members.contains(userId);
    }

    // What the invite screen does on "Accept": join, then forget the parked invite.
    void accept(const QString& token) {
        // The order matters: a refused acceptance throws out of the first runTask, so consume() is
        // not reached and the token stays parked for another try.
        AcceptInvite acceptInvite(*invites, workspaces);
        runTask(acceptInvite.call(token));
        runTask(pending->consume());
    }

    QString team;
    // Members are destroyed in reverse order, so the remote source outlives the repository built
    // on it, and the storage outlives the pending invite.
    std::shared_ptr<IdentityAuthRepository> auth = std::make_shared<IdentityAuthRepository>();
    std::unique_ptr<MobileInviteRemoteSourceImpl> remote;
    std::unique_ptr<InviteRepositoryImpl> invites;
    FakeWorkspaceRepository workspaces;
    InMemorySecureStorage storage;
    std::unique_ptr<PendingInvite> pending;
    SettableAuthState authState;
};

TEST_F(InviteFlowTest, AnInviteOpenedSignedOutSurvivesSignInAndARestartAndIsAcceptedOnce) {
    // Asking for the redirect also parks the invite: the token goes under one key and "auto=1"
    // becomes "1" under the other.
    EXPECT_EQ(redirect(QStringLiteral("/join/") + kToken + QStringLiteral("?auto=1")), "/auth");
    EXPECT_EQ(storage.values(), (QMap<QString, QString>{{kTokenKey, kToken}, {kAutoKey, "1"}}));

    pending = std::make_unique<PendingInvite>(storage); // the application starts again
    signInAsA();
    // The new object shares nothing with the old one but the store, so both the token and the auto
    // flag in this address must have been read back from there.
    EXPECT_EQ(redirect(QStringLiteral("/auth")),
              QStringLiteral("/join/") + kToken + QStringLiteral("?auto=1"));
    // Redirecting only reads the parked invite; it stays until accept() consumes it.
    EXPECT_TRUE(pending->autoJoin());

    accept(kToken);
    EXPECT_TRUE(isMember(QStringLiteral("user-a")));
    EXPECT_EQ(api.state().invites.value(kToken).uses, 1);
    EXPECT_EQ(workspaces.refreshBypassCache, QList<bool>{true}) << "the new team is fetched at once";
    EXPECT_TRUE(storage.values().isEmpty());

    EXPECT_EQ(redirect(QStringLiteral("/")), std::nullopt) << "home stays home once the invite is used";
    EXPECT_EQ(redirect(QStringLiteral("/auth")), "/");
    // A second consume finds nothing and is no error, and the single POST below shows that none of
    // the later steps accepted the invite again.
    EXPECT_EQ(runTask(pending->consume()), std::nullopt);
    EXPECT_EQ(calls("POST", QStringLiteral("/invites/{token}/accept")), 1);
}

TEST_F(InviteFlowTest, ARefusedAcceptanceKeepsTheInviteParked) {
    const struct {
        const char* name;
        std::function<void(FakeApiBackend&, const QString& team, const QDateTime& now)> arrange;
        const char* message;
    } cases[] = {
        {"full team",
         [](FakeApiBackend& server, const QString& beta, const QDateTime&) {
             // The team already has its owner, so a limit of 1 leaves no seat for user-a.
             server.state().workspaces[beta].maxTeamSize = 1;
         },
         "The team is full"},
        {"expired token",
         [](FakeApiBackend& server, const QString&, const QDateTime& now) { server.setNow(now.addDays(8)); },
         "Invite has expired"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the previous case arranged. Without this the limit of 1 would carry over and
        // the expired token would be refused as a full team instead.
        api.state().workspaces[team].maxTeamSize = 20;
        api.setNow(clock.now());
        signOut();
        EXPECT_EQ(redirect(QStringLiteral("/join/") + kToken), "/auth");
        signInAsA();
        // Arranged after the link is parked and the user signed in, so only the acceptance meets
        // it. For the expired case the server moves eight days on, past the seven-day validity,
        // while the client's clock stays put.
        c.arrange(api, team, clock.now());

        try {
            accept(kToken);
            ADD_FAILURE() << "accepted";
        } catch (const NetworkException& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_FALSE(isMember(QStringLiteral("user-a")));
        // The link had no "auto=1", so the token is the only key; the flag's key is absent rather
        // than stored as off.
        EXPECT_EQ(storage.values(), (QMap<QString, QString>{{kTokenKey, kToken}}));
        EXPECT_EQ(redirect(QStringLiteral("/")), QStringLiteral("/join/") + kToken)
            << "the user may try again";
    }
}

TEST_F(InviteFlowTest, AMalformedInviteLinkParksNothing) {
    // Dots alone, an encoded space and encoded angle brackets are refused as tokens, and the
    // application's own scheme is held to the same rule as a plain path.
    for (const QString& address :
         {QStringLiteral("/join/..."), QStringLiteral("/join/a%20b"), QStringLiteral("/join/%3Cx%3E"),
          QStringLiteral("quillmere://join/%3Cx%3E")}) {
        SCOPED_TRACE(address.toStdString());
        // A valid link would lead to "/auth" while signed out; a malformed one goes home, so there
        // is no invite to return to after sign-in.
        EXPECT_EQ(redirect(address), "/");
        EXPECT_TRUE(storage.values().isEmpty());
        EXPECT_EQ(runTask(pending->parkedToken()), std::nullopt);
    }
    signInAsA();
    EXPECT_EQ(redirect(QStringLiteral("/")), std::nullopt);
    // The links are judged on the client alone, without asking the server.
    EXPECT_EQ(api.totalRequestCount(), 0);
}

TEST_F(InviteFlowTest, ParkingTrimsReplacesAndConsumingEmptiesTheStore) {
    // The surrounding spaces and tab are dropped before the token is kept, so memory and store
    // both hold "tok-1".
    runTask(pending->park(QStringLiteral("  tok-1 \t"), true));
    EXPECT_EQ(pending->token(), "tok-1");
    EXPECT_TRUE(pending->autoJoin());
    EXPECT_EQ(storage.values(), (QMap<QString, QString>{{kTokenKey, "tok-1"}, {kAutoKey, "1"}}));

    const int before = storage.callCount();
    runTask(pending->park(QStringLiteral("   "), false));
    EXPECT_EQ(storage.callCount(), before) << "a blank token changes nothing, not even the flag";
    EXPECT_TRUE(pending->autoJoin());

    // Replacing an automatic invite with a plain one must also remove the old flag's key;
    // otherwise "tok-2" would be joined automatically after a restart.
    runTask(pending->park(QStringLiteral("tok-2"), false));
    EXPECT_FALSE(pending->autoJoin());
    EXPECT_EQ(storage.values(), (QMap<QString, QString>{{kTokenKey, "tok-2"}}));

    EXPECT_EQ(runTask(pending->consume()), "tok-2");
    EXPECT_EQ(pending->token(), std::nullopt);
    EXPECT_TRUE(storage.values().isEmpty());

    // Consuming with nothing parked still removes both keys (another process may have written them).
    storage.setValues({{kAutoKey, "1"}});
    // A fresh object has no token in memory, so the leftover flag can only be removed by clearing
    // the store itself.
    pending = std::make_unique<PendingInvite>(storage);
    EXPECT_EQ(runTask(pending->consume()), std::nullopt);
    EXPECT_TRUE(storage.values().isEmpty());

    runTask(pending->park(QStringLiteral("tok-3"), true));
    runTask(pending->clear());
    EXPECT_TRUE(storage.values().isEmpty());
    EXPECT_FALSE(pending->autoJoin());
}

TEST_F(InviteFlowTest, StoreFailuresReachTheCallerAndLeaveTheValue) {
    runTask(pending->park(QStringLiteral("tok-1"), false));
    // The failure hits the next write only. The token and flag in memory must both keep their old
    // values, so that a refused write does not leave half of the new invite behind.
    storage.failures().failNext("write", std::make_exception_ptr(SecureStorageException("locked")));
    EXPECT_THROW(runTask(pending->park(QStringLiteral("tok-2"), true)), SecureStorageException);
    EXPECT_EQ(pending->token(), "tok-1");
    EXPECT_FALSE(pending->autoJoin());

    // A new object has not read the store yet, so parkedToken() has to read it and meets the
    // injected failure.
    pending = std::make_unique<PendingInvite>(storage);
    storage.failures().failNext("read", std::make_exception_ptr(SecureStorageException("locked")));
    EXPECT_THROW(runTask(pending->parkedToken()), SecureStorageException);
    EXPECT_EQ(pending->status(), PendingInvite::Status::error);
    // A failed read is not remembered as the answer, and "tok-1" shows that the failed write above
    // left the stored token alone.
    EXPECT_EQ(runTask(pending->parkedToken()), "tok-1") << "the next read tries again";
}

TEST_F(InviteFlowTest, TheInviteFlowListsAndCreatesForMembersOnly) {
    CurrentUser user;
    InviteFlowController flow(*invites, user);
    // The team is added directly to the fake's state, which does not count as a request, so the
    // zero below still holds.
    const QString alpha = api.addTeam(QStringLiteral("user-a"), QStringLiteral("Alpha"));

    EXPECT_TRUE(runTask(flow.listInvites(alpha)).isEmpty());
    EXPECT_EQ(runTask(flow.createInvite(alpha, QStringLiteral("member"))), std::nullopt);
    EXPECT_EQ(api.totalRequestCount(), 0) << "a guest never reaches the server";

    signInAsA();
    // The controller looks at this CurrentUser, which signInAsA() does not touch, so it has to be
    // set as well.
    user.setId(QStringLiteral("user-a"));
    try {
        runTask(flow.listInvites(team));
        ADD_FAILURE() << "listed another team's invites";
    } catch (const NetworkException& error) {
        // The failure goes two ways: it is thrown to the caller and also kept in the state, with a
        // message for the screen that must not show an exception's class name.
        EXPECT_TRUE(flow.state().error);
        EXPECT_FALSE(flow.property("errorMessage").toString().isEmpty());
        EXPECT_FALSE(flow.property("errorMessage").toString().contains(QStringLiteral("Exception"))) << flow.property("errorMessage").toString().toStdString();
    }

    const std::optional<TeamInviteEntity> created =
        runTask(flow.createInvite(alpha, QStringLiteral("owner")));
    ASSERT_TRUE(created.has_value());
    EXPECT_FALSE(flow.state().error) << "a success clears the last failure";
    EXPECT_TRUE(flow.property("errorMessage").toString().isEmpty());
    EXPECT_TRUE(flow.property("hasCreatedInvite").toBool());
    ASSERT_TRUE(flow.state().lastCreatedInvite.has_value());
    EXPECT_EQ(flow.state().lastCreatedInvite->id(), created->id());
    const QList<TeamInviteEntity> listed = runTask(flow.listInvites(alpha));
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].id(), created->id());
    // Found by the created invite's own token, which shows that the server stored the requested
    // role and not a default such as "member".
    EXPECT_EQ(api.state().invites.value(*created->token()).role, "owner");
}

} // namespace
