#pragma once

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace qm {

namespace worker_call_detail {

template <typename Result> struct Outcome {
    std::function<Result()> work;
    std::optional<Result> value;
    std::exception_ptr error;
};

// Starts the work on the global pool and resumes the awaiting coroutine in its own thread once it is done.
// Everything the run uses belongs to the awaiting frame, which holds this object: the worker drops its
// copies of the inputs and its share of the outcome before it hands back, so nothing of the run is left
// behind after the frame.
template <typename Result> class HandBack {
public:
    explicit HandBack(std::function<Result()> work) : m_outcome(std::make_shared<Outcome<Result>>()) {
        m_outcome->work = std::move(work);
    }
    HandBack(const HandBack&) = delete;
    HandBack& operator=(const HandBack&) = delete;

    // What `co_await` takes: a plain pointer, so the await itself makes and destroys nothing.
    struct Awaiter {
        HandBack* run;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> awaiting) { run->start(awaiting); }
        Result await_resume() { return run->result(); }
    };
    Awaiter finished() { return Awaiter{this}; }

private:
    void start(std::coroutine_handle<> awaiting) {
        // The receiver lives in the suspended frame, which stays until the queued resume has run.
        QObject* receiver = &m_receiver;
        QThreadPool::globalInstance()->start([outcome = m_outcome, receiver, awaiting]() mutable {
            try {
                outcome->value.emplace(outcome->work());
            } catch (...) {
                outcome->error = std::current_exception();
            }
            outcome->work = nullptr;
            outcome.reset();
            QMetaObject::invokeMethod(receiver, [awaiting] { awaiting.resume(); }, Qt::QueuedConnection);
        });
    }
    Result result() {
        if (m_outcome->error)
            std::rethrow_exception(m_outcome->error);
        return std::move(*m_outcome->value);
    }

    std::shared_ptr<Outcome<Result>> m_outcome;
    QObject m_receiver;
};

} // namespace worker_call_detail

// Runs `work(args...)` on the global thread pool with copies of the arguments and gives its result (or
// rethrows what it threw) in the awaiting thread. The work must touch no application state, and its result
// is a plain value. Nothing of the run outlives the await: no future or watcher is left for a later
// deletion.
template <typename Work, typename... Args>
QCoro::Task<std::invoke_result_t<Work&, Args&...>> runOnWorker(Work work, Args... args) {
    using Result = std::invoke_result_t<Work&, Args&...>;
    static_assert(!std::is_void_v<Result>, "the work hands back a value");
    std::function<Result()> call = std::bind_front(std::move(work), std::move(args)...);
    worker_call_detail::HandBack<Result> handBack(std::move(call));
    co_return co_await handBack.finished();
}

} // namespace qm
