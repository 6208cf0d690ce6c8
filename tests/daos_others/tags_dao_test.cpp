/*
 * Checks the data access object for tags: lookup and search by name, the links between tags and
 * links, live queries, and saving a tag whose name a deleted tag still holds. Tests seed rows
 * through the fixture, call one operation and compare names, ids or raw rows. Where the number of
 * statements matters, the object is bound with on() to a CountingExecutor that wraps the real
 * database. Where notifications matter, a watch is first brought to its initial run, and later
 * runs are then counted against it.
 */
#include "counting_executor.h"
#include "dao_test_fixture.h"

#include "data/database/connection/database_error.h"
#include "data/database/daos/tags_dao.h"
#include "data/database/tables/table_access.h"
#include "support/run_task.h"

#include <algorithm>

using namespace qmtest;

namespace {

// Two users and two workspaces are enough to tell a filter by owner from a filter by workspace.
const QString U1 = QStringLiteral("user-1");
const QString U2 = QStringLiteral("user-2");
const QString W1 = QStringLiteral("ws-1");
const QString W2 = QStringLiteral("ws-2");

// Keeps the order of the result, so comparing with a list also checks the sorting of the query.
QStringList names(const std::vector<qm::Tag>& tags) {
    QStringList out;
    for (const qm::Tag& tag : tags)
        out << tag.name;
    return out;
}

// Sorts the ids, for queries whose result order is not part of what the test checks.
QStringList sortedIds(const std::vector<qm::Tag>& tags) {
    QStringList out;
    for (const qm::Tag& tag : tags)
        out << tag.id;
    out.sort();
    return out;
}

class TagsDaoTest : public DaoTest {
protected:
    qm::TagsDao& dao() { return database().tagsDao(); }

    // Every association as "link:tag", in insertion order.
    QStringList associations() {
        return rows(QStringLiteral("SELECT link_id || ':' || tag_id FROM link_tags ORDER BY rowid"));
    }

    // Re-runs when link_tags changes. Its run count shows how many notifications a write caused,
    // and the rows it delivers are not looked at.
    std::unique_ptr<qm::QueryWatch<std::vector<qm::LinkTag>>> watchLinkTags() {
        return qm::TableAccess::watch<qm::LinkTagsTable>(database(),
                                                         QStringLiteral("SELECT * FROM link_tags"));
    }
};

} // namespace

// Comparing addresses shows that repeated calls return the same object and not an equal copy.
TEST_F(TagsDaoTest, TheDatabaseMakesEachDataAccessObjectOnce) {
    EXPECT_EQ(&database().tagsDao(), &database().tagsDao());
    EXPECT_EQ(&database().categoriesDao(), &database().categoriesDao());
    EXPECT_EQ(&database().workspacesDao(), &database().workspacesDao());
    EXPECT_EQ(&database().teamMembersDao(), &database().teamMembersDao());
    EXPECT_EQ(&database().syncMetaDao(), &database().syncMetaDao());
    EXPECT_EQ(&database().devicesDao(), &database().devicesDao());
    EXPECT_EQ(&database().apiCallLogDao(), &database().apiCallLogDao());
    EXPECT_EQ(&dao().attachedDatabase(), &database());
    EXPECT_EQ(dao().tags().name, QStringLiteral("tags"));
    EXPECT_EQ(dao().linkTags().name, QStringLiteral("link_tags"));
}

// The second add is accepted silently and leaves one row. Removal returns the number of rows
// deleted, 1 and then 0, so a caller can tell whether the association was there.
TEST_F(TagsDaoTest, AddingAnAssociationTwiceKeepsOneRowAndRemovingReportsTheCount) {
    addLink(QStringLiteral("L1"), U1, W1);
    addTag(QStringLiteral("T1"), QStringLiteral("t"), U1, W1);
    EXPECT_FALSE(runTask(dao().linkHasTag(QStringLiteral("L1"), QStringLiteral("T1"))));
    runTask(dao().addTagToLink(QStringLiteral("L1"), QStringLiteral("T1")));
    runTask(dao().addTagToLink(QStringLiteral("L1"), QStringLiteral("T1")));
    EXPECT_TRUE(runTask(dao().linkHasTag(QStringLiteral("L1"), QStringLiteral("T1"))));
    EXPECT_EQ(associations(), QStringList{QStringLiteral("L1:T1")});

    EXPECT_EQ(runTask(dao().removeTagFromLink(QStringLiteral("L1"), QStringLiteral("T1"))), 1);
    EXPECT_EQ(runTask(dao().removeTagFromLink(QStringLiteral("L1"), QStringLiteral("T1"))), 0);
    EXPECT_FALSE(runTask(dao().linkHasTag(QStringLiteral("L1"), QStringLiteral("T1"))));
}

