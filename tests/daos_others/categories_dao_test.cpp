/*
 * Checks how categories are listed, counted and looked up for one user. Rows are added through the
 * fixture and read through the DAO, either once or through a watch that runs again after a change.
 * Each test mixes in rows of other users, workspaces or deletion states, so a dropped filter
 * changes the result.
 */
#include "dao_test_fixture.h"

#include "data/database/daos/categories_dao.h"
#include "support/run_task.h"

using namespace qmtest;

namespace {

const QString U1 = QStringLiteral("user-1");
const QString U2 = QStringLiteral("user-2");
const QString W1 = QStringLiteral("ws-1");
const QString W2 = QStringLiteral("ws-2");

class CategoriesDaoTest : public DaoTest {
protected:
    qm::CategoriesDao& dao() { return database().categoriesDao(); }
};

// Keeps the order of the rows, so comparing the lists checks the sorting as well.
QStringList names(const std::vector<qm::Category>& categories) {
    QStringList out;
    for (const qm::Category& category : categories)
        out << category.name;
    return out;
}

} // namespace

TEST_F(CategoriesDaoTest, WatchListsTheUsersLiveCatalogueCategoriesBySortOrder) {
    // Sort orders are given out of sequence, and c3, c4 and c5 each fail one condition: in a
    // workspace, deleted, or owned by someone else.
    addCategory(QStringLiteral("c1"), QStringLiteral("Third"), U1, std::nullopt, 3);
    addCategory(QStringLiteral("c2"), QStringLiteral("First"), U1, std::nullopt, 1);
    addCategory(QStringLiteral("c3"), QStringLiteral("In a workspace"), U1, W1, 0);
    addCategory(QStringLiteral("c4"), QStringLiteral("Deleted"), U1, std::nullopt, 2, /*deleted=*/true);
    addCategory(QStringLiteral("c5"), QStringLiteral("Someone else's"), U2, std::nullopt, 2);

    auto watch = dao().watchAllCategories(U1);
    waitForRuns(*watch, 1);
    EXPECT_EQ(names(*watch->value()), (QStringList{QStringLiteral("First"), QStringLiteral("Third")}));

    // Added last but with sort order 2, so the new run has to place it between the other two.
    addCategory(QStringLiteral("c6"), QStringLiteral("Second"), U1, std::nullopt, 2);
    waitForRuns(*watch, 2);
    EXPECT_EQ(names(*watch->value()),
              (QStringList{QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third")}));
    EXPECT_EQ(dao().categories().name, QStringLiteral("categories"));
    EXPECT_EQ(dao().links().name, QStringLiteral("links"));
}

TEST_F(CategoriesDaoTest, LinkCountFollowsTheWorkspaceScope) {
    const QString cat = QStringLiteral("cat");
    addCategory(cat, QStringLiteral("News"), U1, std::nullopt, 0);
    // L1 to L3 count, depending on scope; L4, L5 and L6 each differ in one respect: deleted,
    // another user, another category.
    addLink(QStringLiteral("L1"), U1, W1, false, cat);
    addLink(QStringLiteral("L2"), U1, W2, false, cat);
    addLink(QStringLiteral("L3"), U1, std::nullopt, false, cat);
    addLink(QStringLiteral("L4"), U1, W1, /*deleted=*/true, cat);
    addLink(QStringLiteral("L5"), U2, W1, false, cat);
    addLink(QStringLiteral("L6"), U1, W1, false, QStringLiteral("other"));

    struct Case {
        std::optional<QString> workspaceId;
        bool includeNull;
        int expected;
    };
    // Without a workspace the null flag changes nothing. For W1 it decides whether L3 joins L1,
    // giving 2 instead of 1.
    const Case cases[] = {
        {std::nullopt, false, 3}, // the user's live links of every workspace, with or without one
        {std::nullopt, true, 3},  {W1, false, 1}, {W1, true, 2}, {QStringLiteral("ws-empty"), false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runTask(dao().getCategoryLinkCount(cat, U1, c.includeNull, c.workspaceId)), c.expected)
            << c.workspaceId.value_or(QStringLiteral("-")).toStdString() << " " << c.includeNull;
}

TEST_F(CategoriesDaoTest, GetByIdReturnsTheUsersCategoryEvenWhenDeleted) {
    addCategory(QStringLiteral("mine"), QStringLiteral("Mine"), U1, std::nullopt, 0, /*deleted=*/true);
    addCategory(QStringLiteral("theirs"), QStringLiteral("Theirs"), U2, std::nullopt, 0);
    const auto mine = runTask(dao().getCategoryById(QStringLiteral("mine"), U1));
    ASSERT_TRUE(mine.has_value());
    // Unlike the watched list, this lookup does not filter out tombstones, so callers must check
    // isDeleted themselves.
    EXPECT_TRUE(mine->isDeleted);
    EXPECT_FALSE(runTask(dao().getCategoryById(QStringLiteral("theirs"), U1)).has_value());
    EXPECT_FALSE(runTask(dao().getCategoryById(QStringLiteral("missing"), U1)).has_value());
}
