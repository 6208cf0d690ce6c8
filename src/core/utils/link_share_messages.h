#pragma once

#include <QString>

namespace qm {

// The localized texts that sharing a link shows; the message catalogue implements it.
class LinkShareMessages {
public:
    virtual ~LinkShareMessages() = default;
    virtual QString linkShareFailed() const = 0;
    virtual QString linkShareExportHeadingUrl() const = 0;
    virtual QString linkShareExportHeadingSummary() const = 0;
    virtual QString linkShareExportHeadingContent() const = 0;
    virtual QString linkShareExportHeadingExtractedUrls() const = 0;
};

} // namespace qm
