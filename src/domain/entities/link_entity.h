#pragma once

#include "domain/entities/extracted_url_entity.h"
#include "domain/entities/tag_entity.h"
#include "domain/entities/value_getter.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace qm {

// One saved item of the library (a web link, a shared text, an image or a document) with everything that
// processing, sync and the health check learned about it. The database row never leaves the data layer;
// this is what the rest of the application passes around.
class LinkEntity {
public:
    struct Fields {
        QString id;
        QString userId;
        std::optional<QString> workspaceId;
        std::optional<QString> url;
        QString title;
        std::optional<QString> description;
        std::optional<QString> contentSummary;
        std::optional<QString> categoryId;
        QString sourceType;
        std::optional<QString> localMediaPath;
        // The name the file had where the user picked or shared it; kept on this device only.
        std::optional<QString> originalFileName;
        std::optional<QString> remoteMediaPath;
        std::optional<QString> aiTags; // names joined with ","
        bool isFavorite = false;
        bool isPrivate = false;
        bool isRead = false;
        std::optional<QDateTime> readAt;
        std::optional<QDateTime> syncedAt;
        QDateTime createdAt;
        QDateTime updatedAt;
        std::optional<QString> rawInformation;
        QString aiProcessingState;
        std::optional<QDateTime> aiProcessedAt;
        std::optional<QString> aiModelUsed;
        std::optional<QString> contentHash;
        std::optional<QDateTime> lastHealthCheckAt;
        std::optional<int> httpStatusCode;
        std::optional<QString> contentFormat;
        std::optional<QString> contentAccess;
        QList<TagEntity> tags;
        QList<ExtractedUrlEntity> extractedUrls;
        std::optional<QString> syncBlockedReason;
        std::optional<QString> aiProcessingError;
        std::optional<QString> bodyHash;
        std::optional<QString> contentLanguage;
        std::optional<QString> displayTitle;   // list overlay, never stored
        std::optional<QString> displaySummary; // list overlay, never stored
    };

    // The changes of copyWith, in field order. Plain values replace their field when given and can never
    // clear it; getters are called when given (in field order) and may return nothing to clear a field.
    // Fields not listed (ids, owner, workspace, remote media, creation time, health data, tags, blocked
    // reason, overlays) are always carried over: build a new value to change them.
    struct CopyWith {
        ValueGetter<QString> url;
        std::optional<QString> title;
        ValueGetter<QString> description;
        ValueGetter<QString> contentSummary;
        ValueGetter<QString> categoryId;
        std::optional<QString> sourceType;
        ValueGetter<QString> localMediaPath;
        ValueGetter<QString> originalFileName;
        ValueGetter<QString> aiTags;
        std::optional<bool> isFavorite;
        std::optional<bool> isPrivate;
        std::optional<bool> isRead;
        ValueGetter<QDateTime> readAt;
        ValueGetter<QDateTime> syncedAt;
        std::optional<QDateTime> updatedAt;
        ValueGetter<QString> rawInformation;
        std::optional<QString> aiProcessingState;
        ValueGetter<QDateTime> aiProcessedAt;
        ValueGetter<QString> aiModelUsed;
        ValueGetter<QString> contentHash;
        ValueGetter<QString> contentFormat;
        ValueGetter<QString> contentAccess;
        std::optional<QList<ExtractedUrlEntity>> extractedUrls;
        ValueGetter<QString> aiProcessingError;
        ValueGetter<QString> bodyHash;
        ValueGetter<QString> contentLanguage;
    };

    explicit LinkEntity(Fields fields) : m(std::move(fields)) {}

    LinkEntity copyWith(const CopyWith& changes) const;
    // The same link without the name of its file on the server (a new file replaces it).
    LinkEntity copyWithoutRemoteMedia() const;
    // The link as it was read, when this value was made from it by the copies above: what the copies changed
    // is what an update writes, so that values written to the row since (a sync, processing) stay. None for a
    // value built whole, which an update writes whole.
    const Fields* readAs() const { return m_readAs.get(); }

    const QString& id() const { return m.id; }
    const QString& userId() const { return m.userId; }
    const std::optional<QString>& workspaceId() const { return m.workspaceId; }
    const std::optional<QString>& url() const { return m.url; }
    const QString& title() const { return m.title; }
    const std::optional<QString>& description() const { return m.description; }
    const std::optional<QString>& contentSummary() const { return m.contentSummary; }
    const std::optional<QString>& categoryId() const { return m.categoryId; }
    const QString& sourceType() const { return m.sourceType; }
    const std::optional<QString>& localMediaPath() const { return m.localMediaPath; }
    const std::optional<QString>& remoteMediaPath() const { return m.remoteMediaPath; }
    const std::optional<QString>& originalFileName() const { return m.originalFileName; }
    const std::optional<QString>& aiTags() const { return m.aiTags; }
    bool isFavorite() const { return m.isFavorite; }
    bool isPrivate() const { return m.isPrivate; }
    bool isRead() const { return m.isRead; }
    const std::optional<QDateTime>& readAt() const { return m.readAt; }
    const std::optional<QDateTime>& syncedAt() const { return m.syncedAt; }
    const QDateTime& createdAt() const { return m.createdAt; }
    const QDateTime& updatedAt() const { return m.updatedAt; }
    const std::optional<QString>& rawInformation() const { return m.rawInformation; }
    const QString& aiProcessingState() const { return m.aiProcessingState; }
    const std::optional<QDateTime>& aiProcessedAt() const { return m.aiProcessedAt; }
    const std::optional<QString>& aiModelUsed() const { return m.aiModelUsed; }
    const std::optional<QString>& contentHash() const { return m.contentHash; }
    const std::optional<QDateTime>& lastHealthCheckAt() const { return m.lastHealthCheckAt; }
    const std::optional<int>& httpStatusCode() const { return m.httpStatusCode; }
    const std::optional<QString>& contentFormat() const { return m.contentFormat; }
    const std::optional<QString>& contentAccess() const { return m.contentAccess; }
    const QList<TagEntity>& tags() const { return m.tags; }
    const QList<ExtractedUrlEntity>& extractedUrls() const { return m.extractedUrls; }
    const std::optional<QString>& syncBlockedReason() const { return m.syncBlockedReason; }
    const std::optional<QString>& aiProcessingError() const { return m.aiProcessingError; }
    const std::optional<QString>& bodyHash() const { return m.bodyHash; }
    const std::optional<QString>& contentLanguage() const { return m.contentLanguage; }
    const std::optional<QString>& displayTitle() const { return m.displayTitle; }
    const std::optional<QString>& displaySummary() const { return m.displaySummary; }
    const Fields& fields() const { return m; }

    // A link that lives in a workspace other than its owner's personal one.
    bool isTeamLink() const;
    // The trimmed list overlay title when it has text, else the title.
    QString listTitle() const;
    // The page's content was behind a paywall, blocked or unavailable to processing.
    bool showsContentAccessNotice() const;

    // Links are the same link when their ids are equal; no other field counts.
    friend bool operator==(const LinkEntity& a, const LinkEntity& b) { return a.m.id == b.m.id; }
    // "LinkEntity(id: …, title: …)"
    QString toString() const;

private:
    LinkEntity copyOf(Fields fields) const;

    Fields m;
    std::shared_ptr<const Fields> m_readAs;
};

size_t qHash(const LinkEntity& link, size_t seed = 0) noexcept;

} // namespace qm
