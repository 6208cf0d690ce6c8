/*
 * Converts sign-in providers to text and back, with one name table serving both directions.
 */
#include "domain/entities/app_oauth_provider.h"

#include "domain/entities/enum_names.h"

namespace qm {

namespace {

// The names follow the order of the enumerators in the header.
constexpr detail::EnumNames<AppOAuthProvider, 3> kNames{"AppOAuthProvider", {"google", "apple", "github"}};

} // namespace

QString nameOf(AppOAuthProvider value) {
    return kNames.nameOf(value);
}
QString toString(AppOAuthProvider value) {
    return kNames.toString(value);
}
std::optional<AppOAuthProvider> appOAuthProviderFromName(const QString& name) {
    return kNames.fromName(name);
}

} // namespace qm
