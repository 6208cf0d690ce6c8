/*
 * Converts the account-link, profile and storage JSON of the mobile API into plain structs, and
 * the profile and storage structs back into JSON. Reading takes each field by its key and leaves
 * missing or mistyped values to the shared helpers. The ticket and merge records use the coerce
 * helpers for texts and counts, while the profile and storage records use the wire helpers
 * throughout.
 */
#include "core/network/mobile_account_records.h"

#include "core/models/wire_json.h"
#include "core/utils/json_coerce.h"

namespace qm {

using namespace Qt::Literals::StringLiterals;

MobileMergeTicketCreated MobileMergeTicketCreated::fromJson(const QJsonObject& json) {
    MobileMergeTicketCreated r;
    r.ticketId = coerceString(json.value("ticket_id"_L1));
    r.expiresAt = wire::readTime(json.value("expires_at"_L1));
    return r;
}

bool MobileMergeExecuteResult::isFinalStatus(const QString& status) {
    // The match is exact and case-sensitive, so an empty or unknown status counts as still
    // running.
    return status == u"merged" || status == u"failed" || status == u"expired" || status == u"cancelled";
}

MobileMergeExecuteResult MobileMergeExecuteResult::fromJson(const QJsonObject& json) {
    MobileMergeExecuteResult r;
    r.status = coerceString(json.value("status"_L1));
    r.phase = coerceStringOrNull(json.value("phase"_L1));
    r.done = coerceInt(json.value("done"_L1));
    r.total = coerceInt(json.value("total"_L1));
    r.errorMessage = coerceStringOrNull(json.value("error_message"_L1));
    return r;
}

MobileProfileRecord MobileProfileRecord::fromJson(const QJsonObject& json) {
    // Passed along with the text fields; the byte counts and times are read without it.
    constexpr const char* context = "MobileProfileRecord";
    MobileProfileRecord r;
    r.id = wire::requiredString(json, "id"_L1, context);
    r.userId = wire::requiredString(json, "user_id"_L1, context);
    r.displayName = wire::stringOrNull(json, "display_name"_L1, context);
    r.avatarUrl = wire::stringOrNull(json, "avatar_url"_L1, context);
    r.storageUsedBytes = wire::mobileApiJsonInt(json.value("storage_used_bytes"_L1));
    r.storageLimitBytes = wire::mobileApiJsonInt(json.value("storage_limit_bytes"_L1));
    r.createdAt = wire::readTime(json.value("created_at"_L1));
    r.updatedAt = wire::readTime(json.value("updated_at"_L1));
    return r;
}

OrderedJsonObject MobileProfileRecord::toJson() const {
    // QJsonObject would sort the keys by name, so the ordered type is used; the order of the
    // inserts below is the order of the output.
    OrderedJsonObject json;
    json.insert(u"id"_s, id);
    json.insert(u"user_id"_s, userId);
    json.insert(u"display_name"_s, wire::textOrNull(displayName));
    json.insert(u"avatar_url"_s, wire::textOrNull(avatarUrl));
    json.insert(u"storage_used_bytes"_s, storageUsedBytes);
    json.insert(u"storage_limit_bytes"_s, storageLimitBytes);
    json.insert(u"created_at"_s, wire::timeText(createdAt));
    json.insert(u"updated_at"_s, wire::timeText(updatedAt));
    return json;
}

MobileStorageUsage MobileStorageUsage::fromJson(const QJsonObject& json) {
    MobileStorageUsage r;
    r.storageUsedBytes = wire::mobileApiJsonInt(json.value("storage_used_bytes"_L1));
    r.storageLimitBytes = wire::mobileApiJsonInt(json.value("storage_limit_bytes"_L1));
    // Taken from the answer, not computed as limit minus used, so the three numbers need not add
    // up.
    r.storageAvailableBytes = wire::mobileApiJsonInt(json.value("storage_available_bytes"_L1));
    return r;
}

QJsonObject MobileStorageUsage::toJson() const {
    // The order written here does not survive: QJsonObject sorts its keys, so the available bytes
    // come first, then the limit, then the used bytes.
    return QJsonObject{{u"storage_used_bytes"_s, storageUsedBytes},
                       {u"storage_limit_bytes"_s, storageLimitBytes},
                       {u"storage_available_bytes"_s, storageAvailableBytes}};
}

} // namespace qm
