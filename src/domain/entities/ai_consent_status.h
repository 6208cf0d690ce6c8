#pragma once

#include <QString>

#include <optional>

namespace qm {

// The user's consent to processing of their items by the backend.
enum class AiConsentStatus { notAsked, granted, denied };

// The value's name, e.g. "notAsked".
QString nameOf(AiConsentStatus value);
// "AiConsentStatus." followed by the value's name.
QString toString(AiConsentStatus value);
// The value with exactly this name, or nothing.
std::optional<AiConsentStatus> aiConsentStatusFromName(const QString& name);

} // namespace qm
