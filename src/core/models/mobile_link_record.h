/*
 * Holds one link row in memory as a read-only value. A Fields struct carries the data, fromJson
 * fills it and the private constructor takes it over, and from then on callers see it through
 * const accessors. There are no setters, so a changed link comes from reading new JSON or
 * assigning a whole record. Optional members can tell a missing value from an empty one; the plain
 * members fall back to a default.
 */
#pragma once

#include "core/utils/ordered_json_object.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// Declared only, as fromJson takes it by reference; code that calls fromJson needs the full Qt
// header.
class QJsonObject;

namespace qm {

// A link row as the mobile API sends it. Only fromJson makes one, so every time it holds is UTC.
class MobileLinkRecord {
public:
    // A caller can copy this struct through fields() and change the copy, but cannot turn it back
    // into a record, as the constructor is private.
    struct Fields {
        QString id;
        QString userId;
        QString url;
        std::optional<QString> title;
        std::optional<QString> description;
        std::optional<QString> contentSummary;
        std::optional<QString> categoryId;
        // Starts empty in a bare Fields; the fallback "manual" comes from fromJson, as does "none"
        // for aiProcessingState, so a Fields built by hand has neither.
        QString sourceType;
        QStringList aiTags;
        bool isFavorite = false;
        bool isPrivate = false;
        QString aiProcessingState;
        std::optional<QDateTime> aiProcessedAt;
        QDateTime createdAt;
        QDateTime updatedAt;
        bool isDeleted = false;
        std::optional<QDateTime> deletedAt;
        // Starts at 1, the same value fromJson takes when the key gives no integer.
        qint64 version = 1;
        std::optional<QString> contentHash;
        std::optional<QString> remoteMediaPath;
        std::optional<QString> workspaceId;
        std::optional<QString> rawInformation;
        std::optional<QString> aiModelUsed;
        std::optional<QDateTime> lastHealthCheckAt;
        std::optional<qint64> httpStatusCode;
        std::optional<QString> contentFormat;
        std::optional<QString> contentAccess;
        std::optional<QString> createdByDeviceId;
        std::optional<QString> contentLanguage;
        std::optional<QString> bodyHash;
        bool contentEdited = false;
        // The personal read state; empty when the server sent no "is_read" at all (team links).
        std::optional<bool> isRead;
        // Read only when the row has an is_read key, and written only when isRead holds a value.
        std::optional<QDateTime> readAt;
    };

    // Tolerant throughout: a value of an unexpected type takes its field's default. Never throws.
    static MobileLinkRecord fromJson(const QJsonObject& json);
    // Every field in wire order; "is_read"/"read_at" only with a read state, "workspace_id" last and only
    // when set.
    OrderedJsonObject toJson() const;

    // References from here and from the accessors below point into this record, so they must not
    // outlive it, nor be kept from a temporary.
    const Fields& fields() const { return m; }
    const QString& id() const { return m.id; }
    const QString& userId() const { return m.userId; }
    const QString& url() const { return m.url; }
    const std::optional<QString>& title() const { return m.title; }
    const std::optional<QString>& description() const { return m.description; }
    const std::optional<QString>& contentSummary() const { return m.contentSummary; }
    const std::optional<QString>& categoryId() const { return m.categoryId; }
    const QString& sourceType() const { return m.sourceType; }
    const QStringList& aiTags() const { return m.aiTags; }
    bool isFavorite() const { return m.isFavorite; }
    bool isPrivate() const { return m.isPrivate; }
    const QString& aiProcessingState() const { return m.aiProcessingState; }
    const std::optional<QDateTime>& aiProcessedAt() const { return m.aiProcessedAt; }
    const QDateTime& createdAt() const { return m.createdAt; }
    const QDateTime& updatedAt() const { return m.updatedAt; }
    bool isDeleted() const { return m.isDeleted; }
    const std::optional<QDateTime>& deletedAt() const { return m.deletedAt; }
    qint64 version() const { return m.version; }
    const std::optional<QString>& contentHash() const { return m.contentHash; }
    const std::optional<QString>& remoteMediaPath() const { return m.remoteMediaPath; }
    const std::optional<QString>& workspaceId() const { return m.workspaceId; }
    const std::optional<QString>& rawInformation() const { return m.rawInformation; }
    const std::optional<QString>& aiModelUsed() const { return m.aiModelUsed; }
    const std::optional<QDateTime>& lastHealthCheckAt() const { return m.lastHealthCheckAt; }
    const std::optional<qint64>& httpStatusCode() const { return m.httpStatusCode; }
    const std::optional<QString>& contentFormat() const { return m.contentFormat; }
    const std::optional<QString>& contentAccess() const { return m.contentAccess; }
    const std::optional<QString>& createdByDeviceId() const { return m.createdByDeviceId; }
    const std::optional<QString>& contentLanguage() const { return m.contentLanguage; }
    const std::optional<QString>& bodyHash() const { return m.bodyHash; }
    bool contentEdited() const { return m.contentEdited; }
    const std::optional<bool>& isRead() const { return m.isRead; }
    const std::optional<QDateTime>& readAt() const { return m.readAt; }

private:
    // Takes the struct by value and moves it on, so fromJson hands over its strings and lists
    // without copying them.
    explicit MobileLinkRecord(Fields fields) : m(std::move(fields)) {}

    Fields m;
};

} // namespace qm
