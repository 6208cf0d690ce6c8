/*
 * Translates links, tags, devices and read state between the API's JSON and the local database
 * rows. Pulled data becomes companions, whose columns can be absent, null or set, so a mapper can
 * leave a local column alone as well as clear it. Local rows become ordered JSON maps for a push,
 * where leaving a key out likewise differs from sending null. A link's read state is kept apart:
 * the link mappers do not fill it, and mergePersonalReadStateFromLinkJson() or LinkUserStateMapper
 * adds it where it applies.
 */
#include "data/sync/sync_mappers.h"

#include "core/models/mobile_link_record.h"
#include "core/models/wire_json.h"
#include "core/utils/clock.h"
#include "core/utils/json_coerce.h"
#include "core/utils/unicode_text.h"
#include "core/utils/uri_reference.h"
#include "data/sync/link_read_state_boundary.h"
#include "data/sync/link_sync_confirmation.h"

#include <algorithm>

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {

JsonInput in(const OrderedJsonObject& map, QStringView key) {
    return map.value(key);
}

// A missing key reads the same as an explicit null here: the column is present and null, so
// writing the row clears the local value. Use textWhenKeyed() where a missing key must leave the
// column alone.
Value<QString> textOrNull(const OrderedJsonObject& map, QStringView key) {
    return Value<QString>::fromOptional(coerceStringOrNull(in(map, key)));
}

Value<QDateTime> timeOrNull(const OrderedJsonObject& map, QStringView key) {
    return Value<QDateTime>::fromOptional(coerceDateTimeOrNull(in(map, key)));
}

// Present (possibly null) only when the map has the key at all.
Value<QString> textWhenKeyed(const OrderedJsonObject& map, QStringView key) {
    return map.contains(key) ? textOrNull(map, key) : Value<QString>();
}

// Servers send "ai_tags" as comma-joined text or as a list; a list read as null would clear the local tags
// and the next push would clear the server's too.
Value<QString> aiTagsOf(const OrderedJsonObject& map) {
    const QJsonValue value = map.value(u"ai_tags");
    // Joined with commas, so a list ends up in the same column form as a server's comma-joined
    // text.
    if (value.isArray())
        return wire::tagNames(value).join(u',');
    return textOrNull(map, u"ai_tags");
}

// A category is still being decided while processing runs; sending null then would clear the server's.
bool categoryUndecided(const LinkEntry& row) {
    // Any other state counts as decided, so a missing category is then sent as null and clears the
    // server's. A row without a category is held back in "processing" but not in "none".
    static const QString unfinished[] = {u"pending"_s, u"processing"_s, u"pending_reprocess"_s};
    return !row.categoryId && std::find(std::begin(unfinished), std::end(unfinished),
                                        row.aiProcessingState) != std::end(unfinished);
}

} // namespace

// Picks a title that is never empty: the trimmed title, else the host of the URL, else "Untitled".
// A blank title on a link with a relative or unparsable URL ends at "Untitled".
QString syncLinkTitleFallback(const JsonInput& title, const JsonInput& url) {
    const QString trimmed = unicodeTrimmed(coerceStringOrNull(title));
    if (!trimmed.isEmpty())
        return trimmed;
    if (const auto uri = UriReference::parse(unicodeTrimmed(coerceString(url)));
        uri && !uri->host().isEmpty())
        return uri->host();
    return u"Untitled"_s;
}

