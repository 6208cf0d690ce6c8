/*
 * Maps a link between its JSON object and a record. Reading pulls each key through a coercing or
 * time helper into a local Fields, which is then moved into the record; no value makes it fail.
 * Writing goes through the same fields in a fixed key order and puts most optional ones out even
 * when they are unset. The read state and the workspace are the exceptions: without a value their
 * keys are left out.
 */
#include "core/models/mobile_link_record.h"

#include "core/models/wire_json.h"
#include "core/utils/json_coerce.h"

#include <QJsonArray>
#include <QJsonObject>

namespace qm {

using namespace Qt::Literals::StringLiterals;

MobileLinkRecord MobileLinkRecord::fromJson(const QJsonObject& json) {
    // A missing key gives an undefined QJsonValue here, so the coercers handle absent keys and bad
    // values in one place.
    const auto in = [&json](QLatin1StringView key) { return JsonInput(json.value(key)); };
    Fields f;
    f.id = coerceString(in("id"_L1));
    f.userId = coerceString(in("user_id"_L1));
    f.url = coerceString(in("url"_L1));
    f.title = coerceStringOrNull(in("title"_L1));
    f.description = coerceStringOrNull(in("description"_L1));
    f.contentSummary = coerceStringOrNull(in("content_summary"_L1));
    f.categoryId = coerceStringOrNull(in("category_id"_L1));
    // The second argument is the fallback: without a usable source_type the link counts as
    // "manual", and further down without a state as "none" and without a version as 1.
    f.sourceType = coerceString(in("source_type"_L1), u"manual"_s);
    f.aiTags = wire::tagNames(json.value("ai_tags"_L1));
    f.isFavorite = coerceBool(in("is_favorite"_L1));
    f.isPrivate = coerceBool(in("is_private"_L1));
    f.aiProcessingState = coerceString(in("ai_processing_state"_L1), u"none"_s);
    f.aiProcessedAt = wire::readTimeOrNull(json.value("ai_processed_at"_L1));
    // created_at and updated_at are plain fields, so they hold some QDateTime even for a bad
    // value; the times read with readTimeOrNull can stay empty instead.
    f.createdAt = wire::readTime(json.value("created_at"_L1));
    f.updatedAt = wire::readTime(json.value("updated_at"_L1));
    f.isDeleted = coerceBool(in("is_deleted"_L1));
    f.deletedAt = wire::readTimeOrNull(json.value("deleted_at"_L1));
    f.version = coerceInt(in("version"_L1), 1);
    f.contentHash = coerceStringOrNull(in("content_hash"_L1));
    f.remoteMediaPath = coerceStringOrNull(in("remote_media_path"_L1));
    f.workspaceId = coerceStringOrNull(in("workspace_id"_L1));
    f.rawInformation = coerceStringOrNull(in("raw_information"_L1));
    f.aiModelUsed = coerceStringOrNull(in("ai_model_used"_L1));
    f.lastHealthCheckAt = wire::readTimeOrNull(json.value("last_health_check_at"_L1));
    f.httpStatusCode = coerceIntOrNull(in("http_status_code"_L1));
    f.contentFormat = coerceStringOrNull(in("content_format"_L1));
    f.contentAccess = coerceStringOrNull(in("content_access"_L1));
    f.createdByDeviceId = coerceStringOrNull(in("created_by_device_id"_L1));
    f.contentLanguage = coerceStringOrNull(in("content_language"_L1));
    f.bodyHash = coerceStringOrNull(in("body_hash"_L1));
    f.contentEdited = coerceBool(in("content_edited"_L1));
    // Team links carry no read state here: it travels per user, apart from the link.
    if (json.contains("is_read"_L1)) {
        // When the key is there but its value gives no bool, isRead stays empty and toJson leaves
        // out both keys, even if read_at held a time.
        f.isRead = coerceBoolOrNull(in("is_read"_L1));
        f.readAt = wire::readTimeOrNull(json.value("read_at"_L1));
    }
    return MobileLinkRecord(std::move(f));
}

OrderedJsonObject MobileLinkRecord::toJson() const {
    // Keys come out in the order of these calls, so moving a line changes the output.
    OrderedJsonObject json;
    json.insert(u"id"_s, m.id);
    json.insert(u"user_id"_s, m.userId);
    json.insert(u"url"_s, m.url);
    json.insert(u"title"_s, wire::textOrNull(m.title));
    json.insert(u"description"_s, wire::textOrNull(m.description));
    json.insert(u"content_summary"_s, wire::textOrNull(m.contentSummary));
    json.insert(u"category_id"_s, wire::textOrNull(m.categoryId));
    json.insert(u"source_type"_s, m.sourceType);
    json.insert(u"ai_tags"_s, QJsonArray::fromStringList(m.aiTags));
    json.insert(u"is_favorite"_s, m.isFavorite);
    json.insert(u"is_private"_s, m.isPrivate);
    json.insert(u"ai_processing_state"_s, m.aiProcessingState);
    json.insert(u"ai_processed_at"_s, wire::timeOrNull(m.aiProcessedAt));
    json.insert(u"created_at"_s, wire::timeText(m.createdAt));
    json.insert(u"updated_at"_s, wire::timeText(m.updatedAt));
    json.insert(u"is_deleted"_s, m.isDeleted);
    json.insert(u"deleted_at"_s, wire::timeOrNull(m.deletedAt));
    json.insert(u"version"_s, m.version);
    json.insert(u"content_hash"_s, wire::textOrNull(m.contentHash));
    json.insert(u"remote_media_path"_s, wire::textOrNull(m.remoteMediaPath));
    json.insert(u"raw_information"_s, wire::textOrNull(m.rawInformation));
    json.insert(u"ai_model_used"_s, wire::textOrNull(m.aiModelUsed));
    json.insert(u"last_health_check_at"_s, wire::timeOrNull(m.lastHealthCheckAt));
    json.insert(u"http_status_code"_s, wire::integerOrNullValue(m.httpStatusCode));
    json.insert(u"content_format"_s, wire::textOrNull(m.contentFormat));
    json.insert(u"content_access"_s, wire::textOrNull(m.contentAccess));
    json.insert(u"created_by_device_id"_s, wire::textOrNull(m.createdByDeviceId));
    json.insert(u"content_language"_s, wire::textOrNull(m.contentLanguage));
    json.insert(u"body_hash"_s, wire::textOrNull(m.bodyHash));
    json.insert(u"content_edited"_s, m.contentEdited);
    // Tests the optional, not the bool inside: isRead false without a readAt writes false and a
    // null read_at, while an empty isRead writes neither key.
    if (m.isRead) {
        json.insert(u"is_read"_s, *m.isRead);
        json.insert(u"read_at"_s, wire::timeOrNull(m.readAt));
    }
    // Written only with a value, whereas title and the other optional texts keep their key when
    // unset.
    if (m.workspaceId)
        json.insert(u"workspace_id"_s, *m.workspaceId);
    return json;
}

} // namespace qm
