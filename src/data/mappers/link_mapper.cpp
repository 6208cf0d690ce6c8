/*
 * Converts links and their extracted URLs between database rows and entities, member by member,
 * without querying anything. Reading joins a row with Extras, the parts the caller has gathered
 * separately; writing fills a companion with the column values. The two directions are not mirror
 * images: tags, extracted URLs and display texts enter through Extras, and the link's toCompanion
 * leaves them out, so saving its result alone stores none of them.
 */
#include "data/mappers/link_mapper.h"

namespace qm {

namespace {
// The value must fit an int, as the cast checks no range; an HTTP status such as 404 does. An
// absent value stays absent and does not become 0.
std::optional<int> toInt(const std::optional<qint64>& value) {
    return value ? std::optional<int>(int(*value)) : std::nullopt;
}
// The way back for toCompanion; widening loses nothing.
std::optional<qint64> toInt64(const std::optional<int>& value) {
    return value ? std::optional<qint64>(*value) : std::nullopt;
}
// T is deduced from the argument, so the calls below need not name the type of each column.
template <typename T> Value<T> nullable(const std::optional<T>& value) {
    return Value<T>::fromOptional(value);
}
} // namespace

// Extras is taken by value so that its lists and texts can be moved into the entity, while the row
// is const and gets copied.
LinkEntity LinkMapper::toEntity(const LinkEntry& row, Extras extras) {
    return LinkEntity(LinkEntity::Fields{
        .id = row.id,
        .userId = row.userId,
        .workspaceId = row.workspaceId,
        .url = row.url,
        .title = row.title,
        .description = row.description,
        .contentSummary = row.contentSummary,
        .categoryId = row.categoryId,
        .sourceType = row.sourceType,
        .localMediaPath = row.localMediaPath,
        .originalFileName = row.originalFileName,
        .remoteMediaPath = row.remoteMediaPath,
        .aiTags = row.aiTags,
        .isFavorite = row.isFavorite,
        .isPrivate = row.isPrivate,
        .isRead = row.isRead,
        .readAt = row.readAt,
        .syncedAt = row.syncedAt,
        .createdAt = row.createdAt,
        .updatedAt = row.updatedAt,
        .rawInformation = row.rawInformation,
        .aiProcessingState = row.aiProcessingState,
        .aiProcessedAt = row.aiProcessedAt,
        .aiModelUsed = row.aiModelUsed,
        .contentHash = row.contentHash,
        .lastHealthCheckAt = row.lastHealthCheckAt,
        .httpStatusCode = toInt(row.httpStatusCode),
        .contentFormat = row.contentFormat,
        .contentAccess = row.contentAccess,
        .tags = std::move(extras.tags),
        .extractedUrls = std::move(extras.extractedUrls),
        .syncBlockedReason = row.syncBlockedReason,
        .aiProcessingError = row.aiProcessingError,
        .bodyHash = row.bodyHash,
        .contentLanguage = row.contentLanguage,
        .displayTitle = std::move(extras.displayTitle),
        .displaySummary = std::move(extras.displaySummary),
    });
}

// Designated initialisers must follow the order in which the struct declares its members, which is
// why this order differs from toEntity's. A member left out still compiles and takes its default,
// so a new column has to be added in both functions by hand.
LinksCompanion LinkMapper::toCompanion(const LinkEntity& link) {
    return LinksCompanion{
        .id = link.id(),
        .userId = link.userId(),
        .workspaceId = nullable(link.workspaceId()),
        .url = nullable(link.url()),
        .title = link.title(),
        .description = nullable(link.description()),
        .contentSummary = nullable(link.contentSummary()),
        .categoryId = nullable(link.categoryId()),
        .sourceType = link.sourceType(),
        .localMediaPath = nullable(link.localMediaPath()),
        .remoteMediaPath = nullable(link.remoteMediaPath()),
        .aiTags = nullable(link.aiTags()),
        .isFavorite = link.isFavorite(),
        .isRead = link.isRead(),
        .readAt = nullable(link.readAt()),
        .isPrivate = link.isPrivate(),
        .syncedAt = nullable(link.syncedAt()),
        .createdAt = link.createdAt(),
        .updatedAt = link.updatedAt(),
        .rawInformation = nullable(link.rawInformation()),
        .aiProcessedAt = nullable(link.aiProcessedAt()),
        .aiProcessingState = link.aiProcessingState(),
        .aiModelUsed = nullable(link.aiModelUsed()),
        .contentHash = nullable(link.contentHash()),
        .contentLanguage = nullable(link.contentLanguage()),
        .bodyHash = nullable(link.bodyHash()),
        .lastHealthCheckAt = nullable(link.lastHealthCheckAt()),
        .httpStatusCode = nullable(toInt64(link.httpStatusCode())),
        .contentFormat = nullable(link.contentFormat()),
        .contentAccess = nullable(link.contentAccess()),
        .syncBlockedReason = nullable(link.syncBlockedReason()),
        .aiProcessingError = nullable(link.aiProcessingError()),
        .originalFileName = nullable(link.originalFileName()),
    };
}

// The entity gets no link id, so the caller must remember which link it belongs to.
ExtractedUrlEntity LinkMapper::toEntity(const ExtractedUrl& row) {
    return ExtractedUrlEntity(
        {.id = row.id, .url = row.url, .description = row.description, .type = row.urlType});
}

// Takes the link id separately for that reason. The entity's own id is not passed on to the
// companion.
ExtractedUrlsCompanion LinkMapper::toCompanion(const QString& linkId, const ExtractedUrlEntity& url) {
    return ExtractedUrlsCompanion{
        .linkId = linkId,
        .url = url.url(),
        .description = nullable(url.description()),
        .urlType = url.type(),
    };
}

} // namespace qm