// Builds the full row of a pulled link from raw JSON. The columns isRead and readAt are not set,
// so the caller has to merge them for personal links.
LinksCompanion SyncLinkMapper::toLinksCompanion(const OrderedJsonObject& map, const Clock& clock) {
    LinksCompanion row;
    row.id = coerceString(in(map, u"id"));
    row.userId = coerceString(in(map, u"user_id"));
    row.workspaceId = textOrNull(map, u"workspace_id");
    row.url = textOrNull(map, u"url");
    // The URL goes in too, since its host stands in for a missing or blank title.
    row.title = syncLinkTitleFallback(in(map, u"title"), in(map, u"url"));
    row.description = textOrNull(map, u"description");
    row.contentSummary = textOrNull(map, u"content_summary");
    row.categoryId = textOrNull(map, u"category_id");
    row.sourceType = coerceString(in(map, u"source_type"), u"manual"_s);
    row.remoteMediaPath = textOrNull(map, u"remote_media_path");
    row.aiTags = aiTagsOf(map);
    row.isFavorite = coerceBool(in(map, u"is_favorite"));
    row.isPrivate = coerceBool(in(map, u"is_private"));
    row.isDeleted = coerceBool(in(map, u"is_deleted"));
    row.deletedAt = timeOrNull(map, u"deleted_at");
    // A row that carries no version counts as version 1.
    row.version = coerceInt(in(map, u"version"), 1);
    row.createdAt = coerceDateTime(in(map, u"created_at"));
    row.updatedAt = coerceDateTime(in(map, u"updated_at"));
    // Needs updatedAt from the line above, so the order of these two assignments matters. The
    // confirmation time is worked out from the current UTC time and the server's change time
    // together.
    row.syncedAt = syncConfirmedAt(clock.now().toUTC(), row.updatedAt.toOptional());
    row.rawInformation = textOrNull(map, u"raw_information");
    row.aiProcessedAt = timeOrNull(map, u"ai_processed_at");
    row.aiProcessingState = coerceString(in(map, u"ai_processing_state"), u"none"_s);
    row.aiModelUsed = textOrNull(map, u"ai_model_used");
    row.contentHash = textOrNull(map, u"content_hash");
    row.contentLanguage = textOrNull(map, u"content_language");
    row.bodyHash = textOrNull(map, u"body_hash");
    row.contentEdited = coerceBool(in(map, u"content_edited"));
    row.lastHealthCheckAt = timeOrNull(map, u"last_health_check_at");
    row.httpStatusCode = Value<qint64>::fromOptional(coerceIntOrNull(in(map, u"http_status_code")));
    row.contentFormat = textOrNull(map, u"content_format");
    row.contentAccess = textOrNull(map, u"content_access");
    row.createdByDeviceId = textOrNull(map, u"created_by_device_id");
    return row;
}

// Does the same for an already parsed record, so no coercion is needed here. A column added to one
// of the two link mappers normally belongs in the other as well, and again the read state is left
// unset.
LinksCompanion MobileLinkRecordToCompanion::toLinksCompanion(const MobileLinkRecord& record,
                                                             const Clock& clock) {
    LinksCompanion row;
    row.id = record.id();
    row.userId = record.userId();
    row.workspaceId = Value<QString>::fromOptional(record.workspaceId());
    row.url = record.url();
    // The column gets text in any case: a record without a title stores an empty string, not null.
    row.title = record.title().value_or(QString());
    row.description = Value<QString>::fromOptional(record.description());
    row.contentSummary = Value<QString>::fromOptional(record.contentSummary());
    row.categoryId = Value<QString>::fromOptional(record.categoryId());
    row.sourceType = record.sourceType();
    row.remoteMediaPath = Value<QString>::fromOptional(record.remoteMediaPath());
    // The tags "news" and "tech" are stored as "news,tech"; an empty list is stored as null, not
    // as empty text.
    row.aiTags =
        record.aiTags().isEmpty() ? Value<QString>::null() : Value<QString>(record.aiTags().join(u','));
    row.isFavorite = record.isFavorite();
    row.isPrivate = record.isPrivate();
    row.isDeleted = record.isDeleted();
    row.deletedAt = Value<QDateTime>::fromOptional(record.deletedAt());
    row.version = record.version();
    row.createdAt = record.createdAt();
    row.updatedAt = record.updatedAt();
    row.syncedAt = syncConfirmedAt(clock.now().toUTC(), record.updatedAt());
    row.rawInformation = Value<QString>::fromOptional(record.rawInformation());
    row.aiProcessedAt = Value<QDateTime>::fromOptional(record.aiProcessedAt());
    row.aiProcessingState = record.aiProcessingState();
    row.aiModelUsed = Value<QString>::fromOptional(record.aiModelUsed());
    row.contentHash = Value<QString>::fromOptional(record.contentHash());
    row.contentLanguage = Value<QString>::fromOptional(record.contentLanguage());
    row.bodyHash = Value<QString>::fromOptional(record.bodyHash());
    row.contentEdited = record.contentEdited();
    row.lastHealthCheckAt = Value<QDateTime>::fromOptional(record.lastHealthCheckAt());
    row.httpStatusCode = Value<qint64>::fromOptional(record.httpStatusCode());
    row.contentFormat = Value<QString>::fromOptional(record.contentFormat());
    row.contentAccess = Value<QString>::fromOptional(record.contentAccess());
    row.createdByDeviceId = Value<QString>::fromOptional(record.createdByDeviceId());
    return row;
}

