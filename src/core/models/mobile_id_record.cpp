/*
 * Reads one deleted row's id from its JSON object, letting the exception for a bad value pass.
 */
#include "core/models/mobile_id_record.h"

#include "core/models/wire_json.h"

#include <QJsonObject>

namespace qm {

using namespace Qt::Literals::StringLiterals;

MobileIdRecord MobileIdRecord::fromJson(const QJsonObject& json) {
    return MobileIdRecord(wire::requiredString(json, "id"_L1, "MobileIdRecord"));
}

} // namespace qm
