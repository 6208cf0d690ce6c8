/*
 * Checks how metadata from a video site gets into the processing request of a link. Most tests go
 * through `processWithFakeSites`, which takes the steps of the fixture's environment, swaps the
 * fetch step for `fakeFetch` and processes one link; `fetches` then shows what was asked of the
 * site and the fake API's recorded requests show what was sent. The last two tests leave the fetch
 * step as the environment gives it, first with no video service bound and then with one reading a
 * page from a loopback server.
 */
#include "processing/processing_fixture.h"

#include "core/errors/app_exception.h"
#include "data/remote/video/video_metadata_service.h"
#include "fakes/backend/fake_http_server.h"
#include "support/run_task.h"

#include <QJsonObject>

#include <vector>

using namespace qm;
using proctest::SeedLink;

namespace {

const QString kYouTube = QStringLiteral("https://www.youtube.com/watch?v=Qm1Video_01");
const QString kTikTok = QStringLiteral("https://www.tiktok.com/@paperstudio/video/7301234567890123456");
const QString kFetched = QStringLiteral("Title: Folding paper cranes\n\nChannel: Paper Studio");
const QString kStored = QStringLiteral("Metadata gathered by an earlier run");

// The arguments of one call to the fetch step, kept so that a test can check both whether the site
// was asked and with what.
struct Fetch {
    VideoSite site;
    QString url;
    QString appLanguage;
};

class VideoStepTest : public proctest::ProcessingFixture {
protected:
    // What the fake video sites answer: none finds nothing; `failing` throws instead.
    std::optional<QString> answer = kFetched;
    bool failing = false;
    std::vector<Fetch> fetches;

    // The arguments are taken by value, so the coroutine frame owns them. A call is recorded
    // before the throw, which makes a failed fetch count as an attempt too.
    QCoro::Task<std::optional<QString>> fakeFetch(VideoSite site, QString url, QString appLanguage) {
        fetches.push_back({site, url, appLanguage});
        if (failing)
            throw NetworkException(QStringLiteral("video page unreachable"));
        // A copy: co_return of a non-const lvalue moves from it in this coroutine library.
        std::optional<QString> text = answer;
        co_return text;
    }

    // The service as the application wires it, with the video sites replaced by `fakeFetch`.
    bool processWithFakeSites(const QString& id) {
        ContentProcessingSteps steps = makeContentProcessingSteps(environment());
        // Replaced before the service is built, because the steps are moved into it.
        steps.fetchVideoMetadata = [this](VideoSite site, QString url, QString appLanguage) {
            return fakeFetch(site, std::move(url), std::move(appLanguage));
        };
        ContentProcessingService video(*client, std::move(steps));
        // Runs the task to its end before `video` goes out of scope, so the coroutine does not
        // outlive its service.
        return qmtest::runTask(video.processEntry(id));
    }

    void storeRawInformation(const QString& id, const QString& text) {
        // Sets one column on a link that is already seeded, as SeedLink has no field for this
        // text.
        LinkFieldChanges changes;
        changes.columns.rawInformation = text;
        ASSERT_TRUE(qmtest::runTask(store->writeFields(id, std::move(changes))));
    }

