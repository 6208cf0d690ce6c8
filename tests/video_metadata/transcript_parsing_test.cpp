/*
 * Checks the readers that turn caption files and TikTok pages into text or records, calling them
 * directly on bytes built in memory, without server, clock or event loop. What the cases mainly
 * pin down is the difference between none and an empty result, which the readers do not draw
 * alike. The other themes are the 8000 character cap on a transcript and how entries of an
 * unexpected type are treated: some are passed over, others make the whole record none.
 */
#include "data/remote/video/tiktok_rehydration_data.h"
#include "data/remote/video/video_metadata_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace qm;

namespace {

// Makes one event with a single segment for each piece, in order. Going through QJsonDocument
// escapes the pieces, so they may hold any text.
QByteArray json3(const QStringList& pieces) {
    QJsonArray events;
    for (const QString& piece : pieces)
        events.append(QJsonObject{{"segs", QJsonArray{QJsonObject{{"utf8", piece}}}}});
    return QJsonDocument(QJsonObject{{"events", events}}).toJson();
}

TEST(Json3Transcript, PiecesAreFlattenedAndJoinedWithBlanks) {
    // Segments of one event are put together as they are, "Guten" + " Tag\n", and events are
    // joined with one blank. The event without segments, the segment without text, the lone line
    // break and the string add nothing, not even a second blank.
    const QByteArray body = R"({"events": [
        {"tStartMs": 0},
        {"segs": [{"utf8": "Guten"}, {"utf8": " Tag\n"}, {"tOffsetMs": 5}]},
        {"segs": [{"utf8": "\n"}]},
        {"segs": [{"utf8": "wir\nfalten"}]},
        "not an event"
    ]})";
    EXPECT_EQ(VideoMetadataService::parseJson3Transcript(body), QStringLiteral("Guten Tag wir falten"));
}

TEST(Json3Transcript, UnreadableOrEmptyFilesGiveNone) {
    // Valid JSON of the wrong shape ends like broken JSON, and so does a file whose only text is
    // blanks.
    for (const char* body : {"", "<transcript/>", "[]", R"({"events": {}})", R"({"other": []})",
                             R"({"events": [{"segs": [{"utf8": "  "}]}]})"})
        EXPECT_FALSE(VideoMetadataService::parseJson3Transcript(body)) << body;
}

TEST(Json3Transcript, ReadingStopsBeforeThePieceThatWouldCrossTheCap) {
    const QString a(4000, u'a');
    const QString b(3999, u'b'); // 4000 + 3999 + 1 = 8000: exactly at the cap, still taken
    const auto fits = VideoMetadataService::parseJson3Transcript(json3({a, b}));
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->size(), 8000);

    // One character more than above: 4000 + 1 + 4000 = 8001. The "c" alone would still fit, 4000 +
    // 1 + 1 = 4002, but reading has ended by then.
    const auto cut = VideoMetadataService::parseJson3Transcript(json3({a, b + u'b', QStringLiteral("c")}));
    ASSERT_TRUE(cut);
    EXPECT_EQ(*cut, a); // the short piece after the one that crossed is not taken either

    // A first piece of the cap's size ends the reading with an empty transcript, which is not none.
    EXPECT_EQ(VideoMetadataService::parseJson3Transcript(json3({QString(8000, u'x'), QStringLiteral("y")})),
              QString());
}

TEST(LibraryTranscript, TextsKeepTheirLineBreaksAndRespectTheCap) {
    // Each text is trimmed at its ends only, so the inner line break stays. The empty text is
    // dropped without leaving a double blank.
    EXPECT_EQ(VideoMetadataService::joinTexts(
                  {QStringLiteral(" one\ntwo "), QStringLiteral(""), QStringLiteral("three")}),
              QStringLiteral("one\ntwo three"));
    EXPECT_FALSE(VideoMetadataService::joinTexts({QStringLiteral(" "), QString()}));
    // Unlike the json3 reader, a first piece past the cap leaves nothing, which is none.
    EXPECT_FALSE(VideoMetadataService::joinTexts({QString(8000, u'x'), QStringLiteral("y")}));
    // 5000 + 1 + 3000 = 8001 crosses the cap, and as with json3 the short text after it is not
    // taken.
    const auto capped =
        VideoMetadataService::joinTexts({QString(5000, u'a'), QString(3000, u'b'), QStringLiteral("c")});
    ASSERT_TRUE(capped);
    EXPECT_EQ(*capped, QString(5000, u'a'));
}

// Here line breaks become blanks. A null "text" gives way to "Words", where the number 3 is read
// as "3", and entries with neither are skipped. A null "subtitles" gives way to "captions", but an
// object in its place gives none. A list without usable text gives an empty string, where json3
// would give none.
TEST(TikTokSubtitles, TextOrWordsOfEveryEntry) {
    const struct {
        const char* body;
        std::optional<QString> transcript;
    } cases[] = {
        {R"({"subtitles": [{"text": "Take one\nsheet."}, {"text": null, "Words": "Fold."}, {"Words": 3},
                           {"text": " "}, "x", {"other": 1}]})",
         QStringLiteral("Take one sheet. Fold. 3")},
        {R"({"subtitles": null, "captions": [{"text": "From captions."}]})",
         QStringLiteral("From captions.")},
        {R"({"subtitles": []})", QString()},
        {R"({"subtitles": [{"text": ""}]})", QString()},
        {R"({"subtitles": {}})", std::nullopt},
        {R"([{"text": "a"}])", std::nullopt},
        {"WEBVTT\n\n00:00.000 --> 00:01.000\nTake one sheet.\n", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VideoMetadataService::parseTikTokSubtitles(c.body), c.transcript) << c.body;
}

