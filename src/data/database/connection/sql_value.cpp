/*
 * Converts application values to SQLite's storage forms and implements what travels to and from a
 * connection: statement batches, the set of changed tables and the rows of a result. SqlResult
 * keeps its cells in one flat list, row after row, with a name-to-position index for lookups by
 * column name.
 */
#include "data/database/connection/sql_value.h"

#include <QDateTime>

namespace qm {

SqlValue toSqlValue(bool value) { return qint64(value ? 1 : 0); }

QString stagedRowsTable(int columns) { return QStringLiteral("staged_rows_%1").arg(columns); }

SqlValue toSqlValue(const QDateTime& value) {
    // Integer division truncates toward zero, which drops the sub-second part also before 1970.
    return qint64(value.toMSecsSinceEpoch() / 1000);
}

QString sqlValueText(const SqlValue& value) {
    struct Visitor {
        QString operator()(std::monostate) const { return QStringLiteral("null"); }
        QString operator()(qint64 v) const { return QString::number(v); }
        // 17 significant digits tell any two finite doubles apart, so the text reads back as the
        // same number: 0.1 becomes 0.10000000000000001.
        QString operator()(double v) const { return QString::number(v, 'g', 17); }
        QString operator()(const QString& v) const { return v; }
        QString operator()(const QByteArray& v) const { return QString::fromLatin1(v.toHex()); }
    };
    return std::visit(Visitor{}, value);
}

std::vector<SqlStatement> sqlBatch(QString statement) {
    std::vector<SqlStatement> out;
    out.push_back(SqlStatement{std::move(statement), {}});
    return out;
}

std::vector<SqlStatement> sqlBatch(QString first, QString second) {
    std::vector<SqlStatement> out = sqlBatch(std::move(first));
    out.push_back(SqlStatement{std::move(second), {}});
    return out;
}

void TableUpdates::merge(const TableUpdates& other) {
    // Kinds are combined, not replaced: a table with Insert (1) here and Delete (4) in `other`
    // ends as 5.
    for (auto it = other.m_kinds.cbegin(); it != other.m_kinds.cend(); ++it)
        m_kinds[it.key()] |= it.value();
}

QSet<QString> TableUpdates::tables() const {
    QSet<QString> out;
    for (auto it = m_kinds.cbegin(); it != m_kinds.cend(); ++it)
        out.insert(it.key());
    return out;
}

SqlResult::SqlResult(QStringList columns, std::vector<SqlValue> cells, qint64 changes, qint64 lastInsertRowId)
    : m_cells(std::move(cells)), m_changes(changes), m_lastInsertRowId(lastInsertRowId) {
    QHash<QString, int> index;
    for (int i = 0; i < columns.size(); ++i)
        index.insert(columns[i], i); // a repeated name keeps its last position, like a map built row by row
    m_columns = std::make_shared<const QStringList>(std::move(columns));
    m_index = std::make_shared<const QHash<QString, int>>(std::move(index));
}

const SqlValue* SqlResult::find(size_t row, const QString& name) const {
    const int column = columnIndex(name);
    return column < 0 ? nullptr : &at(row, column);
}

// An empty result and a stored NULL look the same here; a caller that must tell them apart checks
// isEmpty().
SqlValue SqlResult::scalar() const { return isEmpty() ? SqlValue{} : at(0, 0); }

} // namespace qm
