/*
 * Exercises the workspace and team-member data access objects against the database that the
 * fixture supplies. Rows go in through the DAOs' own upserts, and direct SQL serves where a test
 * sets a column the helpers leave alone or checks the stored values. Reads come in two forms:
 * one-shot tasks, run to their end with runTask, and watches, whose value or error is looked at
 * after waitForRuns has seen the expected run. Run counts add up over the life of a watch, so a
 * test waits for run 1, changes data and then waits for run 2.
 */
#include "dao_test_fixture.h"

#include "core/errors/app_exception.h"
#include "core/errors/rethrow_wrapped.h"
#include "data/database/connection/database_error.h"
#include "data/database/daos/team_members_dao.h"
#include "data/database/daos/workspaces_dao.h"
#include "data/mappers/team_member_mapper.h"
#include "data/mappers/workspace_mapper.h"
#include "support/run_task.h"

using namespace qmtest;

namespace {

// One id plays two parts: the guest's personal workspace is looked up by this owner id and is
// expected to have it as its own id too.
const QString kGuest = QString::fromLatin1(qm::AppDatabase::kGuestUserId);

class WorkspacesDaoTest : public DaoTest {
protected:
    qm::WorkspacesDao& workspaces() { return database().workspacesDao(); }
    qm::TeamMembersDao& members() { return database().teamMembersDao(); }

    // A name of std::nullopt is stored as NULL, which the ordering test relies on. Tests that
    // leave out the owner get "owner", the text the tombstone test expects in owner_id.
    void addWorkspace(const QString& id, const QString& kind, const std::optional<QString>& name,
                      const QString& owner = QStringLiteral("owner")) {
        qm::WorkspacesCompanion row = qm::WorkspacesCompanion::insert(kind, owner);
        row.id = id;
        row.name = qm::Value<QString>::fromOptional(name);
        runTask(workspaces().upsertWorkspace(row));
    }
    // Goes through the upsert, so a second call for the same workspace and user overwrites the
    // role and join time. The role falls back to "member" when the second call leaves it out.
    void addMember(const QString& workspaceId, const QString& userId, qint64 joinedAtSecs,
                   const QString& role = QStringLiteral("member")) {
        qm::TeamMembersCompanion row = qm::TeamMembersCompanion::insert(workspaceId, userId);
        row.role = role;
        row.joinedAt = QDateTime::fromSecsSinceEpoch(joinedAtSecs, Qt::UTC);
        runTask(members().upsertMember(row));
    }
};

// Keeps the order of the rows, since the tests compare order as well as content. A missing name
// becomes the text NULL to stay visible in the list.
QStringList teamNames(const std::vector<qm::WorkspaceEntry>& rows) {
    QStringList out;
    for (const auto& row : rows)
        out << row.name.value_or(QStringLiteral("NULL"));
    return out;
}

// Gives "user:role" for each row in the order received, so one comparison covers membership, role
// and sorting.
QStringList memberIds(const std::vector<qm::TeamMemberEntry>& rows) {
    QStringList out;
    for (const auto& row : rows)
        out << row.userId + QLatin1Char(':') + row.role;
    return out;
}

} // namespace

