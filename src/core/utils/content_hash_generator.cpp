/*
 * Computes the SHA-256 content hash by which a captured link or file is recognised again. A link
 * is first reduced to a canonical text, so that spellings of the same page (mobile hosts, tracking
 * parameters, short links, parameter order) give one hash; a file is hashed by its bytes on a
 * worker. The free functions at the end decide which of the two is hashed and when an already
 * stored hash is kept. Changing any table or step of the canonical form changes the hashes of the
 * links it touches, which then no longer match hashes stored before.
 */
#include "core/utils/content_hash_generator.h"

#include "core/utils/sha256.h"
#include "core/utils/unicode_text.h"
#include "core/utils/uri_reference.h"
#include "core/utils/worker_call.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <vector>

namespace qm {

namespace {

const QString kXHost = QStringLiteral("x.com");
const QString kFacebookHost = QStringLiteral("facebook.com");
const QString kYouTubeHost = QStringLiteral("youtube.com");
const QString kYouTubeShortHost = QStringLiteral("youtu.be");
const QString kTikTokHost = QStringLiteral("tiktok.com");

// Looked up with the whole lower-case host, so only the listed spellings are folded; any other
// subdomain stays a host of its own.
const QHash<QString, QString>& hostAliases() {
    static const QHash<QString, QString> aliases{
        {QStringLiteral("twitter.com"), kXHost},
        {QStringLiteral("www.twitter.com"), kXHost},
        {QStringLiteral("mobile.twitter.com"), kXHost},
        {QStringLiteral("m.twitter.com"), kXHost},
        {QStringLiteral("www.x.com"), kXHost},
        {QStringLiteral("mobile.x.com"), kXHost},
        {QStringLiteral("m.facebook.com"), kFacebookHost},
        {QStringLiteral("www.facebook.com"), kFacebookHost},
        {QStringLiteral("web.facebook.com"), kFacebookHost},
        {QStringLiteral("touch.facebook.com"), kFacebookHost},
        {QStringLiteral("mobile.facebook.com"), kFacebookHost},
        {QStringLiteral("www.youtube.com"), kYouTubeHost},
        {QStringLiteral("m.youtube.com"), kYouTubeHost},
        {QStringLiteral("youtube-nocookie.com"), kYouTubeHost},
        {QStringLiteral("www.youtube-nocookie.com"), kYouTubeHost},
        {QStringLiteral("www.youtu.be"), kYouTubeShortHost},
        {QStringLiteral("www.tiktok.com"), kTikTokHost},
        {QStringLiteral("m.tiktok.com"), kTikTokHost},
    };
    return aliases;
}

const QStringList kTrackingPrefixes{QStringLiteral("utm_"), QStringLiteral("aspsessionid")};

// Entries have to be written in lower case, because lookups lower the query key first and then
// compare exactly.
QSet<QString> keySet(std::initializer_list<const char*> keys) {
    QSet<QString> set;
    for (const char* key : keys)
        set.insert(QString::fromLatin1(key));
    return set;
}

const QSet<QString>& trackingKeys() {
    static const QSet<QString> keys = keySet({"_ga",
                                              "_gl",
                                              "_hsenc",
                                              "_hsmi",
                                              "_openstat",
                                              "action_object_map",
                                              "action_ref_map",
                                              "action_type_map",
                                              "adgroupid",
                                              "adid",
                                              "cfid",
                                              "cftoken",
                                              "cmpid",
                                              "dclid",
                                              "epik",
                                              "fb_action_ids",
                                              "fb_action_types",
                                              "fb_ref",
                                              "fb_source",
                                              "fbclid",
                                              "gbraid",
                                              "gcl_au",
                                              "gclid",
                                              "gclsrc",
                                              "guccounter",
                                              "guce_referrer",
                                              "guce_referrer_sig",
                                              "hmb_campaign",
                                              "hmb_medium",
                                              "hmb_source",
                                              "icid",
                                              "igsh",
                                              "igshid",
                                              "jsessionid",
                                              "mc_cid",
                                              "mc_eid",
                                              "mibextid",
                                              "mkt_tok",
                                              "msclkid",
                                              "ncid",
                                              "oly_enc_id",
                                              "phpsessid",
                                              "ref_src",
                                              "ref_url",
                                              "scid",
                                              "si",
                                              "s_kwcid",
                                              "sessionid",
                                              "spm",
                                              "sr_share",
                                              "srsltid",
                                              "ttclid",
                                              "twclid",
                                              "__twitter_impression",
                                              "vero_conv",
                                              "wbraid",
                                              "yclid",
                                              "ysclid"});
    return keys;
}

// Keyed by the host that remains after aliases and rewriting, so an alias such as "m.youtube.com"
// needs no entry. Keys are compared in decoded form: "__cft__%5B0%5D" in a link matches
// "__cft__[0]".
const QHash<QString, QSet<QString>>& hostTrackingKeys() {
    static const QHash<QString, QSet<QString>> keys{
        {kXHost, keySet({"s", "t", "ref_src", "ref_url"})},
        {kFacebookHost, keySet({"__tn__", "__cft__[0]", "eid", "notif_id", "notif_t", "ref", "hc_ref",
                                "hc_location", "extid", "acontext", "cachebuster", "paipv", "rdid"})},
        {kYouTubeHost, keySet({"ab_channel", "feature", "pp", "t", "themerefresh"})},
        {kTikTokHost,
         keySet({"_r", "_t", "checksum", "enter_from", "is_from_webapp", "sec_user_id", "sender_device",
                 "share_app_id", "share_link_id", "social_sharing", "tt_from", "u_code", "web_id"})},
    };
    return keys;
}

const QSet<QString>& videoIdKeys() {
    static const QSet<QString> keys =
        keySet({"item_id", "video_id", "modal_id", "share_item_id", "aweme_id"});
    return keys;
}

// Anchored at both ends: the path has to be one single segment of at least 6 of these characters,
// otherwise the link is left as it is.
const QRegularExpression& ytShortPath() {
    static const QRegularExpression re(QStringLiteral("^/([A-Za-z0-9_-]{6,})$"));
    return re;
}
const QRegularExpression& ytAltPath() {
    static const QRegularExpression re(QStringLiteral("^/(?:shorts|live|embed|v)/([A-Za-z0-9_-]{6,})$"));
    return re;
}
// Matches a bare profile page only; "/@name/video/1" has a further slash and needs no rewriting.
const QRegularExpression& ttProfilePath() {
    static const QRegularExpression re(QStringLiteral("^/@([^/]+)$"));
    return re;
}
// Searched anywhere in the fragment, at the start or after a slash: "/@name/video/123" yields
// "123".
const QRegularExpression& ttFragmentVideo() {
    static const QRegularExpression re(QStringLiteral("(?:^|/)(?:video|photo)/(\\d+)"));
    return re;
}

struct QueryPair {
    QString key;
    QString value;
};

// Form decoding: "+" is a blank, escapes are UTF-8. Null for bytes that are not valid UTF-8,
// because such a query has no canonical form that other clients agree on.
std::optional<QString> formDecode(QByteArrayView piece) {
    QByteArray bytes;
    bytes.reserve(piece.size());
    // Only decoded escapes can bring in bytes above 0x7F, because the input itself is ASCII. While
    // none does, the UTF-8 decoder below can be skipped.
    bool ascii = true;
    for (qsizetype i = 0; i < piece.size(); ++i) {
        const char c = piece[i];
        if (c == '+') {
            // A "%" without two hex digits after it falls through to the last branch and stays
            // literal: "%4" remains "%4", while "%41" becomes "A".
            bytes.append(' ');
        } else if (c == '%' && i + 2 < piece.size() && hexDigitValue(piece[i + 1]) >= 0 &&
                   hexDigitValue(piece[i + 2]) >= 0) {
            const char decoded = char(hexDigitValue(piece[i + 1]) * 16 + hexDigitValue(piece[i + 2]));
            ascii = ascii && static_cast<unsigned char>(decoded) < 0x80;
            bytes.append(decoded);
            i += 2;
        } else {
            bytes.append(c);
        }
    }
    if (ascii)
        return QString::fromLatin1(bytes);
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a later call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Splits the query into pairs, listed key by key in the order of each key's first occurrence.
std::optional<std::vector<QueryPair>> queryPairs(const QString& query) {
    const QByteArray bytes = query.toLatin1(); // normalised query text is ASCII
    std::vector<QueryPair> pairs;
    QHash<QString, int> groupOfKey;
    std::vector<int> groups;
    qsizetype start = 0;
    // Runs once more when `start` equals the size, for the empty piece after a trailing "&" or of
    // an empty query; that piece is skipped below.
    while (start <= bytes.size()) {
        qsizetype end = bytes.indexOf('&', start);
        if (end < 0)
            end = bytes.size();
        const QByteArrayView piece = QByteArrayView(bytes).sliced(start, end - start);
        start = end + 1;
        if (piece.isEmpty())
            continue;
        // Only the first "=" separates: "a=b=c" has the value "b=c". A key without "=" gets an
        // empty value, so "a" and "a=" end up the same.
        const qsizetype equals = piece.indexOf('=');
        auto key = formDecode(equals < 0 ? piece : piece.first(equals));
        auto value = formDecode(equals < 0 ? QByteArrayView() : piece.sliced(equals + 1));
        // One undecodable pair rejects the whole query, and with it the link.
        if (!key || !value)
            return std::nullopt;
        // A group number is the position of the key's first occurrence: "b=1&a=2&b=3" gives the
        // groups 0, 1, 0 and is returned as b=1, b=3, a=2.
        auto group = groupOfKey.constFind(*key);
        if (group == groupOfKey.cend())
            group = groupOfKey.insert(*key, int(groupOfKey.size()));
        groups.push_back(*group);
        pairs.push_back({std::move(*key), std::move(*value)});
    }
    std::vector<size_t> order(pairs.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // The sort has to be stable to keep the values of one key in their original order. The order
    // matters to the video id search, which takes the first value that is not blank.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return groups[a] < groups[b]; });
    std::vector<QueryPair> grouped;
    grouped.reserve(pairs.size());
    for (const size_t i : order)
        grouped.push_back(std::move(pairs[i]));
    return grouped;
}

bool isVideoIdKey(const QString& key) {
    return videoIdKeys().contains(key.toLower());
}

// Short, live, embed and short-link video pages become the watch page; TikTok profile pages with a
// video id become that video's page.
void rewriteHostPathQuery(QString& host, QString& path, std::vector<QueryPair>& pairs) {
    // A short link carries the id as its whole path, the long host behind a word such as "shorts",
    // so each host has its own pattern.
    const QRegularExpression* videoPattern = host == kYouTubeShortHost ? &ytShortPath()
                                             : host == kYouTubeHost    ? &ytAltPath()
                                                                       : nullptr;
    if (videoPattern) {
        const auto match = videoPattern->match(path);
        if (match.hasMatch()) {
            std::vector<QueryPair> rewritten{{QStringLiteral("v"), match.captured(1)}};
            for (auto& pair : pairs) {
                // An existing "v" parameter is dropped in favour of the id from the path, so the
                // watch page never gets two.
                if (pair.key.toLower() != QLatin1String("v"))
                    rewritten.push_back(std::move(pair));
            }
            host = kYouTubeHost;
            path = QStringLiteral("/watch");
            pairs = std::move(rewritten);
            return;
        }
    }
    if (host != kTikTokHost)
        return;
    QString videoId;
    for (const auto& pair : pairs) {
        if (isVideoIdKey(pair.key)) {
            // A blank id does not end the search, so "item_id=&video_id=5" still finds "5".
            videoId = unicodeTrimmed(pair.value);
            if (!videoId.isEmpty())
                break;
        }
    }
    const auto profile = ttProfilePath().match(path);
    // Both parts are needed for a video path. Otherwise the id parameters stay in the query, where
    // they still tell the pages apart.
    if (videoId.isEmpty() || !profile.hasMatch())
        return;
    path = QStringLiteral("/@") + profile.captured(1) + QStringLiteral("/video/") + videoId;
    // The id is now in the path; leaving it in the query too would give this link another hash
    // than the plain video link.
    std::erase_if(pairs, [](const QueryPair& pair) { return isVideoIdKey(pair.key); });
}

// Case is ignored for the key, so "UTM_Source" is stripped as well. `host` has to be the canonical
// host, or the per-host list is not found.
bool shouldStripQueryKey(const QString& key, const QString& host) {
    const QString lower = key.toLower();
    for (const auto& prefix : kTrackingPrefixes) {
        if (lower.startsWith(prefix))
            return true;
    }
    if (trackingKeys().contains(lower))
        return true;
    const auto hostKeys = hostTrackingKeys().constFind(host);
    return hostKeys != hostTrackingKeys().cend() && hostKeys->contains(lower);
}

// Writes every byte except ASCII letters, digits and "-", "_", ".", "~" as an upper-case escape.
void appendStrictEncoded(QString& out, const QString& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '_' || c == '.' || c == '~';
        // Everything else is escaped byte by byte in UTF-8: a blank becomes "%20", never "+", and
        // "é" becomes "%C3%A9". However the link was escaped at first, one spelling results.
        if (keep) {
            out += QLatin1Char(char(c));
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(kHex[c >> 4]);
            out += QLatin1Char(kHex[c & 0xF]);
        }
    }
}

QString sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(Sha256::hash(bytes).toHex());
}

} // namespace

std::optional<QString> ContentHashGenerator::normalizeUrlForHash(const QString& text) {
    const auto uri = UriReference::parse(unicodeTrimmed(text));
    if (!uri || !uri->hasScheme() || uri->host().isEmpty())
        return std::nullopt;

    const QString scheme = uri->scheme().toLower();
    QString host = uri->host().toLower();
    host = hostAliases().value(host, host);

    std::optional<int> port = uri->port();
    if ((port == 80 && scheme == QLatin1String("http")) || (port == 443 && scheme == QLatin1String("https")))
        port.reset();

    QString path = uri->path();
    // Removes one slash only: "/" becomes empty, so a bare host with and without it agree, but
    // "/a//" keeps "/a/".
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);

