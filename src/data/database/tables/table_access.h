#pragma once

#include "data/database/connection/database_error.h"
#include "data/database/connection/query_executor.h"
#include "data/database/connection/watched_query.h"
#include "data/database/tables/column_def.h"

#include <QCoroTask>
#include <QHash>

#include <optional>
#include <vector>

namespace qm {

class Clock;

// Typed reads and writes of the tables, over any QueryExecutor (the database or an open transaction).
//
// Every write takes a partial row (a *Companion) and validates it before any SQL runs (InvalidDataError):
// inserts in insert mode (required columns present), updates in update mode. Inserts fill the client
// defaults of absent columns (a new lower-case UUID v4 for `id`, the clock's "now" for the *_at columns
// that have one) and leave every other absent column to its SQL default.
//
//   TableAccess access(clock);
//   co_await access.insert(db, LinksCompanion{.title = QStringLiteral("Example")});
//   std::vector<LinkEntry> rows = co_await access.select<LinksTable>(db, "SELECT * FROM links WHERE ...", {...});
//
// Statement texts are built once per table, operation and set of present columns and reused, so bulk
// writes stay close to raw prepared-statement speed; use the *All forms to send many rows at once.
class TableAccess {
public:
    enum class InsertMode { Plain, OrIgnore };

    explicit TableAccess(const Clock& clock);

    // --- writes -----------------------------------------------------------------------------------
    // Plain INSERT (or INSERT OR IGNORE); returns the new row's rowid.
    template <typename Companion>
    QCoro::Task<qint64> insert(QueryExecutor& executor, const Companion& row, InsertMode mode = InsertMode::Plain) {
        return runForRowId(executor, insertStatement(Companion::Table::definition(), row.toColumns(), mode));
    }
    // Inserts, or on a primary-key conflict updates exactly the present columns (absent columns keep their
    // stored values). With `updateWith`, the conflict updates that row's present columns instead.
    template <typename Companion>
    QCoro::Task<qint64> upsert(QueryExecutor& executor, const Companion& row,
                               std::optional<Companion> updateWith = std::nullopt) {
        return runForChanges(executor, upsertStatement(Companion::Table::definition(), row.toColumns(),
                                                       updateWith ? std::optional(updateWith->toColumns())
                                                                  : std::nullopt));
    }
    // "Replace by primary key": inserts, or on a primary-key conflict writes the present columns, resets
    // absent columns that have an SQL default to it, and keeps the other absent columns. Never SQLite's
    // INSERT OR REPLACE (which deletes the row first).
    template <typename Companion>
    QCoro::Task<qint64> insertOrReplace(QueryExecutor& executor, const Companion& row) {
        return runForChanges(executor, replaceUpsertStatement(Companion::Table::definition(), row.toColumns()));
    }
    // The same write applied to an existing row only (UPDATE by primary key); true when a row changed.
    template <typename Companion>
    QCoro::Task<bool> replace(QueryExecutor& executor, const Companion& row) {
        return runForFound(executor, replaceStatement(Companion::Table::definition(), row.toColumns()));
    }
    // UPDATE of the present columns of the rows matching `where` (SQL after WHERE, "?" bound to
    // `whereArgs`); returns the number of rows changed. A row without present columns runs nothing.
    template <typename Companion>
    QCoro::Task<qint64> update(QueryExecutor& executor, const Companion& row, QString where, SqlArgs whereArgs = {}) {
        return runForChanges(executor,
                             updateStatement(Companion::Table::definition(), row.toColumns(), where, whereArgs));
    }
    // Batches: every row validated first, then all statements in one round trip (one transaction when
    // the executor is not already in one).
    template <typename Companion>
    QCoro::Task<void> insertAll(QueryExecutor& executor, const std::vector<Companion>& rows,
                                InsertMode mode = InsertMode::Plain) {
        std::vector<std::optional<SqlStatement>> statements;
        for (const auto& row : rows)
            statements.push_back(insertStatement(Companion::Table::definition(), row.toColumns(), mode));
        return runAll(executor, std::move(statements));
    }
    template <typename Companion>
    QCoro::Task<void> upsertAll(QueryExecutor& executor, const std::vector<Companion>& rows) {
        std::vector<std::optional<SqlStatement>> statements;
        for (const auto& row : rows)
            statements.push_back(upsertStatement(Companion::Table::definition(), row.toColumns(), std::nullopt));
        return runAll(executor, std::move(statements));
    }
    template <typename Companion>
    QCoro::Task<void> insertOrReplaceAll(QueryExecutor& executor, const std::vector<Companion>& rows) {
        std::vector<std::optional<SqlStatement>> statements;
        for (const auto& row : rows)
            statements.push_back(replaceUpsertStatement(Companion::Table::definition(), row.toColumns()));
        return runAll(executor, std::move(statements));
    }

