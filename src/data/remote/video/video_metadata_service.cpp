/*
 * Turns a video address into one block of labelled text: title, description, statistics and, where
 * one can be had, a transcript. Both extractors collect sections, leave out what the site did not
 * give and join the rest with blank lines. For YouTube, fetchTranscript tries the client's caption
 * tracks first and then a direct player request; for TikTok, the page's embedded data names the
 * subtitle file. Addresses taken from a site's answer pass a host policy before this code requests
 * them. Expected failures end as an empty result, while others are thrown on to the caller.
 */
#include "data/remote/video/video_metadata_service.h"

#include "core/errors/app_exception.h"
#include "core/errors/error_text.h"
#include "core/models/wire_json.h"
#include "core/network/http_failure.h"
#include "core/network/http_pipeline.h"
#include "core/utils/app_logger.h"
#include "data/remote/video/send_within_limit.h"
#include "data/remote/video/tiktok_rehydration_data.h"
#include "data/remote/video/transcript_joiner.h"
#include "data/remote/video/video_caption_language.h"
#include "data/remote/video/youtube_caption_track.h"
#include "data/remote/video/youtube_metadata_client.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

#ifndef QM_VIDEO_PLAYER_API_KEY
#define QM_VIDEO_PLAYER_API_KEY ""
#endif

