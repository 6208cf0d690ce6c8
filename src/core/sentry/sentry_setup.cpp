/*
 * Holds the process-wide crash-reporting client and connects it to the application log.
 * initSentry() closes any earlier client, publishes the new one in g_client and then installs the
 * log sink, which turns the lines it receives into reports. closeSentry() undoes this in reverse
 * order. While no client is set, reports and breadcrumbs are silently ignored.
 */
#include "core/sentry/sentry_setup.h"

#include "core/errors/app_exception.h"
#include "core/sentry/sentry_client.h"
#include "core/sentry/sentry_filters.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"

#include <QCoreApplication>

#include <atomic>

namespace qm {

namespace {
// Read from any thread that logs; written only by start and close on the UI thread.
std::atomic<SentryClient*> g_client{nullptr};

void reportLine(const AppLogger::Line& line) {
    std::optional<SentryReportedError> error;
    // Either part is enough to make an error, and a missing type becomes "Error"; with neither,
    // the line is reported as a plain message.
    if (!line.errorText.isEmpty() || !line.errorType.isEmpty())
        error = SentryReportedError{line.errorType.isEmpty() ? QStringLiteral("Error") : line.errorType,
                                    line.errorText};
    reportErrorToSentry(line.message, error, line.feature, line.stackTrace);
}
} // namespace

QCoro::Task<void> initSentry(SentryConfig config) {
    return initSentry(std::move(config), &Clock::system());
}

// The client keeps a reference to `clock`, which must therefore outlive it.
QCoro::Task<void> initSentry(SentryConfig config, const Clock* clock) {
    // Closing comes first, so an empty or invalid DSN leaves reporting off even if it was on
    // before.
    closeSentry();
    if (config.dsn.trimmed().isEmpty())
        co_return;
    // Checked here because the client would just stay disabled; the exception reaches whoever
    // awaits the task.
    if (!SentryDsn::parse(config.dsn))
        throw ValidationException(QStringLiteral("Invalid crash-reporting DSN"));

    auto* client = new SentryClient(sentryOptionsFor(config), *clock, QCoreApplication::instance());
    QObject::connect(client, &QObject::destroyed, [client] {
        SentryClient* expected = client;
        // Covers deletion by the parent application object. The exchange succeeds only while
        // g_client still holds this client, so a late signal cannot clear a newer one.
        g_client.compare_exchange_strong(expected, nullptr);
    });
    g_client.store(client);
    AppLogger::setCrashSink(reportLine);
    co_return;
}

bool isSentryEnabled() {
    const SentryClient* client = g_client.load();
    return client && client->isEnabled();
}

void closeSentry() {
    // The sink goes before the client, and the pointer is emptied before the delete, so a later
    // load finds null.
    AppLogger::setCrashSink(nullptr);
    delete g_client.exchange(nullptr);
}

SentryClient* sentryClient() {
    return g_client.load();
}

void reportErrorToSentry(const QString& message, const std::optional<SentryReportedError>& error,
                         const QString& feature, const QString& stackTrace) noexcept {
    try {
        SentryClient* client = g_client.load();
        if (!client || !client->isEnabled())
            return;
        // The error's type is not in this text; the client's event filter examines it later.
        const QString noiseText = message + QLatin1Char(' ') +
                                  (error ? error->text : QStringLiteral("null")) + QLatin1Char(' ') + feature;
        if (isSentryConnectivityNoise(noiseText))
            return;

        const QString report = QLatin1Char('[') + feature + QStringLiteral("] ") + message;
        if (!error) {
            client->captureMessage(report, SentryLevel::error);
            return;
        }
        SentryExceptionValue exception{error->type, error->text, {}};
        // Frames keep their printed order here and are reversed when the exception is serialised.
        for (const QString& frame : stackTrace.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            exception.stackTrace << frame.trimmed();
        client->captureException(exception, report, {{QStringLiteral("qm.feature"), feature}});
    } catch (...) {
        // Reporting is best effort; the caller is logging a failure already.
    }
}

void addSentryBreadcrumb(SentryBreadcrumb breadcrumb) noexcept {
    // An exception leaving a noexcept function would end the process, so a breadcrumb that fails
    // is given up.
    try {
        if (SentryClient* client = g_client.load())
            client->addBreadcrumb(std::move(breadcrumb));
    } catch (...) {
    }
}

} // namespace qm