// The lookup is by whole name within one user's tags, whatever their workspace and whether or not
// they are deleted. "ÜBER" finds "über" and not "Überall", because a prefix is no match.
TEST_F(TagsDaoTest, FindTagByNameFoldsBothSidesInEveryScript) {
    addTag(QStringLiteral("t-invalid"), QStringLiteral("invalid-link"), U1, W1, /*deleted=*/true);
    addTag(QStringLiteral("t-ueberall"), QStringLiteral("Überall"), U1, W1);
    addTag(QStringLiteral("t-ueber"), QStringLiteral("über"), U1, W2);
    addTag(QStringLiteral("t-plain"), QStringLiteral("Plain"), U1, W2);
    addTag(QStringLiteral("t-other"), QStringLiteral("Other"), U2, W1);
    addTag(QStringLiteral("t-moscow"), QStringLiteral("Москва"), U1, std::nullopt);

    // An empty expectedId means that the lookup must find nothing.
    struct Case {
        const char* name;
        QString userId;
        std::optional<QString> expectedId;
    };
    const Case cases[] = {
        {"INVALID-LINK", U1, QStringLiteral("t-invalid")}, // deleted rows count
        {"invalid-link", U2, std::nullopt},                // only the given user's tags
        {"überall", U1, QStringLiteral("t-ueberall")},     // the stored Ü is folded like the argument
        {"Überall", U1, QStringLiteral("t-ueberall")},     // ...and the very same text finds itself
        {"ÜBER", U1, QStringLiteral("t-ueber")},           // the argument is lower-cased in full
        {"Москва", U1, QStringLiteral("t-moscow")},
        {"МОСКВА", U1, QStringLiteral("t-moscow")},
        {"pLAIN", U1, QStringLiteral("t-plain")}, // any workspace of the user
        {"Other", U1, std::nullopt},
    };
    for (const Case& c : cases) {
        // The case names are UTF-8 literals with letters outside Latin-1, so they have to be
        // decoded as UTF-8.
        const std::optional<qm::Tag> found =
            runTask(dao().findTagByName(QString::fromUtf8(c.name), c.userId));
        EXPECT_EQ(found ? std::optional<QString>(found->id) : std::nullopt, c.expectedId) << c.name;
    }
}

// Here the workspace decides and not the owner: "Foo" belongs to the second user and is deleted,
// and is still found. The same name asked for in the other workspace gives nothing.
TEST_F(TagsDaoTest, FindTagByNameInWorkspaceIncludesDeletedTagsOfEveryUser) {
    addTag(QStringLiteral("t1"), QStringLiteral("Foo"), U2, W1, /*deleted=*/true);
    addTag(QStringLiteral("t2"), QStringLiteral("Élysée"), U1, W1);
    const auto inW1 = runTask(dao().findTagByNameInWorkspace(QStringLiteral("FOO"), W1));
    ASSERT_TRUE(inW1.has_value());
    EXPECT_EQ(inW1->id, QStringLiteral("t1"));
    EXPECT_TRUE(inW1->isDeleted);
    EXPECT_FALSE(runTask(dao().findTagByNameInWorkspace(QStringLiteral("foo"), W2)).has_value());
    const auto accented = runTask(dao().findTagByNameInWorkspace(QStringLiteral("ÉLYSÉE"), W1));
    ASSERT_TRUE(accented.has_value());
    EXPECT_EQ(accented->id, QStringLiteral("t2"));
}

