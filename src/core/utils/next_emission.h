#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <memory>

namespace qm {

// Awaits the next emission of `signal` by `sender` and resumes the waiter on a later turn of the sender's
// event loop:
//
//   while (status && status->syncing())
//       co_await nextEmission(status.data(), &SyncStatusState::statusChanged);
//
// A signal emitted several times before that turn queues one delivery for each emission, and Qt delivers
// those already queued even after the connection is dropped. qCoro(sender, signal) takes every one of them
// as its own: the later ones reach a wait that has ended (its frame freed) and resume the waiter once more,
// wherever it waits by then. Here the deliveries share the wait's state, not the awaiter: the first resumes
// the waiter, the others find the wait over and do nothing, also after the waiting frame is gone.
//
// A sender already gone resumes the waiter at once; a sender destroyed during the wait never resumes it.
template <typename Sender, typename Signal> class NextEmission {
public:
    NextEmission(Sender* sender, Signal signal)
        : m_sender(sender), m_signal(signal), m_wait(std::make_shared<Wait>()) {}
    NextEmission(const NextEmission&) = delete;
    NextEmission& operator=(const NextEmission&) = delete;
    ~NextEmission() {
        m_wait->over = true;
        QObject::disconnect(m_wait->connection);
    }

    bool await_ready() const noexcept { return m_sender.isNull(); }
    void await_suspend(std::coroutine_handle<> waiter) {
        m_wait->waiter = waiter;
        Sender* sender = m_sender.data();
        m_wait->connection = QObject::connect(
            sender, m_signal, sender,
            [wait = m_wait](auto&&...) {
                if (wait->over)
                    return;
                wait->over = true;
                QObject::disconnect(wait->connection);
                wait->waiter.resume();
            },
            Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}

private:
    struct Wait {
        std::coroutine_handle<> waiter;
        QMetaObject::Connection connection;
        bool over = false;
    };
    QPointer<Sender> m_sender;
    Signal m_signal;
    std::shared_ptr<Wait> m_wait;
};

template <typename Sender, typename Signal>
NextEmission<Sender, Signal> nextEmission(Sender* sender, Signal signal) {
    return NextEmission<Sender, Signal>(sender, signal);
}

} // namespace qm
