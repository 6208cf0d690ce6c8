#pragma once

#include "data/database/connection/database_error.h"
#include "data/database/connection/sql_value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <type_traits>
#include <vector>

namespace qm {

// How a column's values are stored (every kind is TEXT or INTEGER in SQL).
enum class ColumnKind { Text, Integer, Boolean, DateTime };
// Defaults filled by the typed layer on insert, not by SQL.
enum class ClientDefault { None, Uuid, Now };

// The description of one column: SQL name, field name, kind, nullability, defaults and constraints.
struct ColumnDef {
    const char* name;            // SQL name, snake_case
    const char* field;           // field name of row records and partial rows, lowerCamelCase
    ColumnKind kind;
    bool nullable;
    const char* sqlDefault;      // SQL literal ("'manual'", "0"), or nullptr
    ClientDefault clientDefault;
    const char* reference;       // "REFERENCES links (id)", or nullptr
    bool nonEmpty;               // a present text must have at least one character

    QString sqlName() const { return QString::fromLatin1(name); }
    QString fieldName() const { return QString::fromLatin1(field); }
    // NOT NULL with neither kind of default: an insert must give it.
    bool requiredOnInsert() const { return !nullable && !sqlDefault && clientDefault == ClientDefault::None; }
    // "\"name\" TYPE NOT NULL DEFAULT x CHECK (...)" as used in CREATE TABLE and ADD COLUMN.
    QString definition() const;
};

// The description of one table: its columns in declaration order and its keys.
struct TableDef {
    QString name;
    std::vector<ColumnDef> columns;
    QStringList primaryKey;
    std::vector<QStringList> uniqueKeys;

    int indexOf(const QString& column) const;
    const ColumnDef& column(const QString& name) const; // throws ProgrammingError when missing
    // "CREATE TABLE IF NOT EXISTS \"name\" (...);" — under another name for a table rebuild.
    QString createStatement(const QString& asName = {}) const;
    QStringList columnNames() const;
};

// A partial row in column order: nullopt for an absent column, a SqlValue (possibly NULL) when present.
using ColumnValues = std::vector<std::optional<SqlValue>>;

// Field types of row records per column kind.
template <ColumnKind K> struct ColumnKindType;
template <> struct ColumnKindType<ColumnKind::Text> { using type = QString; };
template <> struct ColumnKindType<ColumnKind::Integer> { using type = qint64; };
template <> struct ColumnKindType<ColumnKind::Boolean> { using type = bool; };
template <> struct ColumnKindType<ColumnKind::DateTime> { using type = QDateTime; };
template <ColumnKind K>
using KindType = typename ColumnKindType<K>::type;
template <ColumnKind K, bool Nullable>
using RowField = std::conditional_t<Nullable, std::optional<KindType<K>>, KindType<K>>;

// Conversion of a stored value to a field value, following the row-record rules: texts take any value's
// text form; integers truncate reals and parse texts; booleans are false only for the number zero;
// date-times are seconds since the epoch, read as local time. Throws DatabaseError on a text that is
// no integer.
QString readText(const SqlValue& value);
qint64 readInteger(const SqlValue& value, const char* column = "");
bool readBoolean(const SqlValue& value);
QDateTime readDateTime(const SqlValue& value, const char* column = "");

template <ColumnKind K>
KindType<K> readKind(const SqlValue& value, const char* column) {
    if constexpr (K == ColumnKind::Text)
        return readText(value);
    else if constexpr (K == ColumnKind::Integer)
        return readInteger(value, column);
    else if constexpr (K == ColumnKind::Boolean)
        return readBoolean(value);
    else
        return readDateTime(value, column);
}

// Reads whole rows of one table from a result; column positions are looked up once per result.
// Columns are found under `prefix` + "." + name when a prefix is given (joined selects).
class RowReader {
public:
    RowReader(const SqlResult& result, const QString& tableName, const QString& prefix);
    void beginRow(size_t row) {
        m_row = row;
        m_cursor = 0;
    }
    template <ColumnKind K, bool Nullable>
    RowField<K, Nullable> next(const char* column) {
        const SqlValue* value = lookup(column);
        if (!value || isNull(*value)) {
            if constexpr (Nullable)
                return std::nullopt;
            else
                throwNull(column);
        }
        return readKind<K>(*value, column);
    }

private:
    const SqlValue* lookup(const char* column);
    [[noreturn]] void throwNull(const char* column) const;

    const SqlResult& m_result;
    QString m_table;
    QString m_prefix;
    std::vector<int> m_indexes;
    size_t m_row = 0;
    size_t m_cursor = 0;
};

// Text and hash helpers used by the generated row records.
QString fieldText(const QString& value);
QString fieldText(qint64 value);
QString fieldText(bool value);
QString fieldText(const QDateTime& value);
template <typename T>
QString fieldText(const std::optional<T>& value) {
    return value ? fieldText(*value) : QStringLiteral("null");
}
size_t fieldHash(const QDateTime& value, size_t seed);
template <typename T>
size_t fieldHash(const T& value, size_t seed) {
    return qHash(value, seed);
}
template <typename T>
size_t fieldHash(const std::optional<T>& value, size_t seed) {
    return value ? fieldHash(*value, seed) : ::qHash(0x9e37, seed); // qualified: qm::qHash overloads hide it
}

} // namespace qm

namespace qm {
// The write validation of a partial row: for each column in order, a present NULL in a NOT NULL column,
// an empty text in a non-empty column, or (on insert) a missing required column.
std::vector<InvalidDataError::Failure> validateColumns(const TableDef& table, const ColumnValues& values,
                                                       bool isInserting);
} // namespace qm
