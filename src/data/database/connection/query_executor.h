#pragma once

#include "data/database/connection/sql_value.h"

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace qm {

class Transaction;

// What every place that runs SQL offers: the database itself (Database) or an open transaction
// (Transaction). Data-access code takes a QueryExecutor& so that the same code runs alone or as part
// of a caller's transaction.
//
// Statements use positional "?" parameters; values are always bound. Every call is awaited on the UI
// thread while the statement runs on the database's background thread.
class QueryExecutor {
public:
    virtual ~QueryExecutor();

    // Runs the statements in order and returns one result each. Outside a transaction, two or more
    // statements commit together or not at all.
    virtual QCoro::Task<std::vector<SqlResult>> runBatch(std::vector<SqlStatement> statements) = 0;

    QCoro::Task<SqlResult> run(SqlStatement statement);
    // A query; the rows are in the result.
    QCoro::Task<SqlResult> select(QString sql, SqlArgs args = {});
    // A write; returns the number of rows it changed.
    QCoro::Task<qint64> execute(QString sql, SqlArgs args = {});

    // Runs `body` in a transaction and commits when it returns; when it throws, rolls back and rethrows.
    // Inside a transaction this opens a nested one (a savepoint) that rolls back alone.
    //   co_await db.transaction([&](QueryExecutor& tx) -> QCoro::Task<void> { co_await tx.execute(...); });
    // Statements must go through `tx`: while a transaction is open, statements sent to the database
    // itself wait until it ends (so awaiting one from inside the body never completes). Watched queries
    // hear of the transaction's writes once, after the outermost commit, and never after a rollback.
    // One nested transaction at a time per transaction.
    template <typename Body>
    auto transaction(Body body) -> QCoro::Task<typename std::invoke_result_t<Body&, QueryExecutor&>::value_type>;

protected:
    virtual QCoro::Task<std::unique_ptr<Transaction>> beginTransaction() = 0;
    // Failures of a rollback after a failed body are logged, the body's error is what the caller sees.
    static QCoro::Task<void> rollbackQuietly(Transaction& tx);
    static QCoro::Task<void> commit(Transaction& tx);
    static QueryExecutor& executorOf(Transaction& tx);
};

template <typename Body>
auto QueryExecutor::transaction(Body body)
    -> QCoro::Task<typename std::invoke_result_t<Body&, QueryExecutor&>::value_type> {
    using T = typename std::invoke_result_t<Body&, QueryExecutor&>::value_type;
    std::unique_ptr<Transaction> tx = co_await beginTransaction();
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await body(executorOf(*tx));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            co_await rollbackQuietly(*tx);
            std::rethrow_exception(failure);
        }
        co_await commit(*tx);
    } else {
        std::optional<T> result;
        try {
            T value = co_await body(executorOf(*tx));
            result.emplace(std::move(value));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            co_await rollbackQuietly(*tx);
            std::rethrow_exception(failure);
        }
        co_await commit(*tx);
        co_return std::move(*result);
    }
}

} // namespace qm
