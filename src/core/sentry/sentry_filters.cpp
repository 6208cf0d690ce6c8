/*
 * Decides which events and breadcrumbs may leave the application. An event passes three tests in
 * turn: its level, connectivity texts sought in all its wording joined together, and pairs of type
 * and text that must meet in one exception. Matching is by substring and ignores case, so a marker
 * also hits inside a longer text.
 */
#include "core/sentry/sentry_filters.h"

#include <QString>
#include <QStringList>

namespace qm {

namespace {
bool isDroppedLevel(const std::optional<SentryLevel>& level) {
    // A missing level is not a low one: such events and breadcrumbs go on.
    return level && (*level == SentryLevel::debug || *level == SentryLevel::info);
}

bool has(const QString& lower, const char* needle) {
    // `lower` must already be lower-case; only the needle is converted, as constants such as
    // "TimeoutException" have capitals.
    return lower.contains(QString::fromLatin1(needle).toLower());
}
} // namespace

bool isSentryConnectivityNoise(const QString& text) {
    using namespace sentry_noise;
    const QString lower = text.toLower();
    return has(lower, "failed host lookup") || has(lower, "nodename nor servname") ||
           has(lower, "connection errored") || has(lower, kSocketFailureMarker) ||
           has(lower, "connection timeout") || has(lower, "receive timeout") ||
           has(lower, kRealtimeSubscriptionErrorType) || has(lower, kAuthRetryableFetchErrorType) ||
           (has(lower, kDirectoriesLookupText) && has(lower, kDirectoriesErrorType)) ||
           has(lower, kDisposedProviderErrorType) || has(lower, kModifiedDuringBuildText) ||
           (has(lower, "_sync_failed") && has(lower, "networkexception")) ||
           has(lower, "fetch all tags failed");
}

std::optional<SentryEvent> filterSentryEvent(SentryEvent event) {
    if (isDroppedLevel(event.level))
        return std::nullopt;

    // Joining the fields lets a pair match across them, with the type in one and the text in
    // another.
    QStringList texts{event.message.value_or(QString())};
    for (const SentryExceptionValue& exception : event.exceptions) {
        texts << exception.type.value_or(QString()) << exception.value.value_or(QString());
    }
    if (isSentryConnectivityNoise(texts.join(QLatin1Char(' '))))
        return std::nullopt;

    // Here both halves must come from the same exception, and the event's message does not count.
    for (const SentryExceptionValue& exception : event.exceptions) {
        const QString type = exception.type.value_or(QString()).toLower();
        const QString value = exception.value.value_or(QString()).toLower();
        if (type.contains(QLatin1String("networkexception")) &&
            value.contains(QLatin1String("unknown network error")))
            return std::nullopt;
        if (has(type, sentry_noise::kTimeoutErrorType) &&
            has(value, sentry_noise::kTimeoutWithoutMessageText))
            return std::nullopt;
    }
    return event;
}

std::optional<SentryBreadcrumb> filterSentryBreadcrumb(SentryBreadcrumb breadcrumb) {
    if (isDroppedLevel(breadcrumb.level))
        return std::nullopt;
    return breadcrumb;
}

} // namespace qm
