#pragma once

#include <QString>

namespace qm {

// The texts of the start-up failure screen and the fallback error view. English until the message catalogue
// is connected; the keys are the catalogue's own.
struct StartupTexts {
    static QString startupFailedTitle() { return QStringLiteral("Quillmere could not start"); }
    static QString startupFailedBody() {
        return QStringLiteral(
            "Something went wrong while starting the app. Your saved links are still on this device.");
    }
    static QString retryButton() { return QStringLiteral("Retry"); }
    // Not localized on purpose: it must show even when the catalogue is what failed.
    static QString fallbackError() { return QStringLiteral("Something went wrong"); }
};

} // namespace qm
