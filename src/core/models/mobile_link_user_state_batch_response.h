#pragma once

#include <QtGlobal>

class QJsonObject;

namespace qm {

// The answer to a batch upsert of link user states.
class MobileLinkUserStateBatchResponse {
public:
    // "upserted" must be an integer or null (0): anything else throws MalformedDataException.
    static MobileLinkUserStateBatchResponse fromJson(const QJsonObject& json);

    qint64 upserted() const { return m_upserted; }

private:
    explicit MobileLinkUserStateBatchResponse(qint64 upserted) : m_upserted(upserted) {}

    qint64 m_upserted = 0;
};

} // namespace qm
