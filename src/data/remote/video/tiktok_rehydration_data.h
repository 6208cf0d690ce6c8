#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm {

// What a video's public page embeds about the video for its own scripts (the rehydration data); every value
// may be absent.
struct TikTokRehydrationData {
    std::optional<QString> description;
    std::optional<QString> creator;
    std::optional<QString> creatorId;
    // Counts as the page gives them (numbers or texts).
    std::optional<QJsonValue> views;
    std::optional<QJsonValue> likes;
    std::optional<QJsonValue> commentCount;
    // "#"-prefixed challenge titles in page order; present only when not empty.
    std::optional<QStringList> tags;
    // The English subtitle file, else the first one; the application language plays no part.
    std::optional<QString> subtitleUrl;

    // The record of a page; none when the page has no rehydration script or its data has another shape.
    static std::optional<TikTokRehydrationData> fromPage(const QByteArray& page);
};

} // namespace qm
