/*
 * Builds the text of a platform sign-in failure from the kind's log name and the sheet's
 * description, and keeps both parts separately readable.
 */
#include "data/repositories/auth_repository_native_sign_in.h"

namespace qm {

// The base class is initialised before the members, so `description` is still intact when the text
// is formed and is moved from only afterwards. Kind::canceled with "closed" gives "canceled:
// closed".
NativeSignInFailure::NativeSignInFailure(Kind kind, QString description)
    : std::runtime_error(QStringLiteral("%1: %2").arg(kindName(kind), description).toStdString()),
      m_kind(kind), m_description(std::move(description)) {}

QString NativeSignInFailure::kindName(Kind kind) {
    switch (kind) {
    case Kind::canceled:
        return QStringLiteral("canceled");
    case Kind::interrupted:
        return QStringLiteral("interrupted");
    case Kind::clientConfiguration:
        return QStringLiteral("clientConfigurationError");
    case Kind::providerConfiguration:
        return QStringLiteral("providerConfigurationError");
    case Kind::uiUnavailable:
        return QStringLiteral("uiUnavailable");
    case Kind::userMismatch:
        return QStringLiteral("userMismatch");
    case Kind::unknown:
        return QStringLiteral("unknownError");
    case Kind::failed:
        return QStringLiteral("failed");
    }
    return QStringLiteral("unknownError");
}

AuthRepositoryNativeSignIn::~AuthRepositoryNativeSignIn() = default;

} // namespace qm
