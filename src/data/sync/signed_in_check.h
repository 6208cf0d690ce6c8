#pragma once

#include <QString>

#include <functional>

namespace qm {

// Whether `userId` is still the account signed in on this installation. A request carries the session that
// is current when it leaves, so a run asks this right before it sends rows it read for its user, with no
// wait in between: once another account has signed in, those rows are not the run's to send (the clear
// that follows the switch keeps them for their own user). Answers at once, from the session in memory.
using SignedInCheck = std::function<bool(const QString& userId)>;

// True when a check is set and says `userId` is no longer signed in (another account took over, or none).
inline bool noLongerSignedIn(const SignedInCheck& check, const QString& userId) {
    return check && !check(userId);
}

} // namespace qm
