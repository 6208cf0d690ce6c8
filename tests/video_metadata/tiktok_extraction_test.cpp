/*
 * Drives the extraction of a TikTok page end to end against the loopback server of the fixture. A
 * test chooses a page, a subtitle file, faults and limits, runs the extraction, then checks the
 * returned text, the requests the server counted and the captured log. The page is fetched first
 * and carries the address of the subtitles, so a subtitle count of zero shows that the work
 * stopped at the page or that the address was turned down. Trouble with the page gives no result
 * at all, while trouble with the subtitles costs only the transcript section.
 */
#include "video_site_fixture.h"

#include "support/run_task.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace qm;
using namespace std::chrono_literals;

namespace {

// The text expected from the recorded page up to the transcript. Sections are parted by one blank
// line and the last one has no line end, so a test that expects a transcript adds the "\n\n"
// itself. The zero in views=0 is printed, unlike the null and absent counts in SectionRules, which
// leave no entry.
const QString kHead = QStringLiteral("Title: Crane in one minute\n\n"
                                     "Description:\nCrane in one minute\nFold, crease, repeat. #paper\n\n"
                                     "Creator: Paper Studio (@paperstudio)\n\n"
                                     "Stats: views=0, likes=12, comments=3\n\n"
                                     "Hashtags: #paper, #origami");

class TikTokExtractionTest : public qmtest::VideoSiteTest {
protected:
    // Takes the name of a page, not its address: "video" becomes "/tiktok/video" on the loopback
    // server. The task is run to its end here, while the local service still exists.
    std::optional<QString> extract(const QString& page, VideoMetadataOptions o) {
        VideoMetadataService service(std::move(o));
        return qmtest::runTask(service.extractTikTok(tikTokUrl(page)));
    }
    std::optional<QString> extract(const QString& page) { return extract(page, options()); }

