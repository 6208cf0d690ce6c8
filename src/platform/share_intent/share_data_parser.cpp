/*
 * Sorts one shared record into a web link, video link, plain text, image or document, or tells why
 * it is skipped. For records that may name a local file, parse tries documentRule first, then the
 * one rule that fits the record's type; when no rule returns data the record is skipped. The link
 * rules find an address with firstWebUrl, accept it through isSafeWebUrl and take the title from
 * the text around it. Nothing is kept between calls except compiled patterns.
 */
#include "platform/share_intent/share_data_parser.h"

#include "core/utils/app_logger.h"
#include "core/utils/web_url_policy.h"

#include <QRegularExpression>

namespace qm {

namespace {

const QString kLogTag = QStringLiteral("ShareIntentService");

// split keeps empty parts, so constLast has an element even for an empty path; "/tmp/a.pdf" gives
// "a.pdf" and a path ending in "/" gives an empty string.
QString lastPathPart(const QString& path) {
    return path.split(QLatin1Char('/')).constLast();
}

bool isBlank(const std::optional<QString>& text) {
    return !text || text->trimmed().isEmpty();
}

std::optional<QString> titleFromText(const QString& source, const QString& url) {
    QString rest = source;
    rest.remove(url);
    rest = rest.trimmed();
    if (rest.isEmpty())
        return std::nullopt;
    return ShareDataParser::truncateForTitle(rest);
}

// The message when there is one, else the path.
std::optional<QString> titleFromMessageOrPath(const SharedMediaRecord& record, const QString& url) {
    // The path is used only when the message is absent; a message that is present but blank gives
    // no title.
    return titleFromText(record.message.value_or(record.path), url);
}

ParsedShareData webLink(const QString& url, std::optional<QString> title) {
    return {ShareDataParser::isVideoLink(url) ? SharedContentType::videoLink : SharedContentType::url, url,
            std::move(title), std::nullopt, std::nullopt};
}

// The title is the shortened form and the description keeps the whole trimmed text, so nothing is
// lost by the cut.
ParsedShareData plainText(const QString& path) {
    return {SharedContentType::text, std::nullopt, ShareDataParser::truncateForTitle(path), path.trimmed(),
            std::nullopt};
}

// The MIME type wins over the file extension: "notes.md" sent as text/plain is documentText. An
// absent or different MIME type, such as application/octet-stream, falls through to the extension,
// and the same file becomes documentMarkdown.
std::optional<SharedContentType> documentKindFor(const SharedMediaRecord& record, const QString& trimmed) {
    const QString mime = record.mimeType.value_or(QString()).toLower();
    if (mime == QLatin1String("application/pdf"))
        return SharedContentType::documentPdf;
    if (mime == QLatin1String("text/plain"))
        return SharedContentType::documentText;
    if (mime == QLatin1String("text/markdown") || mime == QLatin1String("text/x-markdown"))
        return SharedContentType::documentMarkdown;
    const QString lower = trimmed.toLower();
    if (lower.endsWith(QLatin1String(".pdf")))
        return SharedContentType::documentPdf;
    if (lower.endsWith(QLatin1String(".txt")))
        return SharedContentType::documentText;
    if (lower.endsWith(QLatin1String(".md")) || lower.endsWith(QLatin1String(".markdown")))
        return SharedContentType::documentMarkdown;
    return std::nullopt;
}

bool containsUrlPattern(const QString& text) {
    return ShareDataParser::firstWebUrl(text).has_value();
}

std::optional<ParsedShareData> documentRule(const SharedMediaRecord& record) {
    const QString trimmed = record.path.trimmed();
    if (trimmed.isEmpty() || containsUrlPattern(trimmed))
        return std::nullopt;
    const auto kind = documentKindFor(record, trimmed);
    if (!kind)
        return std::nullopt;
    const QString name = lastPathPart(trimmed);
    return ParsedShareData{*kind, std::nullopt, name.isEmpty() ? std::nullopt : std::optional<QString>(name),
                           std::nullopt, trimmed};
}

// The message, if not blank, becomes the title; the path is passed on exactly as it came, without
// trimming.
std::optional<ParsedShareData> imageRule(const SharedMediaRecord& record) {
    if (record.path.isEmpty())
        return std::nullopt;
    return ParsedShareData{SharedContentType::image, std::nullopt,
                           isBlank(record.message) ? std::nullopt : record.message, std::nullopt,
                           record.path};
}

// A dropped or opened picture: by MIME type, else by the file name's extension.
bool isImageFile(const SharedMediaRecord& record) {
    if (record.mimeType && record.mimeType->toLower().startsWith(QLatin1String("image/")))
        return true;
    static const QRegularExpression kImageExtension(
        QStringLiteral("\\.(png|jpe?g|gif|webp|heic|heif|bmp|tiff?)$"),
        QRegularExpression::CaseInsensitiveOption);
    const QString trimmed = record.path.trimmed();
    return !containsUrlPattern(trimmed) && kImageExtension.match(trimmed).hasMatch();
}

// Needs a web address in the path, so a video record with only a local path gives nothing and
// parse reports it as unsupported. The kind is videoLink whatever the host is, without asking
// isVideoLink.
std::optional<ParsedShareData> videoRule(const SharedMediaRecord& record) {
    const auto url = ShareDataParser::firstWebUrl(record.path);
    if (!url || !isSafeWebUrl(*url))
        return std::nullopt;
    return ParsedShareData{SharedContentType::videoLink, *url, titleFromMessageOrPath(record, *url),
                           std::nullopt, std::nullopt};
}

std::optional<ParsedShareData> textRule(const SharedMediaRecord& record) {
    if (record.path.trimmed().isEmpty())
        return std::nullopt;
    const auto url = ShareDataParser::firstWebUrl(record.path);
    // An address that isSafeWebUrl refuses does not drop the record; the whole text is then kept
    // as plain text.
    if (url && isSafeWebUrl(*url))
        return webLink(*url, titleFromText(record.path, *url));
    return plainText(record.path);
}

// An address with a scheme other than http(s) (javascript:, file:, data:, ...): the text as a whole.
std::optional<QString> foreignScheme(const QString& trimmed) {
    // The whole text must be free of white space after the colon, so "javascript:alert(1)" gives
    // "javascript" but "Note: buy milk" does not match. The pattern does not exclude http itself,
    // so a lone web address that isSafeWebUrl has refused also counts as a match in urlRule.
    static const QRegularExpression kScheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):\\S*$"));
    const auto match = kScheme.match(trimmed);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toLower();
}

std::optional<ParsedShareData> urlRule(const SharedMediaRecord& record) {
    if (record.path.isEmpty())
        return std::nullopt;
    // With no web address in the path the whole path becomes the candidate, and isSafeWebUrl
    // decides on it.
    const QString candidate = ShareDataParser::firstWebUrl(record.path).value_or(record.path);
    if (isSafeWebUrl(candidate))
        return webLink(candidate, titleFromMessageOrPath(record, candidate));
    const QString trimmed = record.path.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // This must come before the plain text fallback, or a lone address with a refused scheme would
    // be stored as text. Text that merely surrounds a refused address has white space and still
    // ends as plain text.
    if (const auto scheme = foreignScheme(trimmed)) {
        AppLogger::log(QStringLiteral("Dropping shared URL with scheme \"") + *scheme +
                           QStringLiteral("\": only http and https are taken"),
                       kLogTag);
        return std::nullopt;
    }
    return plainText(record.path);
}

QString orNull(const std::optional<QString>& text) {
    return text.value_or(QStringLiteral("null"));
}

} // namespace

