/*
 * Checks how translated link texts are written to and cleared from link_locale_texts, and when a
 * translation may stand in for a link's title. The storage cases share a fixture that opens a
 * database file in SetUp: text() builds the input map, the upsert or clear under test runs to its
 * end, and rows() reads the table back as sorted strings to compare. The title cases call a plain
 * function and need no database.
 */
#include "data/sync/link_locale_text_sync.h"

#include "data/database/app_database.h"

#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <gtest/gtest.h>

namespace qmtest {
namespace {

using namespace Qt::Literals::StringLiterals;
using qm::OrderedJsonObject;

// An Undefined argument leaves its key out of the map altogether, which is a different input from
// an empty string or a JSON null. The summary is left out unless a test passes one.
OrderedJsonObject text(const QString& linkId, const QString& locale, const QJsonValue& bodyHash,
                       const QJsonValue& title, const QJsonValue& summary = QJsonValue::Undefined) {
    OrderedJsonObject map;
    map.insert(u"link_id"_s, linkId);
    map.insert(u"locale"_s, locale);
    if (!bodyHash.isUndefined())
        map.insert(u"body_hash"_s, bodyHash);
    if (!title.isUndefined())
        map.insert(u"title"_s, title);
    if (!summary.isUndefined())
        map.insert(u"content_summary"_s, summary);
    map.insert(u"description"_s, u"d"_s);
    map.insert(u"source_language"_s, u"en"_s);
    return map;
}

class LinkLocaleTextSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString path = tempRoot() + u"/quillmere.db"_s;
        // The path is captured by value, so the callback stays valid when it is called after SetUp
        // has returned.
        db = std::make_unique<qm::AppDatabase>([path] { return path; }, clock);
        runTask(db->open());
    }
    void TearDown() override { runTask(db->close()); }

    // "link/locale: body_hash title content_summary" of every row.
    QStringList rows() {
        // The ordering makes the result independent of the order in which rows were inserted.
        // Columns 0 and 1 form the label, columns 2 to 4 the cells, and a NULL cell shows as
        // "null".
        const qm::SqlResult result = runTask(
            db->select(u"SELECT link_id, locale, body_hash, title, content_summary FROM link_locale_texts "
                       u"ORDER BY link_id, locale"_s));
        QStringList out;
        for (size_t i = 0; i < result.rowCount(); ++i) {
            QStringList cells;
            for (int c = 2; c < 5; ++c)
                cells << qm::sqlValueText(result.at(i, c));
            out << qm::sqlValueText(result.at(i, 0)) + u"/"_s + qm::sqlValueText(result.at(i, 1)) + u": "_s +
                       cells.join(u' ');
        }
        return out;
    }

    // Declared before the database that is given it, so the database is destroyed first.
    FakeClock clock;
    std::unique_ptr<qm::AppDatabase> db;
};

// The first map has an empty body hash, the second has none and the third has an empty link id, so
// only "c" is stored. Its hash is the number 42 and reads back as the text "42".
TEST_F(LinkLocaleTextSyncTest, SkipsMapsWithoutLinkLocaleOrBodyHashAndStoresTheRest) {
    QList<OrderedJsonObject> texts{
        text(u"a"_s, u"de"_s, u""_s, u"Titel"_s), text(u"b"_s, u"de"_s, QJsonValue::Undefined, u"Titel"_s),
        text(u""_s, u"de"_s, u"h"_s, u"Titel"_s), text(u"c"_s, u"fr"_s, 42, u"Titre"_s, u"Résumé"_s)};
    runTask(qm::upsertLinkLocaleTexts(*db, texts));
    EXPECT_EQ(rows(), QStringList{u"c/fr: 42 Titre Résumé"_s});
}

// The second map carries neither title nor summary, and both columns end as null: the old "Eins"
// and "Kurz" are not merged in.
TEST_F(LinkLocaleTextSyncTest, ASecondMapForTheSameLinkAndLocaleReplacesEveryColumn) {
    runTask(qm::upsertLinkLocaleTexts(*db, {text(u"a"_s, u"de"_s, u"h1"_s, u"Eins"_s, u"Kurz"_s)}));
    runTask(qm::upsertLinkLocaleTexts(*db, {text(u"a"_s, u"de"_s, u"h2"_s, QJsonValue::Undefined)}));
    EXPECT_EQ(rows(), QStringList{u"a/de: h2 null null"_s});
}

TEST_F(LinkLocaleTextSyncTest, ClearDeletesEveryLocaleOfTheGivenLinksOnly) {
    runTask(qm::upsertLinkLocaleTexts(*db, {text(u"a"_s, u"de"_s, u"h"_s, u"A"_s),
                                            text(u"a"_s, u"fr"_s, u"h"_s, u"A"_s),
                                            text(u"b"_s, u"de"_s, u"h"_s, u"B"_s)}));
    // An empty list of links clears nothing; it does not mean every link. All 3 rows must still be
    // there.
    runTask(qm::clearTeamLinkLocaleTexts(*db, {}));
    EXPECT_EQ(rows().size(), 3);
    runTask(qm::clearTeamLinkLocaleTexts(*db, {u"a"_s}));
    EXPECT_EQ(rows(), QStringList{u"b/de: h B null"_s});
}

TEST(TranslatedListTitleTest, ShowsATranslationOnlyOfTheSameBody) {
    struct Case {
        std::optional<QString> linkHash;
        std::optional<QString> mode;
        std::optional<QString> textHash;
        std::optional<QString> candidate;
        std::optional<QString> expected;
    };
    // A title comes back, trimmed, only when the mode is "translated", both hashes are equal and
    // non-empty, and the candidate is not blank. Two missing hashes do not count as a match, nor
    // do two empty ones.
    const Case cases[] = {
        {u"h"_s, u"original"_s, u"h"_s, u"Titel"_s, std::nullopt},
        {u"h"_s, u"translated"_s, u"old"_s, u"Titel"_s, std::nullopt},
        {u"h"_s, u"translated"_s, u"h"_s, u"   "_s, std::nullopt},
        {u"h"_s, u"translated"_s, u"h"_s, u"  Titel "_s, u"Titel"_s},
        {std::nullopt, u"translated"_s, std::nullopt, u"Titel"_s, std::nullopt},
        {u""_s, u"translated"_s, u""_s, u"Titel"_s, std::nullopt},
        {u"h"_s, std::nullopt, u"h"_s, u"Titel"_s, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qm::translatedListTitle(c.linkHash, c.mode, c.textHash, c.candidate), c.expected)
            << c.candidate.value_or(u"-"_s).toStdString();
}

} // namespace
} // namespace qmtest
