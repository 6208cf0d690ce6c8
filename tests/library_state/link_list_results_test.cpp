// Which links the home list and the search show, and in which order, against the in-memory definition
// of the list over a fixture library: every scope, flag, filter, sort and search text.
#include "library_fixture.h"

#include "domain/entities/link_entity.h"
#include "presentation/state/link_list_model.h"

#include <QSignalSpy>

namespace qmtest {
namespace {

using qm::ContentType;
using qm::LinkFilter;
using qm::LinkListRequest;
using qm::LinkSort;
using qm::LinkSortField;
using qm::SortDirection;

// Ids are unique and timestamps repeat on purpose: a01, a02, a03, b01, c01 and c02 are all created
// at 10, and a02 and a03 also share updated = 40. The hand-written lists further down depend on
// these values, so a new or changed row usually means updating them too.
QList<FixtureLink> fixtureLibrary() {
    // The capitals in the host check that a video site is recognised whatever the letter case.
    const auto yt = std::optional<QString>(QStringLiteral("https://www.YouTube.com/watch?v=1"));
    return {
        // Personal links of the user: in the user-id workspace, without one, and in a server personal row.
        {.id = "a01",
         .workspace = kUser,
         .title = "alpha",
         .url = "https://a.example/1",
         .category = "c1",
         .favorite = true,
         .created = 10,
         .updated = 50,
         .tags = {"t1"}},
        {.id = "a02",
         .workspace = std::nullopt,
         .title = "Beta",
         .url = "https://b.example/50%",
         .created = 10,
         .updated = 40,
         .tags = {"t2"}},
        {.id = "a03",
         .workspace = kPersonalRow,
         .title = "beta",
         .url = yt,
         .category = "c1",
         .created = 10,
         .updated = 40,
         .tags = {"t1", "t2"}},
        {.id = "a04",
         .workspace = kUser,
         .title = "Gamma_file",
         .sourceType = "document_pdf",
         .url = "https://c.example/doc",
         .isPrivate = true,
         .created = 20,
         .updated = 20},
        {.id = "a05",
         .workspace = kUser,
         .title = "photo",
         .sourceType = "image",
         .localMediaPath = "media/p.jpg",
         .favorite = true,
         .isPrivate = true,
         .created = 30,
         .updated = 10,
         .tags = {"t3"}},
        {.id = "a06",
         .workspace = kUser,
         .title = "capture",
         .localMediaPath = "media/c.jpg",
         .created = 30,
         .updated = 60},
        {.id = "a07",
         .workspace = kUser,
         .title = "tiktok clip",
         .sourceType = "video_tiktok",
         .url = "https://tiktok.com/@x/1",
         .created = 40,
         .updated = 5,
         .tags = {"t3"}},
        {.id = "a08",
         .workspace = kUser,
         .title = "note",
         .description = "Back\\slash and 100% sure",
         .category = "c2",
         .created = 40,
         .updated = 70},
        {.id = "a09",
         .workspace = kUser,
         .title = "Über alles",
         .sourceType = "video",
         .url = "https://vimeo.com/9",
         .summary = "ÜBERSICHT",
         .created = 5,
         .updated = 80},
        {.id = "a10",
         .workspace = kUser,
         .title = "deleted",
         .url = "https://d.example",
         .favorite = true,
         .deleted = true,
         .created = 90,
         .updated = 90},
        {.id = "a11",
         .workspace = "",
         .title = "empty workspace",
         .url = "https://e.example",
         .created = 15,
         .updated = 15},
        {.id = "a12",
         .workspace = kUser,
         .title = "md",
         .sourceType = "document_markdown",
         .isPrivate = true,
         .created = 25,
         .updated = 25,
         .tags = {"t2"}},
        // Another user's links: in the team (listed there), in their own personal space (never listed).
        {.id = "b01",
         .user = kOther,
         .workspace = kTeam,
         .title = "team one",
         .url = "https://t.example/1",
         .category = "c1",
         .favorite = true,
         .created = 10,
         .updated = 10,
         .tags = {"tt"}},
        {.id = "b02",
         .user = kOther,
         .workspace = std::nullopt,
         .title = "other legacy",
         .url = "https://o.example",
         .created = 11,
         .updated = 11},
        {.id = "b03",
         .user = kOther,
         .workspace = kOther,
         .title = "other personal",
         .url = "https://o.example/2",
         .created = 12,
         .updated = 12},
        {.id = "b04",
         .user = kOther,
         .workspace = kUser,
         .title = "planted in user id",
         .url = "https://p.example",
         .created = 13,
         .updated = 13},
        // The user's team links.
        {.id = "c01",
         .workspace = kTeam,
         .title = "Team two",
         .sourceType = "document_text",
         .isPrivate = true,
         .created = 10,
         .updated = 10},
        {.id = "c02",
         .workspace = kTeam,
         .title = "team three_",
         .url = "https://youtu.be/x",
         .created = 10,
         .updated = 30,
         .tags = {"tt"}},
    };
}

// Holds one filled database per test, along with a copy of its links and deleted ids in memory.
// The tests only read, so the copy taken in SetUp stays true for all the requests of a test, and
// each request can be answered twice: by the model and by expectedIds.
class LinkListResultsTest : public LibraryTest {
protected:
    // The order matters: the base class opens the database, the rows go in, and only then are the
    // entities read back. Reading them from the database gives both sides of the comparison the
    // same stored values.
    void SetUp() override {
        LibraryTest::SetUp();
        insertAll(fixtureLibrary());
        links = everyLink();
        deleted = deletedIds();
    }

