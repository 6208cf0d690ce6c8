#pragma once

#include <QtGlobal>

class QJsonObject;

namespace qm {

// The answer to a batch soft delete.
class MobileBatchSoftDeleteResponse {
public:
    // "requested" and "soft_deleted" must be numbers (truncated) or null (0): anything else throws
    // MalformedDataException.
    static MobileBatchSoftDeleteResponse fromJson(const QJsonObject& json);

    qint64 requested() const { return m_requested; }
    qint64 softDeleted() const { return m_softDeleted; }

private:
    MobileBatchSoftDeleteResponse(qint64 requested, qint64 softDeleted)
        : m_requested(requested), m_softDeleted(softDeleted) {}

    qint64 m_requested = 0;
    qint64 m_softDeleted = 0;
};

} // namespace qm