// Unlike the lookup by name, the search matches any part of a name: "МОСК" finds the beginning of
// "Москва" and "lysée" the middle of "ÉLYSÉE".
TEST_F(TagsDaoTest, SearchFoldsLettersOfEveryScriptOnBothSides) {
    addTag(QStringLiteral("1"), QStringLiteral("Москва"), U1, W1);
    addTag(QStringLiteral("2"), QStringLiteral("Über"), U1, W1);
    addTag(QStringLiteral("3"), QStringLiteral("ÉLYSÉE"), U1, W1);
    addTag(QStringLiteral("4"), QStringLiteral("Plain"), U1, W1);
    struct Case {
        const char* text;
        QStringList expected;
    };
    const Case cases[] = {
        {"москва", {"Москва"}}, {"МОСК", {"Москва"}},  {"Москва", {"Москва"}}, {"über", {"Über"}},
        {"ÜBER", {"Über"}},     {"lysée", {"ÉLYSÉE"}}, {"élysée", {"ÉLYSÉE"}}, {"PLAIN", {"Plain"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(runTask(dao().searchTags(QString::fromUtf8(c.text), U1, W1, false))), c.expected)
            << c.text;
}

// The text is trimmed at both ends, including the tab and the no-break space, and becomes "foo".
// It then matches "foo", "Food" and "xfoox", while "FOO gone" is left out as deleted. In binary
// order capitals come before small letters, so "Food" precedes "foo".
TEST_F(TagsDaoTest, SearchTrimsLowerCasesHidesDeletedAndSortsByBinaryName) {
    addTag(QStringLiteral("a"), QStringLiteral("foo"), U1, W1);
    addTag(QStringLiteral("b"), QStringLiteral("Food"), U1, W1);
    addTag(QStringLiteral("c"), QStringLiteral("xfoox"), U2, W1);
    addTag(QStringLiteral("d"), QStringLiteral("bar"), U1, W1);
    addTag(QStringLiteral("e"), QStringLiteral("FOO gone"), U1, W1, /*deleted=*/true);
    const auto found = runTask(dao().searchTags(QStringLiteral(" \t Foo \u00a0"), U1, W1, false));
    EXPECT_EQ(names(found),
              (QStringList{QStringLiteral("Food"), QStringLiteral("foo"), QStringLiteral("xfoox")}));
}

// Without a workspace the search covers the user's own tags everywhere, including those with no
// workspace, and the flag changes nothing. With a workspace it covers that workspace's tags of
// both users, and the flag adds the tags that have none: for the first workspace, alpha1 and
// alpha3 become alpha1, alpha3, alpha4 and alpha5.
TEST_F(TagsDaoTest, SearchScopeFollowsWorkspaceAndIncludeNullFlag) {
    addTag(QStringLiteral("1"), QStringLiteral("alpha1"), U1, W1);
    addTag(QStringLiteral("2"), QStringLiteral("alpha2"), U1, W2);
    addTag(QStringLiteral("3"), QStringLiteral("alpha3"), U2, W1);
    addTag(QStringLiteral("4"), QStringLiteral("alpha4"), U2, std::nullopt);
    addTag(QStringLiteral("5"), QStringLiteral("alpha5"), U1, std::nullopt);
    addTag(QStringLiteral("6"), QStringLiteral("alpha6"), U2, W2);

    struct Case {
        const char* text;
        std::optional<QString> workspaceId;
        bool includeNull;
        QStringList expected;
    };
    const Case cases[] = {
        {"ALPHA", std::nullopt, false, {"alpha1", "alpha2", "alpha5"}}, // the user's tags of every workspace
        {"ALPHA", std::nullopt, true, {"alpha1", "alpha2", "alpha5"}},
        {"ALPHA", W1, false, {"alpha1", "alpha3"}}, // the workspace's tags of every user
        {"ALPHA", W1, true, {"alpha1", "alpha3", "alpha4", "alpha5"}},
        {"   ", W2, false, {"alpha2", "alpha6"}}, // a blank text matches everything in scope
        {"", W2, true, {"alpha2", "alpha4", "alpha5", "alpha6"}},
    };
    for (const Case& c : cases) {
        const auto found =
            runTask(dao().searchTags(QString::fromUtf8(c.text), U1, c.workspaceId, c.includeNull));
        // The message names text, workspace and flag, since several cases share the same text.
        EXPECT_EQ(names(found), c.expected)
            << c.text << " " << c.workspaceId.value_or(QStringLiteral("-")).toStdString() << " "
            << c.includeNull;
    }
}

// In SQL LIKE, % stands for any run of characters and _ for any single one, so a typed text has to
// be escaped. Otherwise "a_b" would also find "axb", and "50%" would also find "500". The
// backslash is searched for as an ordinary character too.
TEST_F(TagsDaoTest, SearchTakesLikeWildcardsInTheTextLiterally) {
    const QStringList stored{QStringLiteral("50%"),     QStringLiteral("500"),  QStringLiteral("a_b"),
                             QStringLiteral("axb"),     QStringLiteral("c\\d"), QStringLiteral("cxd"),
                             QStringLiteral("100%_off")};
    // The position in the list serves as the tag id; the expectations compare names.
    for (qsizetype i = 0; i < stored.size(); ++i)
        addTag(QString::number(i), stored[i], U1, W1);

    struct Case {
        const char* text;
        QStringList expected;
    };
    const Case cases[] = {
        {"50%", {"50%"}}, {"a_b", {"a_b"}},      {"%", {"100%_off", "50%"}}, {"_", {"100%_off", "a_b"}},
        {"\\", {"c\\d"}}, {"0%_", {"100%_off"}}, {"x", {"axb", "cxd"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(runTask(dao().searchTags(QString::fromUtf8(c.text), U1, W1, false))), c.expected)
            << c.text;
}

// A live list shows the tags of the workspace that are not deleted, whoever owns them. With the
// flag set it also shows tags without a workspace, which adds "c". The tag "d" of the other
// workspace appears in neither list.
TEST_F(TagsDaoTest, WatchAllTagsListsLiveTagsOfTheWorkspaceAndFollowsWrites) {
    addTag(QStringLiteral("1"), QStringLiteral("b"), U1, W1);
    addTag(QStringLiteral("2"), QStringLiteral("a"), U1, W1, /*deleted=*/true);
    addTag(QStringLiteral("3"), QStringLiteral("c"), U2, std::nullopt);
    addTag(QStringLiteral("4"), QStringLiteral("d"), U1, W2);

    auto scoped = dao().watchAllTags(false, W1);
    auto withNull = dao().watchAllTags(true, W1);
    // The first results arrive asynchronously, so value() is not read before one run has
    // completed.
    waitForRuns(*scoped, 1);
    waitForRuns(*withNull, 1);
    EXPECT_EQ(names(*scoped->value()), QStringList{QStringLiteral("b")});
    EXPECT_EQ(names(*withNull->value()), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));

    // "B" is accepted next to "b" because names are unique by exact text, and it is listed first
    // because of the binary order.
    qm::TagsCompanion row = qm::TagsCompanion::insert(QStringLiteral("B"));
    row.workspaceId = W1;
    runTask(dao().insertTag(row));
    waitForRuns(*scoped, 2);
    EXPECT_EQ(names(*scoped->value()), (QStringList{QStringLiteral("B"), QStringLiteral("b")}));
}

// The ids are bound as parameters, at most 400 to a statement, so 401 ids need a second statement
// for the last one. Results of both have to end up in the same map.
TEST_F(TagsDaoTest, TagsByLinkIdsReads401IdsInTwoChunks) {
    QStringList ids;
    for (int i = 0; i < 401; ++i) {
        // Pads to three digits, so 7 becomes "L007" and the ids run from L000 to L400.
        ids << QStringLiteral("L%1").arg(i, 3, 10, QLatin1Char('0'));
        addLink(ids.back(), U1, W1);
    }
    addTag(QStringLiteral("A"), QStringLiteral("a"), U1, W1);
    addTag(QStringLiteral("B"), QStringLiteral("b"), U1, W1, /*deleted=*/true);
    attach(QStringLiteral("L000"), QStringLiteral("A"));
    attach(QStringLiteral("L200"), QStringLiteral("A"));
    attach(QStringLiteral("L200"), QStringLiteral("B"));
    attach(QStringLiteral("L400"), QStringLiteral("B")); // only in the second chunk

    // Binding through on() sends this call's statements through the counter, while the fixture's
    // own seeding is not counted.
    CountingExecutor counter(database());
    const auto byLink = runTask(dao().on(counter).tagsByLinkIds(ids));
    ASSERT_EQ(counter.sql.size(), 2);
    // There is one placeholder for each id, so counting question marks gives the size of the
    // chunk.
    EXPECT_EQ(counter.sql[0].count(QLatin1Char('?')), 400);
    EXPECT_EQ(counter.sql[1].count(QLatin1Char('?')), 1);

    EXPECT_EQ(byLink.size(), 3); // links without tags get no entry
    EXPECT_EQ(sortedIds(byLink.value(QStringLiteral("L000"))), QStringList{QStringLiteral("A")});
    EXPECT_EQ(sortedIds(byLink.value(QStringLiteral("L200"))),
              (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(sortedIds(byLink.value(QStringLiteral("L400"))), QStringList{QStringLiteral("B")});

    // An empty list is answered without a statement and gives an empty map.
    CountingExecutor idle(database());
    EXPECT_TRUE(runTask(dao().on(idle).tagsByLinkIds({})).isEmpty());
    EXPECT_TRUE(idle.sql.isEmpty());
}

// 400 different ids plus a repeated one make 401 entries. Because repeats are dropped before the
// list is split, one statement is enough, and the tag is listed once for its link.
TEST_F(TagsDaoTest, TagsByLinkIdsReadsARepeatedIdOnce) {
    QStringList ids;
    for (int i = 0; i < 400; ++i)
        ids << QStringLiteral("L%1").arg(i, 3, 10, QLatin1Char('0'));
    ids << QStringLiteral("L000"); // the copy would fall into a second chunk
    addLink(QStringLiteral("L000"), U1, W1);
    addTag(QStringLiteral("A"), QStringLiteral("a"), U1, W1);
    attach(QStringLiteral("L000"), QStringLiteral("A"));

    CountingExecutor counter(database());
    const auto byLink = runTask(dao().on(counter).tagsByLinkIds(ids));
    EXPECT_EQ(counter.sql.size(), 1);
    EXPECT_EQ(byLink.size(), 1);
    EXPECT_EQ(sortedIds(byLink.value(QStringLiteral("L000"))), QStringList{QStringLiteral("A")});
}

// Deleted tags are returned as well, so a caller that wants live tags has to filter them. An
// unknown link gives an empty list and no error.
TEST_F(TagsDaoTest, GetTagsByLinkIdIncludesDeletedTags) {
    addLink(QStringLiteral("L1"), U1, W1);
    addTag(QStringLiteral("A"), QStringLiteral("a"), U1, W1);
    addTag(QStringLiteral("B"), QStringLiteral("b"), U1, W1, /*deleted=*/true);
    attach(QStringLiteral("L1"), QStringLiteral("A"));
    attach(QStringLiteral("L1"), QStringLiteral("B"));
    EXPECT_EQ(sortedIds(runTask(dao().getTagsByLinkId(QStringLiteral("L1")))),
              (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_TRUE(runTask(dao().getTagsByLinkId(QStringLiteral("nope"))).empty());
}

// Counts associations as they stand, without regard to the state or owner of the link. Tag A is on
// a live link, a deleted one and one of another user, which makes 3.
TEST_F(TagsDaoTest, LinkCountsIncludeDeletedLinksAndOtherOwners) {
    addLink(QStringLiteral("L1"), U1, W1);
    addLink(QStringLiteral("L2"), U1, W1, /*deleted=*/true);
    addLink(QStringLiteral("L3"), U2, W2);
    addTag(QStringLiteral("A"), QStringLiteral("a"), U1, W1);
    addTag(QStringLiteral("B"), QStringLiteral("b"), U1, W1);
    addTag(QStringLiteral("C"), QStringLiteral("c"), U1, W1);
    for (const char* link : {"L1", "L2", "L3"})
        attach(QString::fromLatin1(link), QStringLiteral("A"));
    attach(QStringLiteral("L2"), QStringLiteral("B"));

    const QHash<QString, int> counts = runTask(dao().getTagLinkCounts());
    // Tag C has no association and gets no entry, so a caller has to read a missing key as 0.
    EXPECT_EQ(counts, (QHash<QString, int>{{QStringLiteral("A"), 3}, {QStringLiteral("B"), 1}}));
}

// The old associations of the link are deleted and the new ones inserted in one transaction.
// Watchers therefore hear of the change once, after the commit, and a failure halfway leaves the
// old set in place.
TEST_F(TagsDaoTest, SetTagsForLinkReplacesAllOrNothingAndNotifiesOnce) {
    addLink(QStringLiteral("L1"), U1, W1);
    addLink(QStringLiteral("L2"), U1, W1);
    for (const char* id : {"A", "B", "C"})
        addTag(QString::fromLatin1(id), QString::fromLatin1(id).toLower(), U1, W1);
    attach(QStringLiteral("L1"), QStringLiteral("A"));
    attach(QStringLiteral("L2"), QStringLiteral("A"));

    auto watch = watchLinkTags();
    waitForRuns(*watch, 1);
    runTask(dao().setTagsForLink(QStringLiteral("L1"), {QStringLiteral("C"), QStringLiteral("B")}));
    waitForRuns(*watch, 2);
    // Reaching two runs does not exclude a third that is still on its way. Settling gives an extra
    // notification time to arrive before the count is checked.
    settle(database());
    EXPECT_EQ(watch->runCount(), 2); // one notification for the delete and both inserts
    // The row of L2 is untouched and keeps its place; the new rows follow in the order of the
    // given list, C before B.
    EXPECT_EQ(associations(),
              (QStringList{QStringLiteral("L2:A"), QStringLiteral("L1:C"), QStringLiteral("L1:B")}));

    // A tag listed twice fails on the key; the delete is rolled back with it and nobody is told.
    EXPECT_THROW(
        runTask(dao().setTagsForLink(QStringLiteral("L1"), {QStringLiteral("A"), QStringLiteral("A")})),
        qm::SqlError);
    // A wait for another run would not end here, since none is expected, so the queue is drained
    // before the unchanged count is checked.
    settle(database());
    EXPECT_EQ(watch->runCount(), 2);
    EXPECT_EQ(associations(),
              (QStringList{QStringLiteral("L2:A"), QStringLiteral("L1:C"), QStringLiteral("L1:B")}));

    // An empty list is a valid request and removes the tags of this link alone.
    runTask(dao().setTagsForLink(QStringLiteral("L1"), {}));
    EXPECT_EQ(associations(), QStringList{QStringLiteral("L2:A")});
}

// Bound to the caller's transaction, the call must not commit on its own. The error thrown after
// it rolls back the whole transaction, and the deleted association is there again.
TEST_F(TagsDaoTest, SetTagsForLinkJoinsTheCallersTransaction) {
    addLink(QStringLiteral("L1"), U1, W1);
    addTag(QStringLiteral("A"), QStringLiteral("a"), U1, W1);
    attach(QStringLiteral("L1"), QStringLiteral("A"));
    // As a named variable the lambda, and with it the captured this, outlives the coroutine it
    // starts.
    auto attempt = [this]() -> QCoro::Task<void> {
        co_await database().transaction([this](qm::QueryExecutor& tx) -> QCoro::Task<void> {
            QStringList none;
            co_await dao().on(tx).setTagsForLink(QStringLiteral("L1"), std::move(none));
            throw qm::DatabaseError(QStringLiteral("later step failed"));
        });
    };
    EXPECT_THROW(runTask(attempt()), qm::DatabaseError);
    EXPECT_EQ(associations(), QStringList{QStringLiteral("L1:A")});
}

// Whose association it is depends on the owner of the link, since both tags belong to the first
// user. L1 and the deleted L2 move to the new tag, and L3 of the other user stays. L4 already
// carries both tags, so its old row disappears and one row remains.
TEST_F(TagsDaoTest, RemapMovesOnlyTheUsersAssociationsAndMergesDoubles) {
    addLink(QStringLiteral("L1"), U1, W1);
    addLink(QStringLiteral("L2"), U1, W1, /*deleted=*/true);
    addLink(QStringLiteral("L3"), U2, W1);
    addLink(QStringLiteral("L4"), U1, W1);
    addTag(QStringLiteral("OLD"), QStringLiteral("old"), U1, W1);
    addTag(QStringLiteral("NEW"), QStringLiteral("new"), U1, W2);
    for (const char* link : {"L1", "L2", "L3", "L4"})
        attach(QString::fromLatin1(link), QStringLiteral("OLD"));
    attach(QStringLiteral("L4"), QStringLiteral("NEW")); // carries both

    auto watch = watchLinkTags();
    waitForRuns(*watch, 1);
    runTask(dao().remapTagIdForUser(U1, QStringLiteral("OLD"), QStringLiteral("NEW")));
    waitForRuns(*watch, 2);
    EXPECT_EQ(rows(QStringLiteral("SELECT link_id || ':' || tag_id FROM link_tags ORDER BY link_id, tag_id")),
              (QStringList{QStringLiteral("L1:NEW"), QStringLiteral("L2:NEW"), QStringLiteral("L3:OLD"),
                           QStringLiteral("L4:NEW")}));

    // Mapping a tag to itself returns before any statement is sent.
    CountingExecutor counter(database());
    runTask(dao().on(counter).remapTagIdForUser(U1, QStringLiteral("NEW"), QStringLiteral("NEW")));
    EXPECT_TRUE(counter.sql.isEmpty());
}

// Names are unique by exact text within a workspace. "Name" is refused a second time in the first
// workspace, accepted in the second, and "name" is accepted beside it there, although a lookup by
// name would treat the two as the same.
TEST_F(TagsDaoTest, InsertTagValidatesAndKeepsNamesUniquePerWorkspace) {
    qm::TagsCompanion row = qm::TagsCompanion::insert(QStringLiteral("Name"));
    row.workspaceId = W1;
    EXPECT_GT(runTask(dao().insertTag(row)), 0);
    EXPECT_THROW(runTask(dao().insertTag(row)), qm::SqlError); // same name (a new id is made each time)
    row.workspaceId = W2;
    runTask(dao().insertTag(row));
    row.name = QStringLiteral("name"); // another text, another key
    runTask(dao().insertTag(row));
    // An empty name is turned down by the validation with InvalidDataError, whereas a duplicate is
    // reported by the database as SqlError.
    row.name = QString();
    EXPECT_THROW(runTask(dao().insertTag(row)), qm::InvalidDataError);
    // Three inserts succeeded: "Name" in both workspaces and "name" in the second. The two refused
    // ones left nothing behind.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tags")), QStringLiteral("3"));
    // Both columns are joined into one text: 0 for not deleted, then 1 for the first version. The
    // row set neither of them, so these are the defaults.
    EXPECT_EQ(value(QStringLiteral("SELECT is_deleted || version FROM tags LIMIT 1")), QStringLiteral("01"));
}

// This removes the row itself and does not just mark it, even if the tag was already marked as
// deleted. The return value is the number of rows removed, so a second call gives 0.
TEST_F(TagsDaoTest, DeleteTagRemovesTheRow) {
    addTag(QStringLiteral("A"), QStringLiteral("a"), U1, W1, /*deleted=*/true);
    EXPECT_EQ(runTask(dao().deleteTag(QStringLiteral("A"))), 1);
    EXPECT_EQ(runTask(dao().deleteTag(QStringLiteral("A"))), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tags")), QStringLiteral("0"));
}

// --- saving a tag whose name a deleted tag still holds ---------------------------------------------------

namespace {

// One save attempt against a workspace that holds a deleted tag "Gone" and a live tag "Live".
// withId tells whether the caller chooses the new tag's id, and outcome tells what the save must
// do.
struct ReviveCase {
    const char* label;
    QString name;
    std::optional<QString> workspaceId;
    bool withId;
    enum Outcome { Revived, Inserted, Fails } outcome;
};

// GoogleTest finds this function through the argument's namespace and prints the label when a case
// fails, in place of the raw bytes of the struct.
void PrintTo(const ReviveCase& c, std::ostream* os) {
    *os << c.label;
}

// Combines the tag helpers and the database fixture with a case as parameter. Each case gets a
// fresh database, so a revived tag does not affect the next one.
class InsertOrReviveTest : public TagsDaoTest, public ::testing::WithParamInterface<ReviveCase> {};

} // namespace

// A save may bring a deleted tag back if its name and workspace are exactly those of the new row.
// In the other cases it is an ordinary insert, with the ordinary error when a live tag holds the
// name.
TEST_P(InsertOrReviveTest, RevivesOnlyTheTagThatWouldCollide) {
    const ReviveCase& c = GetParam();
    addTag(QStringLiteral("t-gone"), QStringLiteral("Gone"), U2, W1, /*deleted=*/true);
    // addTag sets the deleted flag but no deletion time or version. They are written directly
    // here, so that the test can see the revival clear the time and count the version up from 3.
    runTask(
        database().execute(QStringLiteral("UPDATE tags SET deleted_at = 1000, updated_at = 1000, version = 3 "
                                          "WHERE id = 't-gone'")));
    addTag(QStringLiteral("t-live"), QStringLiteral("Live"), U2, W1);
    auto watch = dao().watchAllTags(false, W1);
    // The initial run is awaited first, so that the second run below can be put down to the save.
    waitForRuns(*watch, 1);

    qm::TagsCompanion row = qm::TagsCompanion::insert(c.name);
    // Without this the row carries no id of the caller's, and the test has to rely on the one
    // returned.
    if (c.withId)
        row.id = QStringLiteral("t-new");
    row.userId = U1;
    row.workspaceId = qm::Value<QString>::fromOptional(c.workspaceId);

    if (c.outcome == ReviveCase::Fails) {
        // The live tag holds the name, so the unique key refuses the row, and the two seeded tags
        // are still the only ones.
        EXPECT_THROW(runTask(dao().insertOrReviveTag(row)), qm::SqlError);
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tags")), QStringLiteral("2"));
        return;
    }
    const QString id = runTask(dao().insertOrReviveTag(row));
    if (c.outcome == ReviveCase::Revived) {
        // The caller gets the id of the old row, even if it asked for "t-new". Code that goes on
        // to attach the tag has to use the returned id.
        EXPECT_EQ(id, QStringLiteral("t-gone"));
        // The revived row keeps its owner, user-2, although user-1 is saving. The deletion time is
        // cleared, the update time comes from the fixture's clock, and the version goes from 3 to
        // 4.
        EXPECT_EQ(
            rows(QStringLiteral("SELECT user_id, name, is_deleted, deleted_at, updated_at, version FROM tags "
                                "WHERE id = 't-gone'")),
            QStringList{QStringLiteral("user-2|Gone|0|NULL|%1|4").arg(clock.now().toSecsSinceEpoch())});
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tags")), QStringLiteral("2"));
        // The revival must reach live queries like any other write: the list held just "Live"
        // before and now shows both names.
        waitForRuns(*watch, 2);
        EXPECT_EQ(names(*watch->value()), (QStringList{QStringLiteral("Gone"), QStringLiteral("Live")}));
        return;
    }
    // A generated id cannot be predicted, so it is checked through the lookup below, which uses
    // the returned id.
    if (c.withId) {
        EXPECT_EQ(id, QStringLiteral("t-new"));
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT name, user_id, is_deleted FROM tags WHERE id = '%1'").arg(id)),
              QStringList{c.name + QStringLiteral("|user-1|0")});
    // An insert that does not collide must leave the deleted tag as it was.
    EXPECT_EQ(value(QStringLiteral("SELECT is_deleted FROM tags WHERE id = 't-gone'")), QStringLiteral("1"));
}

// The "Gone" cases vary one thing at a time: letter case, workspace, or no workspace at all. Each
// of these makes a different key, so a new row is inserted. The tests are numbered by index,
// because GoogleTest allows just letters, digits and underscores in their names, and the labels
// contain spaces and commas.
INSTANTIATE_TEST_SUITE_P(
    Cases, InsertOrReviveTest,
    ::testing::Values(
        ReviveCase{"deleted same name", QStringLiteral("Gone"), W1, true, ReviveCase::Revived},
        ReviveCase{"deleted same name, no id", QStringLiteral("Gone"), W1, false, ReviveCase::Revived},
        ReviveCase{"live same name", QStringLiteral("Live"), W1, true, ReviveCase::Fails},
        ReviveCase{"other letter case", QStringLiteral("gone"), W1, true, ReviveCase::Inserted},
        ReviveCase{"other workspace", QStringLiteral("Gone"), W2, true, ReviveCase::Inserted},
        ReviveCase{"no workspace", QStringLiteral("Gone"), std::nullopt, true, ReviveCase::Inserted},
        ReviveCase{"new name, no id", QStringLiteral("Fresh"), W1, false, ReviveCase::Inserted}),
    [](const ::testing::TestParamInfo<ReviveCase>& info) { return std::to_string(info.index); });

// The name is checked before the search for a deleted tag starts, so an invalid row costs no
// statement at all.
TEST_F(TagsDaoTest, InsertOrReviveValidatesBeforeAnySql) {
    qm::TagsCompanion row = qm::TagsCompanion::insert(QString());
    row.workspaceId = W1;
    CountingExecutor counter(database());
    EXPECT_THROW(runTask(dao().on(counter).insertOrReviveTag(row)), qm::InvalidDataError);
    EXPECT_TRUE(counter.sql.isEmpty());
}