    // The model's ids for the request, read in pages of three so that keyset paging crosses ties.
    QStringList shown(const LinkListRequest& request) {
        // A new model for each request keeps rows or a paging position of the previous request
        // from leaking into the next.
        qm::LinkListModel model(*db, nullptr, 3);
        model.setRequest(request);
        fetchAll(model);
        // A failed read could otherwise pass for a short or empty list, and an empty list is the
        // right answer for some requests.
        EXPECT_FALSE(model.error());
        return model.ids();
    }

    QList<qm::LinkEntity> links;
    QSet<QString> deleted;
};

// The scope is written as the personal flag followed by the workspace id. The name is used only in
// failure messages.
struct ScopeCase {
    const char* name;
    QString user;
    qm::WorkspaceScope scope;
};

// The two personal scopes of the user differ in their results. Under "user-u" the list has b04,
// which someone else put into that workspace, but not a03. Under "personal-p" it has a03, while
// b04 drops out because links in the user-id workspace then have to be the user's own.
QList<ScopeCase> scopes() {
    return {{"personal under the user id", kUser, {true, kUser}},
            {"personal row from the server", kUser, {true, kPersonalRow}},
            {"team", kUser, {false, kTeam}},
            {"other member's personal", kOther, {true, kOther}}};
}

// Covers each criterion alone and some together. The one with category c1, video and tag t2 must
// meet all three conditions, which only a03 does. The category "nope" matches no link and checks
// the empty list.
QList<LinkFilter> filters() {
    return {LinkFilter{},
            LinkFilter{.favoritesOnly = true},
            LinkFilter{.categoryId = QStringLiteral("c1")},
            LinkFilter{.categoryId = QStringLiteral("c1"), .favoritesOnly = true}, // favourites win
            LinkFilter{.contentType = ContentType::link},
            LinkFilter{.contentType = ContentType::video},
            LinkFilter{.contentType = ContentType::image},
            LinkFilter{.contentType = ContentType::text},
            LinkFilter{.tagIds = {QStringLiteral("t1")}},
            LinkFilter{.tagIds = {QStringLiteral("t1"), QStringLiteral("t3"), QStringLiteral("tt")}},
            LinkFilter{.categoryId = QStringLiteral("c1"),
                       .contentType = ContentType::video,
                       .tagIds = {QStringLiteral("t2")}},
            LinkFilter{.categoryId = QStringLiteral("nope")}};
}

// Both directions are listed for each field because ties turn around with the direction: the equal
// titles "Beta" and "beta" give a02, a03 ascending and a03, a02 descending.
QList<LinkSort> sorts() {
    return {{SortDirection::descending, LinkSortField::createdAt},
            {SortDirection::ascending, LinkSortField::createdAt},
            {SortDirection::ascending, LinkSortField::title},
            {SortDirection::descending, LinkSortField::title},
            {SortDirection::descending, LinkSortField::updatedAt},
            {SortDirection::ascending, LinkSortField::updatedAt}};
}

// Runs 4 scopes, 4 flag values, 12 filters and 6 sorts, which makes 1152 requests. Each compares
// ids and their order, so a missing, extra or misplaced link fails.
TEST_F(LinkListResultsTest, EveryFilterSortAndFlagOfEveryScopeListsExactlyTheDefinedLinks) {
    int nonEmpty = 0;
    for (const ScopeCase& scope : scopes()) {
        // The number is read as two bits: 1 is onlyPrivate, 2 is onlyFiles, and 3 sets both. For
        // the user's personal links, 3 leaves a04, a05 and a12 before any filter.
        for (int flags = 0; flags < 4; ++flags) {
            for (const LinkFilter& filter : filters()) {
                for (const LinkSort& sort : sorts()) {
                    const LinkListRequest request{.userId = scope.user,
                                                  .scope = scope.scope,
                                                  .filter = filter,
                                                  .sort = sort,
                                                  .onlyPrivate = (flags & 1) != 0,
                                                  .onlyFiles = (flags & 2) != 0};
                    const QStringList expected = expectedIds(links, request, deleted);
                    // Counts the requests that have something to show. Two empty lists are equal
                    // as well, so without this count a fixture that matched nothing would pass.
                    nonEmpty += expected.isEmpty() ? 0 : 1;
                    // Stops at the first difference. The text after it names scope, flags, filter
                    // and sort, which is enough to repeat that single request.
                    ASSERT_EQ(shown(request), expected)
                        << scope.name << ", flags " << flags << ", " << filter.describe().toStdString()
                        << ", " << qm::toString(sort.field).toStdString() << "/"
                        << qm::toString(sort.direction).toStdString();
                }
            }
        }
    }
    EXPECT_GT(nonEmpty, 200); // the fixture exercises the cases, not just empty lists
}

// These lists are written by hand, so they also catch a mistake that the model and expectedIds
// have in common. The first one follows the default order, newest first: a08 and a07 at 40, a06
// and a05 at 30, a12 at 25, a04 at 20, b04 at 13, a02 and a01 at 10, a09 at 5. The three team
// links all have 10, so their ids alone decide. In the title order "Über alles" comes last, since
// "ü" sorts after the plain Latin letters.
TEST_F(LinkListResultsTest, TheTableHoldsTheCasesThatMatter) {
    const LinkListRequest personal{.userId = kUser, .scope = {true, kUser}};
    // Personal: the user-id workspace (whoever made the row) and the user's rows without one; not the
    // deleted row, not the empty workspace id (no team, no legacy row); ties newest id first.
    EXPECT_EQ(shown(personal),
              (QStringList{"a08", "a07", "a06", "a05", "a12", "a04", "b04", "a02", "a01", "a09"}));
    // A team: only its rows, whoever made them.
    EXPECT_EQ(shown({.userId = kUser, .scope = {false, kTeam}}), (QStringList{"c02", "c01", "b01"}));
    // Video: the "video" source type and video-site URLs in any letter case; a TikTok link is a link.
    EXPECT_EQ(
        shown(
            {.userId = kUser, .scope = {true, kPersonalRow}, .filter = {.contentType = ContentType::video}}),
        (QStringList{"a03", "a09"}));
    // Title sort ignores case; equal titles ("Beta", "beta") keep the id order.
    EXPECT_EQ(shown({.userId = kUser,
                     .scope = {true, kPersonalRow},
                     .sort = {SortDirection::ascending, LinkSortField::title}}),
              (QStringList{"a01", "a02", "a03", "a06", "a04", "a12", "a08", "a05", "a07", "a09"}));
}

TEST_F(LinkListResultsTest, SearchFindsTheTextLiterallyInEveryScope) {
    // Mixes plain text with characters that have a meaning in SQL patterns, and upper with lower
    // case. "ÜBERS" occurs only in the summary of a09, as its title goes on with a space after
    // "Über", and "zzz" occurs nowhere.
    const QStringList texts{"a",         "BE",   "50%",   "%",     "_", "\\",
                            "100% sure", "über", "ÜBERS", "youtu", "x", "zzz"};
    for (const ScopeCase& scope : scopes()) {
        for (int flags = 0; flags < 4; ++flags) {
            for (const QString& text : texts) {
                // The filter and the sort are set to values that would change the result if the
                // search used them: neither a02 nor a08, the two personal links containing "%", is
                // a favourite. The two flags do still apply.
                const LinkListRequest request{.userId = scope.user,
                                              .scope = scope.scope,
                                              // Ignored by a search:
                                              .filter = {.favoritesOnly = true},
                                              .sort = {SortDirection::ascending, LinkSortField::title},
                                              .onlyPrivate = (flags & 1) != 0,
                                              .onlyFiles = (flags & 2) != 0,
                                              .searchText = text};
                ASSERT_EQ(shown(request), expectedIds(links, request, deleted))
                    << scope.name << ", flags " << flags << ", text " << text.toStdString();
            }
        }
    }
    // "%" and "_" stand for themselves: only links whose texts hold them.
    EXPECT_EQ(shown({.userId = kUser, .scope = {true, kUser}, .searchText = QStringLiteral("%")}),
              (QStringList{"a08", "a02"}));
    // Only the title "Gamma_file" counts. The source type of a12, "document_markdown", has an
    // underscore too but is not among the searched texts. Read as a pattern, "_" would match any
    // character and return nearly everything.
    EXPECT_EQ(shown({.userId = kUser, .scope = {true, kUser}, .searchText = QStringLiteral("_")}),
              (QStringList{"a04"}));
    // The search text is a single backslash, as is the one in the description of a08; the doubling
    // is C++ escaping.
    EXPECT_EQ(shown({.userId = kUser, .scope = {true, kUser}, .searchText = QStringLiteral("\\")}),
              (QStringList{"a08"}));
    // The summary is stored as "ÜBERSICHT", so the match needs case folding that covers "Ü".
    // Folding only the ASCII letters would miss it.
    EXPECT_EQ(shown({.userId = kUser, .scope = {true, kUser}, .searchText = QStringLiteral("übersicht")}),
              (QStringList{"a09"}));
}

} // namespace
} // namespace qmtest
