/*
 * Lists the columns of `links` once, as a macro that the definition and the row types are both
 * generated from. The order of the entries is the column order, and a column's position is its bit
 * in the masks of TableAccess, so the 42 columns here fit a 64-bit mask. A column's SQL default
 * also decides what a replacement does when the column is absent: `version` goes back to 1 and
 * `is_read` to 0, while `local_rev`, `read_rev`, `read_synced_rev` and `sent_rev` have none and
 * keep their stored values.
 */
#pragma once

#include "data/database/tables/table_macros.h"

// Table `links`: the saved items.
#define QM_LINKS_COLUMNS(X) \
    X(id, "id", Text, false, nullptr, Uuid, nullptr, false) \
    X(userId, "user_id", Text, false, "'00000000-0000-4000-a000-000000000001'", None, nullptr, false) \
    X(workspaceId, "workspace_id", Text, true, nullptr, None, nullptr, false) \
    X(url, "url", Text, true, nullptr, None, nullptr, false) \
    X(title, "title", Text, false, nullptr, None, nullptr, true) \
    X(description, "description", Text, true, nullptr, None, nullptr, false) \
    X(contentSummary, "content_summary", Text, true, nullptr, None, nullptr, false) \
    X(categoryId, "category_id", Text, true, nullptr, None, "REFERENCES categories (id)", false) \
    X(sourceType, "source_type", Text, false, "'manual'", None, nullptr, false) \
    X(localMediaPath, "local_media_path", Text, true, nullptr, None, nullptr, false) \
    X(remoteMediaPath, "remote_media_path", Text, true, nullptr, None, nullptr, false) \
    X(aiTags, "ai_tags", Text, true, nullptr, None, nullptr, false) \
    X(isFavorite, "is_favorite", Boolean, false, "0", None, nullptr, false) \
    X(isRead, "is_read", Boolean, false, "0", None, nullptr, false) \
    X(readAt, "read_at", DateTime, true, nullptr, None, nullptr, false) \
    X(isPrivate, "is_private", Boolean, false, "0", None, nullptr, false) \
    X(syncedAt, "synced_at", DateTime, true, nullptr, None, nullptr, false) \
    X(isDeleted, "is_deleted", Boolean, false, "0", None, nullptr, false) \
    X(deletedAt, "deleted_at", DateTime, true, nullptr, None, nullptr, false) \
    X(version, "version", Integer, false, "1", None, nullptr, false) \
    X(createdAt, "created_at", DateTime, false, nullptr, Now, nullptr, false) \
    X(updatedAt, "updated_at", DateTime, false, nullptr, Now, nullptr, false) \
    X(rawInformation, "raw_information", Text, true, nullptr, None, nullptr, false) \
    X(aiProcessedAt, "ai_processed_at", DateTime, true, nullptr, None, nullptr, false) \
    X(aiProcessingState, "ai_processing_state", Text, false, "'none'", None, nullptr, false) \
    X(aiModelUsed, "ai_model_used", Text, true, nullptr, None, nullptr, false) \
    X(contentHash, "content_hash", Text, true, nullptr, None, nullptr, false) \
    X(contentLanguage, "content_language", Text, true, nullptr, None, nullptr, false) \
    X(bodyHash, "body_hash", Text, true, nullptr, None, nullptr, false) \
    X(contentEdited, "content_edited", Boolean, false, "0", None, nullptr, false) \
    X(lastHealthCheckAt, "last_health_check_at", DateTime, true, nullptr, None, nullptr, false) \
    X(httpStatusCode, "http_status_code", Integer, true, nullptr, None, nullptr, false) \
    X(contentFormat, "content_format", Text, true, nullptr, None, nullptr, false) \
    X(contentAccess, "content_access", Text, true, nullptr, None, nullptr, false) \
    X(createdByDeviceId, "created_by_device_id", Text, true, nullptr, None, "REFERENCES devices (id)", false) \
    X(syncBlockedReason, "sync_blocked_reason", Text, true, nullptr, None, nullptr, false) \
    X(aiProcessingError, "ai_processing_error", Text, true, nullptr, None, nullptr, false) \
    X(localRev, "local_rev", Integer, true, nullptr, None, nullptr, false) \
    X(readRev, "read_rev", Integer, true, nullptr, None, nullptr, false) \
    X(readSyncedRev, "read_synced_rev", Integer, true, nullptr, None, nullptr, false) \
    X(sentRev, "sent_rev", Integer, true, nullptr, None, nullptr, false) \
    X(originalFileName, "original_file_name", Text, true, nullptr, None, nullptr, false)

namespace qm {
// Title is the one column a caller must supply, as the other non-null columns fill themselves.
// TableAccess generates `id` as a UUID and sets `created_at` and `updated_at` from one clock
// reading when it builds an insert, while `source_type`, `version` and the flags are left out of
// the SQL and take their SQL defaults. A new non-null column without either kind of default would
// have to become a parameter here too, or rows made by this form would lack it.
QM_DECLARE_TABLE(LinksTable, LinkEntry, LinksCompanion, QM_LINKS_COLUMNS,
                 // The insert form: the required columns as plain values, every other column absent.
                 static LinksCompanion insert(QString title);)
} // namespace qm
