/*
 * Opens one SQLite file at its first use and serialises access to it from coroutines. A statement
 * sent to the database passes two gates, first the opening and then any running transaction,
 * before its batch goes to the worker thread. The flags behind the gates are read and changed
 * outside the worker's lambdas, which touch nothing but the session and their own data. After a
 * successful batch the changed tables are announced through tablesUpdated.
 */
#include "data/database/connection/database.h"

#include "core/utils/app_logger.h"
#include "data/database/connection/background_connection.h"
#include "data/database/connection/database_error.h"
#include "data/database/connection/sqlite_session.h"
#include "data/database/connection/transaction.h"

namespace qm {

// Runs the migration's statements straight on the connection: the open gate is closed while it runs.
class Database::DirectExecutor final : public QueryExecutor {
public:
    explicit DirectExecutor(Database& database) : m_database(database) {}

    // Calling Database::runBatch here would wait on m_openGate, which opens after the migration
    // ends, so the two would wait for each other for ever. The batch's table updates are dropped:
    // a migration notifies no watchers.
    QCoro::Task<std::vector<SqlResult>> runBatch(std::vector<SqlStatement> statements) override {
        BatchOutcome outcome = co_await m_database.runOnConnection(std::move(statements));
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        co_return std::move(outcome.results);
    }

protected:
    // Leaves m_transactionActive alone, since ordinary statements are still held back by the open
    // gate.
    QCoro::Task<std::unique_ptr<Transaction>> beginTransaction() override {
        std::unique_ptr<Transaction> tx(new Transaction(m_database, nullptr, false));
        BatchOutcome outcome = co_await m_database.runOnConnection(sqlBatch(QStringLiteral("BEGIN IMMEDIATE")));
        if (outcome.error) {
            tx->m_finished = true;
            std::rethrow_exception(outcome.error);
        }
        co_return tx;
    }

private:
    Database& m_database;
};

Database::Database(PathProvider path, int schemaVersion, QString logTag, QObject* parent)
    : QObject(parent), m_path(std::move(path)), m_schemaVersion(schemaVersion), m_logTag(std::move(logTag)),
      m_connection(std::make_unique<BackgroundConnection>()) {}

Database::~Database() = default;

QCoro::Task<void> Database::open() { co_await ensureOpen(); }

// The first caller performs the opening while later ones wait at the gate. A failure is final: the
// stored error is rethrown to later callers and no second attempt is made.
QCoro::Task<void> Database::ensureOpen() {
    while (m_state == State::Opening)
        co_await m_openGate.wait();
    if (m_state == State::NotOpened) {
        m_state = State::Opening;
        std::exception_ptr error;
        try {
            co_await openNow();
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            // The state is still Opening during this wait, so other callers stay at the gate until
            // the error is stored.
            co_await m_connection->close(); // releases the file; nothing more will run on it
            m_openError = error;
        }
        if (m_state == State::Opening)
            m_state = error ? State::Failed : State::Open;
        m_openGate.wakeAll();
    }
    if (m_state == State::Failed)
        std::rethrow_exception(m_openError);
    // Checked after the gate because a close() that was waiting there too may have run first.
    if (m_state == State::Closed)
        throw DatabaseError(QStringLiteral("The database is closed"));
}

QCoro::Task<void> Database::openNow() {
    const QString path = m_path();
    AppLogger::log(QStringLiteral("Opening database at: ") + path, m_logTag);
    m_connection->start();
    AppLogger::log(QStringLiteral("Database connection established"), m_logTag);
    const int stored =
        co_await m_connection->call<int>([path](SqliteSession& session) { return session.open(path); });
    // With m_schemaVersion 27, a stored 28 is refused, while 12 and also 27 itself go on to
    // migrate().
    if (stored > m_schemaVersion) {
        throw DatabaseOpenError(DatabaseOpenError::Kind::NewerVersion,
                                QStringLiteral("The database at %1 has schema version %2, which is newer than "
                                               "this version of the application supports (%3); it was left "
                                               "unchanged")
                                    .arg(path)
                                    .arg(stored)
                                    .arg(m_schemaVersion));
    }
    DirectExecutor direct(*this);
    co_await migrate(direct, stored);
    // Only now: switching to WAL rewrites the file header, and a failed upgrade must leave the file as
    // it found it, byte for byte.
    co_await m_connection->call<bool>([](SqliteSession& session) {
        session.enableWal();
        return true;
    });
}

// Lets a running opening finish first, then sets Closed before waiting for the connection, so new
// statements are turned away at once. An active transaction is not waited for; its next statement
// fails on the closed session.
QCoro::Task<void> Database::close() {
    while (m_state == State::Opening)
        co_await m_openGate.wait();
    m_state = State::Closed;
    co_await m_connection->close();
}

QCoro::Task<void> Database::waitForNoTransaction() {
    // A loop, because another waiter that was woken earlier may already have started a new
    // transaction.
    while (m_transactionActive)
        co_await m_transactionIdle.wait();
}

// Code inside a transaction must use its Transaction object: awaiting a statement sent here would
// wait for that same transaction to end.
QCoro::Task<std::vector<SqlResult>> Database::runBatch(std::vector<SqlStatement> statements) {
    co_await ensureOpen();
    co_await waitForNoTransaction();
    BatchOutcome outcome = co_await runOnConnection(std::move(statements));
    // Outside a transaction a failed statement (or batch) leaves nothing behind, so there is nothing to tell.
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    notifyCommitted(std::move(outcome.updates));
    co_return std::move(outcome.results);
}

QCoro::Task<std::unique_ptr<Transaction>> Database::beginTransaction() {
    co_await ensureOpen();
    co_await waitForNoTransaction();
    // Set with no co_await since the check above, so no other coroutine can slip in between.
    m_transactionActive = true;
    std::unique_ptr<Transaction> tx(new Transaction(*this, nullptr, true));
    // IMMEDIATE takes the write lock now, so a second process makes us wait (busy timeout) at the
    // start instead of failing half-way when a read lock cannot be upgraded.
    BatchOutcome outcome = co_await runOnConnection(sqlBatch(QStringLiteral("BEGIN IMMEDIATE")));
    if (outcome.error) {
        tx->finish();
        std::rethrow_exception(outcome.error);
    }
    co_return tx;
}

// Returns a failure as a value instead of throwing, so that the updates are collected from the
// session in either case and don't carry over to the next batch. The shared pointer lets copies of
// the std::function share one statement list.
QCoro::Task<BatchOutcome> Database::runOnConnection(std::vector<SqlStatement> statements) {
    auto batch = std::make_shared<const std::vector<SqlStatement>>(std::move(statements));
    co_return co_await m_connection->call<BatchOutcome>([batch](SqliteSession& session) {
        BatchOutcome outcome;
        try {
            outcome.results = session.executeBatch(*batch);
        } catch (...) {
            outcome.error = std::current_exception();
        }
        outcome.updates = session.takeUpdates();
        return outcome;
    });
}

QCoro::Task<void> Database::rollbackOnConnection() {
    co_await m_connection->call<bool>([](SqliteSession& session) {
        session.rollbackIfActive();
        // Discards pending updates, since the changes they describe were undone.
        session.takeUpdates();
        return true;
    });
}

// Queues the undo without waiting for it, so it also suits callers that cannot co_await. An empty
// savepoint name means the whole transaction.
void Database::abandonOnConnection(const QString& savepoint) {
    if (!m_connection->isRunning())
        return;
    m_connection->dispatch(
        [savepoint](SqliteSession& session) {
            try {
                if (savepoint.isEmpty()) {
                    session.rollbackIfActive();
                } else {
                    // For a savepoint "sp1", ROLLBACK TO undoes its changes but keeps it on
                    // SQLite's stack; RELEASE then removes it. An exception must not leave this
                    // lambda, as dispatch() has no handler for it.
                    session.execute({QStringLiteral("ROLLBACK TO ") + savepoint, {}});
                    session.execute({QStringLiteral("RELEASE ") + savepoint, {}});
                }
            } catch (...) {
                // the enclosing transaction was already gone; nothing left to undo
            }
            session.takeUpdates();
        },
        [] {});
}

void Database::releaseTransactionLock() {
    // Cleared before the wake-up because waiters test the flag again.
    m_transactionActive = false;
    m_transactionIdle.wakeAll();
}

void Database::addDeleteCascade(const QString& parent, const QString& child) { m_deleteCascades.insert(parent, child); }

void Database::notifyUpdates(const TableUpdates& updates) { notifyCommitted(updates); }

// Takes its own copy because it may extend the set. If workspaces is registered with team_members
// as child, a delete in workspaces also reports one in team_members, while a plain insert adds
// nothing. Unknown counts as a possible delete.
void Database::notifyCommitted(TableUpdates updates) {
    if (updates.isEmpty())
        return;
    for (auto it = m_deleteCascades.cbegin(); it != m_deleteCascades.cend(); ++it) {
        if (updates.has(it.key(), UpdateKind::Delete) || updates.has(it.key(), UpdateKind::Unknown))
            updates.add(it.value(), UpdateKind::Delete);
    }
    Q_EMIT tablesUpdated(updates.tables());
}

} // namespace qm
