/*
 * Keeps the lists of link source types and tests a type against them; a missing type fails every
 * test.
 */
#include "core/constants/app_constants.h"

namespace qm {

const QStringList& AppConstants::documentTypes() {
    static const QStringList types{QStringLiteral("document_pdf"), QStringLiteral("document_text"),
                                   QStringLiteral("document_markdown")};
    return types;
}

const QStringList& AppConstants::fileCaptureTypes() {
    // Derived from documentTypes(), so a type added there also counts as a file capture. The
    // comparison is exact and case-sensitive.
    static const QStringList types = documentTypes() + QStringList{QStringLiteral("image")};
    return types;
}

bool AppConstants::isDocumentType(const std::optional<QString>& sourceType) {
    return sourceType && documentTypes().contains(*sourceType);
}

bool AppConstants::isFileCapture(const std::optional<QString>& sourceType) {
    return sourceType && fileCaptureTypes().contains(*sourceType);
}

bool AppConstants::isImageType(const std::optional<QString>& sourceType) {
    return sourceType && *sourceType == QLatin1String("image");
}

} // namespace qm
