/*
 * Waits in a nested event loop until a watched query's run count reaches a target or a timer ends
 * the wait.
 */
#include "support/watch_wait.h"

#include "data/database/connection/watched_query.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

namespace qmtest {

void waitForRuns(const qm::WatchedQuery& watch, int runs) {
    if (watch.runCount() < runs) {
        QEventLoop loop;
        QObject::connect(&watch, &qm::WatchedQuery::changed, &loop, [&] {
            if (watch.runCount() >= runs)
                loop.quit();
        });
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // A fatal assertion leaves this helper only; the calling test goes on.
    ASSERT_GE(watch.runCount(), runs) << "the watched query did not run again";
}

} // namespace qmtest
