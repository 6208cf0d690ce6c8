#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <variant>

namespace qm {

// Awaits the next emission of `signal` by `sender` and resumes the waiter on a later turn of the sender's
// event loop:
//
//   while (status && status->syncing())
//       co_await nextEmission(status.data(), &SyncStatusState::statusChanged);
//   const bool came = co_await nextEmission(this, &SyncEngine::becameIdle, left);    // false: timed out
//   const std::optional<bool> answer = co_await nextArgument(question, &ConsentQuestion::answered);
//
// A signal emitted several times before that turn queues one delivery for each emission, and Qt delivers
// those already queued even after the connection is dropped. qCoro(sender, signal) takes every one of them
// as its own: the later ones reach a wait that has ended (its frame freed) and resume the waiter once more,
// wherever it waits by then. Here the deliveries share the wait's state, not the awaiter: the first resumes
// the waiter, the others find the wait over and do nothing, also after the waiting frame is gone. The time
// limit's timer and the connection belong to the wait and go with it.
//
// A sender already gone resumes the waiter at once, as a wait that saw nothing (false, or no argument). A
// sender destroyed during the wait never resumes it, not even at the time limit: the waiter would wake up
// to read an object that is gone.
template <typename Sender, typename Signal, typename Argument> class NextEmission {
public:
    NextEmission(Sender* sender, Signal signal, std::optional<std::chrono::milliseconds> timeout)
        : m_sender(sender), m_signal(signal), m_timeout(timeout), m_wait(std::make_shared<Wait>()) {}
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
            [wait = m_wait](const auto&... arguments) {
                if (wait->over)
                    return;
                if constexpr (kHandsBackArgument)
                    wait->argument.emplace(std::get<0>(std::tie(arguments...)));
                wait->came = true;
                wait->end();
            },
            Qt::QueuedConnection);
        if (m_timeout) {
            m_timer = std::make_unique<QTimer>();
            m_timer->setSingleShot(true);
            // In the sender's context, so that a sender gone meanwhile is never reported as a time-out.
            QObject::connect(m_timer.get(), &QTimer::timeout, sender, [wait = m_wait] {
                if (!wait->over)
                    wait->end();
            });
            m_timer->start(*m_timeout);
        }
    }
    // Whether the signal came (nextEmission), or its first argument (nextArgument).
    auto await_resume() {
        if constexpr (kHandsBackArgument)
            return std::move(m_wait->argument);
        else
            return m_wait->came;
    }

private:
    static constexpr bool kHandsBackArgument = !std::is_same_v<Argument, std::monostate>;

    struct Wait {
        std::coroutine_handle<> waiter;
        QMetaObject::Connection connection;
        bool over = false;
        bool came = false;
        std::optional<Argument> argument;

        void end() {
            over = true;
            QObject::disconnect(connection);
            waiter.resume();
        }
    };
    QPointer<Sender> m_sender;
    Signal m_signal;
    std::optional<std::chrono::milliseconds> m_timeout;
    std::shared_ptr<Wait> m_wait;
    std::unique_ptr<QTimer> m_timer;
};

namespace detail {
template <typename Signal> struct FirstArgumentOf;
template <typename Class, typename First, typename... Rest> struct FirstArgumentOf<void (Class::*)(First, Rest...)> {
    using type = std::remove_cvref_t<First>;
};
} // namespace detail

// co_await gives whether the signal came: false after `timeout` or for a sender already gone.
template <typename Sender, typename Signal>
NextEmission<Sender, Signal, std::monostate> nextEmission(Sender* sender, Signal signal,
                                                          std::optional<std::chrono::milliseconds> timeout = {}) {
    return {sender, signal, timeout};
}

// co_await gives the signal's first argument: none after `timeout` or for a sender already gone.
template <typename Sender, typename Signal>
NextEmission<Sender, Signal, typename detail::FirstArgumentOf<Signal>::type>
nextArgument(Sender* sender, Signal signal, std::optional<std::chrono::milliseconds> timeout = {}) {
    return {sender, signal, timeout};
}

} // namespace qm
