/*
 * Moves a fake clock forward by hand and checks which scheduled callbacks have run and which
 * handles are still active. The handle that schedule returns decides whether its callback may
 * still fire, so the tests keep it alive for as long as the callback should stay pending. The last
 * test awaits a sleep on the system clock instead, with runTask driving the coroutine to its
 * result.
 */
#include "support/fake_clock.h"
#include "support/run_task.h"

#include <QCoroTask>

#include <QStringList>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(FakeClock, RunsDueCallbacksInTimeOrderAndHonoursCancel) {
    qmtest::FakeClock clock;
    QStringList order;
    auto a = clock.schedule(300ms, [&] { order << QStringLiteral("a"); });
    auto b = clock.schedule(100ms, [&] { order << QStringLiteral("b"); });
    auto c = clock.schedule(200ms, [&] { order << QStringLiteral("c"); });
    c.cancel();
    // At 250 ms, b (100) is due and a (300) is not; c (200) would have been due but was cancelled.
    clock.advance(250ms);
    EXPECT_EQ(order, QStringList{QStringLiteral("b")});
    EXPECT_TRUE(a.isActive());
    clock.advance(50ms);
    EXPECT_EQ(order, (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_FALSE(a.isActive());
}

TEST(FakeClock, DestroyedHandleCancels) {
    qmtest::FakeClock clock;
    bool fired = false;
    {
        auto h = clock.schedule(10ms, [&] { fired = true; });
    }
    clock.advance(1s);
    EXPECT_FALSE(fired);
}

TEST(FakeClock, CallbackScheduledDuringAdvanceRunsWhenDue) {
    qmtest::FakeClock clock;
    int ticks = 0;
    qm::TimerHandle next;
    std::function<void()> tick = [&] {
        ++ticks;
        // Replacing the handle from inside the callback keeps the next tick alive after this one
        // returns.
        next = clock.schedule(100ms, tick);
    };
    next = clock.schedule(100ms, tick);
    // Ticks fall at 100, 200 and 300 ms within one advance, so rescheduling must count from the
    // due time, not from 350.
    clock.advance(350ms);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(clock.elapsedMs(), 350);
}

namespace {
QCoro::Task<int> sleepThenReturn(qm::Clock& clock) {
    co_await qm::sleepFor(clock, 20ms);
    co_return 7;
}
} // namespace

TEST(SystemClock, SleepResumesCoroutineOnEventLoop) {
    auto& clock = qm::Clock::system();
    const auto start = clock.elapsedMs();
    EXPECT_EQ(qmtest::runTask(sleepThenReturn(clock)), 7);
    // The bound is below the 20 ms asked for, so a timer that fires slightly early still passes.
    EXPECT_GE(clock.elapsedMs() - start, 15);
}
