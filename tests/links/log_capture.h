/*
 * Mutes the console and stores the logger's lines so that a test can assert what was logged. The
 * hooks are set through static calls, so they affect the whole process until the destructor clears
 * them.
 */
#pragma once

#include "core/utils/app_logger.h"

#include <vector>

namespace linkstest {

// Collects the logger's lines for the lifetime of the object.
class LogCapture {
public:
    LogCapture() {
        qm::AppLogger::setConsoleWriter([](const QString&) {});
        qm::AppLogger::setDiagnosticSink([this](const qm::AppLogger::Line& line) { lines.push_back(line); });
    }
    ~LogCapture() {
        qm::AppLogger::setConsoleWriter(nullptr);
        qm::AppLogger::setDiagnosticSink(nullptr);
    }
    // The sink lambda holds this object's address, so a copy would share the hooks and clear them
    // when it dies.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // "tag|message" for every line, errors marked with "!".
    QStringList summary() const {
        QStringList result;
        for (const auto& line : lines)
            result << (line.isError ? QStringLiteral("!") : QString()) + line.tag + QLatin1Char('|') +
                          line.message;
        return result;
    }

    bool contains(const QString& text) const { return count(text) > 0; }
    // Counts lines, not occurrences: a message that holds the text twice adds one.
    int count(const QString& text) const {
        int n = 0;
        for (const auto& line : lines)
            n += line.message.contains(text) ? 1 : 0;
        return n;
    }

    std::vector<qm::AppLogger::Line> lines;
};

} // namespace linkstest
