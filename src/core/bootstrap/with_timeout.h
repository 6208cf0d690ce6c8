#pragma once

#include "core/utils/clock.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace qm {

// A step that did not finish within its limit; its text is the message as given.
class StepTimeout : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace detail {

template <typename T> struct RaceState {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    std::optional<Value> value;
    std::exception_ptr error;
    bool done = false;
    bool timedOut = false;
    std::coroutine_handle<> waiter;
    TimerHandle timer;

    void finish(bool byTimeout) {
        if (done)
            return;
        done = true;
        timedOut = byTimeout;
        timer.cancel(); // also after firing, so the handle never outlives the clock's bookkeeping
        if (auto h = std::exchange(waiter, {}))
            h.resume();
    }
};

template <typename T> QCoro::Task<void> runInto(QCoro::Task<T> task, std::shared_ptr<RaceState<T>> state) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            state->value.emplace();
        } else {
            state->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->finish(false);
}

template <typename T> struct RaceAwaiter {
    RaceState<T>& state;
    bool await_ready() const noexcept { return state.done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { state.waiter = h; }
    void await_resume() const noexcept {}
};

} // namespace detail

// Awaits `task` for at most `limit`; at the limit throws StepTimeout(message). A task that is still running
// at the limit is left to finish on its own and its result is dropped.
template <typename T>
QCoro::Task<T> withTimeout(Clock& clock, std::chrono::milliseconds limit, QCoro::Task<T> task,
                           QString message) {
    auto state = std::make_shared<detail::RaceState<T>>();
    std::weak_ptr<detail::RaceState<T>> weak = state;
    state->timer = clock.schedule(limit, [weak] {
        if (auto s = weak.lock())
            s->finish(true);
    });
    detail::runInto<T>(std::move(task), state); // runs detached; finishes into `state`
    co_await detail::RaceAwaiter<T>{*state};
    if (state->timedOut)
        throw StepTimeout(message.toStdString());
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*state->value);
}

} // namespace qm
