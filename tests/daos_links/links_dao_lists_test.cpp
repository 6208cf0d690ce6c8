// Workspace scoping, list filters, search and the watched lists of the links DAO.
#include "links_dao_fixture.h"

#include "data/database/connection/watched_query.h"
#include "data/database/tables/extracted_urls_table.h"
#include "support/run_task.h"

#include <functional>

using namespace qmtest;
using qm::LinkListFilter;
using qm::LinksCompanion;

namespace {

// Seeds ten rows that combine owner, workspace, deletion and the filter columns, so each list test
// only has to name the ids it expects. A new row here changes the expected lists of the tests
// below.
class LinkListsTest : public LinksDaoTest {
protected:
    // Rows of two users in the user's personal workspace (id = user id), a team workspace, no workspace
    // and the other user's personal workspace; newer rows get higher letters.
    void SetUp() override {
        // Must run first: the inserts need the open database.
        LinksDaoTest::SetUp();
        // Takes the optional tweak as a function that runs before the insert, so a row is stored
        // once in its final form.
        auto add = [&](const char* id, std::optional<QString> workspace, const QString& user, qint64 age,
                       const std::function<void(LinksCompanion&)>& tweak = {}) {
            LinksCompanion r = row(QString::fromLatin1(id), workspace, user, age);
            if (tweak)
                tweak(r);
            insert(r);
        };
        add("a-own-null", std::nullopt, kUser, 90,
            [](LinksCompanion& r) { r.categoryId = QStringLiteral("cat"); });
        add("b-own-personal", kUser, kUser, 80, [](LinksCompanion& r) {
            r.isPrivate = true;
            r.isFavorite = true;
        });
        add("c-own-team", kTeam, kUser, 70,
            [](LinksCompanion& r) { r.sourceType = QStringLiteral("image"); });
        add("d-other-team", kTeam, kOther, 60, [](LinksCompanion& r) {
            r.sourceType = QStringLiteral("document_pdf");
            r.isPrivate = true;
            r.isFavorite = true;
            r.categoryId = QStringLiteral("cat");
        });
        add("e-other-null", std::nullopt, kOther, 50);
        add("f-other-personal", kOther, kOther, 40);
        // The deleted rows would match the personal, team and favourite lists in all other
        // respects; their absence there shows that deletion is checked.
        add("g-own-personal-deleted", kUser, kUser, 30, [](LinksCompanion& r) { r.isDeleted = true; });
        add("h-own-team-deleted", kTeam, kUser, 20, [](LinksCompanion& r) {
            r.isDeleted = true;
            r.isFavorite = true;
        });
        add("i-own-personal-file", kUser, kUser, 10,
            [](LinksCompanion& r) { r.sourceType = QStringLiteral("document_markdown"); });
        // Another user's row inside kUser's personal workspace separates "belongs to the
        // workspace" from "belongs to the user".
        add("j-other-in-own-personal", kUser, kOther, 5,
            [](LinksCompanion& r) { r.sourceType = QStringLiteral("manual"); });
    }
};

// The filter is filled by position: workspace, user, legacy rows, only files, only private.
// {kUser, kUser, true, true} thus means personal, with legacy, only files.
struct ScopeCase {
    const char* name;
    LinkListFilter filter;
    QStringList expected; // newest first
};

QStringList list(std::initializer_list<const char*> ids) {
    QStringList l;
    for (const char* id : ids)
        l << QString::fromLatin1(id);
    return l;
}

} // namespace

// The workspace decides which rows belong to a list; the user id matters only once legacy rows are
// asked for.
TEST_F(LinkListsTest, WorkspaceScopeAndFiltersSelectTheRowsNewestFirst) {
    // Legacy adds the caller's own rows that have no workspace or carry the user id as workspace.
    // For the team this brings in i, b and a, but not j, which lies in that workspace and belongs
    // to the other user. In the personal list j does appear, because there the workspace itself
    // matches.
    const std::vector<ScopeCase> cases{
        {"team: every member's live rows", {kTeam, kUser}, list({"d-other-team", "c-own-team"})},
        {"personal without legacy: only the workspace's rows",
         {kUser, kUser},
         list({"j-other-in-own-personal", "i-own-personal-file", "b-own-personal"})},
        {"personal with legacy: also the user's rows without a workspace",
         {kUser, kUser, true},
         list({"j-other-in-own-personal", "i-own-personal-file", "b-own-personal", "a-own-null"})},
        {"other user's personal with legacy",
         {kOther, kOther, true},
         list({"f-other-personal", "e-other-null"})},
        {"team with legacy takes the caller's legacy rows too",
         {kTeam, kUser, true},
         list({"i-own-personal-file", "d-other-team", "c-own-team", "b-own-personal", "a-own-null"})},
        {"only files", {kTeam, kUser, false, true}, list({"d-other-team", "c-own-team"})},
        {"only private", {kTeam, kUser, false, false, true}, list({"d-other-team"})},
        {"only private files in personal", {kUser, kUser, true, true, true}, QStringList()},
        {"only files in personal", {kUser, kUser, true, true}, list({"i-own-personal-file"})},
        {"unknown workspace", {QStringLiteral("nowhere"), kUser}, QStringList()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(firstList(dao().watchAllLinksInWorkspace(c.filter))), c.expected);
        // The count knows nothing of the two list filters, so it equals the list length only when
        // neither is set.
        if (!c.filter.onlyFiles && !c.filter.onlyPrivate) {
            EXPECT_EQ(runTask(dao().countLinksInWorkspace(c.filter)), c.expected.size());
        }
    }
}

