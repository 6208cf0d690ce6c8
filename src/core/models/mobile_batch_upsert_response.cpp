#include "core/models/mobile_batch_upsert_response.h"

#include "core/models/wire_json.h"

#include <QJsonArray>
#include <QJsonObject>

namespace qm {

using namespace Qt::Literals::StringLiterals;

MobileBatchUpsertResponse MobileBatchUpsertResponse::fromJson(const QJsonObject& json) {
    constexpr const char* kContext = "MobileBatchUpsertResponse";
    // Some deployments wrap the counts in a "data" envelope, others do not.
    const QJsonObject body =
        json.contains("data"_L1) ? wire::requiredObject(json, "data"_L1, kContext) : json;
    const qint64 upserted = wire::integerOrNull(body, "upserted"_L1, kContext).value_or(0);
    const QJsonArray items = wire::arrayOrEmpty(body, "content_hash_collisions"_L1, kContext);
    QList<MobileContentHashCollision> collisions;
    for (const auto& item : items) {
        if (!item.isObject())
            continue;
        MobileContentHashCollision collision = MobileContentHashCollision::fromJson(item.toObject());
        if (!collision.droppedId().isEmpty())
            collisions.push_back(std::move(collision));
    }
    return MobileBatchUpsertResponse(upserted, std::move(collisions));
}

} // namespace qm
