/*
 * Tests the team and invite sources against a fake API backend, with the fixture's clock deciding
 * when a cached list is too old. The tests judge caching and retries by the number of requests
 * that arrived at the backend, not by the results alone. Faults are scripted per method and path
 * before the call that should meet them, and are used up in order. Some tests switch the signed-in
 * user midway, because a cached or late list must not reach another user. Long dissolves are
 * polled, with waits that drive() works through on the fake clock.
 */
#include "remote_fixture.h"

#include "core/errors/app_exception.h"
#include "core/errors/malformed_data_exception.h"
#include "core/errors/programming_error.h"
#include "core/errors/quillmere_api_exception.h"
#include "core/network/mobile_team_records.h"
#include "data/remote/mobile_invite_remote_source_impl.h"
#include "data/remote/mobile_workspace_remote_source_impl.h"

#include <QJsonArray>

using namespace qm;
using namespace qmtest;
using namespace std::chrono_literals;

namespace {

class TeamRemoteSourceTest : public RemoteSourceTest {
protected:
    void SetUp() override {
        RemoteSourceTest::SetUp();
        teamA = api.addTeam(QStringLiteral("user-a"), QStringLiteral("Alpha"));
        teamB = api.addTeam(QStringLiteral("user-b"), QStringLiteral("Beta"));
        teams = std::make_unique<MobileWorkspaceRemoteSourceImpl>(*client, user, clock);
        invites = std::make_unique<MobileInviteRemoteSourceImpl>(*client, clock);
    }

    QStringList ids(const QList<WorkspaceEntity>& list) {
        QStringList out;
        for (const WorkspaceEntity& team : list)
            out << team.id();
        return out;
    }

    int listCalls() const { return calls("GET", QStringLiteral("/teams")); }

