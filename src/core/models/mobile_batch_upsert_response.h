#pragma once

#include "core/models/mobile_content_hash_collision.h"

#include <QList>

class QJsonObject;

namespace qm {

// The answer to a batch upsert of links or tags.
class MobileBatchUpsertResponse {
public:
    // Reads the "data" object when there is one (it must be an object), else the top level. "upserted"
    // must be an integer or null and "content_hash_collisions" an array or null: anything else throws
    // MalformedDataException. Collision items that are not objects, or that name no dropped id, are left out.
    static MobileBatchUpsertResponse fromJson(const QJsonObject& json);

    qint64 upserted() const { return m_upserted; }
    const QList<MobileContentHashCollision>& contentHashCollisions() const { return m_contentHashCollisions; }

private:
    MobileBatchUpsertResponse(qint64 upserted, QList<MobileContentHashCollision> collisions)
        : m_upserted(upserted), m_contentHashCollisions(std::move(collisions)) {}

    qint64 m_upserted = 0;
    QList<MobileContentHashCollision> m_contentHashCollisions;
};

} // namespace qm
