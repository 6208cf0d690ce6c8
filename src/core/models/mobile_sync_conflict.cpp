/*
 * Reads one sync conflict: the five texts are required, the two versions may be missing, and the
 * times are read tolerantly.
 */
#include "core/models/mobile_sync_conflict.h"

#include "core/models/wire_json.h"

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr const char* kContext = "MobileSyncConflict";
}

MobileSyncConflict MobileSyncConflict::fromJson(const QJsonObject& json) {
    Fields f;
    f.id = wire::requiredString(json, "id"_L1, kContext);
    f.userId = wire::requiredString(json, "user_id"_L1, kContext);
    // Any string passes; the value is not compared with the known types.
    f.entityType = wire::requiredString(json, "entity_type"_L1, kContext);
    f.entityId = wire::requiredString(json, "entity_id"_L1, kContext);
    // Both versions stay raw JSON objects; a list or text here throws instead of becoming an empty
    // object.
    f.localVersion = wire::objectOrEmpty(json, "local_version"_L1, kContext);
    f.remoteVersion = wire::objectOrEmpty(json, "remote_version"_L1, kContext);
    f.resolution = wire::requiredString(json, "resolution"_L1, kContext);
    f.resolvedAt = wire::readTimeOrNull(json.value("resolved_at"_L1));
    f.createdAt = wire::readTime(json.value("created_at"_L1));
    return MobileSyncConflict(std::move(f));
}

} // namespace qm
