#include "data/database/connection/background_connection.h"

#include "data/database/connection/database_error.h"
#include "data/database/connection/sqlite_session.h"

#include <QThread>

namespace qm {

BackgroundConnection::BackgroundConnection(QObject* parent)
    : QObject(parent), m_session(std::make_unique<SqliteSession>()) {}

BackgroundConnection::~BackgroundConnection() { stopNow(); }

void BackgroundConnection::start() {
    if (m_running)
        return;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("AppDatabase"));
    m_worker = new QObject;
    m_worker->moveToThread(m_thread);
    m_thread->start();
    m_running = true;
}

void BackgroundConnection::dispatch(std::function<void(SqliteSession&)> work, std::function<void()> done) {
    if (!m_running) {
        // Keep the caller's contract (resumed later, never inside its own co_await) even when closed.
        QMetaObject::invokeMethod(
            this,
            [work = std::move(work), done = std::move(done)] {
                SqliteSession closed;
                work(closed); // a closed session throws "connection is closed" for every statement
                done();
            },
            Qt::QueuedConnection);
        return;
    }
    SqliteSession* session = m_session.get();
    // `this` outlives every item: the destructor waits for the thread before the object goes, and a
    // completion posted to it after that is discarded by Qt together with the object's pending events.
    QMetaObject::invokeMethod(
        m_worker,
        [session, self = this, work = std::move(work), done = std::move(done)]() mutable {
            work(*session);
            QMetaObject::invokeMethod(self, std::move(done), Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

QCoro::Task<void> BackgroundConnection::close() {
    if (!m_running)
        co_return;
    co_await call<bool>([](SqliteSession& session) {
        session.close();
        return true;
    });
    stopAfterQueuedWork();
}

void BackgroundConnection::stopAfterQueuedWork() {
    if (!m_running)
        return; // a second close() ended first
    // Work sent while the close was on its way (the next statement of a transaction, a statement that was
    // waiting for that transaction) sits behind it in the thread's queue. The thread runs it, on the closed
    // session, before it stops, so that its caller is resumed with an error instead of waiting for ever;
    // work sent from here on is failed by dispatch().
    m_running = false;
    QThread* thread = m_thread;
    QMetaObject::invokeMethod(m_worker, [thread] { thread->quit(); }, Qt::QueuedConnection);
    m_thread->wait();
    delete m_worker;
    delete m_thread;
    m_worker = nullptr;
    m_thread = nullptr;
}

void BackgroundConnection::stopNow() {
    if (!m_running)
        return;
    m_running = false;
    SqliteSession* session = m_session.get();
    QMetaObject::invokeMethod(m_worker, [session] { session->close(); }, Qt::QueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
    delete m_thread;
    m_worker = nullptr;
    m_thread = nullptr;
}

} // namespace qm