    auto pairs = queryPairs(uri->query().value_or(QString()));
    if (!pairs)
        return std::nullopt;

    const QString fragment = uri->fragment().value_or(QString());
    // The fragment is not part of the canonical text, so a video id found only there has to be
    // saved as a parameter now. It must happen before the rewrite, which can then move it into the
    // path. An id key already in the query takes precedence.
    if (host == kTikTokHost && !fragment.isEmpty()) {
        const auto match = ttFragmentVideo().match(fragment);
        const bool hasVideoKey = std::any_of(pairs->begin(), pairs->end(),
                                             [](const QueryPair& pair) { return isVideoIdKey(pair.key); });
        if (match.hasMatch() && !hasVideoKey)
            pairs->push_back({QStringLiteral("item_id"), match.captured(1)});
    }

    rewriteHostPathQuery(host, path, *pairs);

    // Stripping comes after the rewrite because the rewrite may change the host and with it the
    // list that applies.
    std::erase_if(*pairs, [&](const QueryPair& pair) { return shouldStripQueryKey(pair.key, host); });
    // Ordering by key and then by value makes the parameter order of the link irrelevant:
    // "b=2&a=3&a=1" becomes "a=1&a=3&b=2". Repeated pairs are kept, and keys that differ in case
    // stay distinct.
    std::sort(pairs->begin(), pairs->end(), [](const QueryPair& a, const QueryPair& b) {
        const int byKey = QString::compare(a.key, b.key, Qt::CaseSensitive);
        return byKey != 0 ? byKey < 0 : QString::compare(a.value, b.value, Qt::CaseSensitive) < 0;
    });

