#pragma once

#include "core/sentry/sentry_event.h"

#include <optional>

class QString;

namespace qm {

// Type names and texts that mark connectivity noise in crash reports. Components that raise these failures
// name their error types after them, so the filter and the raising code cannot drift apart.
namespace sentry_noise {
// The HTTP client's transport-level failure (refused, reset, unreachable, host not found): its text form
// "HttpClientException [connectionError]: ..." carries the kind.
inline constexpr const char* kSocketFailureMarker = "[connectionerror]";
// The hosted-backend client: a realtime channel that could not subscribe, and an auth request that failed
// in transit and may be retried.
inline constexpr const char* kRealtimeSubscriptionErrorType = "RealtimeSubscriptionException";
inline constexpr const char* kAuthRetryableFetchErrorType = "AuthRetryableFetchException";
// The standard-directories lookup failing because the platform offers no location: AppPaths raises it as a
// StorageException (both must occur).
inline constexpr const char* kDirectoriesLookupText = "No application data location";
inline constexpr const char* kDirectoriesErrorType = "StorageException";
// The state container: a provider read after its container was disposed, and a provider written while the
// view tree evaluates its bindings.
inline constexpr const char* kDisposedProviderErrorType = "DisposedProviderException";
inline constexpr const char* kModifiedDuringBuildText = "binding loop detected";
// A time limit on an awaited task that ran out without a message of its own.
inline constexpr const char* kTimeoutErrorType = "TimeoutException";
inline constexpr const char* kTimeoutWithoutMessageText = "task not completed";
} // namespace sentry_noise

// True when the text (message, error and feature joined) describes connectivity trouble rather than a fault.
bool isSentryConnectivityNoise(const QString& text);

// The event filter: the event itself to send it, null to drop it.
std::optional<SentryEvent> filterSentryEvent(SentryEvent event);

// The breadcrumb filter: debug and info breadcrumbs are dropped, every other one (also one without a level)
// is kept.
std::optional<SentryBreadcrumb> filterSentryBreadcrumb(SentryBreadcrumb breadcrumb);

} // namespace qm