// Builds the push form of a link. The AI processing state, its time and model, the body hash and
// the edited flag are not sent, although the pull mappers read them.
OrderedJsonObject LinkEntryToRemote::toRemoteMap(const LinkEntry& row, const QString& personalWorkspaceId) {
    OrderedJsonObject map;
    map.insert(u"id"_s, row.id);
    map.insert(u"user_id"_s, row.userId);
    // A row without a workspace leaves the key out and does not send null.
    if (row.workspaceId)
        map.insert(u"workspace_id"_s, *row.workspaceId);
    map.insert(u"url"_s, wire::textOrNull(row.url));
    map.insert(u"title"_s, row.title);
    map.insert(u"description"_s, wire::textOrNull(row.description));
    map.insert(u"content_summary"_s, wire::textOrNull(row.contentSummary));
    // Without the key the push says nothing about the category, while a null would clear it on the
    // server.
    if (!categoryUndecided(row))
        map.insert(u"category_id"_s, wire::textOrNull(row.categoryId));
    map.insert(u"source_type"_s, row.sourceType);
    map.insert(u"remote_media_path"_s, wire::textOrNull(row.remoteMediaPath));
    map.insert(u"ai_tags"_s, wire::textOrNull(row.aiTags));
    map.insert(u"is_favorite"_s, row.isFavorite);
    map.insert(u"is_private"_s, row.isPrivate);
    map.insert(u"is_deleted"_s, row.isDeleted);
    map.insert(u"deleted_at"_s, wire::timeOrNull(row.deletedAt));
    map.insert(u"version"_s, row.version);
    map.insert(u"created_at"_s, wire::timeText(row.createdAt));
    map.insert(u"updated_at"_s, wire::timeText(row.updatedAt));
    map.insert(u"raw_information"_s, wire::textOrNull(row.rawInformation));
    map.insert(u"content_hash"_s, wire::textOrNull(row.contentHash));
    // Unlike the nullable texts around it, an unknown or empty language is left out, so the push
    // does not carry a null for it.
    if (row.contentLanguage && !row.contentLanguage->isEmpty())
        map.insert(u"content_language"_s, *row.contentLanguage);
    map.insert(u"last_health_check_at"_s, wire::timeOrNull(row.lastHealthCheckAt));
    map.insert(u"http_status_code"_s, wire::integerOrNullValue(row.httpStatusCode));
    map.insert(u"content_format"_s, wire::textOrNull(row.contentFormat));
    map.insert(u"content_access"_s, wire::textOrNull(row.contentAccess));
    map.insert(u"created_by_device_id"_s, wire::textOrNull(row.createdByDeviceId));
    // Read state belongs to one user, while a link in a shared workspace is seen by several. The
    // check weighs the row's workspace and owner against the personal workspace before the state
    // may travel with the link.
    if (sharedLinkPayloadIncludesReadState(row.workspaceId, row.userId, personalWorkspaceId)) {
        map.insert(u"is_read"_s, row.isRead);
        if (row.readAt)
            map.insert(u"read_at"_s, wire::timeText(*row.readAt));
    }
    return map;
}

// The separate push form of one user's read state, keyed by link_id. It carries the link row's own
// updated_at and version, as the read state has none of its own here.
OrderedJsonObject LinkEntryReadStateToRemote::toLinkUserStateRemoteMap(const LinkEntry& row) {
    OrderedJsonObject map;
    map.insert(u"link_id"_s, row.id);
    map.insert(u"is_read"_s, row.isRead);
    // An unread link has no read time and the key is left out; toReadStateCompanion() reads a
    // missing key as null, so both directions agree.
    if (row.readAt)
        map.insert(u"read_at"_s, wire::timeText(*row.readAt));
    map.insert(u"updated_at"_s, wire::timeText(row.updatedAt));
    map.insert(u"version"_s, row.version);
    return map;
}

// Sets only the id and the two read columns. The others stay absent, so this companion suits an
// update of an existing link, not the insertion of a new one.
LinksCompanion LinkUserStateMapper::toReadStateCompanion(const OrderedJsonObject& map) {
    LinksCompanion row;
    row.id = coerceString(in(map, u"link_id"));
    row.isRead = coerceBool(in(map, u"is_read"));
    row.readAt = timeOrNull(map, u"read_at");
    return row;
}

LinksCompanion mergePersonalReadStateFromLinkJson(const LinksCompanion& row, const OrderedJsonObject& map,
                                                  const QString& userId, const QString& personalWorkspaceId) {
    // A link without a workspace is judged as if it lay in a workspace whose id is the user's own
    // id.
    const QString workspaceId = coerceStringOrNull(in(map, u"workspace_id")).value_or(userId);
    // Team links keep the row as it came, because their read state is not taken from the link
    // JSON. A missing is_read does the same, so an omitted key is not read as "unread".
    if (isTeamWorkspaceLink(workspaceId, userId, personalWorkspaceId) || !map.contains(u"is_read"))
        return row;
    LinksCompanion merged = row;
    merged.isRead = coerceBool(in(map, u"is_read"));
    // Taken from the same map as is_read, so the pair stays consistent: a map that says unread and
    // has no read_at also clears the read time.
    merged.readAt = timeOrNull(map, u"read_at");
    return merged;
}

