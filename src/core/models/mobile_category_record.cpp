#include "core/models/mobile_category_record.h"

#include "core/models/wire_json.h"
#include "core/utils/json_coerce.h"

#include <QJsonObject>

namespace qm {

using namespace Qt::Literals::StringLiterals;

MobileCategoryRecord MobileCategoryRecord::fromJson(const QJsonObject& json) {
    const auto in = [&json](QLatin1StringView key) { return JsonInput(json.value(key)); };
    Fields f;
    f.id = coerceString(in("id"_L1));
    f.userId = coerceString(in("user_id"_L1));
    f.name = coerceString(in("name"_L1));
    f.icon = coerceStringOrNull(in("icon"_L1));
    f.color = coerceStringOrNull(in("color"_L1));
    f.workspaceId = coerceStringOrNull(in("workspace_id"_L1));
    f.createdByDeviceId = coerceStringOrNull(in("created_by_device_id"_L1));
    f.createdAt = coerceDateTime(in("created_at"_L1));
    f.updatedAt = coerceDateTime(in("updated_at"_L1));
    f.isDeleted = coerceBool(in("is_deleted"_L1));
    f.deletedAt = coerceDateTimeOrNull(in("deleted_at"_L1));
    f.version = coerceInt(in("version"_L1), 1);
    return MobileCategoryRecord(std::move(f));
}

OrderedJsonObject MobileCategoryRecord::toJson() const {
    OrderedJsonObject json;
    json.insert(u"id"_s, m.id);
    json.insert(u"user_id"_s, m.userId);
    json.insert(u"name"_s, m.name);
    json.insert(u"icon"_s, wire::textOrNull(m.icon));
    json.insert(u"color"_s, wire::textOrNull(m.color));
    if (m.workspaceId)
        json.insert(u"workspace_id"_s, *m.workspaceId);
    if (m.createdByDeviceId)
        json.insert(u"created_by_device_id"_s, *m.createdByDeviceId);
    json.insert(u"created_at"_s, wire::timeText(m.createdAt));
    json.insert(u"updated_at"_s, wire::timeText(m.updatedAt));
    json.insert(u"is_deleted"_s, m.isDeleted);
    json.insert(u"deleted_at"_s, wire::timeOrNull(m.deletedAt));
    json.insert(u"version"_s, m.version);
    return json;
}

} // namespace qm
