#pragma once

namespace qm {
class WatchedQuery;
}

namespace qmtest {

// Runs the event loop until the watched query has completed `runs` runs; fails the test when it has not
// after a generous deadline (a safety net only: a healthy watch answers in milliseconds).
void waitForRuns(const qm::WatchedQuery& watch, int runs);

} // namespace qmtest