    // --- reads ------------------------------------------------------------------------------------
    // Whole rows of Table (the result must carry every non-nullable column, under "prefix." when given).
    template <typename Table>
    static QCoro::Task<std::vector<typename Table::Row>> select(QueryExecutor& executor, QString sql,
                                                                SqlArgs args = {}, QString prefix = {}) {
        const SqlResult result = co_await executor.select(std::move(sql), std::move(args));
        co_return Table::mapAll(result, prefix);
    }
    // At most one row. Several rows are a fault of the stored data, not of the caller (sync or an old
    // file can leave two rows where one is expected), so they fail like any database failure
    // (DatabaseError), which the repositories report, rather than choosing one.
    template <typename Table>
    static QCoro::Task<std::optional<typename Table::Row>> selectSingle(QueryExecutor& executor, QString sql,
                                                                        SqlArgs args = {}) {
        const SqlResult result = co_await executor.select(sql, std::move(args));
        if (result.rowCount() > 1)
            throw DatabaseError(QStringLiteral("Expected at most one row, got %1: ").arg(result.rowCount()) +
                                sql);
        if (result.isEmpty())
            co_return std::nullopt;
        co_return Table::map(result, 0);
    }

    // --- watches ----------------------------------------------------------------------------------
    // A watched select of whole rows of Table; re-runs after every committed write to Table and to
    // `alsoReads` (further tables the statement reads, e.g. of a join).
    template <typename Table>
    static std::unique_ptr<QueryWatch<std::vector<typename Table::Row>>> watch(Database& database, QString sql,
                                                                          SqlArgs args = {},
                                                                          QSet<QString> alsoReads = {}) {
        alsoReads.insert(Table::actualTableName());
        return QueryWatch<std::vector<typename Table::Row>>::create(
            database, std::move(alsoReads), [sql, args](QueryExecutor& executor) {
                return select<Table>(executor, sql, args);
            });
    }
    template <typename Table>
    static std::unique_ptr<QueryWatch<std::optional<typename Table::Row>>> watchSingle(Database& database, QString sql,
                                                                                  SqlArgs args = {}) {
        return QueryWatch<std::optional<typename Table::Row>>::create(
            database, {Table::actualTableName()},
            [sql, args](QueryExecutor& executor) { return selectSingle<Table>(executor, sql, args); });
    }

    // --- statement builders (validate, fill client defaults, build SQL); nullopt = nothing to run -----
    SqlStatement insertStatement(const TableDef& table, ColumnValues values, InsertMode mode);
    SqlStatement upsertStatement(const TableDef& table, ColumnValues values, std::optional<ColumnValues> updateWith);
    SqlStatement replaceUpsertStatement(const TableDef& table, ColumnValues values);
    SqlStatement replaceStatement(const TableDef& table, ColumnValues values);
    std::optional<SqlStatement> updateStatement(const TableDef& table, const ColumnValues& values,
                                                const QString& where, const SqlArgs& whereArgs);

    // The same writes, in the same order, with every run of consecutive row statements of one shape (made
    // here by insertStatement, upsertStatement without `updateWith` or replaceUpsertStatement) sent as one
    // staged statement (see SqlStatement): the table's triggers then run inside one statement for the run.
    // Other statements pass unchanged.
    std::vector<SqlStatement> coalesceRows(std::vector<SqlStatement> statements) const;
    // Whether replaceUpsertStatement(table, values) would change the stored row `stored` (every column in
    // order, as Row::toValues() gives it) in a column other than `ignoredColumn` (an index, or -1), so that
    // a write that changes nothing need not be sent.
    static bool replacementChanges(const TableDef& table, const ColumnValues& values, const SqlArgs& stored,
                                   int ignoredColumn = -1);

private:
    static QCoro::Task<qint64> runForRowId(QueryExecutor& executor, SqlStatement statement);
    static QCoro::Task<qint64> runForChanges(QueryExecutor& executor, std::optional<SqlStatement> statement);
    static QCoro::Task<bool> runForFound(QueryExecutor& executor, SqlStatement statement);
    static QCoro::Task<void> runAll(QueryExecutor& executor, std::vector<std::optional<SqlStatement>> statements);

    void fillClientDefaults(const TableDef& table, ColumnValues& values) const;
    const QString& cachedSql(const TableDef& table, int operation, quint64 mask, quint64 secondMask,
                             const std::function<QString()>& build,
                             const std::function<QString()>& buildStaged = {});

    const Clock& m_clock;
    QHash<QString, QString> m_sqlCache; // "<table>/<operation>/<present-column mask>" -> statement text
    struct StagedForm {
        QString sql;
        int columns = 0;
    };
    QHash<QString, StagedForm> m_stagedSql; // a row statement's text -> the same write over staged rows
};

} // namespace qm
