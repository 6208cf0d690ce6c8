/*
 * Turns a URL into a media item by ruling things out step by step. Web URLs are answered from
 * their text alone, while a URL of another scheme must first give a local path that names a
 * readable regular file. Link files are then opened and searched for an address, and when none is
 * found they fall through to a plain file item. No state is kept between calls.
 */
#include "host/link_file_reader.h"

#include "host/property_list_reader.h"
#include "host/strict_text.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QVariantMap>

namespace qm::host {

namespace {
bool isWebAddress(QStringView text) {
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
}

bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

QStringView trimBlanks(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.sliced(begin, end - begin);
}

std::optional<QByteArray> readSmallFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Asking for one byte more than the limit shows whether the file is too large, even if it grew
    // after its size was checked: a result of limit + 1 bytes is refused instead of being cut
    // short.
    QByteArray contents = file.read(LinkFileReader::kMaxLinkFileSize + 1);
    if (contents.size() > LinkFileReader::kMaxLinkFileSize)
        return std::nullopt;
    return contents;
}
} // namespace

std::optional<QString> LinkFileReader::urlLine(QStringView text) {
    qsizetype lineStart = 0;
    // The index also runs to text.size(), so a last line without a line break is still examined. A
    // "\r\n" pair ends two lines, the second one empty and skipped.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text[i]))
            continue;
        const QStringView line = trimBlanks(text.sliced(lineStart, i - lineStart));
        lineStart = i + 1;
        if (line.size() < 4 || line.left(4).compare(QLatin1String("url="), Qt::CaseInsensitive) != 0)
            continue;
        const QStringView address = trimBlanks(line.mid(4));
        // A "url=" line with some other kind of address does not end the search; a later line can
        // still supply the result.
        if (isWebAddress(address))
            return address.toString();
    }
    return std::nullopt;
}

std::optional<QString> LinkFileReader::weblocAddress(const QByteArray& contents) {
    const std::optional<QVariant> plist = PropertyListReader::read(contents);
    if (!plist || plist->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant entry = plist->toMap().value(QStringLiteral("URL"));
    if (entry.typeId() != QMetaType::QString || !isWebAddress(entry.toString()))
        return std::nullopt;
    return entry.toString();
}

std::optional<QString> LinkFileReader::localPath(const QUrl& url) {
    if (!url.isLocalFile())
        return std::nullopt;
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    QString path = url.path(QUrl::FullyDecoded);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

bool LinkFileReader::isHandOverFile(const QString& path) {
    // Only readable regular files: the library reads them later by their path.
    const QFileInfo info(path);
    return info.isAbsolute() && info.isFile() && info.isReadable();
}

std::optional<MediaItem> LinkFileReader::mediaItemFor(const QUrl& url) {
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return MediaItem::url(url.toString(QUrl::FullyEncoded));
    const std::optional<QString> local = localPath(url);
    if (!local || !isHandOverFile(*local))
        return std::nullopt;
    const QString& path = *local;
    const QFileInfo info(path);

    const QString extension = info.suffix().toLower();
    // Extensions are compared in lower case, so "Page.URL" counts too. A link file over the size
    // limit skips the parsing and becomes a file item.
    if ((extension == QLatin1String("webloc") || extension == QLatin1String("url")) &&
        info.size() <= kMaxLinkFileSize) {
        if (const std::optional<QByteArray> contents = readSmallFile(path)) {
            std::optional<QString> address;
            // A .url file that is not valid UTF-8 leaves the address empty, which leads to the
            // file item below.
            if (extension == QLatin1String("webloc"))
                address = weblocAddress(*contents);
            else if (const std::optional<QString> text = decodeUtf8Strictly(*contents))
                address = urlLine(*text);
            if (address)
                return MediaItem::url(*address);
        }
    }
    return MediaItem::file(path);
}

} // namespace qm::host
