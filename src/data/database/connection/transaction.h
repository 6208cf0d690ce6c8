#pragma once

#include "data/database/connection/query_executor.h"

#include <QString>

namespace qm {

class Database;

// An open transaction (depth 0) or savepoint (depth ≥ 1), handed to the body of
// QueryExecutor::transaction. Its statements run inside it; the tables they change are reported to
// watched queries only when the outermost transaction commits.
class Transaction final : public QueryExecutor {
public:
    ~Transaction() override;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    QCoro::Task<std::vector<SqlResult>> runBatch(std::vector<SqlStatement> statements) override;
    int depth() const { return m_depth; }

protected:
    QCoro::Task<std::unique_ptr<Transaction>> beginTransaction() override;

private:
    friend class Database;
    friend class QueryExecutor;
    Transaction(Database& database, Transaction* parent, bool holdsLock);

    QCoro::Task<void> commit();
    QCoro::Task<void> rollback();
    QString savepoint() const { return QStringLiteral("qm_sp") + QString::number(m_depth); }
    void finish();
    void requireOpen() const;

    Database& m_database;
    Transaction* m_parent;
    int m_depth;
    bool m_holdsLock; // an outermost transaction of the running database keeps others waiting
    bool m_finished = false;
    bool m_childOpen = false;
    TableUpdates m_updates;
};

} // namespace qm
