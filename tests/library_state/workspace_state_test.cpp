// The active workspace (first start, fallbacks, switching, also while a sync writes), the workspace scope,
// the destination list and the write permission.
#include "live_workspace_repository.h"

#include "core/errors/app_exception.h"
#include "core/storage/preference_store.h"
#include "domain/entities/team_member_entity.h"
#include "domain/entities/user_entity.h"
#include "presentation/state/active_workspace.h"
#include "presentation/state/current_user.h"
#include "presentation/state/workspace_lists.h"
#include "presentation/state/workspace_scope.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include "fakes/fake_link_repository.h"

#include <gtest/gtest.h>

namespace qmtest {
namespace {

using qm::ActiveWorkspace;
using qm::WorkspaceEntity;

const QString kU = QStringLiteral("user-u");
const QString kPersonal = QStringLiteral("personal-row");
const QString kTeamA = QStringLiteral("team-a");
const QString kTeamB = QStringLiteral("team-b");
const QString kPersonalKind = WorkspaceEntity::kPersonalKind;
const QString kTeamKind = WorkspaceEntity::kTeamKind;

// The active workspace receives repo, *prefs and user, so it is declared after them and destroyed
// before them. The preferences last for the whole test, so a choice stored after one start() is
// seen by the next one.
class ActiveWorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        prefs = std::make_unique<qm::SettingsPreferenceStore>(tempRoot() + QStringLiteral("/prefs.ini"));
    }

    // Builds the active workspace for `userId` (none: nobody signed in) and waits for its first value.
    void start(std::optional<QString> userId) {
        // The user is set first, so the new object already builds for this user. On a repeated
        // start() the previous object is still alive here, and is destroyed once its successor has
        // been constructed and moved in.
        user.setId(std::move(userId));
        active = std::make_unique<ActiveWorkspace>(repo, *prefs, user, [this] { ++backgroundSyncs; });
        runTask(active->build());
    }
    // Reads the key of kU whoever is signed in. An empty result means that no choice has been
    // stored.
    std::optional<QString> stored() const { return prefs->getString(qm::activeWorkspacePrefsKey(kU)); }
    // Without a value this gives a null string, so a comparison with an expected id fails with a
    // message instead of dereferencing an empty value.
    QString activeId() const { return active->value() ? active->value()->id() : QString(); }

    LiveWorkspaceRepository repo;
    std::unique_ptr<qm::PreferenceStore> prefs;
    qm::CurrentUser user;
    std::unique_ptr<ActiveWorkspace> active;
    // Counts the calls of the sync callback. start() does not reset it, so the number covers the
    // whole test.
    int backgroundSyncs = 0;
};

TEST_F(ActiveWorkspaceTest, FirstStartTakesTheRowOfTheUserIdElseThePersonalRowElseTheStandIn) {
    struct Case {
        const char* name;
        QList<WorkspaceEntity> rows;
        QString expected;
    };
    const QList<Case> cases{
        {"row under the user id",
         {workspace(kU, kPersonalKind, kU), workspace(kPersonal, kPersonalKind, kU)},
         kU},
        {"personal row under its own id", {workspace(kPersonal, kPersonalKind, kU)}, kPersonal},
        {"deleted personal row", {workspace(kPersonal, kPersonalKind, kU, true)}, kU},
        {"no row", {}, kU},
    };
    for (const Case& c : cases) {
        // Empties the repository by assignment, so its address stays the same for the active
        // workspace of the previous round, which lives until start() replaces it.
        repo = LiveWorkspaceRepository();
        for (const auto& row : c.rows)
            repo.put(row);
        start(kU);
        EXPECT_EQ(active->status(), ActiveWorkspace::Status::data) << c.name;
        EXPECT_EQ(activeId(), c.expected) << c.name;
        // The followed id is set even in the rounds where the repository has no usable row under
        // it.
        EXPECT_EQ(active->followedId(), c.expected) << c.name;
        // The preferences are not cleared between rounds, so a build that stored its pick would
        // turn the following rounds into restarts with a choice.
        EXPECT_FALSE(stored()) << c.name << ": the build stores nothing";
    }
    // The followed personal row is accepted while no choice is stored: a rename reaches the value.
    repo = LiveWorkspaceRepository();
    repo.put(workspace(kPersonal, kPersonalKind, kU));
    start(kU);
    repo.put(workspace(kPersonal, kPersonalKind, kU, false, QStringLiteral("Mine")));
    // Read straight after put() with no turn of the event loop, so the emission has to reach the
    // value within that call.
    EXPECT_EQ(active->value()->name(), QStringLiteral("Mine"));
}

