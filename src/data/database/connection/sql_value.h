#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QDateTime;

namespace qm {

// One SQLite value as bound to a statement or read from a result: NULL, INTEGER, REAL, TEXT or BLOB.
// Booleans travel as 0/1 and date-times as whole seconds since the Unix epoch (see toSqlValue).
using SqlValue = std::variant<std::monostate, qint64, double, QString, QByteArray>;
using SqlArgs = std::vector<SqlValue>;

inline bool isNull(const SqlValue& value) { return std::holds_alternative<std::monostate>(value); }

// The storage forms of the application's column kinds.
SqlValue toSqlValue(bool value);
SqlValue toSqlValue(const QDateTime& value); // whole seconds since the epoch; the sub-second part is dropped
inline SqlValue toSqlValue(qint64 value) { return value; }
inline SqlValue toSqlValue(int value) { return qint64(value); }
inline SqlValue toSqlValue(const QString& value) { return value; }
inline SqlValue toSqlValue(const char* value) { return QString::fromUtf8(value); }
inline SqlValue toSqlValue(const SqlValue& value) { return value; }
template <typename T>
SqlValue toSqlValue(const std::optional<T>& value) {
    return value ? toSqlValue(*value) : SqlValue{};
}

// Bound arguments from plain values, each in its storage form: sqlArgs(id, isFavorite, createdAt,
// std::optional<QString>{}).
template <typename... Values>
std::vector<SqlValue> sqlArgs(const Values&... values) {
    std::vector<SqlValue> args;
    args.reserve(sizeof...(Values));
    (args.push_back(toSqlValue(values)), ...);
    return args;
}

// Debug/text form: "null", the number, or the text itself.
QString sqlValueText(const SqlValue& value);

// One statement with positional ("?") parameters. Parameters are always bound, never spliced into the text.
//
// A staged statement (stagedColumns > 0) writes a set of rows at once: `args` holds the rows one after the
// other, `stagedColumns` values each. The connection puts them, in order, into the temporary table named
// by stagedRowsTable(stagedColumns) (columns c1, c2, … without types, so every value keeps its type), runs
// `sql` once over that table (e.g. an INSERT ... SELECT ... ORDER BY rowid) and empties it. One statement
// instead of one per row is what keeps a trigger-fed full-text index from writing a segment for every row.
struct SqlStatement {
    QString sql;
    SqlArgs args;
    int stagedColumns = 0;
};

// "staged_rows_<columns>", in the temporary schema of the connection.
QString stagedRowsTable(int columns);

// A batch of parameterless statements.
std::vector<SqlStatement> sqlBatch(QString statement);
std::vector<SqlStatement> sqlBatch(QString first, QString second);

// Kinds of change reported for a table by a write.
enum class UpdateKind : quint8 { Insert = 1, Update = 2, Delete = 4, Unknown = 8 };

// Tables a write touched, each with the kinds of change seen (bit-or of UpdateKind).
class TableUpdates {
public:
    void add(const QString& table, UpdateKind kind) { m_kinds[table] |= quint8(kind); }
    void merge(const TableUpdates& other);
    bool isEmpty() const { return m_kinds.isEmpty(); }
    bool contains(const QString& table) const { return m_kinds.contains(table); }
    bool has(const QString& table, UpdateKind kind) const { return m_kinds.value(table) & quint8(kind); }
    QSet<QString> tables() const;
    void clear() { m_kinds.clear(); }

private:
    QHash<QString, quint8> m_kinds;
};

// The rows of one executed statement, as read on the connection's thread. Column names are those of the
// result ("id", or "tags.id" when the statement names them so). Also carries the write counters.
class SqlResult {
public:
    SqlResult() = default;
    SqlResult(QStringList columns, std::vector<SqlValue> cells, qint64 changes, qint64 lastInsertRowId);

    const QStringList& columns() const { return *m_columns; }
    qsizetype columnCount() const { return m_columns->size(); }
    size_t rowCount() const { return m_columns->isEmpty() ? 0 : m_cells.size() / size_t(m_columns->size()); }
    bool isEmpty() const { return rowCount() == 0; }
    // Index of a result column, or -1.
    int columnIndex(const QString& name) const { return m_index->value(name, -1); }
    const SqlValue& at(size_t row, int column) const { return m_cells[row * size_t(columnCount()) + size_t(column)]; }
    // The value of a named column, or nullptr when the result has no such column.
    const SqlValue* find(size_t row, const QString& name) const;

    // Rows changed by an INSERT/UPDATE/DELETE, and the last inserted row id of the connection.
    qint64 changes() const { return m_changes; }
    qint64 lastInsertRowId() const { return m_lastInsertRowId; }

    // Convenience for single-value queries (COUNT, PRAGMA): the first column of the first row, or NULL.
    SqlValue scalar() const;

private:
    std::shared_ptr<const QStringList> m_columns = std::make_shared<const QStringList>();
    std::shared_ptr<const QHash<QString, int>> m_index = std::make_shared<const QHash<QString, int>>();
    std::vector<SqlValue> m_cells;
    qint64 m_changes = 0;
    qint64 m_lastInsertRowId = 0;
};

} // namespace qm
