#pragma once

#include "core/utils/uri_reference.h"

#include <QString>

#include <optional>

namespace qm {

// The application opens and fetches only absolute "http" and "https" URLs with a host.
std::optional<UriReference> tryParseWebUrl(const std::optional<QString>& text);
bool isSafeWebUrl(const std::optional<QString>& text);

} // namespace qm
