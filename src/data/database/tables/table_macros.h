/*
 * Turns a table's column list into C++ by handing it small per-column macros, each of which emits
 * one field, one list element or one statement. A write goes from a companion through toColumns(),
 * which gives one slot per column in list order; a read goes from an SqlResult through a RowReader
 * and read() into a row record. Both paths depend on position, so the structs, the definition and
 * the expansions must use the same list. QM_DECLARE_TABLE belongs in a header and
 * QM_IMPLEMENT_TABLE in a single source file.
 */
#pragma once
// Generates, from one column list per table, the row record, the partial row (Companion) and the table
// description, so that the three always agree with the schema.
//
// A column list is a macro taking X and calling it once per column, in declaration order:
//   X(field, "sql_name", Kind, nullable, sqlDefault-or-nullptr, ClientDefault, reference-or-nullptr, nonEmpty)

#include "data/database/connection/database_error.h"
#include "data/database/connection/sql_value.h"
#include "data/database/tables/column_def.h"
#include "data/database/tables/value.h"

#include <QStringList>

#include <vector>

// The nullable flag is a template argument here, so changing it in a column list changes the
// field's C++ type for code that reads it. Fields are declared in list order, which the positional
// initialisation in read() relies on.
#define QM_ROW_FIELD(f, c, K, n, d, cd, r, ne) ::qm::RowField<::qm::ColumnKind::K, n> f;
// Unlike the row field, this type ignores the nullable flag: a companion can hold NULL for any
// column, so the compiler won't catch a NULL given to a required one. A default-built field is
// absent, so an initialiser names just the columns to write.
#define QM_COMPANION_FIELD(f, c, K, n, d, cd, r, ne) ::qm::Value<::qm::KindType<::qm::ColumnKind::K>> f;
// The list gives bare words and this adds the enum scopes: X(name, "name", Text, false, nullptr,
// None, nullptr, true) becomes ColumnDef{"name", "name", ColumnKind::Text, false, nullptr,
// ClientDefault::None, nullptr, true}. The trailing comma lets the expansions stand side by side,
// so they fit only inside a braced list.
#define QM_COLUMN_DEF(f, c, K, n, d, cd, r, ne)                                                             \
    ::qm::ColumnDef{c, #f, ::qm::ColumnKind::K, n, d, ::qm::ClientDefault::cd, r, ne},
// Each expansion is one element of RowClass{...}. C++ evaluates braced initialisers left to right,
// so next() is called in column order; as arguments of a parenthesised call, that order would no
// longer be guaranteed.
#define QM_ROW_READ(f, c, K, n, d, cd, r, ne) reader.next<::qm::ColumnKind::K, n>(c),
// Needs a local QStringList called parts in the enclosing function. The field name and ": " are
// adjacent literals that the compiler joins into one label.
#define QM_ROW_TEXT(f, c, K, n, d, cd, r, ne) parts << QStringLiteral(#f ": ") + ::qm::fieldText(f);
// Each column's result becomes the seed of the next, so the final hash depends on the whole row
// and on column order. A column added to the list enters both == and the hash, which keeps the two
// in agreement.
#define QM_ROW_HASH(f, c, K, n, d, cd, r, ne) seed = ::qm::fieldHash(row.f, seed);
// The bare field name resolves to a member because this expands inside a member function. The
// local it fills is called values, so a column field of that name would be hidden by it.
#define QM_ROW_VALUE(f, c, K, n, d, cd, r, ne) values.push_back(::qm::toSqlValue(f));
// Pushes once per column even when the field is absent, which keeps slot i matched to column i of
// the definition. For a tag with just name set, slot 3 holds the text and the other eleven slots
// are empty optionals. A present NULL fills its slot with a default SqlValue, so it stays distinct
// from absent.
#define QM_COMPANION_VALUE(f, c, K, n, d, cd, r, ne) values.push_back(f.toSql());
// Shows the write state as well as the value: a name of Work reads "name: Value(Work)", while an
// unset one reads "name: Value.absent()".
#define QM_COMPANION_TEXT(f, c, K, n, d, cd, r, ne) parts << QStringLiteral(#f ": ") + f.toString();

// Declares, in namespace qm:
//   RowClass        the row record: one field per column (std::optional for nullable columns), value
//                   semantics, ==, qHash, toString() ("LinkTag(linkId: L, tagId: T)").
//   CompanionClass  the partial row: one Value<T> per column (absent / NULL / value), designated
//                   initializers for construction, toColumns(), toString(), == (by present columns).
//                   The trailing arguments are extra members (the `insert` factories).
//   TableClass      the table description: definition() (columns and keys), actualTableName(),
//                   map()/mapAll() to read row records (optionally under a "table." prefix of a join),
//                   validateIntegrity() of a partial row.
#define QM_DECLARE_TABLE(TableClass, RowClass, CompanionClass, COLUMNS, ...)                                \
    class TableClass;                                                                                       \
    struct RowClass {                                                                                       \
        COLUMNS(QM_ROW_FIELD)                                                                               \
        using Table = TableClass;                                                                           \
        bool operator==(const RowClass&) const = default;                                                   \
        QString toString() const;                                                                           \
        /* Every column's storage form, in column order. */                                                 \
        ::qm::SqlArgs toValues() const;                                                                     \
    };                                                                                                      \
    size_t qHash(const RowClass& row, size_t seed = 0);                                                     \
    struct CompanionClass {                                                                                 \
        COLUMNS(QM_COMPANION_FIELD)                                                                         \
        using Table = TableClass;                                                                           \
        ::qm::ColumnValues toColumns() const;                                                               \
        QString toString() const;                                                                           \
        bool operator==(const CompanionClass& other) const { return toColumns() == other.toColumns(); }     \
        __VA_ARGS__                                                                                         \
    };                                                                                                      \
    class TableClass {                                                                                      \
    public:                                                                                                 \
        using Row = RowClass;                                                                               \
        using Companion = CompanionClass;                                                                   \
        static const ::qm::TableDef& definition();                                                          \
        static QString actualTableName() { return definition().name; }                                     \
        static Row map(const ::qm::SqlResult& result, size_t row = 0, const QString& tablePrefix = {});     \
        static std::vector<Row> mapAll(const ::qm::SqlResult& result, const QString& tablePrefix = {});     \
        static std::vector<::qm::InvalidDataError::Failure> validateIntegrity(const Companion& row,         \
                                                                               bool isInserting = false);   \
                                                                                                            \
    private:                                                                                                \
        static Row read(::qm::RowReader& reader);                                                           \
    };

// Leaves definition() and extra companion members such as insert to the source file that uses the
// macro. The functions are not inline, so a second expansion for the same table would break the
// one-definition rule. beginRow() has to come before read(), which does not position the reader
// itself. mapAll() builds one reader and moves it from row to row; an empty result gives an empty
// vector. map() does not compare row with rowCount(), so the caller checks for an empty result
// first, as selectSingle() does.
#define QM_IMPLEMENT_TABLE(TableClass, RowClass, CompanionClass, COLUMNS)                                  \
    QString RowClass::toString() const {                                                                    \
        QStringList parts;                                                                                  \
        COLUMNS(QM_ROW_TEXT)                                                                                \
        return QStringLiteral(#RowClass "(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');         \
    }                                                                                                       \
    ::qm::SqlArgs RowClass::toValues() const {                                                              \
        ::qm::SqlArgs values;                                                                               \
        COLUMNS(QM_ROW_VALUE)                                                                               \
        return values;                                                                                      \
    }                                                                                                       \
    size_t qHash(const RowClass& row, size_t seed) {                                                        \
        COLUMNS(QM_ROW_HASH)                                                                                \
        return seed;                                                                                        \
    }                                                                                                       \
    ::qm::ColumnValues CompanionClass::toColumns() const {                                                  \
        ::qm::ColumnValues values;                                                                          \
        COLUMNS(QM_COMPANION_VALUE)                                                                         \
        return values;                                                                                      \
    }                                                                                                       \
    QString CompanionClass::toString() const {                                                              \
        QStringList parts;                                                                                  \
        COLUMNS(QM_COMPANION_TEXT)                                                                          \
        return QStringLiteral(#CompanionClass "(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');   \
    }                                                                                                       \
    RowClass TableClass::read(::qm::RowReader& reader) { return RowClass{COLUMNS(QM_ROW_READ)}; }           \
    RowClass TableClass::map(const ::qm::SqlResult& result, size_t row, const QString& tablePrefix) {       \
        ::qm::RowReader reader(result, definition().name, tablePrefix);                                     \
        reader.beginRow(row);                                                                               \
        return read(reader);                                                                                \
    }                                                                                                       \
    std::vector<RowClass> TableClass::mapAll(const ::qm::SqlResult& result, const QString& tablePrefix) {   \
        ::qm::RowReader reader(result, definition().name, tablePrefix);                                     \
        std::vector<RowClass> rows;                                                                         \
        rows.reserve(result.rowCount());                                                                    \
        for (size_t i = 0; i < result.rowCount(); ++i) {                                                    \
            reader.beginRow(i);                                                                             \
            rows.push_back(read(reader));                                                                   \
        }                                                                                                   \
        return rows;                                                                                        \
    }                                                                                                       \
    std::vector<::qm::InvalidDataError::Failure> TableClass::validateIntegrity(const CompanionClass& row,   \
                                                                               bool isInserting) {          \
        return ::qm::validateColumns(definition(), row.toColumns(), isInserting);                           \
    }
