/*
 * Drives the extraction of a YouTube video end to end against the loopback server of the fixture.
 * The watch page supplies both the video's data and its caption tracks, and a transcript is first
 * sought there. When that yields nothing, the player endpoint is asked for a track of its own,
 * whose file is then fetched. Failures on either transcript path leave the other sections
 * standing; only a bad address or an unusable watch page gives none. Tests steer this by swapping
 * the watch page and the player answer, and read the path taken from the call counts and the log.
 */
#include "video_site_fixture.h"

#include "support/run_task.h"

#include <QJsonObject>

using namespace qm;
using namespace std::chrono_literals;

namespace {

// The host is not contacted: the options point the service at the loopback server. What counts is
// the id in "v", which is sent on to the player endpoint, and the address itself, which appears in
// the failure lines of the log.
const QString kUrl = QStringLiteral("https://www.youtube.com/watch?v=Qm1Video_01");

class YouTubeExtractionTest : public qmtest::VideoSiteTest {
protected:
    std::optional<QString> extract(const QString& language, VideoMetadataOptions o) {
        VideoMetadataService service(std::move(o));
        return qmtest::runTask(service.extractYouTube(kUrl, language));
    }
    std::optional<QString> extract(const QString& language) { return extract(language, options()); }

    static QString transcriptOf(const QString& text) {
        const qsizetype at = text.indexOf(QStringLiteral("Transcript:\n"));
        if (at < 0)
            return QStringLiteral("<none>");
        // 12 is the length of "Transcript:\n".
        const QString rest = text.mid(at + 12);
        // If no section follows, indexOf gives -1 and left(-1) returns the whole rest.
        return rest.left(rest.indexOf(QStringLiteral("\n\n")));
    }
};

TEST_F(YouTubeExtractionTest, SectionsInOrderWithTheLibraryTranscript) {
    const auto text = extract(QStringLiteral("de"));
    ASSERT_TRUE(text);
    // The numbers are padded to two digits, kw01 to kw30.
    QStringList tags;
    for (int i = 1; i <= 30; ++i)
        tags << QStringLiteral("kw%1").arg(i, 2, 10, QLatin1Char('0'));
    // The line break inside the transcript is part of the expectation: the path through the page's
    // own tracks keeps it, while the fallback turns it into a blank.
    const QString expected =
        QStringLiteral("Title: Folding paper cranes\n\n"
                       "Channel: Paper Studio\n\n"
                       "Duration: 1:02:03\n\n"
                       "Creator tags: ") +
        tags.join(QStringLiteral(", ")) +
        QStringLiteral("\n\nDescription:\nHow to fold a crane.\nMaterials: {one sheet} and "
                       "\"patience\".\n\n"
                       "Transcript:\nGuten Tag. Wir falten\nheute einen Kranich.\n\n"
                       "Stats: views=1500, likes=42, uploaded=2024-03-05");
    EXPECT_EQ(*text, expected);
    const auto captions = server.lastRequestTo(kCaptions);
    ASSERT_TRUE(captions);
    EXPECT_EQ(captions->queryValue("fmt"), QStringLiteral("json3"));
    EXPECT_EQ(server.callCount(kWatch), 1); // data and manifest share one page
    // The page's own track was enough, so the fallback must not have been tried.
    EXPECT_EQ(server.callCount(kPlayer), 0);
    EXPECT_TRUE(
        log.contains(QStringLiteral("[VideoMetadata] Extracted %1 chars from YouTube (transcript=true)")
                         .arg(expected.size())));
}

TEST_F(YouTubeExtractionTest, TranscriptFollowsTheApplicationLanguage) {
    const struct {
        const char* language;
        const char* transcript;
        // Shows which path was taken: 0 means the page's tracks gave the transcript, 1 that the
        // player endpoint was asked as well.
        int playerCalls;
    } cases[] = {
        {"zh_HK", "大家好。 今天摺紙鶴。", 0},
        {"en", "Hello there. Today we fold a crane.", 0}, // the auto-generated track
        {"fr", "Bonjour. Une grue en papier.", 0},        // translation of the first track
        {"es", "<none>", 1},                              // no translation served anywhere
        {"deut", "<none>", 1},                            // four letters: no language at all
        {"d", "<none>", 1},
    };
    for (const auto& c : cases) {
        // Call counts are checked for each case, so requests of the case before have to be
        // forgotten first.
        server.clearLog();
        const auto text = extract(QString::fromUtf8(c.language));
        // A language that cannot be served costs the transcript only; the title and the rest are
        // still expected.
        ASSERT_TRUE(text) << c.language;
        EXPECT_EQ(transcriptOf(*text), QString::fromUtf8(c.transcript)) << c.language;
        EXPECT_TRUE(text->startsWith(QStringLiteral("Title: Folding paper cranes"))) << c.language;
        EXPECT_EQ(server.callCount(kPlayer), c.playerCalls) << c.language;
    }
}

TEST_F(YouTubeExtractionTest, PlayerFallbackTranslatesTheOnlyTrack) {
    // The tracks on this page point to another host name, so the library path fetches nothing and
    // the fallback has to supply the transcript.
    watchPage = QStringLiteral("youtube_watch_foreign_captions.html");
    const auto text = extract(QStringLiteral("de"));
    ASSERT_TRUE(text);
    EXPECT_EQ(transcriptOf(*text), QStringLiteral("Guten Tag. Wir falten heute einen Kranich."));
    EXPECT_TRUE(log.contains(QStringLiteral("Library caption parse failed: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("Trying Android innertube for transcript")));

    const auto player = server.lastRequestTo(kPlayer);
    ASSERT_TRUE(player);
    EXPECT_EQ(player->queryValue("key"), QStringLiteral("test-player-key"));
    EXPECT_EQ(player->queryValue("prettyPrint"), QStringLiteral("false"));
    EXPECT_EQ(player->header("User-Agent"), QByteArray("com.google.android.youtube/19.09.37"));
    EXPECT_TRUE(player->header("Content-Type").startsWith("application/json"));
    const QJsonObject body = player->json().toObject();
    EXPECT_EQ(body.value("videoId").toString(), QStringLiteral("Qm1Video_01"));
    EXPECT_EQ(body.value("contentCheckOk"), QJsonValue(true));
    EXPECT_EQ(body.value("racyCheckOk"), QJsonValue(true));
    const QJsonObject client = body.value("context").toObject().value("client").toObject();
    // Compares the whole object, so an additional member would fail the test too. "hl" carries the
    // language that was asked for.
    EXPECT_EQ(client, (QJsonObject{{"clientName", "ANDROID"}, {"clientVersion", "19.09.37"}, {"hl", "de"}}));

    EXPECT_EQ(server.callCount(kCaptions), 1); // the page's own track lives on another host
    const auto captions = server.lastRequestTo(kCaptions);
    ASSERT_TRUE(captions);
    // The only track is in another language, so the translation is requested through "tlang".
    // Together with "fmt" it is added to the address the player gave.
    EXPECT_EQ(captions->queryValue("tlang"), QStringLiteral("de"));
    EXPECT_EQ(captions->queryValue("fmt"), QStringLiteral("json3"));
    EXPECT_EQ(captions->queryValue("caps"), QStringLiteral("asr")); // the track's own parameters stay
    EXPECT_EQ(captions->header("User-Agent"), QByteArray("com.google.android.youtube/19.09.37"));
}

TEST_F(YouTubeExtractionTest, CaptionAddressesOnOtherHostsAreNeverFetched) {
    watchPage = QStringLiteral("youtube_watch_foreign_captions.html");
    // Now the fallback's track lies on the other host as well, which leaves no address that may be
    // fetched.
    playerAnswer = QStringLiteral("innertube_player_foreign.json");
    const auto text = extract(QStringLiteral("de"));
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->contains(QStringLiteral("Transcript:")));
    EXPECT_TRUE(text->contains(QStringLiteral("Stats: views=1500")));
    EXPECT_EQ(server.callCount(kCaptions), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("Ignored caption address outside the video site: localhost")));
    // An address turned down for its host is skipped with its own log line and does not count as a
    // failed fallback.
    EXPECT_FALSE(log.contains(QStringLiteral("Innertube transcript failed")));

    // The production default admits only https on the site's own domain.
    const VideoHostPolicy site = VideoHostPolicy::youTube();
    EXPECT_TRUE(site.allows(QUrl(QStringLiteral("https://www.youtube.com/api/timedtext?lang=de"))));
    // In order: the wrong scheme, the site's name at the front of another domain, a domain that
    // merely ends in the same letters, a user name in the address, and a local file.
    for (const char* refused :
         {"http://www.youtube.com/api/timedtext", "https://youtube.com.example.net/x",
          "https://notyoutube.com/x", "https://user@www.youtube.com/x", "file:///etc/passwd"})
        EXPECT_FALSE(site.allows(QUrl(QString::fromUtf8(refused)))) << refused;
}

TEST_F(YouTubeExtractionTest, CaptionFileAboveTheCapIsRefused) {
    VideoMetadataOptions o = options();
    // 64 bytes is less than either caption file holds, so the cap applies on both paths and not
    // just on the first.
    o.maxCaptionBytes = 64;
    const auto text = extract(QStringLiteral("de"), o);
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->contains(QStringLiteral("Transcript:")));
    // Both the library track and the fallback's track were asked for and refused.
    EXPECT_EQ(server.callCount(kCaptions), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("Library caption parse failed: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("Innertube transcript failed (non-fatal): ")));
}

TEST_F(YouTubeExtractionTest, WithoutAPlayerKeyTheFallbackGivesNoTranscript) {
    watchPage = QStringLiteral("youtube_watch_bare.html");
    VideoMetadataOptions o = options();
    // Without a key the fallback fails before any request is sent, hence the zero calls to the
    // player below. As this page has no captions either, both ways to a transcript are closed.
    o.playerApiKey.clear();
    const auto text = extract(QStringLiteral("de"), o);
    // Nothing but the duration: the section that is always there.
    EXPECT_EQ(text, QStringLiteral("Duration: 0:00"));
    EXPECT_EQ(server.callCount(kPlayer), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("Innertube transcript failed (non-fatal): ")));
    EXPECT_TRUE(log.contains(QStringLiteral("(transcript=false)")));
    EXPECT_TRUE(VideoMetadataOptions::builtInPlayerApiKey().isEmpty()); // no key is built in by default
}

TEST_F(YouTubeExtractionTest, PlayerEndpointTimeLimit) {
    // With no caption file to fetch from the page, the request held below can only be the one to
    // the player.
    watchPage = QStringLiteral("youtube_watch_foreign_captions.html");
    server.scriptFaults(kPlayer, {qmtest::FakeFault::hang()});
    VideoMetadataService service(options());
    auto task = service.extractYouTube(kUrl, QStringLiteral("de"));
    // Waits until the player request is pending, since time that passes before it is sent would
    // not count against its limit.
    ASSERT_TRUE(waitForHeld());
    // The limit is 10 s: at 9999 ms the task must still be waiting, and the next millisecond ends
    // it. Processing events in between gives a limit that fires too early the chance to show.
    clock.advance(9999ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(task.isReady());
    clock.advance(1ms);
    const auto text = qmtest::runTask(std::move(task));
    ASSERT_TRUE(text);
    // Running out of time here ends only the search for a transcript, so a text with the title
    // still comes back.
    EXPECT_FALSE(text->contains(QStringLiteral("Transcript:")));
    EXPECT_TRUE(text->contains(QStringLiteral("Title: Folding paper cranes")));
    EXPECT_TRUE(log.contains(QStringLiteral("Innertube transcript failed (non-fatal): ")));
}

TEST_F(YouTubeExtractionTest, FailuresOfTheMainPathGiveNone) {
    const struct {
        const char* name;
        QString url;
        QString page;
        int status;
        const char* logLine;
    } cases[] = {
        {"no player data", kUrl, QStringLiteral("youtube_watch_no_player.html"), 200,
         "[VideoMetadata] ERROR: YouTube extraction failed for https://www.youtube.com/watch?v=Qm1Video_01"},
        {"page refused", kUrl, QStringLiteral("youtube_watch.html"), 404,
         "[VideoMetadata] ERROR: YouTube extraction failed for https://www.youtube.com/watch?v=Qm1Video_01"},
        {"no video id", QStringLiteral("https://www.youtube.com/shorts/abc"),
         QStringLiteral("youtube_watch.html"), 200,
         "[VideoMetadata] ERROR: Invalid YouTube URL: https://www.youtube.com/shorts/abc"},
    };
    for (const auto& c : cases) {
        server.clearLog();
        watchPage = c.page;
        if (c.status != 200)
            server.scriptStatuses(kWatch, {c.status});
        // The service is called directly because extract() is tied to kUrl, while these cases
        // bring their own address.
        VideoMetadataService service(options());
        EXPECT_FALSE(qmtest::runTask(service.extractYouTube(c.url, QStringLiteral("de")))) << c.name;
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.logLine))) << c.name;
    }
}

} // namespace
