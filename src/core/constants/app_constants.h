#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace qm {

// Tests over link source types that tell file captures from web links.
class AppConstants {
public:
    AppConstants() = delete;

    // "document_pdf", "document_text", "document_markdown"
    static const QStringList& documentTypes();
    // The document types and "image", in that order.
    static const QStringList& fileCaptureTypes();

    static bool isDocumentType(const std::optional<QString>& sourceType);
    static bool isFileCapture(const std::optional<QString>& sourceType);
    static bool isImageType(const std::optional<QString>& sourceType);
};

} // namespace qm
