/*
 * Loads a video's watch page, cuts the player JSON out of its scripts and reads the video's
 * details, caption tracks and caption texts. Details and track list both come through
 * playerResponse, which keeps the last parsed player object, so asking for one after the other on
 * the same id loads the page once. A track from that list, translated or not, then goes to
 * fetchCaptions, which checks its host before sending. An absent single field becomes an empty
 * text or zero, while missing player data or a malformed caption file throws NetworkException.
 */
#include "data/remote/video/youtube_metadata_client.h"

#include "core/errors/app_exception.h"
#include "core/network/http_pipeline.h"
#include "data/remote/video/html_script_element.h"
#include "data/remote/video/youtube_caption_track.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace qm {

namespace {

const QString kPlayerMarker = QStringLiteral("ytInitialPlayerResponse");
constexpr QByteArrayView kBrowserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/121.0.0.0 "
    "Safari/537.36";

bool isYouTubeHost(const QString& host) {
    static const QStringList domains{QStringLiteral("youtube.com"), QStringLiteral("youtube-nocookie.com")};
    for (const QString& domain : domains) {
        // The dot keeps lookalikes out: "m.youtube.com" matches, "notyoutube.com" does not. The
        // comparison is case-sensitive, so the caller lowers the host first.
        if (host == domain || host.endsWith(u'.' + domain))
            return true;
    }
    return false;
}

// Counts come as decimal texts or as numbers.
qint64 countOf(const QJsonValue& value) {
    if (value.isDouble())
        return qint64(value.toDouble());
    bool ok = false;
    const qint64 count = value.toString().trimmed().toLongLong(&ok);
    // A missing value reads as an empty text and gives 0, as does a grouped number such as
    // "1,234". A zero therefore can also mean "not stated".
    return ok ? count : 0;
}

// A missing or non-object step turns into an empty object and the walk goes on, so callers get an
// empty result instead of an error.
QJsonObject objectAt(const QJsonObject& root, std::initializer_list<QString> path) {
    QJsonObject current = root;
    for (const QString& key : path)
        current = current.value(key).toObject();
    return current;
}

// One caption per event of a json3 caption file: the texts of its segments run together.
QStringList json3Captions(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // An absent `events` array is an error, while an empty one is a valid file without captions.
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        !document.object().value(QStringLiteral("events")).isArray())
        throw NetworkException(QStringLiteral("Caption file is not in the json3 format"));
    QStringList captions;
    for (const QJsonValue& event : document.object().value(QStringLiteral("events")).toArray()) {
        const QJsonValue segments = event.toObject().value(QStringLiteral("segs"));
        // Events without a `segs` array carry no text and add no caption.
        if (!segments.isArray())
            continue;
        QString text;
        for (const QJsonValue& segment : segments.toArray()) {
            const QJsonValue piece = segment.toObject().value(QStringLiteral("utf8"));
            if (piece.isString())
                text += piece.toString();
        }
        // Segments "Hel" and "lo" give one caption "Hello". An event whose segments hold no text
        // still adds an empty caption, so callers must expect blanks.
        captions.append(text);
    }
    return captions;
}

} // namespace

YouTubeMetadataClient::YouTubeMetadataClient(YouTubeClientOptions options) : m_options(std::move(options)) {
    HttpClientOptions http;
    http.clock = m_options.clock;
    // The page limit is the default for this client's requests; fetchCaptions sets its own for
    // caption files.
    http.maxBodyBytes = m_options.maxPageBytes;
    http.defaultHeaders = {{QByteArrayLiteral("User-Agent"), kBrowserAgent.toByteArray()},
                           {QByteArrayLiteral("Accept-Language"), QByteArrayLiteral("en-US,en;q=0.9")}};
    m_http = std::make_unique<HttpPipeline>(std::move(http), m_options.network);
}

// Defined here because the unique_ptr needs the complete HttpPipeline type to delete it.
YouTubeMetadataClient::~YouTubeMetadataClient() = default;

bool YouTubeMetadataClient::isValidVideoId(const QString& id) {
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_-]{11}$"));
    return valid.match(id).hasMatch();
}

// Takes a bare id or a link. "youtube.com/shorts/abcdefghijk?x=1" gets a scheme, splits into
// "shorts" and "abcdefghijk", and yields the second segment.
std::optional<QString> YouTubeMetadataClient::parseVideoId(const QString& url) {
    const QString text = url.trimmed();
    if (isValidVideoId(text))
        return text;
    // Without a scheme QUrl would read "youtu.be/..." as a path and leave the host empty, so no
    // branch below would match.
    const QUrl parsed(text.contains(QStringLiteral("://")) ? text : QStringLiteral("https://") + text);
    if (!parsed.isValid())
        return std::nullopt;
    const QString host = parsed.host().toLower();
    const QStringList segments = parsed.path().split(u'/', Qt::SkipEmptyParts);
    std::optional<QString> candidate;
    if (host == QStringLiteral("youtu.be") || host == QStringLiteral("www.youtu.be")) {
        if (!segments.isEmpty())
            candidate = segments.constFirst();
    } else if (isYouTubeHost(host) && !segments.isEmpty()) {
        static const QStringList idSegments{QStringLiteral("embed"), QStringLiteral("shorts"),
                                            QStringLiteral("live"), QStringLiteral("v")};
        // A watch link without `v` gives an empty candidate, which the check at the end turns into
        // none.
        if (segments.constFirst() == QStringLiteral("watch"))
            candidate = QUrlQuery(parsed).queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded);
        else if (segments.size() >= 2 && idSegments.contains(segments.constFirst()))
            candidate = segments.at(1);
    }
    if (candidate && isValidVideoId(*candidate))
        return candidate;
    return std::nullopt;
}

