#pragma once

#include <QCoroTask>

#include <utility>

namespace qmtest {

// Runs a coroutine to completion on a nested event loop and returns its result (or rethrows).
template <typename T>
T runTask(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}

inline void runTask(QCoro::Task<void>&& task) { QCoro::waitFor(std::move(task)); }

} // namespace qmtest