// The team row exists, so the refused switch is due to the missing user and not to a missing row.
// The refusal is an empty result, not an exception, and leaves the value as it was.
TEST_F(ActiveWorkspaceTest, AGuestWorksInTheStandInAndCannotSwitch) {
    repo.put(workspace(kTeamA, kTeamKind, kU));
    start(std::nullopt);
    EXPECT_EQ(activeId(), qm::kGuestUserId);
    EXPECT_EQ(active->value()->kind(), kPersonalKind);
    EXPECT_FALSE(runTask(active->switchWorkspace(kTeamA)));
    EXPECT_EQ(activeId(), qm::kGuestUserId);
    // Neither the build nor the refused switch may have started to watch a row for a guest.
    EXPECT_TRUE(repo.watched.isEmpty());
}

TEST_F(ActiveWorkspaceTest, AStoredTeamThatIsGoneFallsBackWithoutRewritingTheChoice) {
    repo.put(workspace(kTeamA, kTeamKind, QStringLiteral("x"), true));
    repo.put(workspace(kU, kPersonalKind, kU));
    // Written directly to the preferences before the start, as if the choice came from an earlier
    // session.
    prefs->setString(qm::activeWorkspacePrefsKey(kU), kTeamA);
    start(kU);
    EXPECT_EQ(activeId(), kU);
    EXPECT_EQ(active->value()->kind(), kPersonalKind);
    // A fallback during the build leaves the stored choice alone. This differs from a team that is
    // deleted while it is active, where the fallback is stored as well.
    EXPECT_EQ(stored(), kTeamA);
    // Emissions of the user-id row are ignored until a switch rewrites the choice.
    repo.put(workspace(kU, kPersonalKind, kU, false, QStringLiteral("renamed")));
    // The row now has the id of the shown workspace, but the stored choice is still "team-a", so
    // the new name must not arrive. With no stored choice, as in the first-start test, such a
    // rename is accepted.
    EXPECT_FALSE(active->value()->name());
}

TEST_F(ActiveWorkspaceTest, ADeletedActiveTeamFallsBackToThePersonalWorkspace) {
    for (const bool withPersonalRow : {true, false}) {
        repo = LiveWorkspaceRepository();
        // The first round ends with "personal-row" as the stored choice. Left in place, it would
        // make the second round start from a choice whose row no longer exists.
        prefs->remove(qm::activeWorkspacePrefsKey(kU));
        repo.put(workspace(kTeamA, kTeamKind, kU));
        if (withPersonalRow)
            repo.put(workspace(kPersonal, kPersonalKind, kU));
        start(kU);
        ASSERT_EQ(runTask(active->switchWorkspace(kTeamA))->id(), kTeamA);
        EXPECT_EQ(stored(), kTeamA);
        repo.markDeleted(kTeamA);
        // The fallback needs the event loop to finish, so pending events are processed before the
        // result is checked.
        QCoreApplication::processEvents();
        const QString expected = withPersonalRow ? kPersonal : kU;
        EXPECT_EQ(activeId(), expected) << withPersonalRow;
        // With the personal row the choice becomes "personal-row", without it "user-u". Value,
        // stored choice and followed id must all move together, or the next start would return to
        // the deleted team.
        EXPECT_EQ(stored(), expected) << withPersonalRow;
        EXPECT_EQ(active->followedId(), expected) << withPersonalRow;
    }
}

TEST_F(ActiveWorkspaceTest, SwitchingStoresFollowsAndAsksForABackgroundSync) {
    repo.put(workspace(kTeamA, kTeamKind, kU));
    repo.put(workspace(kTeamB, kTeamKind, kU, true));
    start(kU);
    EXPECT_EQ(runTask(active->switchWorkspace(kTeamA))->id(), kTeamA);
    // The count is exactly one, so the start itself asked for no sync and the switch asked once.
    EXPECT_EQ(backgroundSyncs, 1);
    // The user's own id always works, even without any personal row.
    EXPECT_EQ(runTask(active->switchWorkspace(kU))->id(), kU);
    EXPECT_EQ(stored(), kU);
    // A deleted team: the error is the state and reaches the caller; the choice stays.
    try {
        // The exception passes through runTask to this caller, so the failure is caught here like
        // that of an ordinary call.
        runTask(active->switchWorkspace(kTeamB));
        ADD_FAILURE() << "switching to a deleted team succeeded";
    } catch (const qm::ValidationException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Workspace not found"));
    }
    EXPECT_EQ(active->status(), ActiveWorkspace::Status::error);
    // Still the choice of the last successful switch: the failed one must not store its target
    // before the row has been found usable.
    EXPECT_EQ(stored(), kU);
}

