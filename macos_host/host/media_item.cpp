/*
 * Builds media items whose type and MIME type fit together, and writes a list of them as one JSON
 * array. The factories take their strings by value and move them into the item.
 */
#include "host/media_item.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <utility>

namespace qm::host {

MediaItem MediaItem::url(QString address, std::optional<QString> message) {
    return MediaItem{std::move(address), QStringLiteral("url"), std::move(message), std::nullopt};
}

MediaItem MediaItem::text(QString text) {
    return MediaItem{std::move(text), QStringLiteral("text"), std::nullopt, QStringLiteral("text/plain")};
}

MediaItem MediaItem::file(QString path) {
    return MediaItem{std::move(path), QStringLiteral("file"), std::nullopt, std::nullopt};
}

std::optional<QString> mediaJsonText(const QList<MediaItem>& items) {
    QJsonArray array;
    // One bad path or message rejects the whole list, so the caller never gets an array with items
    // missing.
    for (const MediaItem& item : items) {
        // The JSON writer would quietly replace a lone surrogate; such a value is not a text we can hand on.
        for (const auto* value : {&item.path, item.message ? &*item.message : nullptr})
            if (value && !QStringView(*value).isValidUtf16())
                return std::nullopt;
        QJsonObject object{{QStringLiteral("path"), item.path}, {QStringLiteral("type"), item.type}};
        // An absent optional leaves its key out instead of writing null, but a present empty
        // message is written.
        if (item.message)
            object.insert(QStringLiteral("message"), *item.message);
        if (item.mimeType)
            object.insert(QStringLiteral("mimeType"), *item.mimeType);
        array.append(object);
    }
    // An empty list gives "[]", not nullopt.
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace qm::host