// With both filters set the list would hold just d-other-team, the only private file of the team;
// the count still gives both live rows.
TEST_F(LinkListsTest, CountIgnoresTheListFilters) {
    EXPECT_EQ(runTask(dao().countLinksInWorkspace({kTeam, kUser, false, true, true})), 2);
}

// Here ownership alone decides. c-own-team is included although it lies in the team workspace, and
// j-other-in-own-personal is missing although it lies in the user's.
TEST_F(LinkListsTest, AllLinksOfTheUserCoverEveryWorkspaceButNotDeletedRows) {
    EXPECT_EQ(ids(firstList(dao().watchAllLinks(kUser))),
              list({"i-own-personal-file", "c-own-team", "b-own-personal", "a-own-null"}));
}

// Each of these lists adds its own condition to the workspace scope. The deleted favourite
// h-own-team-deleted must not show up for the team.
TEST_F(LinkListsTest, FavouritesAndCategoryListsKeepTheScope) {
    EXPECT_EQ(ids(firstList(dao().watchFavoriteLinksInWorkspace({kTeam, kUser}))), list({"d-other-team"}));
    EXPECT_EQ(ids(firstList(dao().watchFavoriteLinksInWorkspace({kUser, kUser, true}))),
              list({"b-own-personal"}));
    EXPECT_EQ(
        ids(firstList(dao().watchLinksByCategoryInWorkspace(QStringLiteral("cat"), {kUser, kUser, true}))),
        list({"a-own-null"}));
    // The user's only row in the category has no workspace, so without legacy rows the list is
    // empty.
    EXPECT_EQ(ids(firstList(dao().watchLinksByCategoryInWorkspace(QStringLiteral("cat"), {kUser, kUser}))),
              QStringList());
    EXPECT_EQ(ids(firstList(
                  dao().watchLinksByCategoryInWorkspace(QStringLiteral("cat"), {kTeam, kUser, false, true}))),
              list({"d-other-team"}));
}

// Counts the runs of a watch to show which writes wake it. Waiting for a given run number replaces
// fixed delays.
TEST_F(LinkListsTest, AWatchedListFollowsLinkWritesOnly) {
    auto watch = dao().watchAllLinksInWorkspace({kTeam, kUser});
    waitForRuns(*watch, 1);
    ASSERT_EQ(ids(*watch->value()), list({"d-other-team", "c-own-team"}));

    // A soft delete (a raw statement) re-runs the list and hides the row.
    EXPECT_EQ(runTask(dao().softDeleteLink(QStringLiteral("c-own-team"), kUser, clock.now())), 1);
    waitForRuns(*watch, 2);
    EXPECT_EQ(ids(*watch->value()), list({"d-other-team"}));

    // A write to extracted URLs alone does not re-run it; the next link write does, once.
    const int runs = watch->runCount();
    // The URL write and the link insert are made back to back. If the first one woke the watch
    // too, the run count would go beyond runs + 1.
    std::vector<qm::ExtractedUrlsCompanion> urls{
        qm::ExtractedUrlsCompanion::insert(QStringLiteral("d-other-team"), QStringLiteral("https://x.test"))};
    runTask(dao().replaceExtractedUrls(QStringLiteral("d-other-team"), urls));
    insert(row(QStringLiteral("k-new-team"), kTeam, kOther));
    waitForRuns(*watch, runs + 1);
    // Lets events that are still queued be handled, so a surplus run has the chance to show up
    // before the exact count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(watch->runCount(), runs + 1);
    // The new row has age 0 and therefore leads the list.
    EXPECT_EQ(ids(*watch->value()), list({"k-new-team", "d-other-team"}));
}

