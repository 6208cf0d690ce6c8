#pragma once

#include "core/utils/next_emission.h"

#include <QCoroTask>
#include <QFuture>
#include <QFutureWatcher>

namespace qm {

// Waits for a future that another coroutine of this thread fulfils (one request shared by its callers) and
// gives a copy of its result, or rethrows the failure it was given. The watcher is this frame's own and goes
// with it: no watcher is left behind for a later deletion, holding the result after the caller is gone.
template <typename T> QCoro::Task<T> awaitSharedFuture(QFuture<T> future) {
    if (!future.isFinished()) {
        QFutureWatcher<T> watcher;
        watcher.setFuture(future);
        co_await nextEmission(&watcher, &QFutureWatcherBase::finished);
    }
    T result = future.result();
    co_return result;
}

} // namespace qm
