#pragma once

#include <QCoroTask>
#include <QObject>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace qm {

class SqliteSession;

// Owns the worker thread that holds the one SQLite connection. Work is queued to the thread in the order
// it is sent and runs one item at a time; each caller's coroutine is resumed on the thread that owns
// this object (the UI thread) once its item is done, so the event loop never waits for SQLite.
//
//   SqlResult r = co_await connection.call<SqlResult>([](SqliteSession& s) { return s.execute(...); });
//
// Dispose by awaiting close(): it runs after everything queued before it. Destroying the object without
// close() stops the thread synchronously; callers still suspended on it are then never resumed.
class BackgroundConnection : public QObject {
    Q_OBJECT
public:
    explicit BackgroundConnection(QObject* parent = nullptr);
    ~BackgroundConnection() override;

    // Starts the worker thread; nothing is opened yet (the first item opens the file).
    void start();
    bool isRunning() const { return m_running; }

    template <typename T>
    class Call;
    // Awaitable that runs `work` on the worker thread and yields its result (or rethrows its exception).
    template <typename T>
    Call<T> call(std::function<T(SqliteSession&)> work) {
        return Call<T>(*this, std::move(work));
    }

    // Closes the SQLite connection (after all queued work) and stops the thread; work sent after the close
    // fails as closed, and its caller is resumed. Idempotent.
    QCoro::Task<void> close();

    // Low-level form of call(): `work` on the worker thread, then `done` on this object's thread.
    void dispatch(std::function<void(SqliteSession&)> work, std::function<void()> done);

private:
    void stopNow();
    void stopAfterQueuedWork();

    QThread* m_thread = nullptr;
    QObject* m_worker = nullptr;
    std::unique_ptr<SqliteSession> m_session;
    bool m_running = false;
};

template <typename T>
class BackgroundConnection::Call {
public:
    Call(BackgroundConnection& connection, std::function<T(SqliteSession&)> work)
        : m_connection(&connection), m_work(std::move(work)), m_state(std::make_shared<State>()) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        auto state = m_state;
        m_connection->dispatch(
            [state, work = std::move(m_work)](SqliteSession& session) {
                try {
                    state->value.emplace(work(session));
                } catch (...) {
                    state->error = std::current_exception();
                }
            },
            [handle] { handle.resume(); });
    }
    T await_resume() {
        if (m_state->error)
            std::rethrow_exception(m_state->error);
        return std::move(*m_state->value);
    }

private:
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
    };
    BackgroundConnection* m_connection;
    std::function<T(SqliteSession&)> m_work;
    std::shared_ptr<State> m_state;
};

} // namespace qm
