#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

class QJsonObject;

namespace qm {

// One link in the light shape of the extension API. A required key of the wrong JSON type is a malformed
// answer (MalformedDataException).
struct ExtLinkModel {
    QString id;
    QString title;
    QString url;
    QString sourceType;
    bool isFavorite = false;
    bool isPrivate = false;
    QString aiProcessingState;
    QStringList tagIds;
    QStringList tagNames;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QString> description;
    std::optional<QString> contentSummary;
    std::optional<QString> contentFormat;
    std::optional<QString> contentAccess;
    std::optional<QString> categoryName;
    std::optional<QString> categoryId;
    std::optional<QDateTime> aiProcessedAt;
    std::optional<QString> remoteMediaPath;
    std::optional<QString> displayTitle;
    std::optional<QString> displaySummary;

    static ExtLinkModel fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
};

// A tag with its number of links.
struct ExtTagModel {
    QString id;
    QString name;
    qint64 linkCount = 0;

    static ExtTagModel fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
};

// An entry of the global category catalogue, read tolerantly.
struct ExtCategoryModel {
    QString id;
    QString name;
    qint64 linkCount = 0;

    static ExtCategoryModel fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
};

} // namespace qm
