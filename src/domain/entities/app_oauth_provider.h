#pragma once

#include <QString>

#include <optional>

namespace qm {

// A sign-in provider that can be linked to an account (the hosted backend's provider of the same name).
enum class AppOAuthProvider { google, apple, github };

// The value's name, e.g. "google".
QString nameOf(AppOAuthProvider value);
// "AppOAuthProvider." followed by the value's name.
QString toString(AppOAuthProvider value);
// The value with exactly this name, or nothing.
std::optional<AppOAuthProvider> appOAuthProviderFromName(const QString& name);

} // namespace qm
