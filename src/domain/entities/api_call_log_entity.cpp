/*
 * Gives call log entries a short text form and a hash.
 */
#include "domain/entities/api_call_log_entity.h"

#include <QHashFunctions>

namespace qm {

QString ApiCallLogEntity::toString() const {
    return QStringLiteral("ApiCallLogEntity(id: ") + m.id + QStringLiteral(", linkId: ") + m.linkId +
           QStringLiteral(", callType: ") + m.callType + QStringLiteral(", state: ") + m.state +
           QLatin1Char(')');
}

// Uses the id alone because operator== does; hashing the state would separate equal entries.
size_t qHash(const ApiCallLogEntity& entry, size_t seed) noexcept {
    return qHash(entry.id(), seed);
}

} // namespace qm
