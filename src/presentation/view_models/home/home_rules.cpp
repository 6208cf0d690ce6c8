/*
 * Holds the home screen's rules as free functions without state of their own: search and clipboard
 * text, filter checks, page addresses, and the labels and sizes that the filter bar shows. Most
 * work from their arguments; clipboardFilePath also looks at the file system and websiteRoot at
 * the app environment. The page builders get the site root from their caller and accept it with or
 * without a trailing slash.
 */
#include "presentation/view_models/home/home_rules.h"

#include "core/config/app_environment.h"
#include "core/utils/web_url_policy.h"
#include "presentation/state/link_filter.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QUrlQuery>

namespace qm::home {

namespace {
const QString kDefaultWebsite = QStringLiteral("https://quillmere.app");

// Removes repeated slashes too, so that joining a path with its own slash never doubles it.
QString withoutTrailingSlash(QString root) {
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root;
}
} // namespace

QString cutSearchText(const QString& text) {
    if (text.size() <= kMaxSearchLength)
        return text;
    // A surrogate pair is never split.
    int length = kMaxSearchLength;
    // Lengths count UTF-16 units. If the last unit kept is the first half of a pair, its second
    // half would be cut off, so the result becomes one unit shorter than the limit.
    if (text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

// A sort other than the default counts as a change here, whereas allSelected ignores the sort and
// looks at the files-only flag instead.
bool filtersChanged(const LinkFilter& filter, bool privateOnly, const LinkSort& sort) {
    return filter.hasActiveFilters() || privateOnly || !(sort == LinkSort{});
}

bool allSelected(const LinkFilter& filter, bool privateOnly, bool filesOnly) {
    return !filter.hasActiveFilters() && !privateOnly && !filesOnly;
}

QString clipboardPreview(const std::optional<QString>& url, const QString& rawText) {
    if (url && !url->isEmpty())
        return *url;
    if (rawText.size() <= 60)
        return rawText;
    // 57 characters and three dots make 60, so a shortened text is never longer than one shown
    // whole: 61 characters become 60.
    return rawText.left(57) + QStringLiteral("...");
}

std::optional<QString> clipboardFilePath(const QString& rawText) {
    const QString text = rawText.trimmed();
    QString path;
    if (text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(text, QUrl::StrictMode);
        if (!url.isValid() || !url.isLocalFile())
            return std::nullopt;
        const QString host = url.host();
        // A file address may name another machine; only an empty host or localhost means a file on
        // this one.
        if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
            return std::nullopt;
        // Decoded because the file system needs the real characters: %20 becomes a space.
        path = url.path(QUrl::FullyDecoded);
    } else if (text.startsWith(QLatin1String("~/"))) {
        // Drops only the tilde; the slash after it joins the rest to the home folder.
        path = QDir::homePath() + text.mid(1);
    } else {
        path = text;
    }
    const QFileInfo info(path);
    // Without the absolute check, a copied word that matches a file name in the working directory
    // would pass as a path. Folders are refused by isFile.
    if (path.isEmpty() || !info.isAbsolute() || !info.isFile() || !info.isReadable())
        return std::nullopt;
    return info.absoluteFilePath();
}

std::optional<QUrl> localizedAppsDownloadUrl(const QString& address, const QString& lang) {
    if (!tryParseWebUrl(address))
        return std::nullopt;
    QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QUrlQuery query(url);
    // The language belongs in the path here, so the whole path is rebuilt and a lang parameter
    // dropped: /en/apps?lang=en&x=1 with de becomes /de/apps?x=1. Empty segments are skipped, so
    // /en/apps/ matches too.
    if (!segments.isEmpty() && segments.constLast() == QLatin1String("apps")) {
        QUrl out;
        out.setScheme(url.scheme());
        if (!url.userInfo().isEmpty())
            out.setUserInfo(url.userInfo());
        out.setHost(url.host());
        if (url.port() != -1)
            out.setPort(url.port());
        out.setPath(QLatin1Char('/') + lang + QStringLiteral("/apps"));
        query.removeAllQueryItems(QStringLiteral("lang"));
        if (!query.isEmpty())
            out.setQuery(query);
        if (!url.fragment().isEmpty())
            out.setFragment(url.fragment());
        return out;
    }
    // A language already in the address wins over the given one. Otherwise it is appended:
    // /get?x=1 with de becomes /get?x=1&lang=de.
    if (query.hasQueryItem(QStringLiteral("lang")))
        return url;
    query.addQueryItem(QStringLiteral("lang"), lang);
    url.setQuery(query);
    return url;
}

QUrl releaseNotesUri(const QString& siteRoot, const QString& languageCode) {
    const QString code = languageCode.trimmed().toLower();
    static const QStringList known{QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr"),
                                   QStringLiteral("it"), QStringLiteral("es")};
    // Only an exact code matches after trimming and lower-casing: " DE " gives de, while pt and
    // de-at give en.
    const QString chosen = known.contains(code) ? code : QStringLiteral("en");
    return QUrl(withoutTrailingSlash(siteRoot) + QLatin1Char('/') + chosen + QStringLiteral("/journal/release-notes"));
}

QUrl shareHelpPageUri(const QString& siteRoot, const QString& languageCode) {
    // This page is addressed in German or English only, so fr gives en here although the release
    // notes have it.
    const QString code = languageCode.toLower() == QLatin1String("de") ? QStringLiteral("de") : QStringLiteral("en");
    return QUrl(withoutTrailingSlash(siteRoot) + QLatin1Char('/') + code + QStringLiteral("/help/share"));
}

QString websiteRoot() {
    try {
        const std::optional<QString> configured = AppEnvironment::instance().find(QStringLiteral("WEBSITE_URL"));
        // An empty setting counts as unset and leads to the built-in site.
        if (configured && !configured->isEmpty())
            return *configured;
    } catch (...) {
        // No environment loaded: the built-in site.
    }
    return kDefaultWebsite;
}

bool isOpenableStoreUrl(const QString& address) {
    // Strict parsing rejects a malformed address instead of repairing it.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    // Only a secure store page with a host is opened; plain http and other schemes are refused.
    return url.scheme().toLower() == QLatin1String("https") && !url.host().isEmpty();
}

QString categoryChipLabel(const QString& name, int linkCount) {
    // A count of 3 gives "Work (3)"; a selected category without links shows its bare name.
    return linkCount >= 1 ? name + QStringLiteral(" (") + QString::number(linkCount) + QLatin1Char(')') : name;
}

double tagCloudFontSize(int linkCount, int maxCount) {
    // Grows linearly from 12 to 17: 1 link of at most 4 gives 13.25. The maximum is 0 when the
    // only tags shown are selected ones without links, and the check then avoids a division by
    // zero.
    return maxCount > 0 ? 12.0 + 5.0 * linkCount / maxCount : 12.0;
}

} // namespace qm::home
