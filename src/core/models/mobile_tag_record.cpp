/*
 * Converts a tag from and to JSON, leaving most keys to the helpers for synced rows.
 */
#include "core/models/mobile_tag_record.h"

#include "core/models/synced_row_json.h"

namespace qm {

using namespace Qt::Literals::StringLiterals;

MobileTagRecord MobileTagRecord::fromJson(const QJsonObject& json) {
    Fields f;
    wire::readSyncedRow(json, f);
    return MobileTagRecord(std::move(f));
}

OrderedJsonObject MobileTagRecord::toJson() const {
    OrderedJsonObject json;
    json.insert(u"id"_s, m.id);
    json.insert(u"user_id"_s, m.userId);
    json.insert(u"name"_s, m.name);
    // Appends the remaining keys, so it must follow the three above to keep the order.
    wire::writeSyncedRowTail(m, json);
    return json;
}

} // namespace qm
