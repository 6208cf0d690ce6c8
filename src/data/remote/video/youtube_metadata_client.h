#pragma once

#include "data/remote/video/video_host_policy.h"

#include <QCoroTask>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace qm {

class Clock;
class HttpPipeline;
struct YouTubeCaptionTrack;

// What the video page tells about a video.
struct YouTubeVideo {
    QString title;
    QString author;
    qint64 durationSeconds = 0;
    QStringList keywords;
    QString description;
    qint64 viewCount = 0;
    qint64 likeCount = 0;
    std::optional<QDate> uploadDate;
};

struct YouTubeClientOptions {
    // Scheme and host of the video site's web front, without a trailing "/".
    QString webHost = QStringLiteral("https://www.youtube.com");
    VideoHostPolicy captionHosts = VideoHostPolicy::youTube();
    qint64 maxPageBytes = 8LL * 1024 * 1024;
    // A caption file above this size is refused rather than read.
    qint64 maxCaptionBytes = 2LL * 1024 * 1024;
    Clock* clock = nullptr;                   // the system clock when null
    QNetworkAccessManager* network = nullptr; // a manager of its own when null
};

// A small client of the video site's public web front: video data and the caption manifest come from the
// player data that the watch page embeds for its own scripts, captions from the caption files it names.
// Made for one extraction and dropped afterwards; it keeps the player data of the video it last read so that
// data and manifest cost one page request.
class YouTubeMetadataClient {
public:
    explicit YouTubeMetadataClient(YouTubeClientOptions options);
    ~YouTubeMetadataClient();
    YouTubeMetadataClient(const YouTubeMetadataClient&) = delete;
    YouTubeMetadataClient& operator=(const YouTubeMetadataClient&) = delete;

    // The video id in a bare id or a watch, short-link, embed, shorts or live address; none otherwise.
    static std::optional<QString> parseVideoId(const QString& url);
    // Eleven characters of A-Z, a-z, 0-9, "_" and "-".
    static bool isValidVideoId(const QString& id);

    // Throw NetworkException (or HttpFailure) when the page cannot be read or holds no player data.
    QCoro::Task<YouTubeVideo> fetchVideo(QString videoId);
    QCoro::Task<QList<YouTubeCaptionTrack>> fetchCaptionManifest(QString videoId);
    // The captions of a track, one text per caption. Throws for an address outside the site's hosts, a file
    // above the cap or one that is not in the expected format.
    QCoro::Task<QStringList> fetchCaptions(YouTubeCaptionTrack track);

    // The video data of a player response (the shape the page embeds).
    static YouTubeVideo videoFromPlayerResponse(const QJsonObject& player);

private:
    QCoro::Task<QJsonObject> playerResponse(QString videoId);

    YouTubeClientOptions m_options;
    std::unique_ptr<HttpPipeline> m_http;
    QString m_playerVideoId;
    QJsonObject m_player;
};

} // namespace qm
