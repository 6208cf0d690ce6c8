// The search's trigram index and lower-cased copy against the plain match on the links' own columns: the
// same rows for every text, in many scripts, before and after writes.
#include "library_fixture.h"

#include "data/database/daos/links_dao.h"
#include "data/database/tables/link_search_index.h"
#include "presentation/state/link_list_query.h"
#include "support/run_task.h"

namespace qmtest {
namespace {

using qm::LinkSearchIndex;

// Each search text is run through several ways of matching, and all must return the ids that the
// plain match finds. The library mixes scripts, letters whose case mapping is unusual, emoji,
// combining marks, wildcards, quotes and backslashes. The fixture class runs one text through
// every form and compares the results after inserts, after edits and after compacting. Further
// tests check which texts can use the index, and that a list query fed with candidate ids returns
// the same rows in the same order as one that scans.
QList<FixtureLink> scriptLibrary() {
    return {
        {.id = "s01", .title = "Москва — столица", .description = "Город на реке", .created = 1},
        {.id = "s02", .title = "Straße und STRASSE", .url = "https://straße.example/Weg", .created = 2},
        {.id = "s03", .title = "İstanbul ISTANBUL", .summary = "Boğaziçi köprüsü", .created = 3},
        {.id = "s04", .title = "ǅemal ǄEMAL", .description = "ΣΊΣΥΦΟΣ and σίσυφος", .created = 4},
        {.id = "s05", .title = "emoji 😀 smile 😀😀", .summary = "👍🏽 thumbs", .created = 5},
        {.id = "s06", .title = "中文标题 测试", .url = "https://例子.example/路径", .created = 6},
        {.id = "s07", .title = "50% off_now", .description = "C:\\path\\to\\file", .created = 7},
        {.id = "s08", .title = "say \"double\" quotes", .summary = "it's 'single'", .created = 8},
        {.id = "s09", .title = "KELVIN \u212A sign", .description = "\uFB01ne ligature Ⅻ", .created = 9},
        {.id = "s10", .title = "ÅNGSTRÖM é e\u0301", .url = "HTTPS://Example.COM/Ünïcode", .created = 10},
        {.id = "s11", .title = "tab\tinside  two spaces", .description = "line\nbreak", .created = 11},
        {.id = "s12", .title = "plain ascii title", .created = 12},
        {.id = "s13", .title = "percent %% and __ twice", .summary = "back\\\\slash", .created = 13},
    };
}

// One text to search for, with the result expected from the freshly inserted library.
struct SearchCase {
    QString text;
    bool hits; // the plain match finds something in the first library (so that not only empty sets agree)
};

// The list holds texts of one and two characters, which are too short for the index, next to
// longer ones. Texts with %, _, quotes and backslashes check that these are matched as ordinary
// characters and not as query syntax: "%" has to find s07 and s13, not the whole library.
QList<SearchCase> searchCases() {
    return {
        {"мос", true},     {"МОСКВА", true},     {"ст", true},      {"—", true},        {"straße", true},
        {"STRASSE", true}, {"ss", true},         {"ß", true},       {"İstanbul", true}, {"istanbul", true},
        {"ğaz", true},     {"ǆ", true},          {"ǅEM", true},     {"σίσυφος", true},  {"Σ", true},
        {"😀", true},       {"😀😀", true},         {"😀 s", true},     {"🏽", true},     {"中文", true},
        {"标题 测", true}, {"例子", true},       {"50%", true},     {"%", true},        {"%%", true},
        {"_", true},       {"__", true},         {"off_", true},    {"\\", true},       {"\\\\", true},
        {":\\pa", true},   {"\"double\"", true}, {"\"", true},      {"'s", true},       {"k", true},
        {"\u212A", true},  {"\uFB01", true},     {"fi", true},      {"ⅻ", true},        {"å", true},
        {"é", true},       {"e\u0301", true},    {"\t", true},      {"b\tin", true},    {"  two", true},
        {"e\nb", true},    {"https://", true},   {"ünïcode", true}, {"a", true},        {"ab", true},
        {"asc", true},     {"q", true},          {"qzx", false},    {"x%y", false},     {"x_y", false},
        {"t\\p", false},   {"qz", false},        {"ж", false},
    };
}

class LinkSearchIndexTest : public LibraryTest {
protected:
    // Sorted by id because the lists are compared element by element, and each form may visit the
    // rows in a different order.
    QStringList idsWhere(const QString& condition, const qm::SqlArgs& args) {
        const qm::SqlResult result = runTask(db->select(QStringLiteral("SELECT id FROM links WHERE ") +
                                                            condition + QStringLiteral(" ORDER BY id"),
                                                        args));
        QStringList ids;
        for (size_t i = 0; i < result.rowCount(); ++i)
            ids << qm::readText(result.at(i, 0));
        return ids;
    }