TEST_F(ActiveWorkspaceTest, ASyncThatDeletesTheOldTeamDuringASwitchCannotUndoTheSwitch) {
    repo.put(workspace(kTeamA, kTeamKind, kU));
    repo.put(workspace(kTeamB, kTeamKind, kU));
    start(kU);
    runTask(active->switchWorkspace(kTeamA));

    // While the gate is closed, reads of the repository wait, which holds the switch in the middle
    // of its work.
    repo.closeGate();
    std::optional<WorkspaceEntity> switched;
    // The captures live in the lambda object and not in the coroutine frame. The lambda therefore
    // needs a name that outlives the task; called as a temporary, it would leave the resumed
    // coroutine with dangling references.
    auto switching = [&]() -> QCoro::Task<void> { switched = co_await active->switchWorkspace(kTeamB); };
    // A QCoro task runs at once up to its first suspension, so the loading state is already
    // visible on the next line.
    auto task = switching();
    EXPECT_EQ(active->status(), ActiveWorkspace::Status::loading);
    // The sync removes team A while the switch still reads; the fallback of that emission waits too.
    repo.markDeleted(kTeamA);
    // One waiting read belongs to the switch to team B, the other to the fallback that the
    // deletion of team A set off. Checking the number proves that both really overlap.
    EXPECT_EQ(repo.waitingAtGate(), 2);
    repo.openGate();
    runTask(std::move(task));
    ASSERT_TRUE(switched);
    // The fallback was started later, yet its outcome must be dropped: value, stored choice and
    // followed id all name team B.
    EXPECT_EQ(activeId(), kTeamB);
    EXPECT_EQ(stored(), kTeamB);
    EXPECT_EQ(active->followedId(), kTeamB);
    // Later writes of team A are no longer followed.
    repo.put(workspace(kTeamA, kTeamKind, kU, false, QStringLiteral("back")));
    EXPECT_EQ(activeId(), kTeamB);
}

TEST_F(ActiveWorkspaceTest, AChangeOfUserBuildsAgainForTheNewUser) {
    repo.put(workspace(kTeamA, kTeamKind, kU));
    start(kU);
    runTask(active->switchWorkspace(kTeamA));
    user.setId(QStringLiteral("user-w"));
    QCoreApplication::processEvents();
    EXPECT_EQ(activeId(), QStringLiteral("user-w"));
    user.setId(kU);
    QCoreApplication::processEvents();
    // The choice of the first user is stored under a key made from the user id, so it survived the
    // change and is read again.
    EXPECT_EQ(activeId(), kTeamA);
}

TEST(WorkspaceScopeTest, ScopeAndMembershipFollowTheActiveAndPersonalWorkspace) {
    const auto team = workspace(kTeamA, kTeamKind, kU);
    const auto personal = workspace(kPersonal, kPersonalKind, kU);
    // The flag of the scope tells whether it is the personal one; the string is the id of the
    // workspace. A team gives {false, "team-a"}.
    EXPECT_EQ(qm::resolveLinkListWorkspaceScope(team, personal, kU), (qm::WorkspaceScope{false, kTeamA}));
    EXPECT_EQ(qm::resolveLinkListWorkspaceScope(personal, personal, kU),
              (qm::WorkspaceScope{true, kPersonal}));
    EXPECT_EQ(qm::resolveLinkListWorkspaceScope(workspace(kU, kPersonalKind, kU), std::nullopt, kU),
              (qm::WorkspaceScope{true, kU}));
    // With neither an active nor a personal workspace the scope falls back to the personal one
    // under the user id, so it still has an id.
    EXPECT_EQ(qm::resolveLinkListWorkspaceScope(std::nullopt, std::nullopt, kU),
              (qm::WorkspaceScope{true, kU}));

    auto link = [](std::optional<QString> ws) {
        return qm::LinkEntity({.id = QStringLiteral("l"), .userId = kU, .workspaceId = std::move(ws)});
    };
    // A link without a workspace id, whether null or empty, counts as personal and so is absent
    // from a team.
    EXPECT_TRUE(qm::linkBelongsToWorkspace(link(std::nullopt), kPersonal, true, kU));
    EXPECT_TRUE(qm::linkBelongsToWorkspace(link(QString()), kPersonal, true, kU));
    EXPECT_FALSE(qm::linkBelongsToWorkspace(link(std::nullopt), kTeamA, false, kU));
    // The user id on a link also means the personal workspace, even though the personal row here
    // has the id "personal-row". Comparing the two ids alone would lose such links.
    EXPECT_TRUE(qm::linkBelongsToWorkspace(link(kU), kPersonal, true, kU));
    EXPECT_FALSE(qm::linkBelongsToWorkspace(link(kU), kTeamA, false, kU));
    EXPECT_TRUE(qm::linkBelongsToWorkspace(link(kTeamA), kTeamA, false, kU));
}

