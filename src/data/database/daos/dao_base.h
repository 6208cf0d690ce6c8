#pragma once

namespace qm {

class AppDatabase;
class QueryExecutor;
class TableAccess;

// What every data-access object holds: the database it belongs to and the executor its statements go
// through. That executor is the database itself, or, for a copy made with `on(tx)`, a caller's open
// transaction, so that one operation can join a larger atomic write:
//   co_await db.transaction([&](QueryExecutor& tx) -> QCoro::Task<void> {
//       co_await db.syncMetaDao().on(tx).upsertSyncMeta(row);
//       ...
//   });
// Watched queries always run on the database. Operations read what they need of the object before
// their first suspension (tasks start eagerly), so awaiting an operation of a temporary copy is safe.
class DaoBase {
public:
    AppDatabase& attachedDatabase() const { return *m_database; }

protected:
    explicit DaoBase(AppDatabase& database);

    QueryExecutor& executor() const { return *m_executor; }
    TableAccess& tables() const;

    // A copy of `dao` whose statements go through `executor`.
    template <typename Dao> static Dao rebound(const Dao& dao, QueryExecutor& executor) {
        Dao copy(dao);
        static_cast<DaoBase&>(copy).m_executor = &executor;
        return copy;
    }

private:
    AppDatabase* m_database;
    QueryExecutor* m_executor;
};

} // namespace qm
