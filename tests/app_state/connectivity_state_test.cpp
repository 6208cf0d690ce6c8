/*
 * Checks that the connectivity state mirrors its service, starting offline and signalling only
 * real changes of the reported transport. The probe answers false and the clock is never advanced,
 * so the reports made by hand are what moves the state.
 */
#include "core/services/connectivity_service.h"
#include "presentation/state/connectivity_state.h"

#include "support/fake_clock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace qm;

TEST(ConnectivityStateTest, HasTheOfflineValueFromTheStartAndFollowsEveryChange) {
    qmtest::FakeClock clock;
    ConnectivityService::Options options;
    options.clock = &clock;
    ConnectivityService service([]() -> QCoro::Task<bool> { co_return false; }, options);
    ConnectivityState state(&service);
    QSignalSpy changes(&state, &ConnectivityState::changed);

    EXPECT_FALSE(state.online());
    EXPECT_EQ(state.state(), QStringLiteral("offline"));

    service.reportTransport(true);
    EXPECT_TRUE(state.online());
    EXPECT_EQ(state.state(), QStringLiteral("online"));
    service.reportTransport(true); // no change, no signal
    service.reportTransport(false);
    EXPECT_FALSE(state.online());
    EXPECT_EQ(changes.count(), 2);
}

TEST(ConnectivityStateTest, WithoutAServiceItStaysOffline) {
    // A null service is allowed; the state then has nothing to follow and keeps its offline value.
    ConnectivityState state(nullptr);
    EXPECT_FALSE(state.online());
    EXPECT_EQ(state.state(), QStringLiteral("offline"));
}
