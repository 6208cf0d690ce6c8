/*
 * Picks a link's type by a fixed order of tests: a stored document type wins, then an image ending
 * on the local file, then the URL. The URL is first split by hand into its authority and checked
 * character by character. Only a URL that passes is matched against known hosts and then against
 * podcast markers, and whatever matches nothing is a "website". Host matching relies on the
 * parser's lower-cased result.
 */
#include "core/utils/content_type_detector.h"

#include "core/constants/app_constants.h"

#include <QStringList>

namespace qm {

namespace {
bool isAsciiAlpha(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}
bool isAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}
bool isHexDigit(QChar c) {
    return isAsciiDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// unreserved / sub-delims / extra, plus non-ASCII characters (internationalised names); '%' must start a
// valid escape.
bool isValidComponent(QStringView text, QStringView extra) {
    // The punctuation that passes in every component; letters and digits are tested separately
    // below, and callers add their own extras.
    static const QString allowed = QStringLiteral("-._~!$&'()*+,;=");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('%')) {
            // The bound makes sure both digits exist: "%4" fails with 2 >= 2, while "%41" passes
            // with 2 >= 3 being false.
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
                return false;
            // Lands on the second hex digit; the loop's own increment then steps past it.
            i += 2;
            continue;
        }
        if (c.unicode() >= 0x80) {
            if (c.isSpace() || c.category() == QChar::Other_Control)
                return false;
            continue;
        }
        if (!isAsciiAlpha(c) && !isAsciiDigit(c) && !allowed.contains(c) && !extra.contains(c))
            return false;
    }
    return true;
}

// Matches the domain itself or a subdomain. The character before the suffix must be a dot:
// "m.youtube.com" matches, but "netflix.com", which ends in "x.com", has an "i" there and does
// not.
bool hostIs(const QString& host, QLatin1String domain) {
    return host == domain || (host.endsWith(domain) && host.size() > domain.size() &&
                              host[host.size() - domain.size() - 1] == QLatin1Char('.'));
}

// Comparison is case-sensitive, so the host must arrive in lower case. "youtu.be" matches exactly,
// the other domains with their subdomains too.
std::optional<QString> sourceTypeForHost(const QString& host) {
    if (host == QLatin1String("youtu.be") || hostIs(host, QLatin1String("youtube.com")))
        return QStringLiteral("video_youtube");
    if (hostIs(host, QLatin1String("tiktok.com")))
        return QStringLiteral("video_tiktok");
    if (hostIs(host, QLatin1String("x.com")) || hostIs(host, QLatin1String("twitter.com")))
        return QStringLiteral("social_x");
    if (hostIs(host, QLatin1String("facebook.com")) || hostIs(host, QLatin1String("fb.watch")))
        return QStringLiteral("social_facebook");
    if (hostIs(host, QLatin1String("instagram.com")))
        return QStringLiteral("social_instagram");
    return std::nullopt;
}
} // namespace