// The item is pasted in as raw JSON, so it must be one complete value; a stray brace would break
// the whole page and let a test that expects none pass for the wrong reason.
QByteArray pageWith(const QByteArray& item) {
    return "<html><head><script id=\"__UNIVERSAL_DATA_FOR_REHYDRATION__\" type=\"application/json\">\n"
           R"({"__DEFAULT_SCOPE__": {"webapp.video-detail": {"itemInfo": {"itemStruct": )" +
           item + "}}}}\n</script></head></html>";
}

// Among English entries the first in the list wins, so "en-US" beats a later plain "en". An
// English entry without an address is passed over. The fallback looks at the very first entry
// only: if that is no object, a usable French one behind it is not taken.
TEST(TikTokRehydration, SubtitleAddressPrefersEnglishElseTheFirstEntry) {
    const struct {
        const char* infos;
        std::optional<QString> url;
    } cases[] = {
        {R"([{"LanguageCode": "fr", "Url": "f"}, {"LanguageCode": "en-US", "Url": "u"}, {"LanguageCode": "en", "Url": "e"}])",
         QStringLiteral("u")},
        {R"([{"LanguageCode": "fr", "Url": "f"}, {"LanguageCode": "de", "Url": "d"}])", QStringLiteral("f")},
        {R"([{"LanguageCode": "fr", "Url": "f"}, {"LanguageCode": "en"}])", QStringLiteral("f")},
        {R"([{"LanguageCode": "en-GB", "Url": "g"}, {"LanguageCode": "EN", "Url": "x"}])",
         QStringLiteral("g")},
        {R"(["skip", {"LanguageCode": "en", "Url": "e"}])", QStringLiteral("e")},
        {R"(["first is no object", {"LanguageCode": "fr", "Url": "f"}])", std::nullopt},
        {R"([])", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto record = TikTokRehydrationData::fromPage(
            pageWith(QByteArrayLiteral(R"({"video": {"subtitleInfos": )") + c.infos + "}}"));
        // A missing subtitle address does not spoil the record; only that field is empty.
        ASSERT_TRUE(record) << c.infos;
        EXPECT_EQ(record->subtitleUrl, c.url) << c.infos;
    }
}

TEST(TikTokRehydration, PagesWithoutTheExpectedDataGiveNone) {
    // The first four pages lack the data, one of them because complete data sits in a script with
    // another id. In the last three the item is found, but a single value of the wrong type makes
    // the whole record none, not just its field.
    const QByteArray cases[] = {
        "<html><body>Please wait</body></html>",
        "<html><script id=\"__UNIVERSAL_DATA_FOR_REHYDRATION__\">{\"__DEFAULT_SCOPE__\": {</script></html>",
        "<html><script id=\"__UNIVERSAL_DATA_FOR_REHYDRATION__\">{\"__DEFAULT_SCOPE__\": "
        "{\"webapp.video-detail\": {\"itemInfo\": []}}}</script></html>",
        "<html><script id=\"OTHER\">{\"__DEFAULT_SCOPE__\": {\"webapp.video-detail\": {\"itemInfo\": "
        "{\"itemStruct\": {}}}}}</script></html>",
        pageWith(R"({"desc": 5})"),
        pageWith(R"({"author": {"nickname": ["a"]}})"),
        pageWith(R"({"video": {"subtitleInfos": [{"LanguageCode": "en", "Url": 7}]}})"),
    };
    for (const QByteArray& page : cases)
        EXPECT_FALSE(TikTokRehydrationData::fromPage(page)) << page.toStdString();
}

TEST(TikTokRehydration, RecordTakesWhatTheItemHolds) {
    const auto record = TikTokRehydrationData::fromPage(pageWith(
        R"({"desc": "d", "author": "not an object", "stats": {"playCount": 0, "diggCount": null},
            "challenges": [{"title": "a"}, {"title": ""}, {"title": 4}, "b", {"title": "c"}]})"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->description, QStringLiteral("d"));
    EXPECT_FALSE(record->creator);
    // Counts keep their JSON value, so zero, null and absent stay three different things: views
    // holds 0, likes holds null and the comment count is not set.
    EXPECT_EQ(record->views, QJsonValue(0));
    EXPECT_EQ(record->likes, QJsonValue(QJsonValue::Null));
    EXPECT_FALSE(record->commentCount);
    // Only titles that are non-empty strings count, and each gains its "#". If none is left, the
    // tags are not set at all rather than an empty list.
    EXPECT_EQ(record->tags, (QStringList{QStringLiteral("#a"), QStringLiteral("#c")}));
    EXPECT_FALSE(record->subtitleUrl);

    const auto noTags = TikTokRehydrationData::fromPage(pageWith(R"({"challenges": [{"title": ""}]})"));
    ASSERT_TRUE(noTags);
    EXPECT_FALSE(noTags->tags);
}

} // namespace
