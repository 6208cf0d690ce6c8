#pragma once

#include "host/media_item.h"

#include <QStringView>

#include <optional>

class QUrl;

namespace qm::host {

// Turns an opened or dropped URL into the one media item it stands for: a web address as a "url" item,
// a web-location (".webloc") or internet-shortcut (".url") file as the "url" item of the address inside,
// any other readable regular file as a "file" item. Everything else gives nothing.
class LinkFileReader {
public:
    // Link files larger than this are not parsed; they are handed on as plain files.
    static constexpr qint64 kMaxLinkFileSize = 1024 * 1024;

    static std::optional<MediaItem> mediaItemFor(const QUrl& url);

    // The path that a file URL names on this machine. A URL with a host other than "localhost" names a file
    // elsewhere, never the local file that happens to have the same path.
    static std::optional<QString> localPath(const QUrl& url);

    // Whether `path` names a file that may be handed to the library: absolute, regular and readable.
    static bool isHandOverFile(const QString& path);

    // The address of an internet-shortcut text: the first line "url=<http(s) address>", key in any case.
    static std::optional<QString> urlLine(QStringView text);

    // The "URL" entry of a web-location property list, when it is an http(s) address.
    static std::optional<QString> weblocAddress(const QByteArray& contents);
};

} // namespace qm::host