QString toString(SharedContentType type) {
    switch (type) {
    case SharedContentType::url:
        return QStringLiteral("SharedContentType.url");
    case SharedContentType::text:
        return QStringLiteral("SharedContentType.text");
    case SharedContentType::image:
        return QStringLiteral("SharedContentType.image");
    case SharedContentType::videoLink:
        return QStringLiteral("SharedContentType.videoLink");
    case SharedContentType::documentPdf:
        return QStringLiteral("SharedContentType.documentPdf");
    case SharedContentType::documentText:
        return QStringLiteral("SharedContentType.documentText");
    case SharedContentType::documentMarkdown:
        return QStringLiteral("SharedContentType.documentMarkdown");
    }
    // The switch has no default, so a compiler can warn about a new enumerator without a case;
    // this return only serves values outside the enum.
    return {};
}

QString toString(ParseSkipReason reason) {
    return reason == ParseSkipReason::empty ? QStringLiteral("ParseSkipReason.empty")
                                            : QStringLiteral("ParseSkipReason.unsupported");
}

bool isDocumentKind(SharedContentType type) {
    return type == SharedContentType::documentPdf || type == SharedContentType::documentText ||
           type == SharedContentType::documentMarkdown;
}

const QRegularExpression& ShareDataParser::urlPattern() {
    // The Unicode option makes \s cover white space beyond ASCII, so a no-break space also ends an
    // address.
    static const QRegularExpression kPattern(QStringLiteral("https?://[^\\s<>\"{}|\\\\^`\\[\\]]+"),
                                             QRegularExpression::CaseInsensitiveOption |
                                                 QRegularExpression::UseUnicodePropertiesOption);
    return kPattern;
}

