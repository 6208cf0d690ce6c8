#pragma once

#include <functional>

namespace qmtest {

// Runs the event loop until `done` holds or `timeoutMs` has passed; returns whether it holds. Unlike
// QTest::qWaitFor, which sleeps 10 ms after every pass of the loop (so each event hop of a request costs 10 ms),
// it sleeps only while no event is due, and checks `done` after every pass.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000);

} // namespace qmtest
