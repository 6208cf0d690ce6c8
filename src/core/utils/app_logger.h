#pragma once

#include <QString>

#include <exception>
#include <functional>

namespace qm {

// The one logging entry of the application: "[Tag] message" lines to the console, the developer log
// (logging category "quillmere.dev" at debug level, off unless enabled), every line offered to the
// diagnostic log sink, and errors offered to crash reporting.
// Never throws into its caller.
class AppLogger {
public:
    struct ErrorOptions {
        std::exception_ptr error; // the caught error, when there is one
        QString errorText;        // an error that is not an exception object (used when `error` is null)
        QString stackTrace;
        QString feature; // product area for crash reports; defaults to the tag
    };

    // A line as handed to the sinks.
    struct Line {
        QString tag;
        QString message;
        bool isError = false;
        QString errorText; // empty when there is no error
        QString errorType;
        QString stackTrace;
        QString feature;
    };
    using Sink = std::function<void(const Line&)>;
    using ConsoleWriter = std::function<void(const QString&)>;

    static void log(const QString& message, const QString& tag) noexcept;
    static void error(const QString& message, const QString& tag, const ErrorOptions& options = {}) noexcept;

    // The diagnostic log registers here; null removes it.
    static void setDiagnosticSink(Sink sink);
    // Crash reporting registers here (only error lines reach it); null removes it.
    static void setCrashSink(Sink sink);
    // Tests capture console output here; null restores stderr.
    static void setConsoleWriter(ConsoleWriter writer);

private:
    static void writeConsole(const QString& text) noexcept;
};

} // namespace qm