QCoro::Task<QJsonObject> YouTubeMetadataClient::playerResponse(QString videoId) {
    // A copy: QCoro's task moves from a non-const value named in co_return, which would empty the kept player
    // data.
    if (m_playerVideoId == videoId)
        co_return QJsonObject(m_player);
    HttpRequest request(QByteArrayLiteral("GET"), m_options.webHost + QStringLiteral("/watch"));
    request.query = {{QStringLiteral("v"), videoId}};
    request.decodeBody = false;
    const HttpResponse response = co_await m_http->send(request);
    for (const HtmlScriptElement& script : HtmlScriptElement::allIn(response.body)) {
        const auto json = jsonObjectAfter(script.text, kPlayerMarker);
        if (!json)
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(json->toUtf8());
        // A script can mention the marker without usable JSON after it, so the search moves on to
        // the next script.
        if (!document.isObject())
            continue;
        // Stored only after the JSON parsed, so a failed load keeps the earlier entry and a later
        // call for this id tries again.
        m_playerVideoId = videoId;
        m_player = document.object();
        co_return QJsonObject(m_player);
    }
    throw NetworkException(QStringLiteral("The video page holds no player data"));
}

YouTubeVideo YouTubeMetadataClient::videoFromPlayerResponse(const QJsonObject& player) {
    const QJsonObject details = player.value(QStringLiteral("videoDetails")).toObject();
    const QJsonObject micro =
        objectAt(player, {QStringLiteral("microformat"), QStringLiteral("playerMicroformatRenderer")});
    YouTubeVideo video;
    video.title = details.value(QStringLiteral("title")).toString();
    video.author = details.value(QStringLiteral("author")).toString();
    video.durationSeconds = countOf(details.value(QStringLiteral("lengthSeconds")));
    for (const QJsonValue& keyword : details.value(QStringLiteral("keywords")).toArray()) {
        if (keyword.isString())
            video.keywords.append(keyword.toString());
    }
    video.description = details.value(QStringLiteral("shortDescription")).toString();
    video.viewCount = countOf(details.value(QStringLiteral("viewCount")));
    // Likes come from the microformat block, unlike the view count, so either can be present
    // without the other.
    video.likeCount = countOf(micro.value(QStringLiteral("likeCount")));
    QString uploaded = micro.value(QStringLiteral("uploadDate")).toString();
    if (uploaded.isEmpty())
        uploaded = micro.value(QStringLiteral("publishDate")).toString();
    // The first ten characters are the date part: "2024-01-31T08:00:00-08:00" becomes 2024-01-31,
    // the day as written, with no time zone conversion. An unreadable date leaves the field at its
    // default.
    const QDate date = QDate::fromString(uploaded.left(10), Qt::ISODate);
    if (date.isValid())
        video.uploadDate = date;
    return video;
}

QCoro::Task<YouTubeVideo> YouTubeMetadataClient::fetchVideo(QString videoId) {
    const QJsonObject player = co_await playerResponse(videoId);
    // Without this check a page lacking details would pass as a video with blank title and zero
    // counts.
    if (!player.value(QStringLiteral("videoDetails")).isObject())
        throw NetworkException(QStringLiteral("The video page holds no video details"));
    co_return videoFromPlayerResponse(player);
}

// A video without captions gives an empty list, not an error; only a failure to get the player
// data throws.
QCoro::Task<QList<YouTubeCaptionTrack>> YouTubeMetadataClient::fetchCaptionManifest(QString videoId) {
    const QJsonObject player = co_await playerResponse(videoId);
    const QJsonArray entries =
        objectAt(player, {QStringLiteral("captions"), QStringLiteral("playerCaptionsTracklistRenderer")})
            .value(QStringLiteral("captionTracks"))
            .toArray();
    QList<YouTubeCaptionTrack> tracks;
    for (const QJsonValue& entry : entries) {
        const QJsonObject track = entry.toObject();
        const QString code = track.value(QStringLiteral("languageCode")).toString();
        const QString address = track.value(QStringLiteral("baseUrl")).toString();
        // A track needs its code to be chosen by language and its address to be fetched, so one
        // lacking either is dropped.
        if (code.isEmpty() || address.isEmpty())
            continue;
        tracks.append(
            {code, track.value(QStringLiteral("kind")).toString() == QStringLiteral("asr"), address});
    }
    co_return tracks;
}

QCoro::Task<QStringList> YouTubeMetadataClient::fetchCaptions(YouTubeCaptionTrack track) {
    // json3Captions reads this format alone, so any format already named in the address is
    // overridden.
    const QString address = withQueryParameter(track.baseUrl, QStringLiteral("fmt"), QStringLiteral("json3"));
    const QUrl url(address);
    // The address comes from page data, so its host is checked before any request goes out.
    if (!m_options.captionHosts.allows(url))
        throw NetworkException(QStringLiteral("Caption address outside the video site: ") + url.host());
    HttpRequest request(QByteArrayLiteral("GET"), address);
    request.decodeBody = false;
    request.options.maxBodyBytes = m_options.maxCaptionBytes;
    const HttpResponse response = co_await m_http->send(request);
    co_return json3Captions(response.body);
}

} // namespace qm
