/*
 * Reads the count from the answer to a batch upsert, so null gives 0 and a text such as "3"
 * throws.
 */
#include "core/models/mobile_link_user_state_batch_response.h"

#include "core/models/wire_json.h"

#include <QJsonObject>

namespace qm {

using namespace Qt::Literals::StringLiterals;

MobileLinkUserStateBatchResponse MobileLinkUserStateBatchResponse::fromJson(const QJsonObject& json) {
    return MobileLinkUserStateBatchResponse(
        wire::integerOrNull(json, "upserted"_L1, "MobileLinkUserStateBatchResponse").value_or(0));
}

} // namespace qm
