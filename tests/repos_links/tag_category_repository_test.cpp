/*
 * Checks the tag and category repositories against rows that the inherited helpers insert straight
 * into the test's database, so a read is tested without relying on the repository's own writes.
 * Both fixtures let the base class set up first and then build one repository over the matching
 * DAO of that same database. One-shot calls go through runTask, which hands back their result;
 * watched lists go through waitForValue, which runs the event loop until a predicate holds. That
 * predicate has to describe the state after the change, because an earlier value of the watch
 * could otherwise satisfy it.
 */
#include "repos_links_fixture.h"

#include "core/errors/app_exception.h"
#include "data/database/daos/categories_dao.h"
#include "data/repositories/category_repository_impl.h"
#include "data/repositories/tag_repository_impl.h"
#include "support/run_task.h"

namespace qmtest {
namespace {

class TagRepositoryTest : public ReposLinksTest {
protected:
    void SetUp() override {
        // Has to come first: the next line dereferences `db`, which belongs to the base fixture.
        ReposLinksTest::SetUp();
        tags = std::make_unique<qm::TagRepositoryImpl>(db->tagsDao());
    }
    std::unique_ptr<qm::TagRepositoryImpl> tags;
};

// The name starts with a non-ASCII letter on purpose: folding only A to Z would leave "Ü" and "ü"
// different and miss the tag.
TEST_F(TagRepositoryTest, FindByNameIgnoresCaseButNeverFindsAnotherUsersTag) {
    insertTag(QStringLiteral("mine"), kUser, kTeam, QStringLiteral("Über Reading"));
    insertTag(QStringLiteral("theirs"), kOtherUser, QStringLiteral("ws-x"), QStringLiteral("shared"));
    const auto found = runTask(tags->findByName(QStringLiteral("ÜBER reading"), kUser));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id(), QStringLiteral("mine"));
    EXPECT_EQ(found->linkCount(), 0);
    EXPECT_FALSE(runTask(tags->findByName(QStringLiteral("shared"), kUser)));
}

TEST_F(TagRepositoryTest, SearchTrimsAndFoldsTheQueryWithinItsScope) {
    insertTag(QStringLiteral("a"), kUser, kTeam, QStringLiteral("Machine Learning"));
    insertTag(QStringLiteral("b"), kOtherUser, kTeam, QStringLiteral("learning rust"));
    insertTag(QStringLiteral("c"), kOtherUser, std::nullopt, QStringLiteral("deep learning"));
    insertTag(QStringLiteral("d"), kUser, kTeam, QStringLiteral("learned"), true);
    // Keeps the order of the result, so comparing with a QStringList checks the order as well as
    // the content.
    const auto names = [](const QList<qm::TagEntity>& list) {
        QStringList out;
        for (const auto& tag : list)
            out << tag.name();
        return out;
    };
    EXPECT_EQ(names(runTask(tags->searchTags(QStringLiteral("  LEARNING "), kUser, false, kTeam))),
              (QStringList{QStringLiteral("Machine Learning"), QStringLiteral("learning rust")}));
    // With the flag set, the workspace no longer limits the search: "c", which has another owner
    // and no workspace, joins "a" and "b" to make 3.
    EXPECT_EQ(names(runTask(tags->searchTags(QStringLiteral("learning"), kUser, true, kTeam))).size(), 3);
    // Without a workspace the search falls back to the user's own tags, whichever workspace they
    // are in: "a" is found although it belongs to kTeam, and the other user's "b" and "c" are not.
    EXPECT_EQ(names(runTask(tags->searchTags(QStringLiteral("learning"), kUser, false, std::nullopt))),
              QStringList{QStringLiteral("Machine Learning")});
}

TEST_F(TagRepositoryTest, LinkTagSetsAreExactAndAttachingTwiceKeepsOneRow) {
    insertLink(QStringLiteral("l"), kUser, kTeam);
    insertTag(QStringLiteral("a"), kUser, kTeam, QStringLiteral("a"));
    insertTag(QStringLiteral("b"), kUser, kTeam, QStringLiteral("b"));
    runTask(tags->addTagToLink(QStringLiteral("l"), QStringLiteral("a")));
    runTask(tags->addTagToLink(QStringLiteral("l"), QStringLiteral("a")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM link_tags")), 1);
    EXPECT_TRUE(runTask(tags->linkHasTag(QStringLiteral("l"), QStringLiteral("a"))));

    // Replaces the whole set: "a", attached above, is dropped because the new list names only "b".
    // An empty list, as below, detaches everything.
    runTask(tags->setTagsForLink(QStringLiteral("l"), {QStringLiteral("b")}));
    const auto onLink = runTask(tags->getByLinkId(QStringLiteral("l")));
    ASSERT_EQ(onLink.size(), 1);
    EXPECT_EQ(onLink[0].id(), QStringLiteral("b"));
    runTask(tags->setTagsForLink(QStringLiteral("l"), {}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM link_tags")), 0);

    try {
        // A repeat inside one list is an error, unlike a repeated addTagToLink. FAIL() is reached
        // only if nothing is thrown, and an exception of another type escapes the catch and fails
        // the test too.
        runTask(tags->setTagsForLink(QStringLiteral("l"), {QStringLiteral("a"), QStringLiteral("a")}));
        FAIL() << "a tag listed twice must fail";
    } catch (const qm::DatabaseException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Failed to set tags for link"));
    }
}

TEST_F(TagRepositoryTest, SavingOverADeletedTagOfTheSameNameRevivesIt) {
    insertTag(QStringLiteral("old"), kUser, kTeam, QStringLiteral("news"), true);
    const QString id = runTask(tags->save(qm::TagEntity({.id = QStringLiteral("new"),
                                                         .userId = kUser,
                                                         .name = QStringLiteral("news"),
                                                         .createdAt = clock.now(),
                                                         .workspaceId = kTeam})));
    // The returned id is that of the revived row, not the "new" that was passed in, so a caller
    // must go on with the returned one.
    EXPECT_EQ(id, QStringLiteral("old"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tags WHERE is_deleted = 0")), 1);
}

TEST_F(TagRepositoryTest, TheWatchedListFollowsNewTags) {
    insertTag(QStringLiteral("b"), kUser, kTeam, QStringLiteral("beta"));
    auto watch = tags->watchAll(false, kTeam);
    // Waiting for the first list before inserting again makes the second one an update of a
    // running watch, not its initial value.
    waitForValue<QList<qm::TagEntity>>(watch, [](const auto& l) { return l.size() == 1; });
    insertTag(QStringLiteral("a"), kUser, kTeam, QStringLiteral("alpha"));
    const auto& list = waitForValue<QList<qm::TagEntity>>(watch, [](const auto& l) { return l.size() == 2; });
    EXPECT_EQ(list[0].name(), QStringLiteral("alpha"));
}

class CategoryRepositoryTest : public ReposLinksTest {
protected:
    void SetUp() override {
        ReposLinksTest::SetUp();
        categories = std::make_unique<qm::CategoryRepositoryImpl>(db->categoriesDao());
    }
    void insertCategory(const QString& id, const QString& user, const QString& name) {
        qm::CategoriesCompanion row = qm::CategoriesCompanion::insert(name);
        row.id = id;
        row.userId = user;
        runTask(db->tables().insert(*db, row));
    }
    // Adds `n` links of kUser in kTeam to the category. The ids are built from the category, the
    // index and a "d" for deleted links: c4 gets c40d and c41d first, and c40 to c45 later without
    // a clash. A second call with the same category and flag would repeat ids.
    void linksOf(const QString& categoryId, int n, bool deleted = false) {
        for (int i = 0; i < n; ++i) {
            insertLink(categoryId + QString::number(i) + (deleted ? QStringLiteral("d") : QString()), kUser,
                       kTeam, 0, [&](qm::LinksCompanion& row) {
                           row.categoryId = categoryId;
                           row.isDeleted = deleted;
                       });
        }
    }
    std::unique_ptr<qm::CategoryRepositoryImpl> categories;
};

TEST_F(CategoryRepositoryTest, ListedByLinkCountThenByNameIgnoringCaseAndRecountedWhenLinksChange) {
    insertCategory(QStringLiteral("c1"), kUser, QStringLiteral("zeta"));
    insertCategory(QStringLiteral("c2"), kUser, QStringLiteral("Alpha"));
    insertCategory(QStringLiteral("c3"), kUser, QStringLiteral("beta"));
    insertCategory(QStringLiteral("c4"), kUser, QStringLiteral("empty"));
    linksOf(QStringLiteral("c1"), 5);
    linksOf(QStringLiteral("c2"), 3);
    linksOf(QStringLiteral("c3"), 3);
    // Deleted links must not count, so c4 is still listed, with 0.
    linksOf(QStringLiteral("c4"), 2, true);

    auto watch = categories->watchAll(kUser, {});
    const auto& list =
        waitForValue<QList<qm::CategoryEntity>>(watch, [](const auto& l) { return l.size() == 4; });
    // Copied into strings before more links are added, since `list` is a reference obtained from
    // the watch.
    QStringList order;
    for (const auto& category : list)
        order << category.name() + QLatin1Char('=') + QString::number(category.linkCount());
    EXPECT_EQ(order, (QStringList{QStringLiteral("zeta=5"), QStringLiteral("Alpha=3"),
                                  QStringLiteral("beta=3"), QStringLiteral("empty=0")}));

    // A new link changes only `links`: the counts still follow.
    linksOf(QStringLiteral("c4"), 6);
    // The six links are inserted one by one, so lists with lower counts may arrive first. At five,
    // "empty" would tie with "zeta" and already lead by name; asking for 6 waits for the final
    // count.
    const auto& after = waitForValue<QList<qm::CategoryEntity>>(
        watch, [](const auto& l) { return l.first().linkCount() == 6; });
    EXPECT_EQ(after.first().name(), QStringLiteral("empty"));
}

TEST_F(CategoryRepositoryTest, CountsInTheGivenWorkspaceAndNeverReadsAnotherUsersCategory) {
    insertCategory(QStringLiteral("c1"), kUser, QStringLiteral("mine"));
    insertCategory(QStringLiteral("c2"), kOtherUser, QStringLiteral("theirs"));
    linksOf(QStringLiteral("c1"), 2);
    insertLink(QStringLiteral("elsewhere"), kUser, QStringLiteral("ws-other"), 0,
               [](qm::LinksCompanion& row) { row.categoryId = QStringLiteral("c1"); });

    // getById takes no workspace and counts across them: 2 links in kTeam plus 1 in ws-other give
    // 3. The watch below is limited to kTeam and gives 2 for the same category.
    EXPECT_EQ(runTask(categories->getById(QStringLiteral("c1"), kUser))->linkCount(), 3);
    EXPECT_FALSE(runTask(categories->getById(QStringLiteral("c2"), kUser)));
    auto scoped = categories->watchAll(kUser, {kTeam, false});
    const auto& list =
        waitForValue<QList<qm::CategoryEntity>>(scoped, [](const auto& l) { return l.size() == 1; });
    EXPECT_EQ(list[0].linkCount(), 2);
}

} // namespace
} // namespace qmtest
