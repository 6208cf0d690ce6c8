#pragma once

#include "data/remote/video/video_host_policy.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace qm {

class Clock;
class YouTubeMetadataClient;
struct TikTokRehydrationData;

struct VideoMetadataOptions {
    // Scheme and host of the video site's web front (watch pages and the player endpoint), no trailing "/".
    QString youTubeWebHost = QStringLiteral("https://www.youtube.com");
    // Key of the player endpoint that the caption fallback asks; empty leaves the fallback without a
    // transcript. Defaults to the build setting QM_VIDEO_PLAYER_API_KEY.
    QString playerApiKey = builtInPlayerApiKey();
    // Where caption and subtitle files named by the sites' pages may be fetched from.
    VideoHostPolicy youTubeCaptionHosts = VideoHostPolicy::youTube();
    VideoHostPolicy tikTokSubtitleHosts = VideoHostPolicy::tikTok();
    std::chrono::milliseconds playerTimeLimit{10'000};
    std::chrono::milliseconds tikTokPageTimeLimit{15'000};
    std::chrono::milliseconds subtitleTimeLimit{10'000};
    qint64 maxPageBytes = 8LL * 1024 * 1024;
    // A caption or subtitle file above this size is refused rather than read.
    qint64 maxCaptionBytes = 2LL * 1024 * 1024;
    Clock* clock = nullptr;                   // the system clock when null
    QNetworkAccessManager* network = nullptr; // a manager per request client when null

    static QString builtInPlayerApiKey();
};

// Gathers what a video site itself tells about a video (title, creator, duration, tags, description,
// statistics and a transcript) into the text that processing sends as a link's raw information. Keeps
// nothing between calls: every call makes its own clients and drops them when it ends. Ordinary failures are
// logged under "VideoMetadata" and give none; programming errors pass.
class VideoMetadataService {
public:
    explicit VideoMetadataService(VideoMetadataOptions options = {});

    // `appLanguage` is the application's language code ("de", "zh_HK"); the transcript follows it.
    QCoro::Task<std::optional<QString>> extractYouTube(QString url, QString appLanguage) const;
    QCoro::Task<std::optional<QString>> extractTikTok(QString url) const;

    // The video id of a link: the client's address forms, else the id after "/shorts/"; none unless valid.
    static std::optional<QString> youTubeVideoId(const QString& url);
    // "captions" → "playerCaptionsTracklistRenderer" → "captionTracks" of a player response.
    static std::optional<QJsonArray> extractCaptionTracks(const QJsonObject& playerResponse);
    static std::optional<QString> parseJson3Transcript(const QByteArray& body);
    // The transcript of a subtitle file ({"subtitles": [...]} or {"captions": [...]}); may be empty.
    static std::optional<QString> parseTikTokSubtitles(const QByteArray& body);
    static std::optional<QString> joinTexts(const QStringList& texts);
    // "4:05" under an hour, "1:02:03" from one hour on.
    static QString formatDuration(qint64 seconds);
    static std::optional<TikTokRehydrationData> extractTikTokRehydrationData(const QByteArray& page);

private:
    QCoro::Task<std::optional<QString>> fetchTranscript(YouTubeMetadataClient* client, QString videoId,
                                                        QString appLanguage) const;
    QCoro::Task<std::optional<QString>> fetchTranscriptViaInnertube(QString videoId,
                                                                    QString appLanguage) const;
    QCoro::Task<std::optional<QString>> fetchTikTokTranscript(QString address) const;

    VideoMetadataOptions m_options;
};

} // namespace qm
