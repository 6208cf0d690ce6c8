#include "core/models/mobile_category_record.h"

#include "core/models/synced_row_json.h"

namespace qm {

using namespace Qt::Literals::StringLiterals;

MobileCategoryRecord MobileCategoryRecord::fromJson(const QJsonObject& json) {
    Fields f;
    wire::readSyncedRow(json, f);
    f.icon = coerceStringOrNull(json.value("icon"_L1));
    f.color = coerceStringOrNull(json.value("color"_L1));
    return MobileCategoryRecord(std::move(f));
}

OrderedJsonObject MobileCategoryRecord::toJson() const {
    OrderedJsonObject json;
    json.insert(u"id"_s, m.id);
    json.insert(u"user_id"_s, m.userId);
    json.insert(u"name"_s, m.name);
    json.insert(u"icon"_s, wire::textOrNull(m.icon));
    json.insert(u"color"_s, wire::textOrNull(m.color));
    wire::writeSyncedRowTail(m, json);
    return json;
}

} // namespace qm
