#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace qm::host {

// One element of the media JSON array that the host hands to the application library.
struct MediaItem {
    QString path; // the web address ("url"), the shared text ("text") or the file path ("file")
    QString type; // "url", "text" or "file"
    std::optional<QString> message;  // only on "url" items
    std::optional<QString> mimeType; // only on "text" items, then "text/plain"

    static MediaItem url(QString address, std::optional<QString> message = std::nullopt);
    static MediaItem text(QString text);
    static MediaItem file(QString path);

    bool operator==(const MediaItem&) const = default;
};

// The compact JSON text of `items`, or nullopt when a value cannot be written as UTF-8 (a lone surrogate).
std::optional<QString> mediaJsonText(const QList<MediaItem>& items);

} // namespace qm::host