    // The rows of every way of matching `text`; the first is the plain match.
    QList<std::pair<const char*, QStringList>> everyForm(const QString& text) {
        const LinkSearchIndex search(text);
        QList<std::pair<const char*, QStringList>> forms;
        qm::SqlArgs args;
        QString condition = search.plainCondition(args);
        forms.append({"plain", idsWhere(condition, args)});
        // Every condition brings its own bound values, so those of the form before must be gone or
        // the placeholders would not line up.
        args.clear();
        condition = search.scannedCondition(args);
        forms.append({"lower-cased copy", idsWhere(condition, args)});
        // Short texts have no index form; for them the other three are compared.
        if (search.indexable()) {
            args.clear();
            condition = search.indexedCondition(args);
            forms.append({"trigram index", idsWhere(condition, args)});
        }
        // The probe is a query of its own that yields link ids, and amongLinks turns these into a
        // condition. The text is not matched again afterwards, so the probe has to return exact
        // matches. When it finds nothing, the condition for an empty list must select no rows.
        const qm::SqlStatement probe = search.probe(1000);
        const qm::SqlResult found = runTask(db->select(probe.sql, probe.args));
        QStringList linkIds;
        for (size_t i = 0; i < found.rowCount(); ++i)
            linkIds << qm::readText(found.at(i, 0));
        args.clear();
        condition = LinkSearchIndex::amongLinks(linkIds, args);
        forms.append({"probe", idsWhere(condition, args)});
        return forms;
    }

