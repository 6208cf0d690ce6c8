// The members of one team as the team screens list them.

#include "live_workspace_repository.h"

#include "domain/entities/user_entity.h"
#include "presentation/state/current_user.h"
#include "presentation/state/team_members_model.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qmtest {
namespace {

const QString kTeam = QStringLiteral("team-a");
const QString kMe = QStringLiteral("user-me");

// Finds the role number from its name, as QML does, so the tests depend on the names and not on
// the enum values.
QVariant cell(const qm::TeamMembersModel& model, int row, const char* role) {
    return model.data(model.index(row), model.roleNames().key(role));
}

class TeamMembersModelTest : public ::testing::Test {
protected:
    // The second member has no display name or join time, and the third belongs to another team,
    // so it must not appear in the lists below.
    void SetUp() override {
        repo.putMember(qm::TeamMemberEntity({.workspaceId = kTeam,
                                             .userId = kMe,
                                             .role = QStringLiteral("owner"),
                                             .joinedAt = QDateTime::fromSecsSinceEpoch(100, Qt::UTC),
                                             .displayName = QStringLiteral("Me")}));
        repo.putMember(qm::TeamMemberEntity(
            {.workspaceId = kTeam, .userId = QStringLiteral("other"), .role = QStringLiteral("viewer")}));
        repo.putMember(qm::TeamMemberEntity({.workspaceId = QStringLiteral("team-b"),
                                             .userId = QStringLiteral("elsewhere"),
                                             .role = "editor"}));
    }

    LiveWorkspaceRepository repo;
    qm::CurrentUser user;
};

TEST_F(TeamMembersModelTest, ListsTheTeamsMembersWithTheirRoles) {
    user.setId(kMe);
    // The user and the members are in place before the model is made, so its rows can be checked
    // without running an event loop.
    qm::TeamMembersModel model(kTeam, repo, user);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(cell(model, 0, "userId").toString(), kMe);
    EXPECT_EQ(cell(model, 0, "role").toString(), QStringLiteral("owner"));
    EXPECT_EQ(cell(model, 0, "displayName").toString(), QStringLiteral("Me"));
    // No email was given for this member, and the model shows that as empty text.
    EXPECT_TRUE(cell(model, 0, "email").toString().isEmpty());
    EXPECT_EQ(cell(model, 0, "joinedAt").toDateTime(), QDateTime::fromSecsSinceEpoch(100, Qt::UTC));
    EXPECT_TRUE(cell(model, 0, "isSelf").toBool());
    EXPECT_EQ(cell(model, 1, "role").toString(), QStringLiteral("viewer"));
    EXPECT_FALSE(cell(model, 1, "isSelf").toBool());
    // With two members, row 2 is the first one past the end; it must give an invalid value and not
    // read outside the list.
    EXPECT_FALSE(cell(model, 2, "userId").isValid()) << "no row past the end";
}

TEST_F(TeamMembersModelTest, StatusForEachKindOfUserAndRead) {
    struct Case {
        const char* name;
        std::optional<QString> user;
        bool loaded;
        bool failed;
        bool loading;
        bool failedShown;
        int rows;
    };
    // Without a signed-in user, or with the guest, the model stays empty and is neither loading
    // nor failed, although the repository has members ready. A failed read is not shown as loading
    // either.
    const QList<Case> cases{
        {"nobody signed in: no lists", std::nullopt, true, false, false, false, 0},
        {"guest: no lists", qm::kGuestUserId, true, false, false, false, 0},
        {"still loading", kMe, false, false, true, false, 0},
        {"failed read", kMe, true, true, false, true, 0},
        {"loaded", kMe, true, false, false, false, 2},
    };
    for (const Case& c : cases) {
        // The repository looks at both switches when the members are asked for, so they have to be
        // set before the model is built.
        repo.membersLoaded = c.loaded;
        repo.failMembers = c.failed;
        // A new user object for each case, so that no id is left over from the previous one.
        qm::CurrentUser caseUser;
        caseUser.setId(c.user);
        qm::TeamMembersModel model(kTeam, repo, caseUser);
        EXPECT_EQ(model.isLoading(), c.loading) << c.name;
        EXPECT_EQ(model.isFailed(), c.failedShown) << c.name;
        EXPECT_EQ(model.count(), c.rows) << c.name;
    }
}

// The model starts with no user and therefore no rows; the same object must then follow each
// change of id.
TEST_F(TeamMembersModelTest, AChangeOfUserReadsTheMembersAgain) {
    qm::TeamMembersModel model(kTeam, repo, user);
    QSignalSpy counted(&model, &qm::TeamMembersModel::countChanged);
    EXPECT_EQ(model.count(), 0);
    user.setId(kMe);
    EXPECT_EQ(model.count(), 2);
    // Going from 0 to 2 rows is announced once, not once for each member.
    EXPECT_EQ(counted.count(), 1);
    // Changing to the guest has to remove the rows of the user before.
    user.setId(qm::kGuestUserId);
    EXPECT_EQ(model.count(), 0);
}

} // namespace
} // namespace qmtest
