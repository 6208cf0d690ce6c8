/*
 * Formats and forwards the intake's log messages, and shortens shared text for them.
 */
#include "platform/share_intent/share_intent_diag.h"

#include "core/utils/app_logger.h"

namespace qm {

void ShareIntentDiag::log(const QString& message, const QString& detail, const QString& tag) {
    AppLogger::log(detail.isEmpty() ? message : message + QLatin1Char('\n') + detail, tag);
}

QString ShareIntentDiag::clip(const std::optional<QString>& text, int max) {
    const QString trimmed = text.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("(empty)");
    // Cutting to max - 1 leaves room for the ellipsis, so the result is exactly max long.
    if (trimmed.size() > max)
        return trimmed.left(max - 1) + QStringLiteral("…");
    return trimmed;
}

} // namespace qm
