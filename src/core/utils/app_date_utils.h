#pragma once

#include <QString>

class QDateTime;

namespace qm {

class Clock;

class AppDateUtils {
public:
    AppDateUtils() = delete;

    // A short English phrase for a past moment: "Just now", "1 minute ago", "3 weeks ago", ...
    // Times in the future read as "Just now".
    static QString relativeTime(const QDateTime& time);
    static QString relativeTime(const QDateTime& time, const Clock& clock);
    // The same moment in the language of `localeName` ("de", "zh_HK"), as the locale's own rules phrase it:
    // "now" under a minute, else "5 minutes ago", "vor 5 Minuten", ... in whole units rounded toward zero.
    static QString relativeTime(const QDateTime& time, const Clock& clock, const QString& localeName);
};

} // namespace qm
