#include "core/models/mobile_batch_soft_delete_response.h"

#include "core/models/wire_json.h"

#include <QJsonObject>

namespace qm {

using namespace Qt::Literals::StringLiterals;

MobileBatchSoftDeleteResponse MobileBatchSoftDeleteResponse::fromJson(const QJsonObject& json) {
    constexpr const char* kContext = "MobileBatchSoftDeleteResponse";
    return MobileBatchSoftDeleteResponse(wire::numberOrNull(json, "requested"_L1, kContext).value_or(0),
                                         wire::numberOrNull(json, "soft_deleted"_L1, kContext).value_or(0));
}

} // namespace qm