std::optional<QString> ContentTypeDetector::authorityHost(const QString& url) {
    qsizetype pos = 0;
    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
    if (!url.isEmpty() && isAsciiAlpha(url[0])) {
        qsizetype i = 1;
        while (i < url.size() &&
               (isAsciiAlpha(url[i]) || isAsciiDigit(url[i]) || url[i] == QLatin1Char('+') ||
                url[i] == QLatin1Char('-') || url[i] == QLatin1Char('.')))
            ++i;
        if (i < url.size() && url[i] == QLatin1Char(':'))
            pos = i + 1;
    }
    if (!url.mid(pos).startsWith(QLatin1String("//")))
        return std::nullopt;
    pos += 2;
    qsizetype end = pos;
    while (end < url.size() && url[end] != QLatin1Char('/') && url[end] != QLatin1Char('?') &&
           url[end] != QLatin1Char('#'))
        ++end;
    QStringView authority = QStringView(url).mid(pos, end - pos);

    if (const qsizetype at = authority.indexOf(QLatin1Char('@')); at >= 0) {
        if (!isValidComponent(authority.left(at), u":"))
            return std::nullopt;
        authority = authority.mid(at + 1);
    }
    QStringView host;
    QStringView rest;
    // A bracketed address holds colons of its own, so it must be split at the bracket, not at the
    // first colon: "[::1]:8080" gives "[::1]" and ":8080".
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        if (close < 0)
            return std::nullopt;
        host = authority.left(close + 1);
        for (const QChar c : host.mid(1, host.size() - 2)) {
            if (!isHexDigit(c) && c != QLatin1Char(':') && c != QLatin1Char('.') && c != QLatin1Char('v') &&
                c != QLatin1Char('V'))
                return std::nullopt;
        }
        rest = authority.mid(close + 1);
    } else {
        const qsizetype colon = authority.indexOf(QLatin1Char(':'));
        host = colon < 0 ? authority : authority.left(colon);
        rest = colon < 0 ? QStringView() : authority.mid(colon);
        if (!isValidComponent(host, u""))
            return std::nullopt;
    }
    // What follows the host must be a colon and digits. A lone colon passes, since an empty port
    // is allowed; "[::1]x" fails.
    if (!rest.isEmpty()) {
        if (rest[0] != QLatin1Char(':'))
            return std::nullopt;
        for (const QChar c : rest.mid(1)) {
            if (!isAsciiDigit(c))
                return std::nullopt;
        }
    }
    // Path and query, then the fragment: pchar, "/" and "?"; a second "#" is not allowed.
    const QStringView tail = QStringView(url).mid(end);
    // The "#" itself belongs to neither part, and as it is not among the extras, a second one
    // makes the fragment fail.
    const qsizetype hash = tail.indexOf(QLatin1Char('#'));
    if (!isValidComponent(tail.left(hash < 0 ? tail.size() : hash), u":@/?") ||
        (hash >= 0 && !isValidComponent(tail.mid(hash + 1), u":@/?")))
        return std::nullopt;
    return host.toString().toLower();
}

QString ContentTypeDetector::detect(const std::optional<QString>& localFilePath,
                                    const std::optional<QString>& currentType,
                                    const std::optional<QString>& url) {
    // The stored type is returned unchanged, whatever the file or URL says. The dereference
    // depends on the check being false for a null type.
    if (AppConstants::isDocumentType(currentType))
        return *currentType;

    // A path with another ending decides nothing here; the URL is examined next, so such a file
    // without a URL becomes "text".
    if (localFilePath) {
        static const QStringList imageEndings{QStringLiteral(".jpg"),  QStringLiteral(".jpeg"),
                                              QStringLiteral(".png"),  QStringLiteral(".gif"),
                                              QStringLiteral(".webp"), QStringLiteral(".bmp"),
                                              QStringLiteral(".heic"), QStringLiteral(".heif")};
        const QString lower = localFilePath->toLower();
        for (const QString& ending : imageEndings) {
            if (lower.endsWith(ending))
                return QStringLiteral("image");
        }
    }

    if (!url || url->isEmpty())
        return QStringLiteral("text");

    // A URL without a readable authority stops here, before the podcast markers are tried.
    const auto host = authorityHost(*url);
    if (!host)
        return QStringLiteral("website");
    // Known hosts come before the markers, so a YouTube link with "podcast" in its path stays
    // "video_youtube".
    if (auto type = sourceTypeForHost(*host))
        return *type;

    static const QStringList podcastMarkers{QStringLiteral("podcast"), QStringLiteral("anchor.fm"),
                                            QStringLiteral("spotify.com/episode")};
    const QString lowerUrl = url->toLower();
    for (const QString& marker : podcastMarkers) {
        if (lowerUrl.contains(marker))
            return QStringLiteral("podcast");
    }
    return QStringLiteral("website");
}

} // namespace qm