    QString canonical = scheme + QStringLiteral("://");
    // A host with a colon is an IPv6 address; without brackets its end could not be told from a
    // port.
    canonical += host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    if (port)
        canonical += QLatin1Char(':') + QString::number(*port);
    canonical += path;
    for (size_t i = 0; i < pairs->size(); ++i) {
        canonical += QLatin1Char(i == 0 ? '?' : '&');
        appendStrictEncoded(canonical, (*pairs)[i].key);
        canonical += QLatin1Char('=');
        appendStrictEncoded(canonical, (*pairs)[i].value);
    }
    return canonical;
}

// Null exactly when the link has no canonical form; the raw text is never hashed in its place.
std::optional<QString> ContentHashGenerator::hashUrl(const QString& text) {
    const auto canonical = normalizeUrlForHash(text);
    if (!canonical)
        return std::nullopt;
    return sha256Hex(canonical->toUtf8());
}

// Reads the file on the calling thread, so the UI goes through hashFile instead. Null when the
// file cannot be opened or a read fails; an empty file is no failure and gets the digest of zero
// bytes.
std::optional<QString> ContentHashGenerator::hashFileBlocking(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Streamed in chunks: captured files can be large and must never be held in memory whole.
    constexpr qint64 kChunkSize = 1 << 20;
    // May stay uninitialised because only the `read` bytes just filled in are hashed.
    QByteArray buffer(kChunkSize, Qt::Uninitialized);
    Sha256 hash;
    for (;;) {
        const qint64 read = file.read(buffer.data(), kChunkSize);
        // A failure midway discards what was hashed so far, as the digest of a partial file would
        // pass for that of another file.
        if (read < 0)
            return std::nullopt;
        if (read == 0)
            break;
        hash.addData(QByteArrayView(buffer.constData(), read));
    }
    return QString::fromLatin1(hash.result().toHex());
}