// Deleted tags are pushed like any others, with is_deleted and deleted_at telling the server about
// it. As with links, a missing workspace leaves its key out, while the other nullable fields are
// sent as null.
OrderedJsonObject TagToRemote::toRemoteMap(const Tag& tag) {
    OrderedJsonObject map;
    map.insert(u"id"_s, tag.id);
    map.insert(u"user_id"_s, tag.userId);
    if (tag.workspaceId)
        map.insert(u"workspace_id"_s, *tag.workspaceId);
    map.insert(u"name"_s, tag.name);
    map.insert(u"updated_at"_s, wire::timeOrNull(tag.updatedAt));
    map.insert(u"is_deleted"_s, tag.isDeleted);
    map.insert(u"deleted_at"_s, wire::timeOrNull(tag.deletedAt));
    map.insert(u"version"_s, tag.version);
    map.insert(u"created_at"_s, wire::timeText(tag.createdAt));
    map.insert(u"created_by_device_id"_s, wire::textOrNull(tag.createdByDeviceId));
    return map;
}

TagsCompanion SyncTagMapper::toTagsCompanion(const OrderedJsonObject& map) {
    TagsCompanion row;
    row.id = coerceString(in(map, u"id"));
    row.userId = coerceString(in(map, u"user_id"));
    row.workspaceId = textOrNull(map, u"workspace_id");
    // The dereference relies on the fallback: a null or blank name yields "Unnamed", so there is a
    // value in every case.
    row.name = *coerceNonBlankString(in(map, u"name"), u"Unnamed"_s);
    row.updatedAt = timeOrNull(map, u"updated_at");
    row.isDeleted = coerceBool(in(map, u"is_deleted"));
    row.deletedAt = timeOrNull(map, u"deleted_at");
    row.version = coerceInt(in(map, u"version"), 1);
    row.createdAt = coerceDateTime(in(map, u"created_at"));
    row.createdByDeviceId = textOrNull(map, u"created_by_device_id");
    return row;
}

// Unset name, platform and alias are sent as explicit nulls, which differs from the pull below,
// where a missing key means "no change".
OrderedJsonObject DeviceEntryToRemote::toRemoteMap(const DeviceEntry& device) {
    OrderedJsonObject map;
    map.insert(u"id"_s, device.id);
    map.insert(u"user_id"_s, device.userId);
    map.insert(u"device_name"_s, wire::textOrNull(device.deviceName));
    map.insert(u"platform"_s, wire::textOrNull(device.platform));
    map.insert(u"alias"_s, wire::textOrNull(device.alias));
    map.insert(u"last_seen_at"_s, wire::timeOrNull(device.lastSeenAt));
    map.insert(u"created_at"_s, wire::timeText(device.createdAt));
    map.insert(u"updated_at"_s, wire::timeText(device.updatedAt));
    return map;
}

// Maps a pulled device so that a partial answer does not wipe local data. Columns whose keys the
// server left out stay absent.
DevicesCompanion SyncDeviceMapper::toDevicesCompanion(const OrderedJsonObject& map) {
    DevicesCompanion row;
    row.id = coerceString(in(map, u"id"));
    // The owner of a known device never becomes unknown through a pull.
    if (const JsonInput userId = in(map, u"user_id"); userId.kind() != JsonInput::Kind::null)
        row.userId = coerceString(userId);
    // For these three texts a key with null clears the local value and a missing key keeps it: an
    // alias removed on the server disappears here, an alias not mentioned stays.
    row.deviceName = textWhenKeyed(map, u"device_name");
    row.platform = textWhenKeyed(map, u"platform");
    row.alias = textWhenKeyed(map, u"alias");
    // Guarded by hand for the same reason, because timeOrNull() alone would turn a missing key
    // into a null that overwrites the known time.
    if (map.contains(u"last_seen_at"))
        row.lastSeenAt = timeOrNull(map, u"last_seen_at");
    row.createdAt = coerceDateTime(in(map, u"created_at"));
    row.updatedAt = coerceDateTime(in(map, u"updated_at"));
    return row;
}

// Finds the newest updated_at among pulled rows. The result is empty for an empty list or when no
// row has a usable time, so callers must handle that case.
std::optional<QDateTime> maxRemoteUpdatedAtFromMaps(const QList<OrderedJsonObject>& rows) {
    std::optional<QDateTime> latest;
    for (const OrderedJsonObject& row : rows) {
        const auto updated = coerceDateTimeOrNull(in(row, u"updated_at"));
        // Rows without a usable time are skipped: with 10:00, none and 12:00 the result is 12:00.
        // QDateTime compares instants, so differing UTC offsets do not disturb the order.
        if (updated && (!latest || *updated > *latest))
            latest = updated;
    }
    return latest;
}

} // namespace qm
