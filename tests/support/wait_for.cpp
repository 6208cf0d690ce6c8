#include "support/wait_for.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

namespace qmtest {

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    // Like QTest::qWaitFor: an answer already there is taken without running events that could change it.
    if (done())
        return true;
    const QDeadlineTimer deadline(timeoutMs, Qt::PreciseTimer);
    // Blocking on the event loop wakes up for every event of this thread, but not for state another thread
    // changes without posting one; the short beat bounds that case and the deadline.
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    beat.start(2);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (done())
            return true;
    } while (!deadline.hasExpired());
    return done();
}

void runDeferredWork(int ms) {
    const QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace qmtest
