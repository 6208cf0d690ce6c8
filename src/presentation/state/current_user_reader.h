#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace qm {

// The id of the signed-in user at the moment of the call; none when nobody is signed in.
using CurrentUserReader = std::function<std::optional<QString>()>;

// True for a signed-in user other than the guest: only such a user has anything to sync.
bool isSyncableUser(const std::optional<QString>& userId);

} // namespace qm
