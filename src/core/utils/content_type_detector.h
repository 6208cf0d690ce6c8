#pragma once

#include <QString>

#include <optional>

namespace qm {

// Decides the kind of processing a link needs (the processing request's call type) from its local file,
// stored source type and URL.
class ContentTypeDetector {
public:
    ContentTypeDetector() = delete;

    static QString detect(const std::optional<QString>& localFilePath,
                          const std::optional<QString>& currentType, const std::optional<QString>& url);

    // The lower-cased host of a URI reference with an authority; null when the text is not a valid URI
    // reference (RFC 3986) or has no authority.
    static std::optional<QString> authorityHost(const QString& url);
};

} // namespace qm