// The path is taken by value, so the coroutine keeps its own copy while it is suspended and the
// caller's string may go away.
QCoro::Task<std::optional<QString>> ContentHashGenerator::hashFile(QString path) {
    // Pure file and CPU work that touches no application state, so it may leave the UI thread.
    co_return co_await runOnWorker(&ContentHashGenerator::hashFileBlocking, path);
}

// The link wins over the file when both are given. A link that cannot be normalised gives null and
// does not fall back to the file; the path is tried only when the link is blank.
QCoro::Task<std::optional<QString>> resolveCaptureContentHash(std::optional<QString> localPath,
                                                              std::optional<QString> url) {
    const QString trimmedUrl = unicodeTrimmed(url);
    if (!trimmedUrl.isEmpty())
        co_return ContentHashGenerator::hashUrl(trimmedUrl);
    const QString trimmedPath = unicodeTrimmed(localPath);
    if (!trimmedPath.isEmpty())
        co_return co_await ContentHashGenerator::hashFile(trimmedPath);
    co_return std::nullopt;
}

namespace {
std::optional<QString> nonEmpty(QString text) {
    if (text.isEmpty())
        return std::nullopt;
    return text;
}
} // namespace

// The newly computed hash comes first. When it is missing or blank the previous one is kept, so a
// failed computation does not erase a stored hash. Blank text is never returned: the result is a
// trimmed hash or null.
std::optional<QString> contentHashToStore(const std::optional<QString>& computed,
                                          const std::optional<QString>& previous) {
    if (auto hash = nonEmpty(unicodeTrimmed(computed)))
        return hash;
    return nonEmpty(unicodeTrimmed(previous));
}

// Prefers the stored hash and computes one from the link only when there is none. Files are not
// hashed here, so an item with neither a stored hash nor a link yields null, and the call stays
// synchronous.
std::optional<QString> contentHashForMoveCheck(const std::optional<QString>& storedHash,
                                               const std::optional<QString>& url) {
    if (auto hash = nonEmpty(unicodeTrimmed(storedHash)))
        return hash;
    const QString trimmedUrl = unicodeTrimmed(url);
    if (trimmedUrl.isEmpty())
        return std::nullopt;
    return ContentHashGenerator::hashUrl(trimmedUrl);
}

} // namespace qm
