/*
 * Turns column and table descriptions into CREATE TABLE text, converts stored SQL values to field
 * values, and checks partial rows before a write. Reading goes through RowReader, which finds each
 * column's position during the first row and reuses it for later rows, so the columns must be
 * asked for in the same order every time. Failures on reading are thrown at once, whereas
 * validateColumns collects them and leaves the reaction to its caller.
 */
#include "data/database/tables/column_def.h"

#include "core/errors/programming_error.h"

#include <QHashFunctions>

#include <cmath>

namespace qm {

namespace {
// Quoting lets a name that is also an SQL keyword stand as an identifier. The name goes in
// unchanged, so it must not contain a double quote.
QString quoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

QString quotedList(const QStringList& names) {
    QStringList out;
    for (const QString& name : names)
        out << quoted(name);
    return out.join(QStringLiteral(", "));
}
} // namespace

// For is_deleted in `categories` this gives: "is_deleted" INTEGER NOT NULL DEFAULT 0 CHECK
// ("is_deleted" IN (0, 1)). Client defaults leave no trace in the SQL, so a raw insert that omits
// such a NOT NULL column is refused by the database.
QString ColumnDef::definition() const {
    QString text = quoted(sqlName()) + QLatin1Char(' ');
    text += kind == ColumnKind::Text ? QStringLiteral("TEXT") : QStringLiteral("INTEGER");
    text += nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL");
    if (sqlDefault)
        text += QStringLiteral(" DEFAULT ") + QString::fromLatin1(sqlDefault);
    if (kind == ColumnKind::Boolean)
        text += QStringLiteral(" CHECK (") + quoted(sqlName()) + QStringLiteral(" IN (0, 1))");
    if (reference)
        text += QLatin1Char(' ') + QString::fromLatin1(reference);
    return text;
}

// The comparison is case-sensitive, although SQLite itself ignores case in column names.
int TableDef::indexOf(const QString& name) const {
    for (size_t i = 0; i < columns.size(); ++i) {
        if (QLatin1String(columns[i].name) == name)
            return int(i);
    }
    return -1;
}

const ColumnDef& TableDef::column(const QString& name) const {
    const int index = indexOf(name);
    if (index < 0)
        throw ProgrammingError(("No column " + name + " in table " + this->name).toStdString());
    return columns[size_t(index)];
}

QStringList TableDef::columnNames() const {
    QStringList names;
    for (const auto& column : columns)
        names << column.sqlName();
    return names;
}

QString TableDef::createStatement(const QString& asName) const {
    QStringList parts;
    for (const auto& column : columns)
        parts << column.definition();
    // IF NOT EXISTS leaves a table that is already there untouched, so a changed column list does
    // not reach it through this statement.
    QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoted(asName.isEmpty() ? name : asName) +
                  QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + QStringLiteral(", PRIMARY KEY (") +
                  quotedList(primaryKey) + QLatin1Char(')');
    for (const auto& key : uniqueKeys)
        sql += QStringLiteral(", UNIQUE (") + quotedList(key) + QLatin1Char(')');
    return sql + QStringLiteral(");");
}

QString readText(const SqlValue& value) { return sqlValueText(value); }

// Reals are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. Text is trimmed and must then be a
// whole number: " 42 " gives 42, while "4.5" throws.
qint64 readInteger(const SqlValue& value, const char* column) {
    if (const auto* integer = std::get_if<qint64>(&value))
        return *integer;
    if (const auto* real = std::get_if<double>(&value))
        return qint64(std::trunc(*real));
    bool ok = false;
    const qint64 parsed = sqlValueText(value).trimmed().toLongLong(&ok);
    if (!ok)
        throw DatabaseError(QStringLiteral("Invalid integer stored in column ") + QLatin1String(column));
    return parsed;
}

// Only numbers can be false here: the integer 0 gives false, but the text "0" gives true.
// RowReader handles NULL before it gets this far.
bool readBoolean(const SqlValue& value) {
    if (const auto* integer = std::get_if<qint64>(&value))
        return *integer != 0;
    if (const auto* real = std::get_if<double>(&value))
        return *real != 0.0;
    return true;
}

QDateTime readDateTime(const SqlValue& value, const char* column) {
    return QDateTime::fromSecsSinceEpoch(readInteger(value, column), Qt::LocalTime);
}

// The reader keeps a reference to the result, which must therefore outlive it. A prefix "l" makes
// the column id be looked up as "l.id".
RowReader::RowReader(const SqlResult& result, const QString& tableName, const QString& prefix)
    : m_result(result), m_table(tableName), m_prefix(prefix.isEmpty() ? QString() : prefix + QLatin1Char('.')) {}

const SqlValue* RowReader::lookup(const char* column) {
    // Positions are cached by call order, not by name. In the first row the call at position 0
    // looks its column up; in later rows position 0 reuses that index and ignores `column`.
    // Skipping or swapping a column between rows would return another column's value.
    const size_t position = m_cursor++;
    if (position >= m_indexes.size())
        m_indexes.push_back(m_result.columnIndex(m_prefix + QLatin1String(column)));
    const int index = m_indexes[position];
    // A missing column is cached as a negative index too, and is reported like NULL: nullopt for a
    // nullable field, an exception for any other.
    return index < 0 ? nullptr : &m_result.at(m_row, index);
}

void RowReader::throwNull(const char* column) const {
    throw DatabaseError(QStringLiteral("Null or missing value for the non-nullable column ") + m_table +
                        QLatin1Char('.') + QLatin1String(column));
}

QString fieldText(const QString& value) { return value; }
QString fieldText(qint64 value) { return QString::number(value); }
QString fieldText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
QString fieldText(const QDateTime& value) {
    return value.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// Hashing the instant makes equal date-times hash alike even when they are held in different time
// zones.
size_t fieldHash(const QDateTime& value, size_t seed) { return qHash(value.toMSecsSinceEpoch(), seed); }

} // namespace qm

namespace qm {
// Values are matched to columns by position, and each column adds at most one failure, in column
// order. An empty result means that the row passed.
std::vector<InvalidDataError::Failure> validateColumns(const TableDef& table, const ColumnValues& values,
                                                       bool isInserting) {
    std::vector<InvalidDataError::Failure> failures;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const ColumnDef& column = table.columns[i];
        // A vector shorter than the column list counts as absent for the remaining columns. The
        // conditional makes a temporary, which this reference keeps alive for the loop pass.
        const std::optional<SqlValue>& value = i < values.size() ? values[i] : std::nullopt;
        if (value) {
            // An explicit NULL fails even where a default exists: sort_order may be left out of an
            // insert, but may not be given as NULL.
            if (isNull(*value) && !column.nullable) {
                failures.push_back({column.fieldName(),
                                    QStringLiteral("This column is not nullable and doesn't have a default value. "
                                                   "Null fields thus can't be inserted.")});
            } else if (column.nonEmpty) {
                // A NULL in a nullable column holds no text and so passes the length check.
                const auto* text = std::get_if<QString>(&*value);
                if (text && text->isEmpty())
                    failures.push_back({column.fieldName(), QStringLiteral("Must at least be 1 characters long.")});
            }
        } else if (isInserting && column.requiredOnInsert()) {
            failures.push_back({column.fieldName(), QStringLiteral("This value was required, but isn't present")});
        }
    }
    return failures;
}
} // namespace qm
