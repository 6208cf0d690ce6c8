#pragma once

#include "app/log_capture.h"
#include "data/remote/video/video_metadata_service.h"
#include "fakes/backend/fake_http_server.h"
#include "support/fake_clock.h"
#include "support/wait_for.h"

#include <QFile>
#include <QHash>
#include <QTest>

#include <gtest/gtest.h>

namespace qmtest {

// Reads a fixture file, with "{{BASE}}" standing for the loopback server's address and "{{OTHER}}" for the
// same server under another host name (a host outside the video site that the tests can still observe).
inline QByteArray fixtureBytes(const QString& name, const QUrl& base) {
    QFile file(QStringLiteral(QM_VIDEO_FIXTURES_DIR) + u'/' + name);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << name.toStdString();
        return {};
    }
    QUrl other = base;
    other.setHost(QStringLiteral("localhost"));
    return file.readAll()
        .replace("{{BASE}}", base.toString().toUtf8())
        .replace("{{OTHER}}", other.toString().toUtf8());
}

// A loopback stand-in for both video sites, serving the recorded fixtures: watch pages at "/watch", caption
// files at "/api/timedtext" (by "tlang", else "lang"), the player endpoint, video pages at "/tiktok/{name}"
// and subtitle files at "/subtitles/{name}".
class VideoSiteTest : public ::testing::Test {
protected:
    static inline const QString kWatch = FakeHttpServer::routeKey("GET", "/watch");
    static inline const QString kCaptions = FakeHttpServer::routeKey("GET", "/api/timedtext");
    static inline const QString kPlayer = FakeHttpServer::routeKey("POST", "/youtubei/v1/player");
    static inline const QString kTikTokPage = FakeHttpServer::routeKey("GET", "/tiktok/{name}");
    static inline const QString kSubtitles = FakeHttpServer::routeKey("GET", "/subtitles/{name}");

    void SetUp() override {
        ASSERT_TRUE(server.listen());
        server.route("GET", "/watch", FakeHttpServer::Auth::None,
                     [this](const FakeHttpRequest&) { return serve(watchPage, "text/html"); });
        server.route(
            "GET", "/api/timedtext", FakeHttpServer::Auth::None, [this](const FakeHttpRequest& request) {
                const QString language = request.queryValueOr("tlang", request.queryValueOr("lang"));
                if (!QFile::exists(QStringLiteral(QM_VIDEO_FIXTURES_DIR "/captions_") + language + ".json"))
                    return FakeHttpResponse::empty(404);
                return serve(QStringLiteral("captions_") + language + ".json", "application/json");
            });
        server.route("POST", "/youtubei/v1/player", FakeHttpServer::Auth::None,
                     [this](const FakeHttpRequest&) { return serve(playerAnswer, "application/json"); });
        server.route(
            "GET", "/tiktok/{name}", FakeHttpServer::Auth::None, [this](const FakeHttpRequest& request) {
                if (inlinePages.contains(request.param("name")))
                    return FakeHttpResponse::raw(200, inlinePages.value(request.param("name")), "text/html");
                return serve(QStringLiteral("tiktok_") + request.param("name") + ".html", "text/html");
            });
        server.route("GET", "/subtitles/{name}", FakeHttpServer::Auth::None,
                     [this](const FakeHttpRequest&) { return serve(subtitleFile, "application/json"); });
    }

    FakeHttpResponse serve(const QString& name, const QByteArray& contentType) {
        QByteArray body = fixtureBytes(name, server.baseUrl());
        for (auto it = replacements.cbegin(); it != replacements.cend(); ++it)
            body.replace(it.key(), it.value());
        return FakeHttpResponse::raw(200, body, contentType);
    }

    qm::VideoMetadataOptions options() {
        qm::VideoMetadataOptions o;
        o.youTubeWebHost = server.baseUrl().toString();
        o.playerApiKey = QStringLiteral("test-player-key");
        const qm::VideoHostPolicy loopback{QStringLiteral("http"), {QStringLiteral("127.0.0.1")}};
        o.youTubeCaptionHosts = loopback;
        o.tikTokSubtitleHosts = loopback;
        o.clock = &clock;
        return o;
    }

    QString tikTokUrl(const QString& name) const {
        return server.url(QStringLiteral("/tiktok/") + name).toString();
    }

    // Runs the event loop until the server holds `count` unanswered requests.
    bool waitForHeld(int count = 1) {
        return qmtest::waitFor([&] { return server.heldCount() >= count; }, 10000);
    }

    FakeHttpServer server;
    FakeClock clock;
    LogCapture log;
    QString watchPage = QStringLiteral("youtube_watch.html");
    QString playerAnswer = QStringLiteral("innertube_player.json");
    QString subtitleFile = QStringLiteral("subtitles_en.json");
    // Applied to every served fixture after "{{BASE}}".
    QHash<QByteArray, QByteArray> replacements;
    QHash<QString, QByteArray> inlinePages;
};

} // namespace qmtest
