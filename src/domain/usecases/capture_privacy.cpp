/*
 * Chooses between two defaults the caller passes in and reads no settings itself, so the arguments
 * alone decide.
 */
#include "domain/usecases/capture_privacy.h"

#include "core/constants/app_constants.h"

namespace qm {

bool CapturePrivacy::initialIsPrivateFor(const QString& sourceType, bool defaultForFiles,
                                         bool defaultForLinks) {
    return AppConstants::isFileCapture(sourceType) ? defaultForFiles : defaultForLinks;
}

} // namespace qm
