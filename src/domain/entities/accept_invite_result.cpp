/*
 * Hashes the same three fields that operator== compares, so equal results hash alike.
 */
#include "domain/entities/accept_invite_result.h"

#include <QHashFunctions>

namespace qm {

size_t qHash(const AcceptInviteResult& result, size_t seed) noexcept {
    return qHashMulti(seed, result.workspaceId(), result.role(), result.alreadyMember());
}

} // namespace qm
