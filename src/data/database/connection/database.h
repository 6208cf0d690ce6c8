#pragma once

#include "data/database/connection/query_executor.h"
#include "data/database/connection/wait_queue.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace qm {

class BackgroundConnection;
class SqliteSession;
struct BatchOutcome;

// One SQLite database file reached through one background connection.
//
// Lifecycle: creating the object does no work. The first statement (or open()) opens the file on the
// background thread (busy timeout), reads its user_version, runs migrate() and then switches to the WAL
// journal, all before any other statement; statements sent meanwhile wait. An open that fails stays failed:
// every later statement rethrows the same error. A file whose user_version is newer than schemaVersion() is
// refused (DatabaseOpenError::NewerVersion) and left untouched; a file that is not a database is refused
// (DatabaseOpenError::NotADatabase) and never overwritten. Dispose with `co_await close()`.
//
// Change notification: every committed write reports the tables it changed (SQLite's update hook)
// through tablesUpdated(), which watched queries (WatchedQuery) listen to. A statement outside a
// transaction notifies when it completes; a transaction notifies once, after it commits; a rollback
// or a failed statement notifies nothing.
class Database : public QObject, public QueryExecutor {
    Q_OBJECT
public:
    using PathProvider = std::function<QString()>;

    // `path` is asked for the file's path at the first statement (it may throw; the error then fails
    // the open). `logTag` names the component in log lines.
    Database(PathProvider path, int schemaVersion, QString logTag, QObject* parent = nullptr);
    ~Database() override;

    QCoro::Task<std::vector<SqlResult>> runBatch(std::vector<SqlStatement> statements) override;

    // Opens the file now rather than at the first statement; rethrows an open failure.
    QCoro::Task<void> open();
    // Waits for the open (if one is running), then closes the connection after the statements already
    // sent. Later statements fail with DatabaseError. Idempotent.
    QCoro::Task<void> close();
    bool isOpen() const { return m_state == State::Open; }
    bool isClosed() const { return m_state == State::Closed; }
    int schemaVersion() const { return m_schemaVersion; }
    const QString& logTag() const { return m_logTag; }

    // Reports writes that SQLite's update hook cannot see (none of the application's own statements
    // need this) as if they had just been committed.
    void notifyUpdates(const TableUpdates& updates);
    // Deleting rows of `parent` also notifies watchers of `child` (the child's rows go with the parent
    // by a declared ON DELETE CASCADE).
    void addDeleteCascade(const QString& parent, const QString& child);

Q_SIGNALS:
    // Tables changed by a committed write, after the write's own caller has been told.
    void tablesUpdated(const QSet<QString>& tables);

protected:
    // Brings a freshly opened file to schemaVersion(). Runs once, before any other statement; `executor`
    // bypasses the open gate. `storedVersion` is the file's user_version (0 for a new file, never above
    // schemaVersion()). Must set user_version itself. An exception fails the open.
    virtual QCoro::Task<void> migrate(QueryExecutor& executor, int storedVersion) = 0;

    QCoro::Task<std::unique_ptr<Transaction>> beginTransaction() override;

private:
    friend class Transaction;
    class DirectExecutor;
    enum class State { NotOpened, Opening, Open, Failed, Closed };

    QCoro::Task<void> ensureOpen();
    QCoro::Task<void> openNow();
    QCoro::Task<void> waitForNoTransaction();
    // Runs statements on the connection; never throws, the outcome carries the error.
    QCoro::Task<BatchOutcome> runOnConnection(std::vector<SqlStatement> statements);
    QCoro::Task<void> rollbackOnConnection();
    void abandonOnConnection(const QString& savepoint); // fire-and-forget rollback of an abandoned transaction
    void releaseTransactionLock();
    void notifyCommitted(TableUpdates updates);

    PathProvider m_path;
    int m_schemaVersion;
    QString m_logTag;
    std::unique_ptr<BackgroundConnection> m_connection;
    State m_state = State::NotOpened;
    std::exception_ptr m_openError;
    WaitQueue m_openGate{this};
    bool m_transactionActive = false;
    WaitQueue m_transactionIdle{this};
    QHash<QString, QString> m_deleteCascades;
};

} // namespace qm
