/*
 * Checks how a caption track is chosen for a wanted language, and how track lists, video ids and
 * durations are read or written around that. The language tag is first reduced to a primary code;
 * a track sharing that code is preferred, and otherwise the first usable track is turned into a
 * machine translation by putting the code in the tlang query value of its address. The choice is
 * tested twice, over typed tracks and over the raw JSON tracks of a player response.
 */
#include "data/remote/video/video_caption_language.h"
#include "data/remote/video/video_metadata_service.h"
#include "data/remote/video/youtube_caption_track.h"

#include <QJsonDocument>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace qm;

namespace {

// Ends in an open lang= value, so track() completes the address by appending the code, and tests
// can read the source language back from it.
const QString kBase = QStringLiteral("https://www.youtube.com/api/timedtext?v=Qm1Video_01&lang=");

YouTubeCaptionTrack track(const QString& code, bool generated = false) {
    return {code, generated, kBase + code};
}

// Gives an empty string when the key is missing, which compares equal to a default QString.
QString queryValue(const QString& url, const QString& key) {
    return QUrlQuery(QUrl(url)).queryItemValue(key);
}

// Tags are trimmed, lower-cased and split at either a hyphen or an underscore. Only the first
// piece counts: "-de" starts with an empty piece and gives nothing, although a good code follows.
TEST(CaptionLanguage, PrimaryCodeTakesTheFirstPieceOfTwoOrThreeLetters) {
    const struct {
        const char* tag;
        std::optional<QString> primary;
    } cases[] = {
        {"zh_HK", QStringLiteral("zh")},
        {"pt-BR", QStringLiteral("pt")},
        {" DE ", QStringLiteral("de")},
        {"fil", QStringLiteral("fil")},
        {"", std::nullopt},
        {"e", std::nullopt},
        {"deut", std::nullopt},
        {"-de", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(primaryLanguageCode(QString::fromUtf8(c.tag)), c.primary) << c.tag;
}

TEST(CaptionLanguage, TrackChoiceFollowsThePrimaryLanguage) {
    // Codes are compared by primary part, not by prefix: "zh_HK" accepts "zh-Hant" because both
    // reduce to "zh", but "ptx" is a three-letter code of its own and does not serve "pt". A
    // language without a valid primary code finds nothing, even when a track has exactly the same
    // text as its code.
    const struct {
        const char* name;
        QList<YouTubeCaptionTrack> tracks;
        const char* language;
        std::optional<QString> code; // the chosen track's language code
        bool translated;             // chosen as a machine translation
    } cases[] = {
        {"manual beats auto-generated",
         {track("en", true), track("de", true), track("de")},
         "de",
         "de",
         false},
        {"auto-generated in the language", {track("en"), track("de-DE", true)}, "de", "de-DE", false},
        {"regional code of the primary", {track("en"), track("zh-Hant")}, "zh_HK", "zh-Hant", false},
        {"plain primary", {track("zh")}, "zh", "zh", false},
        {"ptx is not pt: translate the first", {track("ptx"), track("en")}, "pt", "pt", true},
        {"only another language: translate", {track("en")}, "de", "de", true},
        {"empty manifest", {}, "de", std::nullopt, false},
        {"one-letter language", {track("e")}, "e", std::nullopt, false},
        {"four-letter language", {track("deut")}, "deut", std::nullopt, false},
    };
    for (const auto& c : cases) {
        const auto chosen = pickCaptionTrack(c.tracks, QString::fromUtf8(c.language));
        // ASSERT ends the test on a mismatch, so a track that gets past this line has an expected
        // code to compare with.
        ASSERT_EQ(chosen.has_value(), c.code.has_value()) << c.name;
        if (!chosen)
            continue;
        // For a translation this is the language translated into, not that of the source track.
        EXPECT_EQ(chosen->languageCode, *c.code) << c.name;
        EXPECT_EQ(queryValue(chosen->baseUrl, QStringLiteral("tlang")), c.translated ? *c.code : QString())
            << c.name;
        // The translation is of the manifest's first track.
        if (c.translated) {
            // The address keeps the source language: asking for "pt" with "ptx" first gives
            // lang=ptx together with tlang=pt.
            EXPECT_EQ(queryValue(chosen->baseUrl, QStringLiteral("lang")), c.tracks.first().languageCode);
        }
    }
}

QJsonArray jsonTracks(const char* json) {
    return QJsonDocument::fromJson(json).array();
}

// The string and the object without a language code are passed over, and "de-AT" matches "de".
// Comparing the whole object shows that the code is not shortened to "de" and that an "asr" track
// is accepted as it is.
TEST(CaptionLanguage, PlayerTrackInTheLanguageIsTakenUnchanged) {
    const QJsonArray tracks = jsonTracks(
        R"(["x", {"baseUrl": "u-en"}, {"languageCode": "en", "baseUrl": "u-en"},
            {"languageCode": "de-AT", "baseUrl": "u-de", "kind": "asr"}])");
    const auto chosen = pickInnertubeTrack(tracks, QStringLiteral("de"));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, tracks.at(3).toObject());
}

// The number at the front is skipped, so the English object is the first usable track and becomes
// the source.
TEST(CaptionLanguage, PlayerTrackInAnotherLanguageBecomesATranslation) {
    const QJsonArray tracks = jsonTracks(
        R"([7, {"languageCode": "en", "baseUrl": "https://www.youtube.com/api/timedtext?v=a&lang=en&tlang=fr",
                "name": {"simpleText": "English"}}])");
    const auto chosen = pickInnertubeTrack(tracks, QStringLiteral("de_DE"));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->value("languageCode").toString(), QStringLiteral("de"));
    const QString url = chosen->value("baseUrl").toString();
    // Reads all tlang values, not just the first, so that adding "de" beside the existing "fr"
    // instead of replacing it would fail.
    EXPECT_EQ(QUrlQuery(QUrl(url)).allQueryItemValues(QStringLiteral("tlang")),
              QStringList{QStringLiteral("de")});
    EXPECT_EQ(queryValue(url, QStringLiteral("v")), QStringLiteral("a"));
    EXPECT_EQ(queryValue(url, QStringLiteral("lang")), QStringLiteral("en"));
    EXPECT_EQ(chosen->value("name"), tracks.at(1).toObject().value("name")); // other members carried along
}

