/*
 * Builds the fallback title from the interface language's word and the capture time, which is
 * first turned into the device's time zone. The order of the parts is fixed and does not follow
 * the locale.
 */
#include "presentation/view_models/link_editor/link_editor_default_title.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n.h"

namespace qm {

QString defaultCaptureTitle(const QDateTime& time, bool isFile) {
    const QDateTime local = time.toLocalTime();
    // Pads with a leading zero: 5 becomes "05", 12 stays "12".
    const auto two = [](int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    const QDate date = local.date();
    const QTime clock = local.time();
    const AppLocalizations& texts = L10n::instance().current();
    return (isFile ? texts.editorDefaultTitleFile() : texts.editorDefaultTitleLink()) + QLatin1Char('-') + two(date.day()) +
           QLatin1Char('-') + two(date.month()) + QLatin1Char('-') + QString::number(date.year()) +
           QLatin1Char('-') + two(clock.hour()) + two(clock.minute()) + two(clock.second());
}

} // namespace qm
