// The launch overlay's timing: its run of 1400 ms or at the latest 2400 ms, one completion, none after it
// went away; its animation values and version label.

#include "presentation/view_models/account/splash_controller.h"
#include "support/fake_clock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using qm::SplashController;

// Drives the splash controller with no real time or rendering: a fake clock plays the time limit,
// setT() the animation's progress and runFinished() its end. Whichever of the limit and the run's
// end comes first completes the overlay, and the other must then stay silent. In each test the
// clock is declared before the controller, so it is destroyed after it.
TEST(SplashController, CompletesOnceAtTheEndOfTheRun) {
    qmtest::FakeClock clock;
    SplashController splash(clock);
    QSignalSpy completed(&splash, &SplashController::completed);
    splash.start();
    EXPECT_EQ(splash.durationMs(), 1400);
    clock.advance(1400ms);
    EXPECT_TRUE(completed.isEmpty()); // the run's end is the animation's, not the clock's
    splash.setT(1.0);
    splash.runFinished();
    EXPECT_EQ(completed.size(), 1);
    // The clock now stands at 3400 ms, past the 2400 ms limit, so a limit left armed after
    // completion would have fired a second signal.
    clock.advance(2s);
    splash.runFinished();
    EXPECT_EQ(completed.size(), 1);
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST(SplashController, CompletesAfter2400MillisecondsWhenTheRunCannotEnd) {
    qmtest::FakeClock clock;
    SplashController splash(clock);
    QSignalSpy completed(&splash, &SplashController::completed);
    splash.start();
    splash.start(); // once
    clock.advance(2399ms);
    EXPECT_TRUE(completed.isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(completed.size(), 1);
    EXPECT_TRUE(splash.isCompleted());
    // An animation end that arrives after the limit must not complete the overlay again.
    splash.runFinished();
    EXPECT_EQ(completed.size(), 1);
}

TEST(SplashController, AnOverlayRemovedBeforeItsEndNeverCompletes) {
    qmtest::FakeClock clock;
    int completions = 0;
    {
        SplashController splash(clock);
        // The counter lives outside the inner scope, so it can still be read once the controller
        // is gone.
        QObject::connect(&splash, &SplashController::completed, [&] { ++completions; });
        splash.start();
        clock.advance(1000ms);
    }
    clock.advance(5s);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST(SplashController, TheAnimationsHoldTheirEndsOutsideTheirIntervals) {
    qmtest::FakeClock clock;
    SplashController splash(clock);
    const struct {
        double t, logoOpacity, logoScale, textOpacity, overlayOpacity;
    } frames[] = {
        {0.0, 0.0, 0.6, 0.0, 1.0},
        {0.16, 1.0, -1, 0.0, 1.0},
        {0.48, 1.0, 1.1, 0.0, 1.0},
        {0.64, 1.0, 1.0, 1.0, 1.0},
        {0.80, 1.0, 1.0, 1.0, 1.0},
        {1.0, 1.0, 1.0, 1.0, 0.0},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.t);
        splash.setT(f.t);
        EXPECT_NEAR(splash.logoOpacity(), f.logoOpacity, 1e-9);
        // A negative scale marks a frame whose scale is not checked: at 0.16 the logo is still
        // between 0.6 and 1.1.
        if (f.logoScale >= 0)
            EXPECT_NEAR(splash.logoScale(), f.logoScale, 1e-9);
        EXPECT_NEAR(splash.textOpacity(), f.textOpacity, 1e-9);
        EXPECT_NEAR(splash.overlayOpacity(), f.overlayOpacity, 1e-9);
    }
    // The logo grows past its size, then settles back.
    splash.setT(0.40);
    const double growing = splash.logoScale();
    // 0.56 lies midway between the peak of 1.1 at 0.48 and the rest size of 1.0 at 0.64.
    splash.setT(0.56);
    EXPECT_GT(growing, 1.0);
    EXPECT_LT(splash.logoScale(), 1.1);
    EXPECT_GT(splash.logoScale(), 1.0);
    splash.setT(0.9);
    EXPECT_GT(splash.overlayOpacity(), 0.0);
    EXPECT_LT(splash.overlayOpacity(), 1.0);
}

TEST(SplashController, TheVersionLabelIsMajorMinorAndBuild) {
    // The build number takes the patch's place, and a missing minor reads as 0.
    EXPECT_EQ(SplashController::versionLabelOf(QStringLiteral("1.4.2"), QStringLiteral("57")), QStringLiteral("1.4.57"));
    EXPECT_EQ(SplashController::versionLabelOf(QStringLiteral("7"), QStringLiteral("3")), QStringLiteral("7.0.3"));
    EXPECT_EQ(SplashController::versionLabelOf(QStringLiteral("2.3"), QStringLiteral("0")), QStringLiteral("2.3.0"));
    qmtest::FakeClock clock;
    SplashController splash(clock);
    QSignalSpy label(&splash, &SplashController::versionLabelChanged);
    // An empty version gives no label and no signal, so the count below is 1 after two calls.
    splash.setVersion(QString(), QStringLiteral("1"));
    EXPECT_TRUE(splash.versionLabel().isEmpty());
    splash.setVersion(QStringLiteral("1.4.2"), QStringLiteral("57"));
    EXPECT_EQ(splash.versionLabel(), QStringLiteral("1.4.57"));
    EXPECT_EQ(label.size(), 1);
}

} // namespace