// Without an address there is nowhere to put tlang, so the track comes back untouched and still
// says "en". A list holding no objects gives no track, and neither does a language without a
// primary code.
TEST(CaptionLanguage, PlayerTrackWithoutAddressOrLanguageGivesWhatThereIs) {
    const QJsonObject noAddress{{"languageCode", "en"}};
    EXPECT_EQ(pickInnertubeTrack(QJsonArray{noAddress}, QStringLiteral("de")), noAddress);
    EXPECT_FALSE(pickInnertubeTrack(QJsonArray{1, "two"}, QStringLiteral("de")));
    EXPECT_FALSE(pickInnertubeTrack(QJsonArray{}, QStringLiteral("de")));
    EXPECT_FALSE(pickInnertubeTrack(QJsonArray{noAddress}, QStringLiteral("deut")));
}

TEST(CaptionLanguage, CaptionTracksAreFoundOnlyAlongTheWholePath) {
    const QJsonObject full =
        QJsonDocument::fromJson(
            R"({"captions": {"playerCaptionsTracklistRenderer": {"captionTracks": [{"languageCode": "en"}]}}})")
            .object();
    ASSERT_TRUE(VideoMetadataService::extractCaptionTracks(full));
    EXPECT_EQ(VideoMetadataService::extractCaptionTracks(full)->size(), 1);
    // Each text breaks the path at a different point: no captions, captions as a list, no
    // captionTracks, and captionTracks as an object instead of a list. All must give no result,
    // which is distinct from an empty list.
    for (const char* broken :
         {R"({})", R"({"captions": []})", R"({"captions": {"playerCaptionsTracklistRenderer": {}}})",
          R"({"captions": {"playerCaptionsTracklistRenderer": {"captionTracks": {}}}})"}) {
        EXPECT_FALSE(VideoMetadataService::extractCaptionTracks(QJsonDocument::fromJson(broken).object()))
            << broken;
    }
}

TEST(VideoId, AddressFormsAndTheShortsFallback) {
    // An id is exactly eleven letters, digits, hyphens or underscores. The one with "!" has the
    // right length but a wrong character, and the channel address ends in eleven valid characters
    // yet is refused because of the kind of path it is. A watch address on an unknown host is
    // refused too, whatever its v value.
    const struct {
        const char* url;
        std::optional<QString> id;
    } cases[] = {
        {"https://www.youtube.com/watch?v=Qm1Video_01&t=30s", QStringLiteral("Qm1Video_01")},
        {"https://m.youtube.com/watch?feature=share&v=Qm1-Video01", QStringLiteral("Qm1-Video01")},
        {"youtube.com/watch?v=Qm1Video_01", QStringLiteral("Qm1Video_01")},
        {"https://youtu.be/Qm1Video_01?si=abc", QStringLiteral("Qm1Video_01")},
        {"https://www.youtube.com/embed/Qm1Video_01", QStringLiteral("Qm1Video_01")},
        {"https://www.youtube.com/live/Qm1Video_01?feature=share", QStringLiteral("Qm1Video_01")},
        {"https://www.youtube.com/shorts/Qm1Video_01?feature=share", QStringLiteral("Qm1Video_01")},
        // Not a host the client knows: only the shorts pattern finds the id.
        {"https://www.youtube.co.uk/shorts/Qm1Video_01?feature=share", QStringLiteral("Qm1Video_01")},
        {"Qm1Video_01", QStringLiteral("Qm1Video_01")},
        {"https://www.youtube.co.uk/shorts/Qm1Video0", std::nullopt},    // 9 characters
        {"https://www.youtube.co.uk/shorts/Qm1Video_012", std::nullopt}, // 12 characters
        {"https://www.youtube.com/watch?v=Qm1Video!01", std::nullopt},
        {"https://video.example.com/watch?v=Qm1Video_01", std::nullopt},
        {"https://www.youtube.com/channel/UCabcdefghi", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VideoMetadataService::youTubeVideoId(QString::fromUtf8(c.url)), c.id) << c.url;
}

TEST(VideoText, DurationReadsMinutesUnderAnHourAndHoursFromOne) {
    // Minutes are padded to two digits only once hours are shown: 245 is 4:05, but 3723 = 3600 + 2
    // * 60 + 3 is 1:02:03. The pair 3599 and 3600 pins the point where the format changes.
    const struct {
        qint64 seconds;
        const char* text;
    } cases[] = {{0, "0:00"},       {65, "1:05"},      {245, "4:05"},           {3599, "59:59"},
                 {3600, "1:00:00"}, {3723, "1:02:03"}, {36000 + 59, "10:00:59"}};
    for (const auto& c : cases)
        EXPECT_EQ(VideoMetadataService::formatDuration(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

} // namespace