    QString teamA;
    QString teamB;
    std::unique_ptr<MobileWorkspaceRemoteSourceImpl> teams;
    std::unique_ptr<MobileInviteRemoteSourceImpl> invites;
};

TEST_F(TeamRemoteSourceTest, TeamListIsCachedForThirtySeconds) {
    const auto first = runTask(teams->listTeams(false, QStringLiteral("user-a")));
    ASSERT_EQ(ids(first), QStringList{teamA});
    EXPECT_EQ(first[0].ownerId(), "user-a");
    EXPECT_EQ(first[0].role(), "owner");
    EXPECT_EQ(first[0].kind(), WorkspaceEntity::kTeamKind);
    EXPECT_EQ(first[0].memberCount(), 1);
    EXPECT_EQ(listCalls(), 1);

    advance(29s);
    EXPECT_EQ(ids(runTask(teams->listTeams(false, QStringLiteral("user-a")))), QStringList{teamA});
    EXPECT_EQ(listCalls(), 1) << "inside the window: from the cache";

    // The clock now stands exactly 30 s after the first answer, so the window does not include its
    // end: at 29 s the cache still answers, at 30 s it does not.
    advance(1s);
    runTask(teams->listTeams(false, QStringLiteral("user-a")));
    EXPECT_EQ(listCalls(), 2) << "30 seconds after: a new request";

    // No time has passed since the last answer, so the cache is fresh and force is the sole reason
    // for the third request.
    runTask(teams->listTeams(true, QStringLiteral("user-a")));
    EXPECT_EQ(listCalls(), 3) << "a forced call always asks";
}

TEST_F(TeamRemoteSourceTest, ConcurrentCallsShareOneRequest) {
    // The delay keeps the first request open while the other calls are made; without it the second
    // call could be served from the cache and prove nothing about sharing.
    api.scriptFaults(FakeApiBackend::key("GET", "/teams"), {FakeFault::delayed(50ms)});
    auto one = teams->listTeams(false, QStringLiteral("user-a"));
    auto two = teams->listTeams(false, QStringLiteral("user-a"));
    auto forced = teams->listTeams(true, QStringLiteral("user-a"));
    EXPECT_EQ(ids(runTask(std::move(one))), QStringList{teamA});
    EXPECT_EQ(ids(runTask(std::move(two))), QStringList{teamA});
    runTask(std::move(forced));
    EXPECT_EQ(listCalls(), 2) << "one shared request and the forced one";
}

TEST_F(TeamRemoteSourceTest, FailedListIsNotCachedAndReachesEveryWaiter) {
    // One fault is scripted, and both waiters must see it because they share the request it hits;
    // the 30 ms give the second call time to join.
    api.scriptFaults(FakeApiBackend::key("GET", "/teams"),
                     {FakeFault::envelope(409, QStringLiteral("busy")).after(30ms)});
    auto one = teams->listTeams(false, QStringLiteral("user-a"));
    auto two = teams->listTeams(false, QStringLiteral("user-a"));
    EXPECT_EQ(failureOf<QuillmereApiException>(std::move(one)).code(), "busy");
    EXPECT_EQ(failureOf<QuillmereApiException>(std::move(two)).code(), "busy");
    // The clock has not moved, so a remembered failure would show here. The total of two is the
    // shared request that failed and this one.
    EXPECT_EQ(ids(runTask(teams->listTeams(false, QStringLiteral("user-a")))), QStringList{teamA});
    EXPECT_EQ(listCalls(), 2);
}

TEST_F(TeamRemoteSourceTest, OneUsersListNeverReachesAnother) {
    runTask(teams->listTeams(false, QStringLiteral("user-a")));
    // Still inside the 30 s window, so the change of user alone must cause the second request.
    signIn(QStringLiteral("user-b"));
    const auto forB = runTask(teams->listTeams(false, QStringLiteral("user-b")));
    EXPECT_EQ(ids(forB), QStringList{teamB});
    EXPECT_EQ(listCalls(), 2);
}

TEST_F(TeamRemoteSourceTest, LateAnswerForAnEarlierUserIsDiscarded) {
    // The first request is held for 150 ms and B's is not, so A's answer arrives after B's list is
    // cached, the order in which it could overwrite it.
    api.scriptFaults(FakeApiBackend::key("GET", "/teams"), {FakeFault::delayed(150ms)});
    auto forA = teams->listTeams(false, QStringLiteral("user-a"));
    // A's request must have reached the backend before the user changes, or it would not be an
    // answer for an earlier user.
    ASSERT_TRUE(QTest::qWaitFor([&] { return listCalls() == 1; }, 5000));
    signIn(QStringLiteral("user-b"));
    auto forB = teams->listTeams(false, QStringLiteral("user-b"));
    EXPECT_EQ(ids(runTask(std::move(forB))), QStringList{teamB}) << "B never shares A's request";

    const NetworkException late = failureOf<NetworkException>(std::move(forA));
    EXPECT_EQ(late.message(), userChangedDuringRequestMessage());
    EXPECT_EQ(ids(runTask(teams->listTeams(false, QStringLiteral("user-b")))), QStringList{teamB})
        << "A's late answer did not replace B's cached list";
    EXPECT_EQ(listCalls(), 2);

    // Back to A: nothing of A was kept either.
    signIn(QStringLiteral("user-a"));
    EXPECT_EQ(ids(runTask(teams->listTeams(false, QStringLiteral("user-a")))), QStringList{teamA});
    EXPECT_EQ(listCalls(), 3);
}

TEST_F(TeamRemoteSourceTest, SuccessfulChangesDropTheCache) {
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const QString member = QStringLiteral("user-b");
    const std::vector<Case> cases = {
        {"create", [&] { runTask(teams->createTeam(QStringLiteral("Gamma"), QStringLiteral("user-a"))); }},
        {"remove member",
         [&] {
             // The member is put straight into the backend's state, so the removal is the one
             // change that goes through the source.
             api.addMember(teamA, member);
             runTask(teams->removeMember(teamA, member));
         }},
        {"dissolve", [&] { runTask(teams->dissolveTeam(api.addTeam("user-a", "Doomed"))); }},
        {"delete", [&] { runTask(teams->deleteTeam(api.addTeam("user-a", "Gone"))); }},
    };
    for (const Case& c : cases) {
        // This call makes sure that the cache is filled, whether by a request or by an earlier
        // round; the count is taken after it so that just the reload after the change is measured.
        runTask(teams->listTeams(false, QStringLiteral("user-a")));
        const int before = listCalls();
        c.change();
        runTask(teams->listTeams(false, QStringLiteral("user-a")));
        EXPECT_EQ(listCalls(), before + 1) << c.name;
    }

    // A failed change leaves the cache.
    runTask(teams->listTeams(false, QStringLiteral("user-a")));
    const int before = listCalls();
    // teamB belongs to user-b, so the backend refuses the deletion and the cached list is still
    // correct.
    EXPECT_THROW(runTask(teams->deleteTeam(teamB)), QuillmereApiException);
    runTask(teams->listTeams(false, QStringLiteral("user-a")));
    EXPECT_EQ(listCalls(), before);
}

TEST_F(TeamRemoteSourceTest, CreateIsSentOnceAndOwnedByTheGivenUser) {
    const WorkspaceEntity created =
        runTask(teams->createTeam(QStringLiteral("Gamma"), QStringLiteral("owner-x")));
    EXPECT_EQ(created.name(), "Gamma");
    EXPECT_EQ(created.ownerId(), "owner-x");
    EXPECT_EQ(created.maxTeamSize(), 20);
    EXPECT_EQ(created.createdAt(), created.updatedAt());

    // A 503 may come after the team was made, so a second POST could create it twice; the count
    // must rise by one.
    api.scriptFaults(FakeApiBackend::key("POST", "/teams"), {FakeFault::status(503)});
    const int before = calls("POST", QStringLiteral("/teams"));
    EXPECT_EQ(
        failureOf<QuillmereApiException>(teams->createTeam(QStringLiteral("Delta"), QStringLiteral("user-a")))
            .statusCode(),
        503);
    EXPECT_EQ(calls("POST", QStringLiteral("/teams")), before + 1) << "a create is never retried";
}

TEST_F(TeamRemoteSourceTest, TeamRecordDecoding) {
    auto team = [](QJsonObject extra) {
        extra.insert("id", "t");
        return MobileTeamRecord::fromJson(extra);
    };
    const MobileTeamRecord bare = team({});
    EXPECT_EQ(bare.role, "member");
    EXPECT_EQ(bare.name, "");
    EXPECT_EQ(bare.maxTeamSize, 0);
    EXPECT_EQ(MobileWorkspaceRemoteSourceImpl::teamRecordToEntity(bare, {}).ownerId(), "");
    // Counts are rounded here, 2.6 to 3, whereas the dissolve progress cuts 2.9 down to 2; the two
    // decoders must not be merged without keeping this.
    EXPECT_EQ(team({{"member_count", 2.6}}).memberCount, 3);
    try {
        team({{"member_count", "3"}});
        ADD_FAILURE() << "numeric text accepted";
    } catch (const MalformedDataException& e) {
        EXPECT_EQ(e.message(), "Expected int-compatible JSON value, got 3");
    }
    EXPECT_THROW(MobileTeamRecord::fromJson(QJsonObject{{"id", 7}}), MalformedDataException);

    // A list answer without "data" is empty; one without a body fails with the path.
    api.scriptFaults(FakeApiBackend::key("GET", "/teams"),
                     {FakeFault::respond(FakeHttpResponse::json(QJsonObject{})), FakeFault::emptyBody()});
    // Both calls are forced, because the empty list from the first would otherwise be cached and
    // the second would not reach the scripted empty body.
    EXPECT_TRUE(runTask(teams->listTeams(true, QStringLiteral("user-a"))).isEmpty());
    const auto empty = failureOf<QuillmereApiException>(teams->listTeams(true, QStringLiteral("user-a")));
    EXPECT_EQ(empty.message(), "Empty response body from /teams");
}

TEST_F(TeamRemoteSourceTest, MembersKeepTheServerTexts) {
    api.addMember(teamA, QStringLiteral("user-b"));
    const auto members = runTask(teams->listMembers(teamA));
    ASSERT_EQ(members.size(), 2);
    EXPECT_EQ(members[0].workspaceId(), teamA);
    EXPECT_EQ(members[1].userId(), "user-b");
    EXPECT_EQ(members[1].role(), "member");
    EXPECT_EQ(members[1].displayName(), "User B");
    EXPECT_EQ(members[1].email(), "b@example.test");

    // A null email becomes an absent value, and the spaces around the name are kept as sent.
    const MobileMemberRecord bare = MobileMemberRecord::fromJson(
        QJsonObject{{"user_id", "u"}, {"display_name", "  Spaced  "}, {"email", QJsonValue::Null}});
    EXPECT_EQ(bare.role, "member");
    EXPECT_EQ(bare.displayName, "  Spaced  ");
    EXPECT_FALSE(bare.email.has_value());
}

TEST_F(TeamRemoteSourceTest, DissolvePollsUntilDone) {
    const QString team = api.addTeam(QStringLiteral("user-a"), QStringLiteral("Doomed"));
    api.scriptDissolve({QJsonObject{{"status", "running"}, {"done", 0}, {"total", 3}},
                        QJsonObject{{"status", "running"}, {"done", 2}, {"total", 3}},
                        QJsonObject{{"status", "done"}, {"done", 3}, {"total", 3}}});
    QList<qint64> done;
    const MobileDissolveProgress last = drive(teams->dissolveTeamUntilDone(
        team, [&](const MobileDissolveProgress& progress) { done << progress.done; }));
    EXPECT_EQ(last.status, "done");
    EXPECT_EQ(done, (QList<qint64>{0, 2, 3}));
    // Three answers need two waits, 600 ms and then 1000 ms; none follows the answer that says
    // done, and the callback sees that last answer too.
    EXPECT_EQ(waits, (std::vector<qint64>{600, 1000}));
    EXPECT_EQ(calls("POST", QStringLiteral("/teams/{teamId}/dissolve")), 3);
}

TEST_F(TeamRemoteSourceTest, DissolveStopsAtAServerError) {
    const QString team = api.addTeam(QStringLiteral("user-a"), QStringLiteral("Doomed"));
    api.scriptDissolve({QJsonObject{{"status", "running"}, {"done", 0}, {"total", 3}}});
    // The first POST passes through to the scripted progress and the second gets the 500.
    api.scriptFaults(FakeApiBackend::key("POST", "/teams/{teamId}/dissolve"),
                     {FakeFault::pass(), FakeFault::status(500)});
    int answers = 0;
    auto poll = teams->dissolveTeamUntilDone(team, [&](const MobileDissolveProgress&) { ++answers; });
    // Declared outside the try block so that the checks below can read the failure; drive() is
    // needed here because the second POST comes after a wait on the fake clock.
    QuillmereApiException failure(QString{});
    try {
        drive(std::move(poll));
        ADD_FAILURE() << "no failure";
    } catch (const QuillmereApiException& e) {
        failure = e;
    }
    EXPECT_EQ(failure.statusCode(), 500);
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(calls("POST", QStringLiteral("/teams/{teamId}/dissolve")), 2)
        << "the failed POST is not re-sent";
    EXPECT_EQ(clock.pendingCount(), 0) << "nothing polls afterwards";
}

TEST_F(TeamRemoteSourceTest, DissolveGivesUpAfterTheDeadline) {
    const QString team = api.addTeam(QStringLiteral("user-a"), QStringLiteral("Stuck"));
    // The dissolve has to stay at 1 of 3 for as long as it is polled, so that nothing but the
    // deadline can end it.
    api.scriptDissolve({QJsonObject{{"status", "running"}, {"done", 1}, {"total", 3}}});
    const qint64 start = clock.elapsedMs();
    try {
        drive(teams->dissolveTeamUntilDone(team, {}));
        ADD_FAILURE() << "polled past the deadline";
    } catch (const NetworkException& e) {
        EXPECT_EQ(e.message(), "Dissolving the team did not finish in time");
    }
    // The failure must come later than 595,000 ms and no later than 600,000 ms, so a wait that
    // does not fit into the rest may be skipped but the limit may not be overrun.
    EXPECT_LE(clock.elapsedMs() - start, 10 * 60 * 1000);
    EXPECT_GT(clock.elapsedMs() - start, 10 * 60 * 1000 - 5000);
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(TeamRemoteSourceTest, InvitesListCreatePreviewAccept) {
    const TeamInviteEntity created = runTask(invites->createInvite(teamA, QStringLiteral("member")));
    // The token is handed out at creation and is missing from the list, so a caller has to keep it
    // from here.
    ASSERT_TRUE(created.token().has_value());
    EXPECT_EQ(created.workspaceId(), teamA);
    EXPECT_EQ(created.maxUses(), MobileInviteRemoteSourceImpl::kNewInviteMaxUses);
    EXPECT_EQ(created.uses(), 0);
    EXPECT_EQ(created.createdAt(), clock.now());
    EXPECT_EQ(created.deepLink(), created.qrPayload());

    const auto listed = runTask(invites->listInvites(teamA));
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].id(), created.id());
    EXPECT_FALSE(listed[0].token().has_value());
    EXPECT_FALSE(listed[0].revokedAt().has_value());

