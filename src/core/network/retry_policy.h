#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>

namespace qm {

class CancelToken;
class Clock;
class HttpFailure;

// The shared rules of the clients' retry steps.
namespace retry_policy {

inline constexpr int maxRetries = 3;
inline constexpr std::chrono::milliseconds baseDelay{1000};

// 1 s × 2^n before retry n (n = 0, 1, 2).
std::chrono::milliseconds delayBeforeRetry(int retryCount);

// Not a cancellation, and a time-out, a connection error, or another failure without an answer that is not
// a bad response.
bool isTransportFailure(const HttpFailure& failure);

// True when the failure is a transport failure and `retryCount` is at least 1; then it first reports the
// backend unreachable through BackendTransportReporter. A receive time-out of a one-shot request (one whose
// retry count was preset, or that asks for no receive time-out retry) is not reported: the server took the
// request, it is only slow.
bool stopOfflineTransportRetry(const HttpFailure& failure, int retryCount);

// The extras key (bool) that a retry step sets on every request it re-sends.
const QString& resentKey();

// False only for a receive time-out of a request whose extras hold "noReceiveTimeoutRetry" = true.
bool retryAllowedFor(const HttpFailure& failure);

// Waits `delay` on `clock`, or less: it ends at once when `token` is cancelled (the client closing cancels
// the tokens of its requests). Callers check the token afterwards.
QCoro::Task<void> waitUnlessCancelled(Clock& clock, std::chrono::milliseconds delay, CancelToken token);

} // namespace retry_policy

} // namespace qm
