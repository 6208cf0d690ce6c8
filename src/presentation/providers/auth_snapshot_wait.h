#pragma once

#include <QCoroTask>

#include <chrono>

namespace qm {

class AuthStateSource;
class Clock;

// Returns at once when the authentication state is known; otherwise waits for its first change, at most
// `limit`. A time-out is logged ("Processing share before auth settled: ", tag "ShareIntentProvider") and
// ends the wait normally. Never fails. `auth` and `clock` must outlive the wait.
QCoro::Task<void> waitForAuthSnapshot(AuthStateSource& auth, Clock& clock,
                                      std::chrono::milliseconds limit = std::chrono::seconds(10));

} // namespace qm