    const InvitePreviewEntity preview = runTask(invites->previewByToken(*created.token()));
    EXPECT_EQ(preview.teamName(), "Alpha");
    EXPECT_EQ(preview.inviterDisplayName(), "User A");
    EXPECT_EQ(preview.memberCount(), 1);
    EXPECT_FALSE(preview.isFull());

    signIn(QStringLiteral("user-b"));
    const AcceptInviteResult joined = runTask(invites->acceptByToken(*created.token()));
    EXPECT_EQ(joined.workspaceId(), teamA);
    EXPECT_EQ(joined.role(), "member");
    EXPECT_FALSE(joined.alreadyMember());
    // Accepting twice is no error: the second answer says that user-b is already a member.
    EXPECT_TRUE(runTask(invites->acceptByToken(*created.token())).alreadyMember());
}

TEST_F(TeamRemoteSourceTest, InviteRefusalsArriveAsApiErrors) {
    const QString token = *runTask(invites->createInvite(teamA, QStringLiteral("member"))).token();
    // The owner alone fills a limit of one. The invite was made before, so it exists and stays
    // valid while the team is full.
    api.state().workspaces[teamA].maxTeamSize = 1;
    signIn(QStringLiteral("user-b"));
    // A full team can still be previewed; the refusal comes with the acceptance.
    EXPECT_TRUE(runTask(invites->previewByToken(token)).isFull());
    const auto full = failureOf<QuillmereApiException>(invites->acceptByToken(token));
    EXPECT_EQ(full.code(), "team_full");
    EXPECT_EQ(full.statusCode(), 409);

    // The team is still full, yet acceptance now reports the expiry, so that is checked before the
    // size.
    advance(std::chrono::hours(24 * 8));
    EXPECT_EQ(failureOf<QuillmereApiException>(invites->previewByToken(token)).code(), "invite_expired");
    EXPECT_EQ(failureOf<QuillmereApiException>(invites->acceptByToken(token)).code(), "invite_expired");
    EXPECT_EQ(failureOf<QuillmereApiException>(invites->previewByToken(QStringLiteral("unknown"))).code(),
              "invite_not_found");

    // An invite cannot be made by a member who is not an owner, and is sent once.
    const int before = calls("POST", QStringLiteral("/teams/{teamId}/invites"));
    api.addMember(teamA, QStringLiteral("user-b"));
    EXPECT_EQ(
        failureOf<QuillmereApiException>(invites->createInvite(teamA, QStringLiteral("member"))).statusCode(),
        403);
    EXPECT_EQ(calls("POST", QStringLiteral("/teams/{teamId}/invites")), before + 1);
}

