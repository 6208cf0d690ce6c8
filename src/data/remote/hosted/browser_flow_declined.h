#pragma once

#include <QString>

namespace qm {

// The reason HostedAuthClient::browserFlowFailed gives when the callback says the user declined at the
// provider (OAuth's "access_denied"): the user's own cancellation, which the sign-in reports as such.
inline QString browserFlowDeclinedReason() {
    return QStringLiteral("the user declined at the provider");
}

} // namespace qm
