#include "domain/usecases/capture_privacy.h"

#include <QStringList>

namespace qm {

bool CapturePrivacy::initialIsPrivateFor(const QString& sourceType, bool defaultForFiles,
                                         bool defaultForLinks) {
    static const QStringList fileCaptureTypes{QStringLiteral("document_pdf"), QStringLiteral("document_text"),
                                              QStringLiteral("document_markdown"), QStringLiteral("image")};
    return fileCaptureTypes.contains(sourceType) ? defaultForFiles : defaultForLinks;
}

} // namespace qm
