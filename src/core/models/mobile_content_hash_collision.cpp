#include "core/models/mobile_content_hash_collision.h"

#include "core/models/wire_json.h"

#include <QJsonObject>

namespace qm {

using namespace Qt::Literals::StringLiterals;

MobileContentHashCollision MobileContentHashCollision::fromJson(const QJsonObject& json) {
    constexpr const char* kContext = "MobileContentHashCollision";
    QString dropped = wire::stringOrNull(json, "dropped_id"_L1, kContext).value_or(QString());
    std::optional<QString> existing = wire::stringOrNull(json, "existing_id"_L1, kContext);
    if (existing && existing->isEmpty())
        existing.reset();
    return MobileContentHashCollision(std::move(dropped), std::move(existing));
}

} // namespace qm
