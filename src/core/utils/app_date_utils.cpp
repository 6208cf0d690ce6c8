/*
 * Turns the time between a past moment and a clock's now into a short phrase such as "3 weeks
 * ago". The localised overload asks ICU for the wording and falls back to the English overload
 * when there is no formatter for the locale or formatting fails. Both choose the unit by the same
 * thresholds, so a change to one ladder has to be repeated in the other to keep them in step.
 */
#include "core/utils/app_date_utils.h"

#include "core/utils/clock.h"

#include <QDateTime>

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <string>

namespace qm {

namespace {
// Adds a plain "s" for every count but 1, so `unit` has to be a singular with a regular plural.
QString ago(qint64 count, const char* unit) {
    QString text = QString::number(count) + QLatin1Char(' ') + QLatin1String(unit);
    if (count != 1)
        text += QLatin1Char('s');
    return text + QStringLiteral(" ago");
}
// One formatter per locale and thread, built on first use.
const icu::RelativeDateTimeFormatter* formatterFor(const QString& localeName) {
    // Being per thread, the map needs no lock. Entries are never removed, so a returned pointer
    // stays valid until its thread ends.
    thread_local std::map<std::string, std::unique_ptr<icu::RelativeDateTimeFormatter>> cache;
    const std::string name = localeName.toStdString();
    auto it = cache.find(name);
    if (it == cache.end()) {
        UErrorCode status = U_ZERO_ERROR;
        auto formatter = std::make_unique<icu::RelativeDateTimeFormatter>(icu::Locale(name.c_str()), status);
        // A failure is cached as null, so a bad locale is tried once per thread and then goes
        // straight to the English fallback.
        if (U_FAILURE(status))
            formatter.reset();
        it = cache.emplace(name, std::move(formatter)).first;
    }
    return it->second.get();
}
} // namespace

QString AppDateUtils::relativeTime(const QDateTime& time, const Clock& clock, const QString& localeName) {
    const icu::RelativeDateTimeFormatter* formatter = formatterFor(localeName);
    if (!formatter)
        return relativeTime(time, clock);
    // Negative for a future time, which is below 60 and so reads as now.
    const qint64 seconds = time.msecsTo(clock.now()) / 1000;
    icu::UnicodeString text;
    UErrorCode status = U_ZERO_ERROR;
    if (seconds < 60) {
        formatter->format(UDAT_DIRECTION_PLAIN, UDAT_ABSOLUTE_NOW, text, status);
    } else {
        const qint64 minutes = seconds / 60;
        const qint64 hours = minutes / 60;
        const qint64 days = hours / 24;
        // Years are the default, kept from 365 days on, when no branch below applies.
        qint64 count = days / 365;
        UDateRelativeUnit unit = UDAT_RELATIVE_YEARS;
        if (minutes < 60) {
            count = minutes;
            unit = UDAT_RELATIVE_MINUTES;
        } else if (hours < 24) {
            count = hours;
            unit = UDAT_RELATIVE_HOURS;
        } else if (days <= 6) {
            count = days;
            unit = UDAT_RELATIVE_DAYS;
        } else if (days <= 29) {
            // 29 days give 29 / 7 = 4 weeks, 30 days give 1 month, and 364 days give 364 / 30 = 12
            // months, not yet a year.
            count = days / 7;
            unit = UDAT_RELATIVE_WEEKS;
        } else if (days <= 364) {
            count = days / 30;
            unit = UDAT_RELATIVE_MONTHS;
        }
        formatter->format(double(count), UDAT_DIRECTION_LAST, unit, text, status);
    }
    if (U_FAILURE(status))
        return relativeTime(time, clock);
    // Both sides hold UTF-16 code units. The length is passed because the ICU buffer need not be
    // null-terminated, and QString copies it before `text` goes away.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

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