    std::optional<QString> sentRawInformation() const {
        // With no request recorded this yields an empty object and so nullopt, the same as a
        // request without the key. Tests that expect nullopt therefore check the number of
        // requests first.
        const QJsonObject sent = processRequests().value(0);
        if (!sent.contains(QStringLiteral("raw_information")))
            return std::nullopt;
        return sent.value(QStringLiteral("raw_information")).toString();
    }
};

TEST_F(VideoStepTest, VideoLinksCarryTheSiteMetadataWhenNothingIsStored) {
    // `stored` is the text saved before the run, `fetched` whether the site is asked, and `sent`
    // the text in the request. A public YouTube or TikTok link is fetched when it has no stored
    // text or is forced; a private one is not fetched in either case, and when forced it loses its
    // stored text as well. An engaged `stored` holding an empty string differs from nullopt: it is
    // written to the row and still leads to a fetch.
    const struct {
        const char* name;
        QString url;
        bool isPrivate;
        bool forced;
        std::optional<QString> stored;
        bool fetched;
        std::optional<QString> sent;
    } cases[] = {
        {"youtube", kYouTube, false, false, std::nullopt, true, kFetched},
        {"tiktok", kTikTok, false, false, std::nullopt, true, kFetched},
        {"youtube short link", QStringLiteral("https://youtu.be/Qm1Video_01"), false, false, std::nullopt,
         true, kFetched},
        {"empty stored text counts as none", kYouTube, false, false, QString(), true, kFetched},
        {"stored text is not fetched again", kYouTube, false, false, kStored, false, kStored},
        {"forced re-processing asks the site again", kYouTube, false, true, kStored, true, kFetched},
        {"forced tiktok asks the site again", kTikTok, false, true, kStored, true, kFetched},
        {"private link is not handed to the site", kYouTube, true, false, std::nullopt, false, std::nullopt},
        {"private tiktok keeps its stored text", kTikTok, true, false, kStored, false, kStored},
        {"forced private link goes without any metadata", kTikTok, true, true, kStored, false, std::nullopt},
        {"other links are never fetched", QStringLiteral("https://example.com/watch?v=1"), false, false,
         std::nullopt, false, std::nullopt},
        {"forced other links keep their stored text", QStringLiteral("https://example.com/a"), false, true,
         kStored, false, kStored},
    };
    // The private rows also expect a request and a completed link, so private processing is
    // allowed for the whole table.
    processPrivate = true;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lives through all rows. Without clearing, the counts would add up and
        // `sentRawInformation` would read the first row's request.
        server.state().processRequests.clear();
        fetches.clear();
        SeedLink link;
        link.url = c.url;
        link.isPrivate = c.isPrivate;
        // Forcing is expressed through the stored state alone; the call to the service is the same
        // for both.
        link.state = c.forced ? QStringLiteral("pending_reprocess") : QStringLiteral("pending");
        // The rows share one database, so each gets its own id: "link-1", "link-2" and so on.
        const QString id = seedAs(QStringLiteral("link-%1").arg(++n), link);
        if (c.stored)
            storeRawInformation(id, *c.stored);

        ASSERT_TRUE(processWithFakeSites(id));

        ASSERT_EQ(fetches.size(), c.fetched ? 1U : 0U);
        if (c.fetched) {
            // The short youtu.be address has to be recognised as YouTube as well, and it is passed
            // on unchanged.
            EXPECT_EQ(fetches.front().site, c.url == kTikTok ? VideoSite::tikTok : VideoSite::youTube);
            EXPECT_EQ(fetches.front().url, c.url);
            // The language comes from `appLanguage` in the fixture's environment.
            EXPECT_EQ(fetches.front().appLanguage, QStringLiteral("de"));
        }
        ASSERT_EQ(processRequests().size(), 1);
        EXPECT_EQ(sentRawInformation(), c.sent);
        EXPECT_EQ(row(id)->aiProcessingState, QStringLiteral("completed"));
    }
}

