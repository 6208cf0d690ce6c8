#pragma once

#include <QObject>
#include <QPointer>

#include <coroutine>
#include <vector>

namespace qm {

// Coroutines parked until an event: `co_await queue.wait()` suspends, wakeAll() resumes every parked
// coroutine from the event loop (in arrival order), never inside the caller of wakeAll().
// Used on one thread only; resumptions are dropped when `context` is destroyed.
class WaitQueue {
public:
    explicit WaitQueue(QObject* context) : m_context(context) {}

    struct Awaiter {
        WaitQueue* queue;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { queue->m_waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return Awaiter{this}; }

    void wakeAll() {
        for (auto handle : std::exchange(m_waiters, {}))
            QMetaObject::invokeMethod(m_context, [handle] { handle.resume(); }, Qt::QueuedConnection);
    }

private:
    QObject* m_context;
    std::vector<std::coroutine_handle<>> m_waiters;
};

} // namespace qm