TEST_F(TeamRemoteSourceTest, InviteRecordDecoding) {
    const QJsonObject base{{"id", "i"}, {"created_by", "u"}};
    QJsonObject revokedNull = base;
    // Null means not revoked, but a time that cannot be read becomes the epoch, so the invite
    // still has a revocation time instead of looking open.
    revokedNull.insert("revoked_at", QJsonValue::Null);
    EXPECT_FALSE(MobileInviteListItem::fromJson(revokedNull).revokedAt.has_value());
    QJsonObject unreadable = base;
    unreadable.insert("revoked_at", "not a time");
    EXPECT_EQ(MobileInviteListItem::fromJson(unreadable).revokedAt,
              QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));

    EXPECT_TRUE(MobileInvitePreview::fromJson(QJsonObject{{"is_full", "1"}}).isFull);
    EXPECT_FALSE(MobileInvitePreview::fromJson(QJsonObject{}).isFull);
    const auto accepted =
        MobileAcceptInviteResponse::fromJson(QJsonObject{{"workspace_id", "w"}, {"already_member", true}});
    EXPECT_TRUE(accepted.alreadyMember);
    EXPECT_EQ(accepted.role, "member");
    // Decoding is lenient here: the number 1 becomes text, "2" becomes 2 and 2.9 loses its
    // fraction. toJson() writes the converted values, not the received ones.
    EXPECT_EQ(
        MobileDissolveProgress::fromJson(QJsonObject{{"status", 1}, {"done", "2"}, {"total", 2.9}}).toJson(),
        (QJsonObject{{"status", "1"}, {"done", 2}, {"total", 2}}));
}

} // namespace