TEST_F(WorkspacesDaoTest, TeamsAreLiveTeamsInBinaryNameOrderWithNullFirst) {
    addWorkspace(QStringLiteral("t1"), QStringLiteral("team"), QStringLiteral("beta"));
    addWorkspace(QStringLiteral("t2"), QStringLiteral("team"), QStringLiteral("Zeta"));
    addWorkspace(QStringLiteral("t3"), QStringLiteral("team"), std::nullopt);
    addWorkspace(QStringLiteral("t4"), QStringLiteral("team"), QStringLiteral("alpha"));
    addWorkspace(QStringLiteral("p1"), QStringLiteral("personal"), QStringLiteral("Aaa"));
    // Binary order puts "Zeta" before "alpha" because 'Z' is 0x5A and 'a' is 0x61; a
    // case-insensitive sort would put it last. The personal workspace "Aaa" must be absent, and
    // would stand right after NULL if the kind were not filtered.
    const QStringList expected{QStringLiteral("NULL"), QStringLiteral("Zeta"), QStringLiteral("alpha"),
                               QStringLiteral("beta")};
    EXPECT_EQ(teamNames(runTask(workspaces().getAllTeams())), expected);

    auto watch = workspaces().watchTeams();
    waitForRuns(*watch, 1);
    EXPECT_EQ(teamNames(*watch->value()), expected);

    const QDateTime at = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    // The result is the number of rows changed: 1 here, and 0 for the unknown id at the end of the
    // test, which is not an error.
    EXPECT_EQ(runTask(workspaces().markDeleted(QStringLiteral("t2"), at)), 1);
    waitForRuns(*watch, 2);
    EXPECT_EQ(teamNames(*watch->value()),
              (QStringList{QStringLiteral("NULL"), QStringLiteral("alpha"), QStringLiteral("beta")}));
    EXPECT_EQ(teamNames(runTask(workspaces().getAllTeams())), teamNames(*watch->value()));

    // A lookup by id still returns a marked row, unlike the team list, so callers have to look at
    // isDeleted themselves.
    const auto deleted = runTask(workspaces().getById(QStringLiteral("t2")));
    ASSERT_TRUE(deleted.has_value());
    EXPECT_TRUE(deleted->isDeleted);
    EXPECT_EQ(deleted->deletedAt->toSecsSinceEpoch(), 1'700'000'000);
    EXPECT_EQ(deleted->updatedAt.toSecsSinceEpoch(), 1'700'000'000);
    EXPECT_EQ(runTask(workspaces().markDeleted(QStringLiteral("missing"), at)), 0);
}

TEST_F(WorkspacesDaoTest, MarkDeletedChangesOnlyTheTombstoneAndTimes) {
    addWorkspace(QStringLiteral("t1"), QStringLiteral("team"), QStringLiteral("Team"));
    // Sets recognisable values in columns that marking must leave alone. The version has to stay 7
    // below, so marking a workspace does not itself raise it.
    runTask(database().execute(
        QStringLiteral("UPDATE workspaces SET version = 7, max_team_size = 9 WHERE id = 't1'")));
    runTask(workspaces().markDeleted(QStringLiteral("t1"), QDateTime::fromSecsSinceEpoch(5000, Qt::UTC)));
    // The one time passed in lands in both deleted_at and updated_at, stored as whole seconds:
    // 5000 and 5000.
    EXPECT_EQ(
        rows(QStringLiteral("SELECT kind, name, owner_id, max_team_size, is_deleted, deleted_at, updated_at, "
                            "version FROM workspaces WHERE id = 't1'")),
        QStringList{QStringLiteral("team|Team|owner|9|1|5000|5000|7")});
}

TEST_F(WorkspacesDaoTest, PersonalWorkspaceIsTheOwnersLiveOne) {
    const auto guest = runTask(workspaces().getPersonalByOwnerId(kGuest));
    ASSERT_TRUE(guest.has_value()); // made with the database
    EXPECT_EQ(guest->id, kGuest);

    addWorkspace(QStringLiteral("p1"), QStringLiteral("personal"), std::nullopt, QStringLiteral("u1"));
    auto watch = workspaces().watchPersonalByOwnerId(QStringLiteral("u1"));
    waitForRuns(*watch, 1);
    // There are two levels of optional: the outer one says that a run has delivered a result, the
    // inner one whether that result holds a row.
    ASSERT_TRUE(watch->value()->has_value());
    EXPECT_EQ((*watch->value())->id, QStringLiteral("p1"));

    // Marking the row makes the owner lookup empty in both its forms, while the lookup by id still
    // finds it.
    runTask(workspaces().markDeleted(QStringLiteral("p1"), clock.now()));
    waitForRuns(*watch, 2);
    EXPECT_FALSE(watch->value()->has_value());
    EXPECT_FALSE(runTask(workspaces().getPersonalByOwnerId(QStringLiteral("u1"))).has_value());
    EXPECT_TRUE(runTask(workspaces().getById(QStringLiteral("p1"))).has_value());
}

// Two live personal workspaces of one owner come from the data (sync, an old file), not from a caller's
// mistake: the read fails as a database failure, which a repository reports as its own error.
TEST_F(WorkspacesDaoTest, ASingleReadOverTwoRowsIsADatabaseFailure) {
    // Both inserts succeed, so the table itself does not keep an owner to one live personal
    // workspace; the read has to notice the second row.
    addWorkspace(QStringLiteral("p1"), QStringLiteral("personal"), std::nullopt, QStringLiteral("u1"));
    addWorkspace(QStringLiteral("p2"), QStringLiteral("personal"), std::nullopt, QStringLiteral("u1"));
    EXPECT_THROW(
        {
            try {
                runTask(workspaces().getPersonalByOwnerId(QStringLiteral("u1")));
            } catch (...) {
                // Has to be called inside the catch block: it is given just a message and a target
                // type, so it works on the exception being handled.
                qm::rethrowWrapped<qm::DatabaseException>(QStringLiteral("Failed to get personal workspace"));
            }
        },
        qm::DatabaseException);

    auto watch = workspaces().watchPersonalByOwnerId(QStringLiteral("u1"));
    waitForRuns(*watch, 1);
    // A failed query counts as a run and leaves its exception in the watch instead of throwing
    // from waitForRuns. It is the bare DatabaseError, as nothing has wrapped it here.
    ASSERT_TRUE(watch->error());
    EXPECT_THROW(std::rethrow_exception(watch->error()), qm::DatabaseError);
}

TEST_F(WorkspacesDaoTest, WatchByIdFollowsTheRow) {
    // Watching an id that has no row yet is allowed: the first run gives an empty result, and the
    // later insert triggers the second.
    auto watch = workspaces().watchById(QStringLiteral("t1"));
    waitForRuns(*watch, 1);
    EXPECT_FALSE(watch->value()->has_value());
    addWorkspace(QStringLiteral("t1"), QStringLiteral("team"), QStringLiteral("Team"));
    waitForRuns(*watch, 2);
    ASSERT_TRUE(watch->value()->has_value());
    EXPECT_EQ((*watch->value())->name, QStringLiteral("Team"));
}

TEST_F(WorkspacesDaoTest, UpsertFromTheMapperWritesNullNamesAndKeepsDeletedAt) {
    addWorkspace(QStringLiteral("t1"), QStringLiteral("team"), QStringLiteral("Old name"));
    runTask(workspaces().markDeleted(QStringLiteral("t1"), QDateTime::fromSecsSinceEpoch(4000, Qt::UTC)));

    // Differs from the stored row in name, owner and deleted flag, and gives no deletion time.
    // That shows which columns an upsert overwrites and which it leaves.
    const qm::WorkspaceEntity fetched({.id = QStringLiteral("t1"),
                                       .kind = QStringLiteral("team"),
                                       .name = std::nullopt,
                                       .ownerId = QStringLiteral("u9"),
                                       .maxTeamSize = 10,
                                       .isDeleted = false,
                                       .createdAt = QDateTime::fromSecsSinceEpoch(100, Qt::UTC),
                                       .updatedAt = QDateTime::fromSecsSinceEpoch(200, Qt::UTC),
                                       .version = 2,
                                       .role = QStringLiteral("owner"),
                                       .memberCount = 3});
    runTask(workspaces().upsertWorkspace(qm::WorkspaceMapper::toCompanion(fetched)));
    // The old name gives way to NULL and is_deleted returns to 0, but deleted_at keeps 4000. A row
    // can therefore be live by its flag and still carry a deletion time.
    EXPECT_EQ(
        rows(QStringLiteral("SELECT kind, name, owner_id, max_team_size, is_deleted, deleted_at, created_at, "
                            "updated_at, version FROM workspaces WHERE id = 't1'")),
        QStringList{QStringLiteral("team|NULL|u9|10|0|4000|100|200|2")});
}

TEST_F(WorkspacesDaoTest, MembersAreListedByJoinTimeAndUpsertedOnTheirKey) {
    addWorkspace(QStringLiteral("t1"), QStringLiteral("team"), QStringLiteral("Team"));
    auto empty = members().watchMembers(QStringLiteral("t1"));
    waitForRuns(*empty, 1);
    // No members is an ordinary result, an empty list, and differs from a watch that has not
    // delivered yet.
    ASSERT_TRUE(empty->value().has_value());
    EXPECT_TRUE(empty->value()->empty());

    addMember(QStringLiteral("t1"), QStringLiteral("late"), 300);
    addMember(QStringLiteral("t1"), QStringLiteral("early"), 100, QStringLiteral("owner"));
    // Workspace t2 is never created in this test, yet its member is stored. It joined at 50 as
    // well, so a missing workspace filter would show up in the list.
    addMember(QStringLiteral("t2"), QStringLiteral("elsewhere"), 50);
    addMember(QStringLiteral("t1"), QStringLiteral("late"), 50); // same key: the row is updated, not added
    const auto listed = members().watchMembers(QStringLiteral("t1"));
    waitForRuns(*listed, 1);
    // The second upsert moved "late" from 300 to 50, which is now ahead of "early" at 100.
    EXPECT_EQ(memberIds(*listed->value()),
              (QStringList{QStringLiteral("late:member"), QStringLiteral("early:owner")}));
    // Four upserts leave three rows: late, early and elsewhere.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM team_members")), QStringLiteral("3"));

    EXPECT_EQ(runTask(members().removeMember(QStringLiteral("t1"), QStringLiteral("nobody"))), 0);
    EXPECT_EQ(runTask(members().removeMember(QStringLiteral("t1"), QStringLiteral("late"))), 1);
    // Only "early" is left in t1 by now, so one row goes. The final count of 1 is the member of
    // t2, which must survive.
    EXPECT_EQ(runTask(members().removeAllForWorkspace(QStringLiteral("t1"))), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM team_members")), QStringLiteral("1"));
}

TEST_F(WorkspacesDaoTest, UpsertMembersWritesTheListInOneNotification) {
    addWorkspace(QStringLiteral("t1"), QStringLiteral("team"), QStringLiteral("Team"));
    auto watch = members().watchMembers(QStringLiteral("t1"));
    waitForRuns(*watch, 1);

    std::vector<qm::TeamMembersCompanion> batch;
    for (int i = 0; i < 3; ++i) {
        const qm::TeamMemberEntity member({.workspaceId = QStringLiteral("t1"),
                                           .userId = QStringLiteral("u%1").arg(i),
                                           .role = QStringLiteral("member"),
                                           .joinedAt = QDateTime::fromSecsSinceEpoch(1000 + i, Qt::UTC),
                                           .displayName = QStringLiteral("never stored")});
        batch.push_back(qm::TeamMemberMapper::toCompanion(member));
    }
    runTask(members().upsertMembers(batch));
    waitForRuns(*watch, 2);
    // Reaching run 2 does not rule out a third, so pending work is let through before the count is
    // compared. Three separate notifications could otherwise go unnoticed.
    settle(database());
    EXPECT_EQ(watch->runCount(), 2);
    EXPECT_EQ(watch->value()->size(), 3u);

    // An invalid row stops the whole list before anything is written.
    qm::TeamMembersCompanion broken =
        qm::TeamMembersCompanion::insert(QStringLiteral("t1"), QStringLiteral("u9"));
    // An explicit null, which is not the same as leaving the role unset as the u8 row does.
    broken.role = qm::Value<QString>::null();
    std::vector<qm::TeamMembersCompanion> withBroken{
        qm::TeamMembersCompanion::insert(QStringLiteral("t1"), QStringLiteral("u8")), broken};
    // The u8 row stands before the broken one, so a count still at 3 shows that rows ahead of the
    // failure were not written either.
    EXPECT_THROW(runTask(members().upsertMembers(withBroken)), qm::InvalidDataError);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM team_members")), QStringLiteral("3"));
}

TEST_F(WorkspacesDaoTest, DeletingAWorkspaceRowWakesMemberWatchersButMarkingItDoesNot) {
    addWorkspace(QStringLiteral("t1"), QStringLiteral("team"), QStringLiteral("Team"));
    addMember(QStringLiteral("t1"), QStringLiteral("u1"), 100);
    auto watch = members().watchMembers(QStringLiteral("t1"));
    waitForRuns(*watch, 1);

    // Marking updates the workspace row alone, so the member watch must stay at its first run.
    runTask(workspaces().markDeleted(QStringLiteral("t1"), clock.now()));
    settle(database());
    EXPECT_EQ(watch->runCount(), 1);

    // The statement names only workspaces, yet the member watch must run again: a deleted
    // workspace row counts as a change to team_members as well.
    runTask(database().execute(QStringLiteral("DELETE FROM workspaces WHERE id = 't1'")));
    waitForRuns(*watch, 2);
    EXPECT_EQ(watch->runCount(), 2);
}
