// Reading the tolerant fields of the wire records and the lists built from them.

#include "wire_test_json.h"

#include "core/models/mobile_batch_upsert_response.h"
#include "core/models/mobile_category_record.h"
#include "core/models/mobile_global_category_record.h"
#include "core/models/mobile_link_status.h"
#include "core/models/mobile_link_user_state_page.h"
#include "core/models/mobile_links_page.h"
#include "core/models/mobile_tags_page.h"
#include "core/models/wire_json.h"
#include "core/utils/json_coerce.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace qm;
using qmtest::jsonObject;

namespace {
// Builds the expected instants. The parts left out default to zero, so utc(2024, 5, 1, 8, 30) is
// half past eight sharp.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

MobileLinkRecord link(const char* json) {
    return MobileLinkRecord::fromJson(jsonObject(json));
}
} // namespace

TEST(MobileLinkRecord, TagsFromTextOrArray) {
    struct Case {
        const char* json;
        QStringList expected;
    };
    // A text is split at commas, and its parts are trimmed and dropped when empty: "news, tech,,
    // ai" gives three tags. Array items are turned into text and dropped when null or empty, but
    // not trimmed, so " b" keeps its space. A bare number or an object gives no tags and no error.
    const Case cases[] = {
        {R"({"ai_tags":"news, tech,, ai"})", {"news", "tech", "ai"}},
        {R"({"ai_tags":["a",null,3," b",""]})", {"a", "3", " b"}},
        {R"({"ai_tags":[1.5,true]})", {"1.5", "true"}},
        {R"({"ai_tags":"  "})", {}},
        {R"({"ai_tags":7})", {}},
        {R"({"ai_tags":{"a":1}})", {}},
        {R"({"ai_tags":null})", {}},
        {R"({})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(link(c.json).aiTags(), c.expected);
    }
}

TEST(MobileLinkRecord, NumbersAndFlagsAreCoerced) {
    struct Case {
        const char* json;
        qint64 version;
        bool favorite;
    };
    // A version that cannot be read falls back to 1, not 0, and a fraction loses its decimals: 2.9
    // becomes 2. For flags a number counts as true unless it is zero. A text is trimmed and
    // compared without regard to case, so "TRUE" and " 1 " are true while "yes" is false.
    const Case cases[] = {
        {R"({"version":"7","is_favorite":"TRUE"})", 7, true},
        {R"({"version":"seven","is_favorite":2})", 1, true},
        {R"({"version":null,"is_favorite":"yes"})", 1, false},
        {R"({"version":2.9,"is_favorite":0})", 2, false},
        {R"({"is_favorite":" 1 "})", 1, true},
        {R"({})", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const MobileLinkRecord record = link(c.json);
        EXPECT_EQ(record.version(), c.version);
        EXPECT_EQ(record.isFavorite(), c.favorite);
    }
}

TEST(MobileLinkRecord, DefaultsOfAnEmptyObject) {
    const MobileLinkRecord record = link("{}");
    EXPECT_EQ(record.id(), QString());
    EXPECT_EQ(record.sourceType(), "manual");
    EXPECT_EQ(record.aiProcessingState(), "none");
    EXPECT_EQ(record.createdAt(), utc(1970, 1, 1));
    EXPECT_EQ(record.updatedAt().timeSpec(), Qt::UTC);
    EXPECT_EQ(record.title(), std::nullopt);
    EXPECT_EQ(record.httpStatusCode(), std::nullopt);
    EXPECT_FALSE(record.contentEdited());
    EXPECT_EQ(record.isRead(), std::nullopt);
}

TEST(MobileLinkRecord, TimesInEveryFormReadAsUtc) {
    struct Case {
        const char* json;
        QDateTime expected;
    };
    // A number counts as milliseconds since the epoch, and a text with an offset is shifted: 10:30
    // at +02:00 is 08:30 UTC. Input that is no time gives the epoch, since createdAt has no empty
    // state.
    const Case cases[] = {
        {R"({"created_at":1714552200000})", utc(2024, 5, 1, 8, 30)},
        {R"({"created_at":"2024-05-01T10:30:00+02:00"})", utc(2024, 5, 1, 8, 30)},
        {R"({"created_at":"2024-05-01T08:30:00.123Z"})", utc(2024, 5, 1, 8, 30, 0, 123)},
        {R"({"created_at":"not a time"})", utc(1970, 1, 1)},
        {R"({"created_at":true})", utc(1970, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const QDateTime created = link(c.json).createdAt();
        EXPECT_EQ(created, c.expected);
        // QDateTime compares instants, so a value still held with a +02:00 offset would pass the
        // line above. The time spec needs its own check.
        EXPECT_EQ(created.timeSpec(), Qt::UTC);
    }
    // Writing back does not keep the sender's offset: the text comes out in UTC with three digits
    // of milliseconds.
    EXPECT_EQ(link(R"({"created_at":"2024-05-01T10:30:00+02:00"})").toJson().value(u"created_at").toString(),
              "2024-05-01T08:30:00.000Z");
}

TEST(MobileLinkRecord, ReadStateOnlyWithIsReadKey) {
    const MobileLinkRecord personal = link(R"({"is_read":true,"read_at":"2024-05-01T08:30:00Z"})");
    EXPECT_EQ(personal.isRead(), true);
    EXPECT_EQ(personal.readAt(), utc(2024, 5, 1, 8, 30));

    // Without "is_read" the time is not even looked at.
    const MobileLinkRecord team = link(R"({"read_at":"2024-05-01T08:30:00Z"})");
    EXPECT_EQ(team.isRead(), std::nullopt);
    EXPECT_EQ(team.readAt(), std::nullopt);

    // A value that cannot be read as a flag counts as no answer, not as false. toJson then leaves
    // the key out, so an unknown read state is not sent on as unread.
    const MobileLinkRecord unreadable = link(R"({"is_read":"perhaps","read_at":"2024-05-01T08:30:00Z"})");
    EXPECT_EQ(unreadable.isRead(), std::nullopt);
    EXPECT_FALSE(unreadable.toJson().contains(u"is_read"));
}

TEST(MobileLinksPage, DropsLinksWithoutIdsAndReadsPagingFields) {
    // The four links test the id rule: both id and user_id must be non-empty after conversion to
    // text. The second and third fail it, and the numbers 12 and 34 pass as "12" and "34".
    const MobileLinksPage page = MobileLinksPage::fromJson(jsonObject(R"({
        "data": [
            {"id": "a", "user_id": "u"},
            {"id": "b", "user_id": ""},
            {"id": "", "user_id": "u"},
            {"id": 12, "user_id": 34}
        ],
        "meta": {"has_more": "true", "next_cursor": "c2", "count": 4, "max_updated_at": "2024-01-01T00:00:00Z"},
        "server_time": 1714552200000,
        "link_locale_text": [{"link_id": "a", "locale": "de", "title": "Titel"}, 5, null, [1]],
        "cleared_link_locale_text": ["a", null, 7, ""]
    })"));
    // Two links remain although meta.count says 4, so the reported count must not be used as the
    // length of data. ASSERT stops the test before the indexing below can run past the end.
    ASSERT_EQ(page.data().size(), 2);
    EXPECT_EQ(page.data()[0].id(), "a");
    EXPECT_EQ(page.data()[1].id(), "12");
    EXPECT_EQ(page.hasMore(), true);
    EXPECT_EQ(page.nextCursor(), "c2");
    EXPECT_EQ(page.serverTime(), utc(2024, 5, 1, 8, 30));
    // Only the object survives; the number, the null and the array are skipped.
    ASSERT_EQ(page.linkLocaleTexts().size(), 1);
    EXPECT_EQ(page.linkLocaleTexts()[0].value(QLatin1String("title")).toString(), "Titel");
    // Ids in this list are turned into text, so 7 stays as "7", while null and the empty text drop
    // out.
    EXPECT_EQ(page.clearedLinkLocaleTextIds(), QStringList({"a", "7"}));
}

TEST(MobileLinksPage, ServerTimeForms) {
    struct Case {
        const char* json;
        std::optional<QDateTime> expected;
    };
    // Unlike created_at, a server time that cannot be read is nullopt and not the epoch, so a
    // caller can tell that no time was given. The offset rows shift both ways: 03:30 at -05:00 and
    // 10:30 at +02:00 both mean 08:30 UTC.
    const Case cases[] = {
        {R"({"server_time":1714552200000})", utc(2024, 5, 1, 8, 30)},
        {R"({"server_time":"2024-05-01T10:30:00.250+02:00"})", utc(2024, 5, 1, 8, 30, 0, 250)},
        {R"({"server_time":"2024-05-01T03:30:00-05:00"})", utc(2024, 5, 1, 8, 30)},
        {R"({"server_time":"   "})", std::nullopt},
        {R"({"server_time":"yesterday"})", std::nullopt},
        {R"({"server_time":null})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto links = MobileLinksPage::fromJson(jsonObject(c.json)).serverTime();
        EXPECT_EQ(links, c.expected);
        if (links) {
            EXPECT_EQ(links->timeSpec(), Qt::UTC);
        }
        // The three page types have to agree on every form, so the same cases run through each of
        // them.
        EXPECT_EQ(MobileTagsPage::fromJson(jsonObject(c.json)).serverTime(), c.expected);
        EXPECT_EQ(MobileLinkUserStatePage::fromJson(jsonObject(c.json)).serverTime(), c.expected);
    }
}

TEST(MobileTagsPage, KeepsTagsWithEmptyIds) {
    const MobileTagsPage page = MobileTagsPage::fromJson(
        jsonObject(R"({"data":[{"id":"","user_id":""},{"id":"t","name":5}],"meta":{"has_more":false}})"));
    // The links page would drop the first item for its empty ids, but the tags page keeps it.
    ASSERT_EQ(page.data().size(), 2);
    EXPECT_EQ(page.data()[1].name(), "5");
    EXPECT_EQ(page.hasMore(), false);
    // The key is absent from meta, and that reads as no cursor rather than an empty text.
    EXPECT_EQ(page.nextCursor(), std::nullopt);
}

TEST(MobileBatchUpsertResponse, EnvelopeAndCollisions) {
    const char* topLevel = R"({"upserted":3,"content_hash_collisions":[
        {"dropped_id":"b","existing_id":""},
        {"dropped_id":"c","existing_id":"x"},
        {"existing_id":"y"},
        {"dropped_id":null,"existing_id":"z"},
        "not an object"
    ]})";
    // The same answer one level down, under data. This string has to outlive the loop below,
    // because the loop works on the pointer from c_str().
    const std::string enveloped = std::string(R"({"data":)") + topLevel + "}";
    for (const char* json : {topLevel, enveloped.c_str()}) {
        SCOPED_TRACE(json);
        const auto response = MobileBatchUpsertResponse::fromJson(jsonObject(json));
        EXPECT_EQ(response.upserted(), 3);
        // Two of the five entries survive. An entry needs a dropped_id, so the ones where it is
        // missing or null go, as does the plain text.
        ASSERT_EQ(response.contentHashCollisions().size(), 2);
        EXPECT_EQ(response.contentHashCollisions()[0].droppedId(), "b");
        // An empty existing_id does not cost the entry its place; it reads as not given.
        EXPECT_EQ(response.contentHashCollisions()[0].existingId(), std::nullopt);
        EXPECT_EQ(response.contentHashCollisions()[1].existingId(), "x");
    }
}

TEST(MobileGlobalCategoryRecord, NameFallbackAndTranslations) {
    const auto record = MobileGlobalCategoryRecord::fromJson(jsonObject(R"({
        "id": "g1", "canonical_key": "science", "name": "   ",
        "translations": {"de": "Wissenschaft", "fr": "", "it": null, "nl": 5, "pl": true, "es": {"x": 1},
                         "pt": " "}
    })"));
    // A name of blanks only counts as missing, so canonical_key takes its place.
    EXPECT_EQ(record.name(), "science");
    // is_active was not sent, and a category without the key counts as active.
    EXPECT_TRUE(record.isActive());
    // Scalars are turned into text, so 5 becomes "5" and true becomes "true". Empty, null and
    // object values are dropped. A single blank is kept, because the blank test applied to the
    // name is not applied here.
    const QMap<QString, QString> expected = {
        {"de", "Wissenschaft"}, {"nl", "5"}, {"pl", "true"}, {"pt", " "}};
    EXPECT_EQ(record.translations(), expected);

    // A usable name is trimmed before it is stored.
    EXPECT_EQ(MobileGlobalCategoryRecord::fromJson(jsonObject(R"({"name":"  Art ","is_active":0})")).name(),
              "Art");
    EXPECT_FALSE(MobileGlobalCategoryRecord::fromJson(jsonObject(R"({"is_active":0})")).isActive());
    // Translations of the wrong shape give an empty map, not a failed read.
    EXPECT_TRUE(MobileGlobalCategoryRecord::fromJson(jsonObject(R"({"translations":["de"]})"))
                    .translations()
                    .isEmpty());
}

TEST(MobileLinkUserStateRecord, VersionDefaultsToOne) {
    const auto record = MobileLinkUserStateRecord::fromJson(jsonObject(R"({"link_id":"l","is_read":"1"})"));
    EXPECT_EQ(record.version(), 1);
    EXPECT_TRUE(record.isRead());
    // Has no is_read at all, which does not stop the version from being read.
    EXPECT_EQ(MobileLinkUserStateRecord::fromJson(jsonObject(R"({"link_id":"l","version":4})")).version(), 4);
}

TEST(MobileLinkStatus, ReadsSuggestionsWithoutDroppingAny) {
    const auto status = MobileLinkStatus::fromJson(jsonObject(R"({
        "id": "l", "ai_processed_at": "2024-05-01T08:30:00Z", "suggested_title": "T",
        "suggested_tag_names": ["a", null, 2, ""], "content_language": 5, "category_id": "c"
    })"));
    EXPECT_EQ(status.aiProcessingState(), "none");
    EXPECT_EQ(status.aiProcessedAt(), utc(2024, 5, 1, 8, 30));
    EXPECT_EQ(status.suggestedTitle(), "T");
    EXPECT_EQ(status.suggestedDescription(), std::nullopt);
    // All four entries stay, with null turned into an empty text. This differs from ai_tags, where
    // null and empty items are dropped.
    EXPECT_EQ(status.suggestedTagNames(), QStringList({"a", "", "2", ""}));
    EXPECT_EQ(status.contentLanguage(), "5");
    // A text is not split at commas here, so "a,b" gives an empty list.
    EXPECT_EQ(MobileLinkStatus::fromJson(jsonObject(R"({"suggested_tag_names":"a,b"})")).suggestedTagNames(),
              QStringList());
}

TEST(MobileCategoryRecord, ReadsEveryFieldTolerantly) {
    // Each field comes in a type other than the usual one or as null, apart from the name and
    // color: a number as id, and texts for the version and the deleted flag.
    const auto record = MobileCategoryRecord::fromJson(
        jsonObject(R"({"id":1,"name":"N","icon":null,"color":"#fff","version":"3","is_deleted":"true"})"));
    EXPECT_EQ(record.id(), "1");
    EXPECT_EQ(record.icon(), std::nullopt);
    EXPECT_EQ(record.color(), "#fff");
    EXPECT_EQ(record.version(), 3);
    EXPECT_TRUE(record.isDeleted());
}

TEST(WireTimes, QuickPathAgreesWithTheGeneralReader) {
    // The records read the server's usual form without the general parser; every answer must be the same.
    const char* texts[] = {
        "2024-05-01T08:30:00.000Z",
        "2024-05-01T08:30:00Z",
        "2024-05-01T08:30:00.1Z",
        "2024-05-01T08:30:00.123456Z",
        "2024-05-01T10:30:00+02:00",
        "2024-05-01T03:30:00.5-05:00",
        "2024-05-01T00:00:00+23:59",
        "2024-05-01T00:00:00+24:00",
        "2024-05-01T00:00:00+02:60",
        "2024-02-29T12:00:00Z",
        "2023-02-29T12:00:00Z",
        "2024-13-01T00:00:00Z",
        "2024-05-01T24:00:00Z",
        "2024-05-01T23:59:60Z",
        "0000-01-01T00:00:00Z",
        "0001-01-01T00:00:00Z",
        "9999-12-31T23:59:59.999Z",
        "2024-05-01t08:30:00Z",
        "2024-05-01 08:30:00Z",
        "2024-05-01T08:30:00z",
        "2024-05-01T08:30:00.Z",
        "2024-05-01T08:30:00,5Z",
        " 2024-05-01T08:30:00Z",
        "2024-05-01T08:30:00Z ",
        "2024-05-01T08:30Z",
        "2024-05-01T08:30:00+0200",
        "2024-05-01T08:30:00+02",
        "+2024-05-01T08:30:00Z",
        "2024-05-01",
        "２０２４-05-01T08:30:00Z",
        "2024-05-01T08:30:00.000ZZ",
        "",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // One of the texts has full-width digits, so the bytes must be decoded as UTF-8 for the
        // reader to see those characters.
        const QJsonValue value(QString::fromUtf8(text));
        // The general reader supplies the expected answer, which is why the list carries none.
        // Malformed and out-of-range texts belong in it as much as good ones, because the quick
        // path must not accept more or less than the general one.
        const auto general = coerceDateTimeOrNull(value);
        const auto quick = wire::readTimeOrNull(value);
        EXPECT_EQ(quick, general);
        if (quick) {
            EXPECT_EQ(quick->timeSpec(), Qt::UTC);
        }
        // The variant without an empty state is compared too, so the fallback for unreadable text
        // has to match as well.
        EXPECT_EQ(wire::readTime(value), coerceDateTime(value));
    }
    // Values that are not texts: a whole number, a fraction, a flag and null must also get the
    // same answer from both readers.
    for (const QJsonValue& value :
         {QJsonValue(1714552200000LL), QJsonValue(1.5), QJsonValue(true), QJsonValue()}) {
        EXPECT_EQ(wire::readTimeOrNull(value), coerceDateTimeOrNull(value));
    }
}

TEST(WireTimes, TimeTextWritesWhatQtWrites) {
    const QList<QDateTime> times{
        QDateTime(QDate(2024, 5, 1), QTime(8, 30, 0, 0), Qt::UTC),
        QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999), Qt::UTC),
        QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC),
        QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 1), Qt::UTC),
        QDateTime(QDate(1900, 3, 1), QTime(12, 0, 0, 50), Qt::UTC),
        QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC),
        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
        QDateTime(QDate(2000, 2, 29), QTime(1, 2, 3, 4), Qt::OffsetFromUTC, -5 * 3600),
        QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC),
        QDateTime(QDate(-5, 6, 7), QTime(0, 0), Qt::UTC),
        QDateTime(),
    };
    // Qt's own output is the reference, taken after conversion to UTC. The entry at -05:00 with
    // 01:02:03.004 must therefore come out as 06:02:03.004Z. For year 10000, year -5 and the
    // invalid time, timeText has to return whatever Qt returns.
    for (const QDateTime& time : times)
        EXPECT_EQ(wire::timeText(time), time.toUTC().toString(Qt::ISODateWithMs)) << time.toString().toStdString();
    // Every day of a leap-year cycle and a century turn.
    for (QDate day(1999, 12, 25); day <= QDate(2004, 1, 5); day = day.addDays(1)) {
        // With 160 milliseconds the last digit is a zero, which must still be written: the text
        // ends in .160Z.
        const QDateTime time(day, QTime(13, 14, 15, 160), Qt::UTC);
        // ASSERT ends the test at the first wrong day; the range has 1473 days, and one fault
        // could otherwise be reported for each of them.
        ASSERT_EQ(wire::timeText(time), time.toString(Qt::ISODateWithMs));
    }
}
