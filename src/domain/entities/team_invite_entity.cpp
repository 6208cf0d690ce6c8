/*
 * Builds changed copies of an invite, its text form and its hash. Every change goes through a copy
 * of the fields, so the source invite stays as it was.
 */
#include "domain/entities/team_invite_entity.h"

#include "domain/entities/value_getter.h"

#include <QHashFunctions>

namespace qm {

TeamInviteEntity TeamInviteEntity::copyWith(const CopyWith& c) const {
    Fields f = m;
    detail::replaceIfGiven(f.id, c.id);
    detail::replaceIfGiven(f.workspaceId, c.workspaceId);
    // Tested by hand because replaceIfGiven pairs an optional field only with a getter, not with
    // another optional.
    if (c.token)
        f.token = c.token;
    if (c.deepLink)
        f.deepLink = c.deepLink;
    if (c.qrPayload)
        f.qrPayload = c.qrPayload;
    detail::replaceIfGiven(f.maxUses, c.maxUses);
    detail::replaceIfGiven(f.uses, c.uses);
    detail::replaceIfGiven(f.expiresAt, c.expiresAt);
    if (c.revokedAt)
        f.revokedAt = c.revokedAt;
    detail::replaceIfGiven(f.createdAt, c.createdAt);
    return TeamInviteEntity(std::move(f));
}

QString TeamInviteEntity::toString() const {
    return QStringLiteral("TeamInviteEntity(id: ") + m.id + QStringLiteral(", workspaceId: ") +
           m.workspaceId + QLatin1Char(')');
}

// Must use the id alone, as operator== does.
size_t qHash(const TeamInviteEntity& invite, size_t seed) noexcept {
    return qHash(invite.id(), seed);
}

} // namespace qm