// An error must not end a watch: it is reported as the result of that run, and the next successful
// run replaces it.
TEST_F(LinkListsTest, AFailingWatchedQueryReportsAndRecoversAfterTheNextWrite) {
    // Renaming the table makes the query fail without damage to the data, and it can be undone
    // later.
    exec(QStringLiteral("ALTER TABLE links RENAME TO links_away"));
    auto watch = dao().watchAllLinks(kUser);
    // A failed run counts as a run, otherwise this wait would not end.
    waitForRuns(*watch, 1);
    EXPECT_TRUE(watch->error());
    exec(QStringLiteral("ALTER TABLE links_away RENAME TO links"));
    // The insert goes through the DAO and so triggers the second run, now that the table is back
    // under its name.
    insert(row(QStringLiteral("z-after"), kUser));
    waitForRuns(*watch, 2);
    EXPECT_FALSE(watch->error());
    EXPECT_EQ(watch->value()->front().id, QStringLiteral("z-after"));
}

// --- search -----------------------------------------------------------------------------------------

namespace {
// Expected ids for one query. Order plays no part, because the test sorts both sides.
struct SearchCase {
    const char* name;
    QString query;
    QStringList expected; // sorted ids
};
} // namespace

// Uses the plain fixture without the ten seeded rows, so the total at the end counts only what is
// added here. All rows have the same age, so their order is not defined.
TEST_F(LinksDaoTest, SearchMatchesTheQueryInAnyCaseInEveryTextColumn) {
    auto add = [&](const char* id, const char* title,
                   const std::function<void(LinksCompanion&)>& tweak = {}) {
        LinksCompanion r = row(QString::fromLatin1(id), kUser);
        // Read as UTF-8 because some titles hold umlauts and Cyrillic; as Latin-1 they would be
        // garbled.
        r.title = QString::fromUtf8(title);
        if (tweak)
            tweak(r);
        insert(r);
    };
    // Rows come in pairs for the LIKE wildcards. If % kept its special meaning, "50%" would also
    // find "Save 500 today"; if _ did, "e_c" would also find "snakeXcase".
    add("percent", "Save 50% today");
    add("fifty", "Save 500 today");
    add("under", "snake_case names");
    add("nounder", "snakeXcase names");
    add("slash", "back\\slash");
    // SQLite's built-in LIKE ignores case for ASCII letters only, so these two titles show that
    // the search handles other letters too.
    add("umlaut", "Über alles");
    add("cyrillic", "Москва весной");
    add("hello", "Hello World");
    // The same word is placed in one column per row, while the title stays neutral, so each hit
    // proves that its column is searched.
    add("desc", "plain",
        [](LinksCompanion& r) { r.description = QStringLiteral("a description with needle"); });
    add("summary", "plain", [](LinksCompanion& r) { r.contentSummary = QStringLiteral("Summary NEEDLE"); });
    add("url", "plain", [](LinksCompanion& r) { r.url = QStringLiteral("https://needle.example"); });
    add("deleted", "needle deleted", [](LinksCompanion& r) { r.isDeleted = true; });
    add("elsewhere", "needle elsewhere", [](LinksCompanion& r) { r.workspaceId = kTeam; });

    // The last case passes a quote and an SQL comment mark. It finds nothing because the query is
    // matched as text; read as SQL, the condition would have let rows through.
    const std::vector<SearchCase> cases{
        {"percent finds only itself", QStringLiteral("50%"), list({"percent"})},
        {"lone percent", QStringLiteral("%"), list({"percent"})},
        {"underscore finds only itself", QStringLiteral("e_c"), list({"under"})},
        {"lone underscore", QStringLiteral("_"), list({"under"})},
        {"backslash", QStringLiteral("k\\s"), list({"slash"})},
        {"ASCII letters in either case", QStringLiteral("hello world"), list({"hello"})},
        {"other letters in either case", QString::fromUtf8("über"), list({"umlaut"})},
        {"other letters as stored", QString::fromUtf8("Über"), list({"umlaut"})},
        {"other scripts in either case", QString::fromUtf8("МОСКВА"), list({"cyrillic"})},
        {"description, summary and URL; not deleted or other workspaces", QStringLiteral("needle"),
         list({"desc", "summary", "url"})},
        {"SQL text is only data", QStringLiteral("' OR 1=1 --"), QStringList()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sorted before the comparison because the rows share one timestamp.
        QStringList got = ids(firstList(dao().searchLinksInWorkspace(c.query, {kUser, kUser})));
        got.sort();
        QStringList expected = c.expected;
        expected.sort();
        EXPECT_EQ(got, expected);
    }
    // An empty query does not narrow the list: of the 13 rows, all but the deleted one and the one
    // in the team workspace are returned.
    EXPECT_EQ(firstList(dao().searchLinksInWorkspace(QString(), {kUser, kUser})).size(), 11u);
}
