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
};

} // namespace qm