    // A page whose item is `item`, served as "/tiktok/<name>".
    void addPage(const QString& name, const QJsonObject& item) {
        // The reader follows exactly this chain of members down to the item; with a link missing
        // it reports that the rehydration data was not found.
        const QJsonObject data{{"__DEFAULT_SCOPE__",
                                QJsonObject{{"webapp.video-detail",
                                             QJsonObject{{"itemInfo", QJsonObject{{"itemStruct", item}}}}}}}};
        inlinePages.insert(name, "<html><head><script id=\"__UNIVERSAL_DATA_FOR_REHYDRATION__\" "
                                 "type=\"application/json\">" +
                                     QJsonDocument(data).toJson() + "</script></head></html>");
    }
};

TEST_F(TikTokExtractionTest, SectionsInOrderWithTheEnglishSubtitles) {
    const auto text = extract(QStringLiteral("video"));
    ASSERT_TRUE(text);
    // Three subtitle entries end up on one line, joined with blanks.
    const QString expected = kHead + QStringLiteral("\n\nTranscript:\nTake one sheet. Fold it twice. Done.");
    EXPECT_EQ(*text, expected);

    const auto page = server.lastRequestTo(kTikTokPage);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->header("User-Agent"),
              QByteArray("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                         "Chrome/121.0.0.0 Safari/537.36"));
    EXPECT_EQ(page->header("Accept-Language"), QByteArray("en-US,en;q=0.9"));
    const auto subtitles = server.lastRequestTo(kSubtitles);
    ASSERT_TRUE(subtitles);
    EXPECT_EQ(subtitles->path, QStringLiteral("/subtitles/en.json")); // en-US, listed before en
    // The logged length is that of the whole text, headings and blank lines included, not of the
    // transcript alone.
    EXPECT_TRUE(
        log.contains(QStringLiteral("[VideoMetadata] Extracted %1 chars from TikTok (transcript=true)")
                         .arg(expected.size())));
}

TEST_F(TikTokExtractionTest, SubtitleFileOutcomes) {
    const struct {
        const char* name;
        QString file;
        int status;
        qint64 cap;
        // An empty string differs from none: the empty list still expects the "Transcript:"
        // heading with nothing after it, while none expects the text to end with kHead.
        std::optional<QString> transcript; // none: no transcript section
    } cases[] = {
        {"captions member", QStringLiteral("subtitles_captions_key.json"), 200, 1 << 20,
         QStringLiteral("Only captions here.")},
        {"empty list", QStringLiteral("subtitles_empty.json"), 200, 1 << 20, QString()},
        {"not JSON", QStringLiteral("subtitles_webvtt.txt"), 200, 1 << 20, std::nullopt},
        {"refused", QStringLiteral("subtitles_en.json"), 404, 1 << 20, std::nullopt},
        {"above the cap", QStringLiteral("subtitles_en.json"), 200, 32, std::nullopt},
    };
    for (const auto& c : cases) {
        // The server lives through all cases, so a status scripted for one must not reach the
        // next.
        server.clearAllFaults();
        subtitleFile = c.file;
        if (c.status != 200)
            server.scriptStatuses(kSubtitles, {c.status});
        VideoMetadataOptions o = options();
        // The cap counts bytes of the file: 1 << 20 is 1048576 and lets the fixtures through, 32
        // is less than the English file holds.
        o.maxCaptionBytes = c.cap;
        const auto text = extract(QStringLiteral("video"), o);
        ASSERT_TRUE(text) << c.name;
        EXPECT_EQ(*text, c.transcript ? kHead + QStringLiteral("\n\nTranscript:\n") + *c.transcript : kHead)
            << c.name;
    }
    // The flag tells that an address was found, not that a transcript came back.
    EXPECT_EQ(log.count(QStringLiteral("(transcript=true)")), int(std::size(cases)));
}

TEST_F(TikTokExtractionTest, SubtitleAddressOnAnotherHostIsIgnored) {
    // Replacements run after "{{BASE}}" has been filled in, so the key has to be the complete
    // address as served. The new host name still leads to the same server, which means a fetch by
    // mistake would be counted below.
    replacements.insert(server.url(QStringLiteral("/subtitles/en.json")).toString().toUtf8(),
                        server.url(QStringLiteral("/subtitles/en.json"))
                            .toString()
                            .replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"))
                            .toUtf8());
    const auto text = extract(QStringLiteral("video"));
    EXPECT_EQ(text, kHead);
    EXPECT_EQ(server.callCount(kSubtitles), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("Ignored subtitle address outside the video site: localhost")));

    const VideoHostPolicy site = VideoHostPolicy::tikTok();
    // Subdomains of both domains pass, but only over https. The last address merely begins with
    // the site's name, so a match has to be made at the end of the host.
    EXPECT_TRUE(site.allows(QUrl(QStringLiteral("https://v16-webapp.tiktok.com/sub?x=1"))));
    EXPECT_TRUE(site.allows(QUrl(QStringLiteral("https://p16.tiktokcdn.com/sub"))));
    EXPECT_FALSE(site.allows(QUrl(QStringLiteral("http://v16-webapp.tiktok.com/sub"))));
    EXPECT_FALSE(site.allows(QUrl(QStringLiteral("https://tiktok.com.example.net/sub"))));
}

TEST_F(TikTokExtractionTest, PagesWithoutUsableDataGiveNone) {
    const struct {
        const char* page;
        int status;
        // A 204 counts as a failed fetch although it is a success status, because it brings no
        // page.
        const char* logLine;
    } cases[] = {
        {"video", 404, "[VideoMetadata] ERROR: TikTok fetch failed: 404"},
        {"video", 204, "[VideoMetadata] ERROR: TikTok fetch failed: 204"},
        {"malformed", 200, "[VideoMetadata] ERROR: TikTok rehydration data not found"},
        {"no_item", 200, "[VideoMetadata] ERROR: TikTok rehydration data not found"},
        {"no_script", 200, "[VideoMetadata] ERROR: TikTok rehydration data not found"},
    };
    // The recorded page with its data cut off mid-object.
    inlinePages.insert(QStringLiteral("malformed"),
                       qmtest::fixtureBytes(QStringLiteral("tiktok_video.html"), server.baseUrl())
                           .replace("\"itemInfo\": {", "\"itemInfo\": {{"));
    for (const auto& c : cases) {
        server.clearAllFaults();
        if (c.status != 200)
            server.scriptFaults(kTikTokPage,
                                {qmtest::FakeFault::respond(qmtest::FakeHttpResponse::empty(c.status))});
        // Several cases expect the same line and the log is kept between them, so a plain
        // contains() would be satisfied by an earlier case. The count has to grow by exactly one.
        const int before = log.count(QString::fromUtf8(c.logLine));
        EXPECT_FALSE(extract(QString::fromUtf8(c.page))) << c.page << ' ' << c.status;
        EXPECT_EQ(log.count(QString::fromUtf8(c.logLine)), before + 1) << c.page << ' ' << c.status;
    }
    EXPECT_EQ(server.callCount(kSubtitles), 0);
}

TEST_F(TikTokExtractionTest, ADeeplyNestedPageIsReadWithinASecond) {
    QByteArray nesting;
    // Each round adds 8 bytes, so 409600 bytes take 51200 rounds and leave 102400 elements open.
    while (nesting.size() < 400 * 1024)
        nesting += "<div><b>";
    inlinePages.insert(QStringLiteral("nested"),
                       qmtest::fixtureBytes(QStringLiteral("tiktok_video.html"), server.baseUrl())
                           .replace("<body", nesting + "<body"));
    // Real time, not the fake clock: the limit covers both fetches as well as the scan of the
    // page.
    QElapsedTimer timer;
    timer.start();
    const auto text = extract(QStringLiteral("nested"));
    EXPECT_LT(timer.elapsed(), 1000);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->startsWith(kHead));
}

