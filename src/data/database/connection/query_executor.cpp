/*
 * Builds the single-statement calls on the virtual runBatch(): select() and execute() go through
 * run(), which sends a batch of one. The transaction() template in the header reaches a
 * Transaction through the helpers here, because the header only declares that type.
 */
#include "data/database/connection/query_executor.h"

#include "core/utils/app_logger.h"
#include "data/database/connection/transaction.h"

namespace qm {

QueryExecutor::~QueryExecutor() = default;

QCoro::Task<SqlResult> QueryExecutor::run(SqlStatement statement) {
    std::vector<SqlStatement> batch;
    batch.push_back(std::move(statement));
    std::vector<SqlResult> results = co_await runBatch(std::move(batch));
    // runBatch() gives one result per statement, so a batch of one has a front(); a failure has
    // already thrown.
    co_return std::move(results.front());
}

QCoro::Task<SqlResult> QueryExecutor::select(QString sql, SqlArgs args) {
    co_return co_await run(SqlStatement{std::move(sql), std::move(args)});
}

QCoro::Task<qint64> QueryExecutor::execute(QString sql, SqlArgs args) {
    const SqlResult result = co_await run(SqlStatement{std::move(sql), std::move(args)});
    co_return result.changes();
}

QCoro::Task<void> QueryExecutor::rollbackQuietly(Transaction& tx) {
    try {
        co_await tx.rollback();
    } catch (const std::exception& error) {
        AppLogger::log(QStringLiteral("Rollback failed: ") + QString::fromUtf8(error.what()),
                       QStringLiteral("AppDatabase"));
    }
}

QCoro::Task<void> QueryExecutor::commit(Transaction& tx) { co_await tx.commit(); }

QueryExecutor& QueryExecutor::executorOf(Transaction& tx) { return tx; }

} // namespace qm