TEST(WorkspaceListsTest, DestinationsStartWithThePersonalWorkspaceAndAGuestHasNoTeams) {
    LiveWorkspaceRepository repo;
    FakeLinkRepository links;
    repo.put(workspace(kTeamB, kTeamKind, kU, false, QStringLiteral("B")));
    repo.put(workspace(kPersonal, kPersonalKind, kU));
    qm::CurrentUser user;
    user.setId(kU);
    qm::WorkspaceLists lists(repo, links, user);
    const QList<WorkspaceEntity> options = lists.destinationOptions();
    ASSERT_EQ(options.size(), 2);
    // The team was put into the repository first, so this order comes from the list and not from
    // the order of insertion.
    EXPECT_EQ(options[0].id(), kPersonal);
    EXPECT_EQ(options[1].id(), kTeamB);
    EXPECT_EQ(lists.property("personalId").toString(), kPersonal);
    const QVariantList teams = lists.property("teams").toList();
    ASSERT_EQ(teams.size(), 1);
    EXPECT_EQ(teams.first().toMap().value(QStringLiteral("id")).toString(), kTeamB);
    EXPECT_EQ(teams.first().toMap().value(QStringLiteral("name")).toString(), QStringLiteral("B"));
    // A team given as the personal argument is replaced by the stand-in.
    EXPECT_EQ(qm::workspaceDestinationOptions(workspace(kTeamA, kTeamKind, kU), {}, kU).first().id(), kU);
    user.setId(std::nullopt);
    EXPECT_TRUE(lists.teams().isEmpty());
    EXPECT_EQ(lists.destinationOptions().first().id(), qm::kGuestUserId);
    EXPECT_EQ(lists.property("personalId").toString(), qm::kGuestUserId);
    EXPECT_TRUE(lists.property("teams").toList().isEmpty());
}

TEST(WorkspaceWriteAccessTest, WritingNeedsAKnownRoleOtherThanViewer) {
    struct Case {
        const char* name;
        std::optional<QString> user;
        bool loaded;
        bool failed;
        std::optional<QString> role; // none: the user is not among the members
        bool canWrite;
    };
    // Undetermined and absent are different: while the members are loading or failed, even an
    // owner is read-only, but a loaded list without the user permits writing. The guest may write
    // although nothing is loaded.
    const QList<Case> cases{
        {"no user", std::nullopt, true, false, QStringLiteral("owner"), false},
        {"members still loading: undetermined, read-only", kU, false, false, QStringLiteral("owner"), false},
        {"members failed to load: undetermined, read-only", kU, true, true, QStringLiteral("owner"), false},
        {"viewer", kU, true, false, QStringLiteral("viewer"), false},
        {"member", kU, true, false, QStringLiteral("member"), true},
        {"owner", kU, true, false, QStringLiteral("owner"), true},
        {"not among the members", kU, true, false, std::nullopt, true},
        {"guest", qm::kGuestUserId, false, false, std::nullopt, true},
    };
    for (const Case& c : cases) {
        LiveWorkspaceRepository repo;
        repo.membersLoaded = c.loaded;
        repo.failMembers = c.failed;
        // The role is entered for kU in every round, also when nobody is signed in, so the "no
        // user" case is refused despite an owner row.
        if (c.role)
            repo.putMember(qm::TeamMemberEntity({.workspaceId = kTeamA, .userId = kU, .role = *c.role}));
        // A viewer who is somebody else must not restrict the user. It also keeps the list filled
        // in the case where the user is not a member.
        repo.putMember(
            qm::TeamMemberEntity({.workspaceId = kTeamA, .userId = QStringLiteral("x"), .role = "viewer"}));
        qm::CurrentUser user;
        user.setId(c.user);
        qm::WorkspaceWriteAccess access(repo, user, kTeamA);
        EXPECT_EQ(access.canWrite(), c.canWrite) << c.name;
    }
}

} // namespace
} // namespace qmtest
