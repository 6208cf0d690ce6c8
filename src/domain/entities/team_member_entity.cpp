/*
 * Copies a member with new server-reported texts, and gives its text form and hash.
 */
#include "domain/entities/team_member_entity.h"

#include <QHashFunctions>

namespace qm {

TeamMemberEntity TeamMemberEntity::copyWith(const CopyWith& changes) const {
    Fields f = m;
    // An empty getter keeps the text, while one that returns nothing clears it.
    detail::replaceIfGiven(f.displayName, changes.displayName);
    detail::replaceIfGiven(f.email, changes.email);
    return TeamMemberEntity(std::move(f));
}

QString TeamMemberEntity::toString() const {
    return QStringLiteral("TeamMemberEntity(workspaceId: ") + m.workspaceId + QStringLiteral(", userId: ") +
           m.userId + QStringLiteral(", role: ") + m.role + QLatin1Char(')');
}

// Hashes the same two ids that operator== compares; role and texts must stay out.
size_t qHash(const TeamMemberEntity& member, size_t seed) noexcept {
    return qHashMulti(seed, member.workspaceId(), member.userId());
}

} // namespace qm
