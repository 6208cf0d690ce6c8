// Through the account sequences: A signs out offline with a capture in a team, B signs in and out on the
// same installation, and A's capture reaches the server only with A's next sign-in, whether or not B is a
// member of the team.
// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/daos/links_dao.h"
#include "data/database/daos/tags_dao.h"

#include "account_auth_fixture.h"

#include "presentation/state/link_list_query.h"

namespace qmtest {
namespace {

const QString kOwner = QStringLiteral("user-c");
const QString kTeam = QStringLiteral("team-t");

class TeamLinkHandoverTest : public AccountAuthFixture, public ::testing::WithParamInterface<bool> {
protected:
    QStringList serverTitlesIn(const QString& workspaceId) const {
        QStringList titles;
        for (const QJsonObject& link : api.state().links)
            if (link.value("workspace_id").toString() == workspaceId && !link.value("is_deleted").toBool())
                titles << link.value("user_id").toString() + QLatin1Char(':') +
                              link.value("title").toString();
        titles.sort();
        return titles;
    }
};

TEST_P(TeamLinkHandoverTest, ACaptureWaitsForItsOwnAccount) {
    const bool bIsMember = GetParam();
    api.addUserWithToken(kOwner);
    api.addTeam(kOwner, QStringLiteral("Team"), kTeam);
    api.addMember(kTeam, kA);
    if (bIsMember)
        api.addMember(kTeam, kB);
    // The team as the workspace list of A's session stored it.
    exec("INSERT INTO workspaces (id, kind, name, owner_id, created_at, updated_at) "
         "VALUES (?, 'team', 'Team', ?, 1, 1)",
         qm::sqlArgs(kTeam, kOwner));

    signIn(kA);
    goOffline();
    clock.advance(std::chrono::seconds(30));
    const QString id = capture(kA, kTeam, "a-in-team");
    signOut();
    goOnline();

    signIn(kB);
    signOut();
    EXPECT_TRUE(serverTitlesIn(kTeam).isEmpty());
    EXPECT_EQ(
        rows("SELECT user_id, workspace_id, synced_at IS NULL FROM links WHERE id = ?", qm::sqlArgs(id)),
        QStringList{kA + QLatin1Char('|') + kTeam + QStringLiteral("|1")});

    if (!bIsMember) // B's refused sync removed the team from the device; A's session lists it again
        exec("INSERT INTO workspaces (id, kind, name, owner_id, created_at, updated_at) "
             "VALUES (?, 'team', 'Team', ?, 1, 1)",
             qm::sqlArgs(kTeam, kOwner));
    signIn(kA);
    EXPECT_EQ(serverTitlesIn(kTeam), QStringList{kA + QStringLiteral(":a-in-team")});
    EXPECT_EQ(value("SELECT COUNT(*) FROM held_links"), QStringLiteral("0"));
}

// B signs in while a run of A is going, and a sync is asked for meanwhile: the run asked for is B's, and it
// starts only once A's unconfirmed team link is held for A, so B's session never sends it as B's.
TEST_P(TeamLinkHandoverTest, ASwitchDuringARunSendsNothingOfTheEarlierAccount) {
    const bool bIsMember = GetParam();
    api.addUserWithToken(kOwner);
    api.addTeam(kOwner, QStringLiteral("Team"), kTeam);
    api.addMember(kTeam, kA);
    if (bIsMember)
        api.addMember(kTeam, kB);
    exec("INSERT INTO workspaces (id, kind, name, owner_id, created_at, updated_at) "
         "VALUES (?, 'team', 'Team', ?, 1, 1)",
         qm::sqlArgs(kTeam, kOwner));
    signIn(kA);
    clock.advance(std::chrono::seconds(30));
    const QString id = capture(kA, kTeam, "a-in-team");

    std::optional<QCoro::Task<void>> asked;
    const auto switchMidRun = QObject::connect(&api, &FakeHttpServer::requestLogged, &api,
                                               [&](const FakeLoggedRequest& request) {
                                                   if (asked || request.method != QStringLiteral("GET"))
                                                       return;
                                                   auth.signInUser(kB);
                                                   asked.emplace(syncRepository->triggerDifferentialSync());
                                               });
    drive(engine->triggerSync(false));
    QObject::disconnect(switchMidRun);
    ASSERT_TRUE(asked.has_value()) << "the run of A sent no request";
    settle();
    drive(std::move(*asked));

    EXPECT_TRUE(serverTitlesIn(kTeam).isEmpty()) << "B's session sent A's team link";
    EXPECT_EQ(rows("SELECT user_id FROM held_links WHERE link_id = ?", qm::sqlArgs(id)), QStringList{kA});

    signOut();
    if (!bIsMember)
        exec("INSERT OR IGNORE INTO workspaces (id, kind, name, owner_id, created_at, updated_at) "
             "VALUES (?, 'team', 'Team', ?, 1, 1)",
             qm::sqlArgs(kTeam, kOwner));
    signIn(kA);
    EXPECT_EQ(serverTitlesIn(kTeam), QStringList{kA + QStringLiteral(":a-in-team")});
}

// While A's capture waits for A, B (a member of the team) neither sees it in a list, a search, a count or
// the detail page, nor edits or deletes it.
TEST_F(TeamLinkHandoverTest, ACaptureHeldForAnotherAccountIsHiddenFromTheNext) {
    api.addUserWithToken(kOwner);
    api.addTeam(kOwner, QStringLiteral("Team"), kTeam);
    api.addMember(kTeam, kA);
    api.addMember(kTeam, kB);
    exec("INSERT INTO workspaces (id, kind, name, owner_id, created_at, updated_at) "
         "VALUES (?, 'team', 'Team', ?, 1, 1)",
         qm::sqlArgs(kTeam, kOwner));
    signIn(kA);
    goOffline();
    clock.advance(std::chrono::seconds(30));
    const QString id = capture(kA, kTeam, "a-held");
    signOut();
    goOnline();
    signIn(kB);
    ASSERT_EQ(value("SELECT user_id FROM held_links WHERE link_id = ?", qm::sqlArgs(id)), kA);

    qm::LinksDao& links = db->linksDao();
    EXPECT_FALSE(runTask(links.getLinkById(id, kB)).has_value()) << "detail read";
    EXPECT_EQ(runTask(links.countLinksInWorkspace(qm::LinkListFilter{kTeam, kB})), 0) << "count";
    for (const std::optional<QString>& search : {std::optional<QString>(), std::optional<QString>("a-held")}) {
        qm::LinkListRequest request;
        request.userId = kB;
        request.scope = qm::WorkspaceScope{false, kTeam};
        request.searchText = search;
        qm::LinkListQuery query(request);
        const qm::SqlStatement all = query.allIds();
        EXPECT_TRUE(rows(all.sql, all.args).isEmpty()) << (search ? "search" : "list");
    }
    // The team's tag counts leave it out too: the tag sheet counts what the list shows.
    const QString own = capture(kB, kTeam, "b-own");
    qm::TagsDao& tags = db->tagsDao();
    qm::TagsCompanion tag = qm::TagsCompanion::insert(QStringLiteral("shared"));
    tag.id = QStringLiteral("tag-shared");
    tag.userId = kB;
    tag.workspaceId = kTeam;
    runTask(tags.insertTag(tag));
    for (const QString& tagged : {id, own})
        runTask(tags.addTagToLink(tagged, QStringLiteral("tag-shared")));
    EXPECT_EQ(runTask(tags.liveLinkCountsInScope(false, kTeam, kB)).value(QStringLiteral("tag-shared")), 1)
        << "tag count";
    EXPECT_EQ(runTask(tags.liveLinkCountsInScope(false, kTeam, kA)).value(QStringLiteral("tag-shared")), 2);
    EXPECT_EQ(runTask(links.softDeleteLink(id, kB, clock.now())), 0) << "delete";
    EXPECT_EQ(rows("SELECT is_deleted FROM links WHERE id = ?", qm::sqlArgs(id)), QStringList{"0"});
    // A still sees it as its own.
    EXPECT_TRUE(runTask(links.getLinkById(id, kA)).has_value());
}

INSTANTIATE_TEST_SUITE_P(BMemberOrNot, TeamLinkHandoverTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("BIsAMember") : std::string("BIsNoMember");
                         });

} // namespace
} // namespace qmtest
