/*
 * Sends each log line to the console, to a Qt logging category and to the registered sinks, with
 * errors also going to the crash sink. The sinks and the console writer live in one shared object
 * that the setters replace, without any locking. Every write runs inside a guard that swallows
 * exceptions, which is what lets the logging calls be noexcept.
 */
#include "core/utils/app_logger.h"

#include "core/errors/error_text.h"

#include <QLoggingCategory>

#include <cstdio>

namespace qm {

// The developer log: the same lines in Qt's logging framework, off by default (the console already shows
// them); enable with QT_LOGGING_RULES="quillmere.dev.debug=true".
namespace {
Q_LOGGING_CATEGORY(lcDevLog, "quillmere.dev", QtWarningMsg)

struct Sinks {
    AppLogger::Sink diagnostic;
    AppLogger::Sink crash;
    AppLogger::ConsoleWriter console;
};
// Built on first use, so code that logs during static initialisation already finds it constructed.
Sinks& sinks() {
    static Sinks s;
    return s;
}

template <typename F> void guarded(F&& f) noexcept {
    try {
        f();
    } catch (...) {
        // A failing sink must never reach the code that logged.
    }
}
} // namespace

void AppLogger::setDiagnosticSink(Sink sink) {
    sinks().diagnostic = std::move(sink);
}
void AppLogger::setCrashSink(Sink sink) {
    sinks().crash = std::move(sink);
}
void AppLogger::setConsoleWriter(ConsoleWriter writer) {
    sinks().console = std::move(writer);
}

// Has its own guard, so a throwing console writer does not keep the line from the outputs that
// follow in the caller. A registered writer replaces stderr rather than adding to it.
void AppLogger::writeConsole(const QString& text) noexcept {
    guarded([&] {
        if (sinks().console) {
            sinks().console(text);
            return;
        }
        const QByteArray bytes = text.toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
    });
}

void AppLogger::log(const QString& message, const QString& tag) noexcept {
    guarded([&] {
        writeConsole(QLatin1Char('[') + tag + QStringLiteral("] ") + message);
        qCDebug(lcDevLog).noquote().nospace() << '[' << tag << "] " << message;
        if (sinks().diagnostic)
            sinks().diagnostic(Line{tag, message, false, {}, {}, {}, {}});
    });
}

// Builds one Line for both sinks, while the console and the developer log each get their own text.
// An exception object takes precedence: `options.errorText` is read only when `options.error` is
// null.
void AppLogger::error(const QString& message, const QString& tag, const ErrorOptions& options) noexcept {
    guarded([&] {
        Line line{tag,
                  message,
                  true,
                  {},
                  {},
                  options.stackTrace,
                  options.feature.isEmpty() ? tag : options.feature};
        if (options.error) {
            line.errorText = errorText(options.error);
            line.errorType = errorTypeName(options.error);
        } else {
            line.errorText = options.errorText;
        }
        // An error object whose text form is empty still gets its separator.
        const bool hasError = options.error || !options.errorText.isEmpty();
        QString text = QLatin1Char('[') + tag + QStringLiteral("] ERROR: ") + message;
        if (hasError)
            text += QStringLiteral(" \u2014 ") + line.errorText;
        writeConsole(text);
        if (!options.stackTrace.isEmpty())
            writeConsole(options.stackTrace);
        // Checked first so that the longer text is not put together while the category is off, as
        // it is by default.
        if (lcDevLog().isDebugEnabled()) {
            QString dev = QLatin1Char('[') + tag + QStringLiteral("] ") + message;
            if (!line.errorText.isEmpty())
                dev += QStringLiteral("\nerror: ") + line.errorText;
            if (!options.stackTrace.isEmpty())
                dev += QLatin1Char('\n') + options.stackTrace;
            qCDebug(lcDevLog).noquote() << dev;
        }
        // Each sink has a guard of its own: if the diagnostic sink throws, the crash sink still
        // receives the error.
        if (sinks().diagnostic)
            guarded([&] { sinks().diagnostic(line); });
        if (sinks().crash)
            guarded([&] { sinks().crash(line); });
    });
}

} // namespace qm
