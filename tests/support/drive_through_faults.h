#pragma once

#include "fakes/backend/fake_api_backend.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/wait_for.h"

#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace qmtest {

// Runs a task against the fake API to its end without real waiting: a retry wait on `waits` is moved on at
// once, and a request the fake holds (a hang) is timed out once through `limits`, the client's connect and
// receive clock.
template <typename T>
T driveThroughFaults(QCoro::Task<T> task, FakeApiBackend& api, FakeClock& waits, FakeClock& limits) {
    // The request count tells a newly held request from one already timed out.
    int timedOutAt = -1;
    auto newlyHeld = [&] { return api.heldCount() > 0 && api.totalRequestCount() != timedOutAt; };
    while (!task.isReady()) {
        const bool moved = waitFor(
            [&] { return task.isReady() || waits.pendingCount() > 0 || newlyHeld(); }, 20000);
        if (!moved) {
            ADD_FAILURE() << "the call neither finished nor waited";
            break;
        }
        if (newlyHeld()) {
            timedOutAt = api.totalRequestCount();
            // The receive limit is armed once the client has seen its request go out; give it the events to
            // do so between the two steps.
            limits.advance(std::chrono::seconds(11));
            if (!waitFor([&] { return task.isReady(); }, 20))
                limits.advance(std::chrono::seconds(31));
        }
        if (waits.pendingCount() > 0)
            waits.advance(std::chrono::seconds(30));
    }
    return runTask(std::move(task));
}

} // namespace qmtest
