/*
 * Routes the console writer of the logger into a list for as long as the object lives, so a test
 * can search what was logged.
 */
#pragma once

#include "core/utils/app_logger.h"

#include <QStringList>

namespace qmtest {

// Collects the console lines of AppLogger for one test.
class LogCapture {
public:
    LogCapture() {
        qm::AppLogger::setConsoleWriter([this](const QString& line) { m_lines << line; });
    }
    ~LogCapture() { qm::AppLogger::setConsoleWriter(nullptr); }
    // The writer holds this object's address, so a copy would not receive any lines.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const QStringList& lines() const { return m_lines; }
    bool contains(const QString& text) const {
        for (const QString& line : m_lines) {
            if (line.contains(text))
                return true;
        }
        return false;
    }
    // Counts lines, not occurrences: a line holding the text twice adds one.
    int count(const QString& text) const {
        int n = 0;
        for (const QString& line : m_lines)
            n += line.contains(text) ? 1 : 0;
        return n;
    }

private:
    QStringList m_lines;
};

} // namespace qmtest