    // Compares each form with the plain match for every text, and names the stage, form and text
    // on failure. With checkHits it also compares the plain match with the expectation in the
    // case, which holds only for the library as first inserted.
    void expectEveryFormAgrees(const char* stage, bool checkHits) {
        for (const SearchCase& c : searchCases()) {
            const auto forms = everyForm(c.text);
            const QStringList& plain = forms.front().second;
            if (checkHits) {
                EXPECT_EQ(!plain.isEmpty(), c.hits) << stage << ": " << c.text.toStdString();
            }
            for (const auto& [name, ids] : forms)
                EXPECT_EQ(ids, plain) << stage << ", " << name << ": " << c.text.toStdString();
        }
        // The copy must have as many rows as the links table. This shows a row left behind by a
        // delete even when no search text happens to match it.
        EXPECT_EQ(runTask(db->select(QStringLiteral("SELECT COUNT(*) FROM link_search_text"))).scalar(),
                  runTask(db->select(QStringLiteral("SELECT COUNT(*) FROM links"))).scalar());
        // Throws when the index and the copy it covers disagree.
        exec(QStringLiteral("INSERT INTO link_search (link_search) VALUES ('integrity-check')"));
    }
};

// The writes change which texts match: "мос" loses its only row when s01 is retitled, and "qzx"
// gains s07 through its new url. That is why the later passes compare the forms only with each
// other.
TEST_F(LinkSearchIndexTest, EveryFormFindsExactlyThePlainMatchesAlsoAfterWrites) {
    insertAll(scriptLibrary());
    expectEveryFormAgrees("inserted", true);

    // Edits of the searched columns, one of another column only, a row written back whole by its key
    // (the upsert of the sync), deletions, a row that comes back under the same id and one under a new id.
    exec(QStringLiteral("UPDATE links SET title = 'Новая straße' WHERE id = 's01'"));
    exec(QStringLiteral(
        "UPDATE links SET description = NULL, url = 'https://Q.example/qzx' WHERE id = 's07'"));
    exec(QStringLiteral("UPDATE links SET is_favorite = 1 WHERE id = 's12'"));
    // The new title gives "ab" and "x_y" a match in s12, so a copy that missed the upsert would
    // disagree with the plain match.
    qm::LinksCompanion upsert = qm::LinksCompanion::insert(QStringLiteral("plain ascii title, ab x_y"));
    upsert.id = QStringLiteral("s12");
    upsert.userId = kUser;
    upsert.createdAt = QDateTime::fromSecsSinceEpoch(12, Qt::UTC);
    runTask(db->linksDao().upsertLink(upsert));
    exec(QStringLiteral("DELETE FROM links WHERE id IN ('s05', 's13')"));
    // Changing the id tests the key of the copy: "straße" must now return s14 and no longer s02.
    exec(QStringLiteral("UPDATE links SET id = 's14' WHERE id = 's02'"));
    // s05 now holds "x%y" while s12 holds "x_y". A form that took % or _ as a wildcard would
    // return both rows for either text.
    insert({.id = "s05", .title = "emoji gone", .summary = "x%y and t\\p", .created = 5});
    expectEveryFormAgrees("after writes", false);
    // Compacting the file may renumber the rows of `links`; the copy is keyed by id.
    exec(QStringLiteral("VACUUM"));
    expectEveryFormAgrees("after compacting", false);
}

// Characters are counted as code points after lower-casing. Two emoji are four UTF-16 units but
// still two characters, and "e" with a combining accent is two although it shows as one.
TEST_F(LinkSearchIndexTest, OnlyTextsOfThreeCharactersOrMoreUseTheIndex) {
    const struct {
        QString text;
        bool indexable;
    } cases[] = {{"ab", false},
                 {"abc", true},
                 {"😀😀", false},
                 {"😀😀😀", true},
                 {"e\u0301", false},
                 // Lower-casing "İ" gives two characters.
                 {"İs", true}};
    for (const auto& c : cases)
        EXPECT_EQ(LinkSearchIndex(c.text).indexable(), c.indexable) << c.text.toStdString();
}

// Two copies of one list query are run, one scanning and one limited to the ids its probe found.
// The links in the team workspace and of another user make "straße" match beyond the user's own
// rows, so scope has to be respected in both.
TEST_F(LinkSearchIndexTest, AListSearchReadsTheSameRowsFromItsCandidatesAsByItsScan) {
    insertAll(scriptLibrary());
    insert({.id = "t01", .workspace = kTeam, .title = "team straße", .created = 20});
    insert({.id = "o01", .user = kOther, .title = "other's straße", .created = 21});
    for (const char* text : {"straße", "ss", "a", "😀", "%", "zzz"}) {
        for (const qm::WorkspaceScope& scope :
             {qm::WorkspaceScope{true, kUser}, qm::WorkspaceScope{false, kTeam}}) {
            qm::LinkListQuery scanned(
                {.userId = kUser, .scope = scope, .searchText = QString::fromUtf8(text)});
            // Copied before the probe is applied, so the two queries differ only in how the text
            // is matched.
            qm::LinkListQuery fromCandidates = scanned;
            const qm::SqlStatement probe = *fromCandidates.searchProbe();
            const qm::SqlResult found = runTask(db->select(probe.sql, probe.args));
            QStringList linkIds;
            for (size_t i = 0; i < found.rowCount(); ++i)
                linkIds << qm::readText(found.at(i, 0));
            // For "zzz" the candidate list is empty, which must mean no rows and not an unfiltered
            // list.
            fromCandidates.useSearchProbe(linkIds);
            const qm::SqlStatement a = scanned.allIds();
            const qm::SqlStatement b = fromCandidates.allIds();
            const qm::SqlResult scannedIds = runTask(db->select(a.sql, a.args));
            const qm::SqlResult candidateIds = runTask(db->select(b.sql, b.args));
            // Stops here on different lengths, because the loop below indexes both results by the
            // same row number.
            ASSERT_EQ(scannedIds.rowCount(), candidateIds.rowCount()) << text;
            // Compared position by position with no sorting, so the candidates must not alter the
            // order of the list.
            for (size_t i = 0; i < scannedIds.rowCount(); ++i)
                EXPECT_EQ(qm::readText(scannedIds.at(i, 0)), qm::readText(candidateIds.at(i, 0))) << text;
        }
    }
}

} // namespace
} // namespace qmtest
