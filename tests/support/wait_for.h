#pragma once

#include <functional>

namespace qmtest {

// Runs the event loop until `done` holds or `timeoutMs` has passed; returns whether it holds. Unlike
// QTest::qWaitFor, which sleeps 10 ms after every pass of the loop (so each event hop of a request costs 10 ms),
// it sleeps only while no event is due, and checks `done` after every pass.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000);

// Runs the event loop for `ms`, the deletions that finished work deferred included, as the application does
// while a page stays open.
void runDeferredWork(int ms = 200);

} // namespace qmtest
