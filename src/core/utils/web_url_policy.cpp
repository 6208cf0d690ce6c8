/*
 * Accepts a text as a web URL when its trimmed form parses, has a host and uses http or https.
 */
#include "core/utils/web_url_policy.h"

#include "core/utils/unicode_text.h"

namespace qm {

std::optional<UriReference> tryParseWebUrl(const std::optional<QString>& text) {
    const QString trimmed = unicodeTrimmed(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    auto uri = UriReference::parse(trimmed);
    if (!uri || uri->host().isEmpty())
        return std::nullopt;
    if (uri->scheme() != QLatin1String("http") && uri->scheme() != QLatin1String("https"))
        return std::nullopt;
    return uri;
}

bool isSafeWebUrl(const std::optional<QString>& text) {
    return tryParseWebUrl(text).has_value();
}

} // namespace qm