TEST_F(VideoStepTest, FetchedMetadataBecomesTheShortDescriptionButTheRequestKeepsTheLoadedOne) {
    // The limit lies at 100 characters: a description of 99 is replaced by the fetched text, one
    // of 100 is kept, and a missing one counts as short.
    const struct {
        const char* name;
        std::optional<QString> description;
        bool replaced;
    } cases[] = {
        {"no description", std::nullopt, true},
        {"99 characters", QString(99, QLatin1Char('d')), true},
        {"100 characters", QString(100, QLatin1Char('d')), false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.state().processRequests.clear();
        SeedLink link;
        link.url = kYouTube;
        link.description = c.description;
        const QString id = seedAs(QStringLiteral("link-%1").arg(++n), link);

        ASSERT_TRUE(processWithFakeSites(id));

        ASSERT_EQ(processRequests().size(), 1);
        const QJsonObject sent = processRequests().first();
        // The request carries the description the link was loaded with, even in the rows where the
        // fetched text replaces it. A link without one sends no key at all.
        EXPECT_EQ(sent.contains(QStringLiteral("description")), c.description.has_value());
        if (c.description) {
            EXPECT_EQ(sent.value(QStringLiteral("description")).toString(), *c.description);
        }
        // The log line tells whether the text was replaced. It names the link, so lines from
        // earlier rows cannot match; for the first row it ends in "link-1 (50 chars)", 50 being
        // the length of `kFetched`.
        EXPECT_EQ(log.contains(QStringLiteral("Saved extracted content to description for ") + id +
                               QStringLiteral(" (%1 chars)").arg(kFetched.size())),
                  c.replaced);
    }
}

TEST_F(VideoStepTest, AFailedOrEmptyFetchStillProcessesTheLink) {
    const struct {
        const char* name;
        bool failing;
    } cases[] = {
        {"site finds nothing", false},
        {"site unreachable", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.state().processRequests.clear();
        failing = c.failing;
        // Plays a part in the first row only: in the second, `fakeFetch` throws before it reads
        // the answer.
        answer = std::nullopt;
        SeedLink link;
        link.url = kYouTube;
        const QString id = seedAs(QStringLiteral("link-%1").arg(++n), link);

        ASSERT_TRUE(processWithFakeSites(id));

        ASSERT_EQ(processRequests().size(), 1);
        // The link goes out without metadata, and the failed fetch leaves no error on the row.
        EXPECT_EQ(sentRawInformation(), std::nullopt);
        const auto stored = row(id);
        EXPECT_EQ(stored->aiProcessingState, QStringLiteral("completed"));
        EXPECT_FALSE(stored->aiProcessingError.has_value());
    }
    // The second row, "link-2", is the one whose fetch throws.
    EXPECT_TRUE(log.contains(QStringLiteral("Video metadata fetch failed for link-2")));
}

TEST_F(VideoStepTest, ExtractionIsLoggedWithTheSiteName) {
    // The other fields keep their defaults, and `seedAs` replaces the default id, so the two links
    // do not collide.
    const QString youTube = seedAs(QStringLiteral("yt"), SeedLink{.url = kYouTube});
    const QString tikTok = seedAs(QStringLiteral("tt"), SeedLink{.url = kTikTok});
    ASSERT_TRUE(processWithFakeSites(youTube));
    ASSERT_TRUE(processWithFakeSites(tikTok));
    EXPECT_TRUE(log.contains(QStringLiteral("Extracting youtube metadata client-side for yt")));
    EXPECT_TRUE(log.contains(QStringLiteral("Extracting tiktok metadata client-side for tt")));
}

TEST_F(VideoStepTest, WithoutAVideoServiceTheStoredTextTravelsAsItIs) {
    SeedLink link;
    link.url = kYouTube;
    // The forced state matters: with a fetch step in place it would ask the site again, as the
    // table above shows. Here there is no one to ask, and the stored text is sent.
    link.state = QStringLiteral("pending_reprocess");
    const QString id = seedAs(QStringLiteral("link-1"), link);
    storeRawInformation(id, kStored);

    ASSERT_TRUE(process(id)); // the fixture's environment binds no video service

    EXPECT_EQ(sentRawInformation(), kStored);
}

// The environment's video service is asked for YouTube links: here a loopback stand-in for the site's web
// front serves a watch page.
TEST_F(VideoStepTest, EnvironmentBindsTheVideoMetadataService) {
    qmtest::FakeHttpServer site;
    ASSERT_TRUE(site.listen());
    site.route("GET", "/watch", qmtest::FakeHttpServer::Auth::None, [](const qmtest::FakeHttpRequest&) {
        return qmtest::FakeHttpResponse::raw(
            200,
            "<html><body><script>var ytInitialPlayerResponse = {\"videoDetails\": {\"videoId\": "
            "\"Qm1Video_01\", \"title\": \"Folding paper cranes\", \"author\": \"Paper Studio\", "
            "\"lengthSeconds\": \"245\"}};</script></body></html>",
            "text/html");
    });
    VideoMetadataOptions options;
    // Sends the watch-page request to the loopback server, while the link itself keeps its public
    // address.
    options.youTubeWebHost = site.baseUrl().toString();
    options.playerApiKey.clear();
    options.clock = &clock;
    const VideoMetadataService videoMetadata(options);
    ProcessingEnvironment env = environment();
    // The environment holds a plain pointer. `videoMetadata` is declared before the service and so
    // outlives it.
    env.videoMetadata = &videoMetadata;
    ContentProcessingService service(*client, makeContentProcessingSteps(env));
    const QString id = seedAs(QStringLiteral("link-1"), SeedLink{.url = kYouTube});

    ASSERT_TRUE(qmtest::runTask(service.processEntry(id)));

    const auto watch = site.lastRequestTo(qmtest::FakeHttpServer::routeKey("GET", "/watch"));
    ASSERT_TRUE(watch.has_value());
    // The video id was taken from the link's address and asked of the configured host.
    EXPECT_EQ(watch->queryValue("v"), QStringLiteral("Qm1Video_01"));
    const std::optional<QString> sent = sentRawInformation();
    ASSERT_TRUE(sent.has_value());
    // Checks the title at the start and the channel name somewhere after it, not the whole text,
    // as the page also gives a length.
    EXPECT_TRUE(sent->startsWith(QStringLiteral("Title: Folding paper cranes"))) << sent->toStdString();
    EXPECT_TRUE(sent->contains(QStringLiteral("Paper Studio"))) << sent->toStdString();
}

} // namespace
