#include "core/models/mobile_device_record.h"

#include "core/models/wire_json.h"
#include "core/utils/json_coerce.h"

#include <QJsonObject>

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr const char* kContext = "MobileDeviceRecord";
}

MobileDeviceRecord MobileDeviceRecord::fromJson(const QJsonObject& json) {
    Fields f;
    f.id = wire::requiredString(json, "id"_L1, kContext);
    f.userId = wire::stringOrNull(json, "user_id"_L1, kContext);
    f.deviceName = wire::stringOrNull(json, "device_name"_L1, kContext);
    f.platform = wire::stringOrNull(json, "platform"_L1, kContext);
    f.pushToken = wire::stringOrNull(json, "push_token"_L1, kContext);
    f.alias = wire::stringOrNull(json, "alias"_L1, kContext);
    f.lastSeenAt = wire::readTimeOrNull(json.value("last_seen_at"_L1));
    f.createdAt = wire::readTime(json.value("created_at"_L1));
    f.updatedAt = wire::readTime(json.value("updated_at"_L1));
    return MobileDeviceRecord(std::move(f));
}

OrderedJsonObject MobileDeviceRecord::toJson() const {
    OrderedJsonObject json;
    json.insert(u"id"_s, m.id);
    json.insert(u"user_id"_s, wire::textOrNull(m.userId));
    json.insert(u"device_name"_s, wire::textOrNull(m.deviceName));
    json.insert(u"platform"_s, wire::textOrNull(m.platform));
    json.insert(u"push_token"_s, wire::textOrNull(m.pushToken));
    json.insert(u"alias"_s, wire::textOrNull(m.alias));
    json.insert(u"last_seen_at"_s, wire::timeOrNull(m.lastSeenAt));
    json.insert(u"created_at"_s, wire::timeText(m.createdAt));
    json.insert(u"updated_at"_s, wire::timeText(m.updatedAt));
    return json;
}

} // namespace qm
