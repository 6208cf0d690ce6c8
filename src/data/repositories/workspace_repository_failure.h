#pragma once

#include <QString>

namespace qm {

// For the catch blocks of the repositories over the application's own API: an API error becomes a
// NetworkException with the server's own message (the error as cause), any other expected failure a
// NetworkException with `operationMessage`; programming errors pass unchanged.
[[noreturn]] void rethrowRemoteFailure(const QString& operationMessage);

} // namespace qm
