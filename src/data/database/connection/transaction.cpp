/*
 * Runs statements inside an SQL transaction or a nested savepoint and holds back the set of
 * changed tables until the outcome is known. A nested transaction blocks its parent through
 * m_childOpen until finish() clears the flag. On commit its changes pass to the parent, and the
 * outermost commit hands the total to the database; a rollback drops them. An object destroyed
 * unfinished has its work undone.
 */
#include "data/database/connection/transaction.h"

#include "core/errors/programming_error.h"
#include "data/database/connection/database.h"
#include "data/database/connection/sqlite_session.h"

namespace qm {

Transaction::Transaction(Database& database, Transaction* parent, bool holdsLock)
    : m_database(database), m_parent(parent), m_depth(parent ? parent->m_depth + 1 : 0), m_holdsLock(holdsLock) {
    if (m_parent)
        m_parent->m_childOpen = true;
}

Transaction::~Transaction() {
    if (!m_finished) {
        // Abandoned (its coroutine was destroyed mid-way): undo it, in order with later statements.
        m_database.abandonOnConnection(m_parent ? savepoint() : QString());
        finish();
    }
}

void Transaction::requireOpen() const {
    if (m_finished)
        throw ProgrammingError("Statement sent to a transaction that has already ended");
    // A statement sent now would land inside the child's savepoint and be undone with it.
    if (m_childOpen)
        throw ProgrammingError("Statement sent to a transaction while its nested transaction is open");
}

void Transaction::finish() {
    m_finished = true;
    if (m_parent)
        m_parent->m_childOpen = false;
    if (m_holdsLock)
        m_database.releaseTransactionLock();
}

QCoro::Task<std::vector<SqlResult>> Transaction::runBatch(std::vector<SqlStatement> statements) {
    requireOpen();
    BatchOutcome outcome = co_await m_database.runOnConnection(std::move(statements));
    // Merged before the error is rethrown, because earlier changes may survive a failed statement
    // and still be committed.
    m_updates.merge(outcome.updates);
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(outcome.results);
}

QCoro::Task<std::unique_ptr<Transaction>> Transaction::beginTransaction() {
    requireOpen();
    std::unique_ptr<Transaction> child(new Transaction(m_database, this, false));
    BatchOutcome outcome =
        co_await m_database.runOnConnection(sqlBatch(QStringLiteral("SAVEPOINT ") + child->savepoint()));
    if (outcome.error) {
        // The savepoint was never created, so the destructor must not try to undo it; the parent
        // is unblocked by hand since finish() is skipped.
        child->m_finished = true;
        m_childOpen = false;
        std::rethrow_exception(outcome.error);
    }
    co_return child;
}

QCoro::Task<void> Transaction::commit() {
    if (m_finished)
        throw ProgrammingError("Transaction committed twice");
    const QString sql = m_parent ? QStringLiteral("RELEASE ") + savepoint() : QStringLiteral("COMMIT");
    BatchOutcome outcome = co_await m_database.runOnConnection(sqlBatch(sql));
    if (outcome.error) {
        // A failed COMMIT leaves the transaction open in SQLite (or already rolled back): end it cleanly.
        co_await rollback();
        std::rethrow_exception(outcome.error);
    }
    m_updates.merge(outcome.updates);
    Transaction* parent = m_parent;
    TableUpdates updates = std::exchange(m_updates, {});
    finish();
    // A released savepoint can still be undone by an outer rollback, so its changes wait in the
    // parent.
    if (parent)
        parent->m_updates.merge(updates);
    else
        m_database.notifyCommitted(std::move(updates));
}

QCoro::Task<void> Transaction::rollback() {
    if (m_finished)
        co_return;
    m_updates.clear();
    std::exception_ptr error;
    if (m_parent) {
        const QString name = savepoint();
        // ROLLBACK TO undoes the changes but keeps the savepoint on SQLite's stack; RELEASE
        // removes it. At depth 2 both name qm_sp2.
        BatchOutcome outcome = co_await m_database.runOnConnection(
            sqlBatch(QStringLiteral("ROLLBACK TO ") + name, QStringLiteral("RELEASE ") + name));
        error = outcome.error;
    } else {
        co_await m_database.rollbackOnConnection();
    }
    // Comes before the rethrow so that a failed rollback still unblocks the parent or frees the
    // lock.
    finish();
    if (error)
        std::rethrow_exception(error);
}

} // namespace qm
