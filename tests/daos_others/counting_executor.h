#pragma once

#include "data/database/connection/query_executor.h"
#include "data/database/connection/transaction.h"

#include <QStringList>

#include <stdexcept>

namespace qmtest {

// Passes statements on to another executor and keeps their texts, so a test can see how many ran.
class CountingExecutor final : public qm::QueryExecutor {
public:
    explicit CountingExecutor(qm::QueryExecutor& inner) : m_inner(inner) {}

    QCoro::Task<std::vector<qm::SqlResult>> runBatch(std::vector<qm::SqlStatement> statements) override {
        for (const qm::SqlStatement& statement : statements)
            sql << statement.sql;
        return m_inner.runBatch(std::move(statements));
    }

    QStringList sql;

protected:
    QCoro::Task<std::unique_ptr<qm::Transaction>> beginTransaction() override {
        throw std::logic_error("CountingExecutor does not open transactions");
    }

private:
    qm::QueryExecutor& m_inner;
};

} // namespace qmtest
