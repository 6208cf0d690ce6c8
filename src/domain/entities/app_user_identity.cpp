/*
 * Gives a sign-in identity its text form and a hash.
 */
#include "domain/entities/app_user_identity.h"

#include <QHashFunctions>

namespace qm {

QString AppUserIdentity::toString() const {
    return QStringLiteral("AppUserIdentity(id: ") + m.id + QStringLiteral(", provider: ") + m.provider +
           QLatin1Char(')');
}

// Mixes id and provider, each hashed from the caller's seed, so both influence the result.
size_t qHash(const AppUserIdentity& identity, size_t seed) noexcept {
    return qHash(identity.id(), seed) ^ qHash(identity.provider(), seed);
}

} // namespace qm