TEST_F(TikTokExtractionTest, PageAboveTheCapIsRefused) {
    VideoMetadataOptions o = options();
    o.maxPageBytes = 512;
    EXPECT_FALSE(extract(QStringLiteral("video"), o));
    // A page above the cap is logged with its address as a failed extraction, not as a failed
    // fetch with a status.
    EXPECT_TRUE(log.contains(QStringLiteral("[VideoMetadata] ERROR: TikTok extraction failed for ") +
                             tikTokUrl(QStringLiteral("video"))));
    EXPECT_EQ(server.callCount(kSubtitles), 0);
}

TEST_F(TikTokExtractionTest, SectionRules) {
    // Every real title is followed by an empty one, 50 entries in all. The limit of 20 counts
    // usable titles: if it counted entries, the list would end at t10 instead of t20.
    QJsonArray challenges;
    for (int i = 1; i <= 25; ++i) {
        challenges.append(QJsonObject{{"title", QStringLiteral("t%1").arg(i)}});
        challenges.append(QJsonObject{{"title", ""}});
    }
    addPage(QStringLiteral("tags"),
            {{"author", QJsonObject{{"nickname", "Nick"}}},
             {"stats", QJsonObject{{"playCount", 7}, {"commentCount", QJsonValue::Null}}},
             {"challenges", challenges}});
    QStringList twenty;
    for (int i = 1; i <= 20; ++i)
        twenty << QStringLiteral("#t%1").arg(i);
    // Without a handle the blank after the nickname stays, hence "Nick " before the line break.
    // The null comment count and the absent likes are left out.
    EXPECT_EQ(extract(QStringLiteral("tags")),
              QStringLiteral("Creator: Nick \n\nStats: views=7\n\nHashtags: ") +
                  twenty.join(QStringLiteral(", ")));

    // Each member is there but holds nothing, so no section is written. That gives none rather
    // than an empty text, and no success line is logged.
    addPage(QStringLiteral("empty"), {{"desc", ""}, {"stats", QJsonObject{}}, {"challenges", QJsonArray{}}});
    const int extracted = log.count(QStringLiteral("chars from TikTok"));
    EXPECT_FALSE(extract(QStringLiteral("empty")));
    EXPECT_EQ(log.count(QStringLiteral("chars from TikTok")), extracted);
}

TEST_F(TikTokExtractionTest, TimeLimits) {
    const struct {
        const char* name;
        QString routeKey;
        std::chrono::milliseconds limit;
        std::optional<QString> result;
    } cases[] = {
        {"page", kTikTokPage, 15s, std::nullopt},
        {"subtitles", kSubtitles, 10s, kHead},
    };
    for (const auto& c : cases) {
        // A request still held from the case before would satisfy waitForHeld at once, so each
        // case starts from a reset transport.
        server.resetTransport();
        server.scriptFaults(c.routeKey, {qmtest::FakeFault::hang()});
        VideoMetadataService service(options());
        auto task = service.extractTikTok(tikTokUrl(QStringLiteral("video")));
        // The clock may move only when the request is pending; moved earlier, the advance would
        // not count against its limit.
        ASSERT_TRUE(waitForHeld()) << c.name;
        // Stops one millisecond short, at 14999 ms for the page and 9999 ms for the subtitles.
        // Events are then processed so that a limit firing too early would show before the last
        // millisecond is added.
        clock.advance(c.limit - 1ms);
        QCoreApplication::processEvents();
        EXPECT_FALSE(task.isReady()) << c.name;
        clock.advance(1ms);
        EXPECT_EQ(qmtest::runTask(std::move(task)), c.result) << c.name;
    }
    EXPECT_TRUE(log.contains(QStringLiteral("[VideoMetadata] ERROR: TikTok extraction failed for ") +
                             tikTokUrl(QStringLiteral("video"))));
}

} // namespace