std::optional<QString> ShareDataParser::firstWebUrl(const QString& text) {
    const auto match = urlPattern().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    QString url = match.captured(0);
    while (url.endsWith(QLatin1Char(')')) && url.count(QLatin1Char(')')) > url.count(QLatin1Char('(')))
        url.chop(1);
    return url;
}

QString ShareDataParser::truncateForTitle(const QString& text) {
    static const QRegularExpression kSpaces(QStringLiteral("\\s+"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    QString collapsed = text;
    collapsed.replace(kSpaces, QStringLiteral(" "));
    collapsed = collapsed.trimmed();
    // The length is measured after collapsing and trimming, so white space runs don't cause a cut.
    // A text of 121 becomes 119 plus the ellipsis, 120 in all, counted in QString's UTF-16 units.
    if (collapsed.size() > 120)
        return collapsed.left(119) + QStringLiteral("…");
    return collapsed;
}

bool ShareDataParser::isVideoLink(const QString& url) {
    static const QRegularExpression kVideo(
        QStringLiteral("youtube\\.com|youtu\\.be|vimeo\\.com|tiktok\\.com"),
        QRegularExpression::CaseInsensitiveOption);
    // Searches for the name rather than comparing hosts, so subdomains such as "m.youtube.com"
    // match without being listed.
    return kVideo.match(url).hasMatch();
}

ParseResult ShareDataParser::parse(const SharedMediaRecord& record) {
    using Type = SharedMediaRecord::Type;
    std::optional<ParsedShareData> data;
    // Documents go first because the rule for a file record would otherwise turn a path like
    // "/tmp/a.pdf" into plain text.
    if (record.mayNameLocalFile())
        data = documentRule(record);
    if (!data) {
        switch (record.type) {
        case Type::image:
            data = imageRule(record);
            break;
        case Type::file:
            data = isImageFile(record) ? imageRule(record) : textRule(record);
            break;
        case Type::video:
            data = videoRule(record);
            break;
        case Type::text:
            data = textRule(record);
            break;
        case Type::url:
            data = urlRule(record);
            break;
        }
    }
    if (data)
        return *data;
    // Only a record with both path and message blank is "empty"; a blank path with a message
    // counts as unsupported.
    const bool empty = record.path.trimmed().isEmpty() && isBlank(record.message);
    return ParseSkipped{empty ? ParseSkipReason::empty : ParseSkipReason::unsupported};
}

// Path and message go in at full length, unlike the clipped log lines elsewhere. An absent field
// shows as "null", an empty one as nothing after its label.
QString ShareDataParser::buildRawDump(const SharedMediaRecord& record) {
    return QStringList{
        QStringLiteral("--- Share Intent Raw Data ---"),
        QStringLiteral("type: ") + toString(record.type),
        QStringLiteral("path: ") + record.path,
        QStringLiteral("mimeType: ") + orNull(record.mimeType),
        QStringLiteral("message: ") + orNull(record.message),
        QStringLiteral("thumbnail: ") + orNull(record.thumbnail),
        QStringLiteral("duration: ") +
            (record.duration ? QString::number(*record.duration) : QStringLiteral("null")),
    }
        .join(QLatin1Char('\n'));
}

} // namespace qm
