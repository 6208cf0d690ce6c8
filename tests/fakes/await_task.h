#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>
#include <utility>

namespace qmtest {

namespace detail {

template <typename T>
QCoro::Task<std::optional<T>> catchingFailure(QCoro::Task<T> task, std::exception_ptr* error) {
    try {
        co_return co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return std::nullopt;
}

inline QCoro::Task<bool> catchingFailure(QCoro::Task<void> task, std::exception_ptr* error) {
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return true;
}

} // namespace detail

// Runs a task to completion on a nested event loop and returns its result or rethrows its failure.
// QCoro::waitFor alone never returns when the task fails: its inner coroutine drops the exception and the
// nested loop is never quit.
template <typename T> T awaitTask(QCoro::Task<T>&& task) {
    std::exception_ptr error;
    auto result = QCoro::waitFor(detail::catchingFailure(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

} // namespace qmtest
