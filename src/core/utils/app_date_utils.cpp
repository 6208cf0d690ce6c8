#include "core/utils/app_date_utils.h"

#include "core/utils/clock.h"

#include <QDateTime>

namespace qm {

namespace {
QString ago(qint64 count, const char* unit) {
    QString text = QString::number(count) + QLatin1Char(' ') + QLatin1String(unit);
    if (count != 1)
        text += QLatin1Char('s');
    return text + QStringLiteral(" ago");
}
} // namespace

QString AppDateUtils::relativeTime(const QDateTime& time) {
    return relativeTime(time, Clock::system());
}

QString AppDateUtils::relativeTime(const QDateTime& time, const Clock& clock) {
    // Whole units, rounded toward zero.
    const qint64 seconds = time.msecsTo(clock.now()) / 1000;
    if (seconds < 60)
        return QStringLiteral("Just now");
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return ago(minutes, "minute");
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return ago(hours, "hour");
    const qint64 days = hours / 24;
    if (days <= 6)
        return ago(days, "day");
    if (days <= 29)
        return ago(days / 7, "week");
    if (days <= 364)
        return ago(days / 30, "month");
    return ago(days / 365, "year");
}

} // namespace qm
