#pragma once

#include <QString>

namespace qm {

// Whether a new capture starts out private.
class CapturePrivacy {
public:
    CapturePrivacy() = delete;

    // The files default for the four file kinds ("document_pdf", "document_text", "document_markdown",
    // "image"), the links default for everything else.
    static bool initialIsPrivateFor(const QString& sourceType, bool defaultForFiles, bool defaultForLinks);
};

} // namespace qm
