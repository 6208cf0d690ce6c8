/*
 * Converts consent values to text and back through a single name table, so both directions agree.
 */
#include "domain/entities/ai_consent_status.h"

#include "domain/entities/enum_names.h"

namespace qm {

namespace {

// The names follow the order of the enumerators in the header.
constexpr detail::EnumNames<AiConsentStatus, 3> kNames{"AiConsentStatus", {"notAsked", "granted", "denied"}};

} // namespace

QString nameOf(AiConsentStatus value) {
    return kNames.nameOf(value);
}
QString toString(AiConsentStatus value) {
    return kNames.toString(value);
}
std::optional<AiConsentStatus> aiConsentStatusFromName(const QString& name) {
    return kNames.fromName(name);
}

} // namespace qm
