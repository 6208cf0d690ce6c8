/*
 * Decides from the id alone whether a user can sync, refusing absent, empty and guest ids.
 */
#include "presentation/state/current_user_reader.h"

#include "domain/entities/user_entity.h"

namespace qm {

bool isSyncableUser(const std::optional<QString>& userId) {
    return userId.has_value() && !userId->isEmpty() && *userId != kGuestUserId;
}

} // namespace qm
