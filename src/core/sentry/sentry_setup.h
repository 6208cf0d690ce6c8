#pragma once

#include "core/sentry/sentry_options.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace qm {

class Clock;
class SentryClient;

// An error as crash reporting sees it: its type name and its text form.
struct SentryReportedError {
    QString type;
    QString text;
};

// Starts crash reporting with the build's configuration and connects it to AppLogger's error lines.
// With an empty DSN crash reporting stays off (not an error); a DSN that cannot be parsed throws
// ValidationException, which the start-up logs before it goes on without crash reporting.
QCoro::Task<void> initSentry(SentryConfig config);
// The same with an injected clock (event times), for tests.
QCoro::Task<void> initSentry(SentryConfig config, const Clock* clock);

// Whether crash reports are being sent (started with a usable DSN and not closed).
bool isSentryEnabled();

// Stops crash reporting and disconnects it from AppLogger; pending posts are abandoned.
void closeSentry();

// The running client, or null (for breadcrumbs and tests).
SentryClient* sentryClient();

// Reports one logged error, fire-and-forget: nothing when crash reporting is off or the text is connectivity
// noise; otherwise "[feature] message" as a message event at level error (no error), or as an exception
// event with the scope tag "qm.feature" set to the feature for this capture only.
void reportErrorToSentry(const QString& message, const std::optional<SentryReportedError>& error,
                         const QString& feature, const QString& stackTrace = {}) noexcept;

// Offers a breadcrumb to the running client (the breadcrumb filter decides whether it is kept).
void addSentryBreadcrumb(SentryBreadcrumb breadcrumb) noexcept;

} // namespace qm