namespace qm {

namespace {

const QString kTag = QStringLiteral("VideoMetadata");
const QString kSectionGap = QStringLiteral("\n\n");
// These limits count list entries, not characters; the lists are cut before they are joined.
constexpr qsizetype kMaxCreatorTags = 30;
constexpr qsizetype kMaxHashtags = 20;
constexpr int kMaxPageRedirects = 5;
const QByteArray kAndroidAgent = QByteArrayLiteral("com.google.android.youtube/19.09.37");
const QByteArray kBrowserAgent = QByteArrayLiteral(
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/121.0.0.0 "
    "Safari/537.36");

// A failure that is part of the ordinary course (network, answer shape) rather than a programming error.
void rethrowUnlessExpected(const std::exception_ptr& error) {
    // `error` must hold an exception, since rethrowing a null pointer is undefined. The callers
    // reach this only after a handler has filled it.
    if (!isExpectedFailure(error))
        std::rethrow_exception(error);
}

void logError(const QString& message, const std::exception_ptr& error) {
    AppLogger::ErrorOptions options;
    options.error = error;
    AppLogger::error(message, kTag, options);
}

// The answer was an error status: the site said no, which is no failure of ours to report.
bool isErrorStatus(const std::exception_ptr& error) {
    // An exception_ptr does not show what it holds, so the exception is thrown again here just to
    // look at its type and fields.
    try {
        std::rethrow_exception(error);
    } catch (const HttpFailure& failure) {
        // A body over the cap comes as the same kind, with the successful answer attached.
        return failure.kind() == HttpClientException::Kind::badResponse && failure.hasResponse() &&
               !failure.response()->isSuccess();
    } catch (...) {
        return false;
    }
}

// At least two digits: 5 gives "05" and 12 stays "12". Longer numbers are not cut.
QString padded(qint64 value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QString VideoMetadataOptions::builtInPlayerApiKey() {
    // QStringLiteral works on a literal at compile time, so a build that defines the macro must
    // define it with its quotes.
    return QStringLiteral(QM_VIDEO_PLAYER_API_KEY);
}

VideoMetadataService::VideoMetadataService(VideoMetadataOptions options) : m_options(std::move(options)) {}

std::optional<QString> VideoMetadataService::youTubeVideoId(const QString& url) {
    static const QRegularExpression shortsIdExp(QStringLiteral("youtube\\.[^/]+/shorts/([A-Za-z0-9_-]{6,})"),
                                                QRegularExpression::CaseInsensitiveOption);
    // The client's own parser goes first, and the shorts pattern is asked only when that finds
    // nothing. From "youtube.com/shorts/abc-123_XYZ?x=1" the pattern takes "abc-123_XYZ", because
    // "?" is outside its character set.
    std::optional<QString> candidate = YouTubeMetadataClient::parseVideoId(url);
    if (!candidate) {
        const auto match = shortsIdExp.match(url);
        if (match.hasMatch())
            candidate = match.captured(1);
    }
    // Both ways of finding an id end in the same check, so a captured text that the client does
    // not accept as an id gives none.
    if (candidate && YouTubeMetadataClient::isValidVideoId(*candidate))
        return candidate;
    return std::nullopt;
}

// The text parameters are taken by value because the coroutine still needs them after it has been
// suspended. The service itself is only reached through `this`, so it must outlive the running
// task.
QCoro::Task<std::optional<QString>> VideoMetadataService::extractYouTube(QString url,
                                                                         QString appLanguage) const {
    YouTubeClientOptions clientOptions;
    clientOptions.webHost = m_options.youTubeWebHost;
    clientOptions.captionHosts = m_options.youTubeCaptionHosts;
    clientOptions.maxPageBytes = m_options.maxPageBytes;
    clientOptions.maxCaptionBytes = m_options.maxCaptionBytes;
    clientOptions.clock = m_options.clock;
    clientOptions.network = m_options.network;
    YouTubeMetadataClient client(clientOptions);

    // Checked before the first request: without an id nothing is sent.
    const std::optional<QString> videoId = youTubeVideoId(url);
    if (!videoId) {
        AppLogger::error(QStringLiteral("Invalid YouTube URL: ") + url, kTag);
        co_return std::nullopt;
    }
    std::exception_ptr failure;
    try {
        const YouTubeVideo video = co_await client.fetchVideo(*videoId);
        QStringList sections;
        if (!video.title.isEmpty())
            sections << QStringLiteral("Title: ") + video.title;
        if (!video.author.isEmpty())
            sections << QStringLiteral("Channel: ") + video.author;
        // Added without a condition, so a fetched video always yields some text and needs no check
        // for an empty list, as extractTikTok does.
        sections << QStringLiteral("Duration: ") + formatDuration(video.durationSeconds);
        // first(n) may not ask for more than the list holds, hence the minimum: 45 keywords give
        // 30, and 4 give 4.
        if (!video.keywords.isEmpty())
            sections << QStringLiteral("Creator tags: ") +
                            video.keywords.first(std::min(video.keywords.size(), kMaxCreatorTags))
                                .join(QStringLiteral(", "));
        if (!video.description.isEmpty())
            sections << QStringLiteral("Description:\n") + video.description;

        // The client lives in this coroutine's frame, which stays alive until the awaited call has
        // ended, so the pointer stays valid. An expected failure in there comes back as no
        // transcript and leaves the sections gathered so far intact.
        const std::optional<QString> transcript = co_await fetchTranscript(&client, *videoId, appLanguage);
        if (transcript)
            sections << QStringLiteral("Transcript:\n") + *transcript;

        QStringList stats;
        // A count of zero or less is left out, so a count that is not known does not show up as
        // "views=0".
        if (video.viewCount > 0)
            stats << QStringLiteral("views=") + QString::number(video.viewCount);
        if (video.likeCount > 0)
            stats << QStringLiteral("likes=") + QString::number(video.likeCount);
        // Month and day are padded, giving for example "uploaded=2024-03-07".
        if (video.uploadDate)
            stats << QStringLiteral("uploaded=") + QString::number(video.uploadDate->year()) + u'-' +
                         padded(video.uploadDate->month()) + u'-' + padded(video.uploadDate->day());
        if (!stats.isEmpty())
            sections << QStringLiteral("Stats: ") + stats.join(QStringLiteral(", "));

        const QString text = sections.join(kSectionGap);
        AppLogger::log(QStringLiteral("Extracted %1 chars from YouTube (transcript=%2)")
                           .arg(text.size())
                           .arg(flag(transcript.has_value())),
                       kTag);
        co_return text;
    } catch (...) {
        failure = std::current_exception();
    }
    // From here an expected failure is logged and becomes an empty result; another one leaves the
    // coroutine and reaches whoever awaits it.
    rethrowUnlessExpected(failure);
    logError(QStringLiteral("YouTube extraction failed for ") + url, failure);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> VideoMetadataService::fetchTranscript(YouTubeMetadataClient* client,
                                                                          QString videoId,
                                                                          QString appLanguage) const {
    std::optional<YouTubeCaptionTrack> track;
    // Failures are carried out of the handlers in this variable because co_await is not allowed
    // inside a catch block, and the fallback at the end has to be awaited.
    std::exception_ptr failure;
    try {
        const QList<YouTubeCaptionTrack> manifest = co_await client->fetchCaptionManifest(videoId);
        // No track is an ordinary outcome here: neither branch below runs, and control goes
        // straight to the fallback.
        track = pickCaptionTrack(manifest, appLanguage);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        rethrowUnlessExpected(failure);
        AppLogger::log(QStringLiteral("Caption manifest failed: ") + errorText(failure), kTag);
        failure = nullptr;
    } else if (track) {
        try {
            const QStringList captions = co_await client->fetchCaptions(*track);
            // Captions that are empty, or hold nothing but blanks, do not count as a transcript;
            // control then falls through to the player request.
            if (!captions.isEmpty()) {
                if (auto text = joinTexts(captions))
                    co_return text;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            rethrowUnlessExpected(failure);
            AppLogger::log(QStringLiteral("Library caption parse failed: ") + errorText(failure), kTag);
        }
    }
    // Reached in four cases: the manifest failed, no track was picked, the captions failed, or
    // they held no usable text.
    AppLogger::log(QStringLiteral("Trying Android innertube for transcript"), kTag);
    co_return co_await fetchTranscriptViaInnertube(videoId, appLanguage);
}

// Two requests in a row: the player answer names the caption tracks, and the chosen track's
// address then gives the file. A missing piece on the way ends in no transcript, and expected
// failures do too, since the caller can do without one.
QCoro::Task<std::optional<QString>>
VideoMetadataService::fetchTranscriptViaInnertube(QString videoId, QString appLanguage) const {
    std::exception_ptr failure;
    try {
        // Thrown rather than returned, so that the handler below deals with it like the other
        // failures; no request has been sent yet.
        if (m_options.playerApiKey.isEmpty())
            throw NetworkException(QStringLiteral("No player API key is configured"));
        HttpClientOptions http;
        http.clock = m_options.clock;
        // The page limit covers the player answer. The caption request below shares this pipeline
        // and sets a limit of its own.
        http.maxBodyBytes = m_options.maxPageBytes;
        HttpPipeline client(std::move(http), m_options.network);

        HttpRequest player(QByteArrayLiteral("POST"),
                           m_options.youTubeWebHost + QStringLiteral("/youtubei/v1/player"));
        player.query = {{QStringLiteral("key"), m_options.playerApiKey},
                        {QStringLiteral("prettyPrint"), QStringLiteral("false")}};
        player.setHeader(QByteArrayLiteral("User-Agent"), kAndroidAgent);
        player.decodeBody = false;
        // The version is the same as the one in kAndroidAgent, so the header and the body describe
        // one client; a change to one belongs in the other as well.
        const QJsonObject clientInfo{{QStringLiteral("clientName"), QStringLiteral("ANDROID")},
                                     {QStringLiteral("clientVersion"), QStringLiteral("19.09.37")},
                                     {QStringLiteral("hl"), appLanguage}};
        const QJsonObject body{
            {QStringLiteral("context"), QJsonObject{{QStringLiteral("client"), clientInfo}}},
            {QStringLiteral("videoId"), videoId},
            {QStringLiteral("contentCheckOk"), true},
            {QStringLiteral("racyCheckOk"), true}};
        player.setJsonBody(body);
        const HttpResponse answer = co_await sendWithinLimit(&client, player, m_options.playerTimeLimit);
        // Another success status, such as 204, is no failure of the exchange but brings no usable
        // answer either.
        if (answer.statusCode != 200 || answer.body.isEmpty())
            co_return std::nullopt;
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(answer.body, &parseError);
        // A broken answer is reported as a failure and logged below, unlike an answer that merely
        // has no captions.
        if (parseError.error != QJsonParseError::NoError || !document.isObject())
            throw NetworkException(QStringLiteral("The player answer is not a JSON object"));
        const std::optional<QJsonArray> tracks = extractCaptionTracks(document.object());
        if (!tracks || tracks->isEmpty())
            co_return std::nullopt;
        const std::optional<QJsonObject> track = pickInnertubeTrack(*tracks, appLanguage);
        if (!track)
            co_return std::nullopt;
        const QJsonValue baseUrl = track->value(QStringLiteral("baseUrl"));
        if (!baseUrl.isString() || baseUrl.toString().isEmpty())
            co_return std::nullopt;

        // Asks for the format that parseJson3Transcript reads; another one would not have the
        // "events" list it looks for.
        const QString address =
            withQueryParameter(baseUrl.toString(), QStringLiteral("fmt"), QStringLiteral("json3"));
        // The check runs on the address with the parameter already added, the same text that the
        // request below is built from.
        const QUrl captionUrl(address);
        if (!m_options.youTubeCaptionHosts.allows(captionUrl)) {
            AppLogger::log(
                QStringLiteral("Ignored caption address outside the video site: ") + captionUrl.host(), kTag);
            co_return std::nullopt;
        }
        HttpRequest captions(QByteArrayLiteral("GET"), address);
        captions.setHeader(QByteArrayLiteral("User-Agent"), kAndroidAgent);
        captions.decodeBody = false;
        // Applies to this request only and takes the place of the larger scope set for the
        // pipeline.
        captions.options.maxBodyBytes = m_options.maxCaptionBytes;
        // The limit starts anew for this exchange, so the two requests together may take up to
        // twice playerTimeLimit.
        const HttpResponse file = co_await sendWithinLimit(&client, captions, m_options.playerTimeLimit);
        if (file.statusCode != 200 || file.body.isEmpty())
            co_return std::nullopt;
        co_return parseJson3Transcript(file.body);
    } catch (...) {
        failure = std::current_exception();
    }
    rethrowUnlessExpected(failure);
    // An answer with an error status ends quietly; other expected failures, such as a time-out or
    // a body over the cap, leave a line in the log.
    if (!isErrorStatus(failure))
        AppLogger::log(QStringLiteral("Innertube transcript failed (non-fatal): ") + errorText(failure),
                       kTag);
    co_return std::nullopt;
}

// A missing level gives an undefined value, which fails the kind check, so a partial answer ends
// in none instead of an error. The list itself may be empty; the caller checks that.
std::optional<QJsonArray> VideoMetadataService::extractCaptionTracks(const QJsonObject& playerResponse) {
    const QJsonValue captions = playerResponse.value(QStringLiteral("captions"));
    if (!captions.isObject())
        return std::nullopt;
    const QJsonValue renderer = captions.toObject().value(QStringLiteral("playerCaptionsTracklistRenderer"));
    if (!renderer.isObject())
        return std::nullopt;
    const QJsonValue tracks = renderer.toObject().value(QStringLiteral("captionTracks"));
    if (!tracks.isArray())
        return std::nullopt;
    return tracks.toArray();
}

// The events hold segments, and the segments hold the text. Segments "Hello", "\n" and "world"
// give "Hello world": the line break is flattened to an empty piece and skipped, and the joiner
// puts in the blank.
std::optional<QString> VideoMetadataService::parseJson3Transcript(const QByteArray& body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // object() gives an empty object when the document holds none, so reading it before the check
    // below does no harm.
    const QJsonValue events = document.object().value(QStringLiteral("events"));
    if (!document.isObject() || !events.isArray())
        return std::nullopt;
    TranscriptJoiner joiner;
    for (const QJsonValue& event : events.toArray()) {
        // Events without a segment list carry no text and are passed over.
        const QJsonValue segments = event.toObject().value(QStringLiteral("segs"));
        if (!segments.isArray())
            continue;
        for (const QJsonValue& segment : segments.toArray()) {
            const QJsonValue text = segment.toObject().value(QStringLiteral("utf8"));
            if (!text.isString())
                continue;
            const QString piece = TranscriptJoiner::flattened(text.toString());
            if (piece.isEmpty())
                continue;
            // The first piece past the cap ends the reading; what came before stands, even when it is
            // nothing.
            if (!joiner.add(piece))
                return joiner.text();
        }
    }
    const QString text = joiner.text();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> VideoMetadataService::parseTikTokSubtitles(const QByteArray& body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    QJsonValue list = document.object().value(QStringLiteral("subtitles"));
    // The second name is tried only when the first is missing or null. A "subtitles" member of
    // another kind is not replaced and ends in none at the check below.
    if (list.isUndefined() || list.isNull())
        list = document.object().value(QStringLiteral("captions"));
    if (!list.isArray())
        return std::nullopt;
    TranscriptJoiner joiner;
    for (const QJsonValue& entry : list.toArray()) {
        if (!entry.isObject())
            continue;
        QJsonValue text = entry.toObject().value(QStringLiteral("text"));
        // The same rule for each entry: "text" counts first, even when it is empty, and "Words"
        // only stands in for a missing or null one.
        if (text.isUndefined() || text.isNull())
            text = entry.toObject().value(QStringLiteral("Words"));
        // An entry without any text adds nothing (rather than the word "null").
        if (text.isUndefined() || text.isNull())
            continue;
        const QString piece = TranscriptJoiner::flattened(wire::textForm(text));
        if (piece.isEmpty())
            continue;
        // A full joiner ends the loop, and what was collected up to then is kept.
        if (!joiner.add(piece))
            break;
    }
    return joiner.text();
}

// Gives none instead of an empty text, which is what sends fetchTranscript on to its fallback.
// That also happens when the very first piece is over the cap. Unlike flattened(), trimming leaves
// line breaks inside a piece as they are.
std::optional<QString> VideoMetadataService::joinTexts(const QStringList& texts) {
    TranscriptJoiner joiner;
    for (const QString& text : texts) {
        const QString piece = text.trimmed();
        if (piece.isEmpty())
            continue;
        if (!joiner.add(piece))
            break;
    }
    const QString joined = joiner.text();
    if (joined.isEmpty())
        return std::nullopt;
    return joined;
}

QString VideoMetadataService::formatDuration(qint64 seconds) {
    // Negative lengths count as zero and give "0:00".
    const qint64 total = std::max<qint64>(seconds, 0);
    const qint64 hours = total / 3600;
    // Evaluated from left to right: the seconds beyond the full hours, then their whole minutes.
    // For 3725 that is 125 / 60 = 2, with 1 hour and 5 seconds, so the result is "1:02:05".
    const qint64 minutes = total % 3600 / 60;
    const qint64 rest = total % 60;
    // Below one hour the minutes lead and are not padded: 65 seconds give "1:05".
    if (hours == 0)
        return QString::number(minutes) + u':' + padded(rest);
    return QString::number(hours) + u':' + padded(minutes) + u':' + padded(rest);
}

std::optional<TikTokRehydrationData>
VideoMetadataService::extractTikTokRehydrationData(const QByteArray& page) {
    return TikTokRehydrationData::fromPage(page);
}

// One page request gives everything but the transcript, which needs a second request to the
// address found in the page. As in extractYouTube, the service must outlive the task.
QCoro::Task<std::optional<QString>> VideoMetadataService::extractTikTok(QString url) const {
    std::exception_ptr failure;
    try {
        HttpClientOptions http;
        http.clock = m_options.clock;
        http.maxBodyBytes = m_options.maxPageBytes;
        // The page carries no credential, and the site's short links reach the video through a redirect:
        // follow a few, to https addresses only.
        http.maxRedirects = kMaxPageRedirects;
        HttpPipeline client(std::move(http), m_options.network);
        HttpRequest page(QByteArrayLiteral("GET"), url);
        page.setHeader(QByteArrayLiteral("User-Agent"), kBrowserAgent);
        page.setHeader(QByteArrayLiteral("Accept-Language"), QByteArrayLiteral("en-US,en;q=0.9"));
        page.decodeBody = false;
        HttpResponse answer;
        // An unwanted status can arrive in two ways, as a thrown failure or as a plain answer.
        // Both are gathered here so that they end in the same log line and result.
        std::optional<int> refusedStatus;
        try {
            answer = co_await sendWithinLimit(&client, page, m_options.tikTokPageTimeLimit);
        } catch (const HttpFailure& refused) {
            // Only a real error status is handled here. A body over the cap has the same kind but
            // a successful answer attached, so it goes on to the outer handler with the other
            // failures.
            if (refused.kind() != HttpClientException::Kind::badResponse || !refused.hasResponse() ||
                refused.response()->isSuccess())
                throw;
            refusedStatus = refused.response()->statusCode;
        }
        // Success statuses other than 200 do not throw, but they are refused as well.
        if (!refusedStatus && answer.statusCode != 200)
            refusedStatus = answer.statusCode;
        if (refusedStatus) {
            AppLogger::error(QStringLiteral("TikTok fetch failed: ") + QString::number(*refusedStatus), kTag);
            co_return std::nullopt;
        }
        const std::optional<TikTokRehydrationData> record = extractTikTokRehydrationData(answer.body);
        if (!record) {
            AppLogger::error(QStringLiteral("TikTok rehydration data not found"), kTag);
            co_return std::nullopt;
        }

        QStringList sections;
        if (record->description && !record->description->isEmpty()) {
            // The site gives no separate title, so the first line of the description serves as
            // one: "Cats\nat home" gives "Title: Cats", and the description section keeps both
            // lines.
            sections << QStringLiteral("Title: ") + record->description->section(u'\n', 0, 0);
            sections << QStringLiteral("Description:\n") + *record->description;
        }
        // The id is only shown beside a name, as in "Creator: Cook (@cook1)"; an id without a name
        // is left out.
        if (record->creator)
            sections << QStringLiteral("Creator: ") + *record->creator + u' ' +
                            (record->creatorId ? QStringLiteral("(@") + *record->creatorId + u')'
                                               : QString());
        QStringList stats;
        // The record keeps a JSON null as a value, so it is filtered here. A zero is printed, in
        // contrast to the YouTube statistics.
        const auto addStat = [&stats](const QString& name, const std::optional<QJsonValue>& value) {
            if (value && !value->isNull())
                stats << name + u'=' + wire::textForm(*value);
        };
        addStat(QStringLiteral("views"), record->views);
        addStat(QStringLiteral("likes"), record->likes);
        addStat(QStringLiteral("comments"), record->commentCount);
        if (!stats.isEmpty())
            sections << QStringLiteral("Stats: ") + stats.join(QStringLiteral(", "));
        // The tags are present only when there is at least one, so the label never stands alone.
        if (record->tags)
            sections << QStringLiteral("Hashtags: ") +
                            record->tags->first(std::min(record->tags->size(), kMaxHashtags))
                                .join(QStringLiteral(", "));
        // The transcript is an extra: a refused address or an expected failure gives none, and the
        // other sections are still returned.
        if (record->subtitleUrl) {
            if (const auto transcript = co_await fetchTikTokTranscript(*record->subtitleUrl))
                sections << QStringLiteral("Transcript:\n") + *transcript;
        }
        // Every field of the record may be absent, so a page with valid data can still yield no
        // text at all.
        if (sections.isEmpty())
            co_return std::nullopt;
        const QString text = sections.join(kSectionGap);
        AppLogger::log(QStringLiteral("Extracted %1 chars from TikTok (transcript=%2)")
                           .arg(text.size())
                           .arg(flag(record->subtitleUrl.has_value())),
                       kTag);
        co_return text;
    } catch (...) {
        failure = std::current_exception();
    }
    rethrowUnlessExpected(failure);
    logError(QStringLiteral("TikTok extraction failed for ") + url, failure);
    co_return std::nullopt;
}

// Fetches the subtitle file with a pipeline of its own, since the one for the page is set up with
// the page's size limit and redirects.
QCoro::Task<std::optional<QString>> VideoMetadataService::fetchTikTokTranscript(QString address) const {
    const QUrl url(address);
    // The address comes from the page's data, so it has to pass the policy before a request is
    // made. Only its host is logged.
    if (!m_options.tikTokSubtitleHosts.allows(url)) {
        AppLogger::log(QStringLiteral("Ignored subtitle address outside the video site: ") + url.host(),
                       kTag);
        co_return std::nullopt;
    }
    std::exception_ptr failure;
    try {
        HttpClientOptions http;
        http.clock = m_options.clock;
        HttpPipeline client(std::move(http), m_options.network);
        HttpRequest request(QByteArrayLiteral("GET"), address);
        request.decodeBody = false;
        request.options.maxBodyBytes = m_options.maxCaptionBytes;
        const HttpResponse answer = co_await sendWithinLimit(&client, request, m_options.subtitleTimeLimit);
        if (answer.statusCode != 200)
            co_return std::nullopt;
        co_return parseTikTokSubtitles(answer.body);
    } catch (...) {
        failure = std::current_exception();
    }
    // Expected failures, a time-out among them, end here without a log line; the video's text then
    // simply has no transcript.
    rethrowUnlessExpected(failure);
    co_return std::nullopt;
}

} // namespace qm
