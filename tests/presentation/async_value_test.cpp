/*
 * Drives AsyncValue through its load cycle: begin() hands out a ticket, and finish() or fail()
 * must give that ticket back to end the load. The view follows from the state and from whether a
 * value is already held, which is why a first load and a refresh look different.
 */
#include "presentation/base/async_value.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace qm;
using View = AsyncValue::View;

namespace {

TEST(AsyncValueTest, MovesThroughTheFourViews) {
    AsyncValue value;
    EXPECT_EQ(value.view(), View::LoadingView);
    quint64 ticket = value.begin();
    EXPECT_TRUE(value.fail(ticket, "offline"));
    EXPECT_EQ(value.view(), View::FailureView);
    EXPECT_EQ(value.errorText(), "offline");

    ticket = value.begin();
    EXPECT_EQ(value.view(), View::LoadingView); // nothing to keep yet
    EXPECT_TRUE(value.errorText().isEmpty());
    // The third argument marks the result as empty, and that selects EmptyView.
    EXPECT_TRUE(value.finish(ticket, QVariantList{}, true));
    EXPECT_EQ(value.view(), View::EmptyView);

    ticket = value.begin();
    EXPECT_TRUE(value.finish(ticket, QVariantList{1, 2}, false));
    EXPECT_EQ(value.view(), View::ContentView);
}

TEST(AsyncValueTest, ARefreshKeepsThePreviousValueAndView) {
    AsyncValue value;
    value.finish(value.begin(), QStringLiteral("first"));
    // A second begin() sets the state to Loading, but the view stays on the content because
    // "first" is still held.
    const quint64 ticket = value.begin();
    EXPECT_TRUE(value.isRefreshing());
    EXPECT_EQ(value.state(), AsyncValue::State::Loading);
    EXPECT_EQ(value.view(), View::ContentView);
    EXPECT_EQ(value.value().toString(), "first");
    value.finish(ticket, QStringLiteral("second"));
    EXPECT_FALSE(value.isRefreshing());
    EXPECT_EQ(value.value().toString(), "second");
}

TEST(AsyncValueTest, AnOlderLoadThatEndsLaterIsIgnored) {
    AsyncValue value;
    const quint64 older = value.begin();
    // Beginning again makes the older ticket void, even before the newer load has ended.
    const quint64 newer = value.begin();
    EXPECT_TRUE(value.finish(newer, QStringLiteral("new")));
    // The spy is attached after the newer load has finished, so it counts only what the stale
    // calls emit: nothing.
    QSignalSpy changed(&value, &AsyncValue::changed);
    EXPECT_FALSE(value.finish(older, QStringLiteral("old")));
    EXPECT_FALSE(value.fail(older, QStringLiteral("old failure")));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(value.value().toString(), "new");
}

TEST(AsyncValueTest, RetryAsksTheOwnerToLoadAgain) {
    AsyncValue value;
    QSignalSpy retried(&value, &AsyncValue::retryRequested);
    value.retry();
    EXPECT_EQ(retried.count(), 1);
}

} // namespace
