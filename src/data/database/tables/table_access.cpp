/*
 * Turns sparse column values into parameterised SQL and runs it through a query executor. A
 * builder validates the values, fills client defaults where a new row may result, and reduces the
 * present columns to a bit mask. That mask, with the table and operation, selects cached SQL text,
 * while the values are bound in the same column order. Inserts and upserts may also register a
 * staged form, which coalesceRows() uses to merge neighbouring statements of one shape into a
 * single multi-row statement. The coroutines at the end run statements and report a row id, a
 * change count or whether a row was found.
 */
#include "data/database/tables/table_access.h"

#include "core/errors/programming_error.h"
#include "core/utils/clock.h"

#include <QUuid>

namespace qm {

namespace {
// The number goes into the cache key, so operations with equal masks but different SQL never share
// an entry.
enum Operation { Insert, InsertOrIgnore, Upsert, UpsertWith, ReplaceUpsert, Replace, Update };

// Quoting lets a column be named like an SQL keyword. The name is not escaped, so it must not
// contain a double quote itself.
QString quoted(const char* name) { return QLatin1Char('"') + QLatin1String(name) + QLatin1Char('"'); }

// Bit i stands for column i, so a table may have at most 64 columns. Both columns of `link_tags`
// present give 1 + 2 = 3. A column explicitly set to NULL counts as present; only an unset one is
// absent.
quint64 presentMask(const ColumnValues& values) {
    quint64 mask = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i])
            mask |= quint64(1) << i;
    }
    return mask;
}

// Compares SQL column names, not the C++ member names, since the primary key is listed by SQL
// name.
bool isKey(const TableDef& table, const ColumnDef& column) {
    return table.primaryKey.contains(QLatin1String(column.name));
}

// Runs before any SQL is built, and the exception carries all failures found together with the
// operation and table name.
void validate(const TableDef& table, const ColumnValues& values, bool inserting, const QString& operation) {
    auto failures = validateColumns(table, values, inserting);
    if (!failures.empty())
        throw InvalidDataError(operation + table.name, std::move(failures));
}

// Bound values of the present columns, in column order.
void appendPresent(const ColumnValues& values, SqlArgs& args) {
    // The SQL builders walk the columns in the same order, so the nth value here meets the nth "?"
    // of the statement.
    for (const auto& value : values) {
        if (value)
            args.push_back(*value);
    }
}

// For `link_tags` with mask 3 this gives INSERT INTO "link_tags" ("link_id", "tag_id") VALUES (?,
// ?).
QString insertSql(const TableDef& table, quint64 mask, bool orIgnore) {
    QStringList names;
    QStringList marks;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        if (mask & (quint64(1) << i)) {
            names << quoted(table.columns[i].name);
            marks << QStringLiteral("?");
        }
    }
    QString sql = (orIgnore ? QStringLiteral("INSERT OR IGNORE INTO \"") : QStringLiteral("INSERT INTO \"")) +
                  table.name + QLatin1Char('"');
    // An empty column list is not valid SQL, so a row with nothing present needs this form.
    if (names.isEmpty())
        return sql + QStringLiteral(" DEFAULT VALUES");
    return sql + QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
           marks.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The insert of insertSql() reading its values from the staged rows of a staged statement, in order.
QString stagedInsertSql(const TableDef& table, quint64 mask, bool orIgnore) {
    QStringList names;
    QStringList values;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        if (mask & (quint64(1) << i)) {
            names << quoted(table.columns[i].name);
            // Staged columns are numbered by position among the present ones, not by table index:
            // mask 5 (columns 0 and 2) reads c1 and c2.
            values << QStringLiteral("c%1").arg(values.size() + 1);
        }
    }
    // "WHERE true" keeps an upsert's ON CONFLICT from being read as a join constraint.
    return (orIgnore ? QStringLiteral("INSERT OR IGNORE INTO \"") : QStringLiteral("INSERT INTO \"")) +
           table.name + QStringLiteral("\" (") + names.join(QStringLiteral(", ")) + QStringLiteral(") SELECT ") +
           values.join(QStringLiteral(", ")) + QStringLiteral(" FROM temp.") + stagedRowsTable(int(values.size())) +
           QStringLiteral(" WHERE true ORDER BY rowid");
}

// Each step clears the lowest set bit, so 6 (binary 110) goes to 4 and then 0, which counts 2.
int presentCount(quint64 mask) {
    int count = 0;
    for (; mask; mask &= mask - 1)
        ++count;
    return count;
}

// The conflict target is the primary key alone, so a clash on another unique constraint still
// fails. With nothing to assign, as in an upsert of a `link_tags` pair, the existing row is left
// as it is.
QString conflictClause(const TableDef& table, const QStringList& assignments) {
    QStringList keys;
    for (const QString& key : table.primaryKey)
        keys << QLatin1Char('"') + key + QLatin1Char('"');
    QString sql = QStringLiteral(" ON CONFLICT (") + keys.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (assignments.isEmpty())
        return sql + QStringLiteral(" DO NOTHING");
    return sql + QStringLiteral(" DO UPDATE SET ") + assignments.join(QStringLiteral(", "));
}

// Assignments of a replacement: present columns take the new value (from `excluded` or a bound "?"),
// absent columns with an SQL default go back to it, other absent columns are left alone.
QStringList replaceAssignments(const TableDef& table, quint64 mask, bool fromExcluded) {
    QStringList assignments;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const ColumnDef& column = table.columns[i];
        // The key found the row, so it is already equal and needs no assignment.
        // replaceStatement() skips keys the same way when it binds values, which keeps the "?"
        // marks aligned.
        if (isKey(table, column))
            continue;
        if (mask & (quint64(1) << i))
            assignments << quoted(column.name) + QStringLiteral(" = ") +
                               (fromExcluded ? QStringLiteral("excluded.") + quoted(column.name) : QStringLiteral("?"));
        else if (column.sqlDefault)
            assignments << quoted(column.name) + QStringLiteral(" = ") + QLatin1String(column.sqlDefault);
    }
    return assignments;
}

// Unlike replaceAssignments(), absent columns are not mentioned at all, so their stored values
// survive even where an SQL default exists.
QStringList presentAssignments(const TableDef& table, quint64 mask, bool fromExcluded, bool skipKeys) {
    QStringList assignments;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const ColumnDef& column = table.columns[i];
        if (!(mask & (quint64(1) << i)) || (skipKeys && isKey(table, column)))
            continue;
        assignments << quoted(column.name) + QStringLiteral(" = ") +
                           (fromExcluded ? QStringLiteral("excluded.") + quoted(column.name) : QStringLiteral("?"));
    }
    return assignments;
}
} // namespace

TableAccess::TableAccess(const Clock& clock) : m_clock(clock) {}

// Resizes to the full column count first, so callers may index any column afterwards. A present
// value is never overwritten, not even an explicit NULL.
void TableAccess::fillClientDefaults(const TableDef& table, ColumnValues& values) const {
    values.resize(table.columns.size());
    std::optional<SqlValue> now;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        if (values[i])
            continue;
        switch (table.columns[i].clientDefault) {
        case ClientDefault::None:
            break;
        case ClientDefault::Uuid:
            values[i] = QUuid::createUuid().toString(QUuid::WithoutBraces);
            break;
        case ClientDefault::Now:
            // The clock is read at most once per row, so `created_at` and `updated_at` of a new
            // link are exactly equal.
            if (!now)
                now = toSqlValue(m_clock.now());
            values[i] = *now;
            break;
        }
    }
}

// An insert of both `link_tags` columns has the key link_tags/0/3/0. Everything that changes the
// text must be in the key, because `build` runs only on a miss. Statements copied from one entry
// share its character buffer, and coalesceRows() relies on that to recognise them.
const QString& TableAccess::cachedSql(const TableDef& table, int operation, quint64 mask, quint64 secondMask,
                                      const std::function<QString()>& build,
                                      const std::function<QString()>& buildStaged) {
    const QString key = table.name + QLatin1Char('/') + QString::number(operation) + QLatin1Char('/') +
                        QString::number(mask, 16) + QLatin1Char('/') + QString::number(secondMask, 16);
    auto it = m_sqlCache.find(key);
    if (it == m_sqlCache.end()) {
        it = m_sqlCache.insert(key, build());
        // Staged forms are looked up by the plain SQL text. A mask of 0 gets none, since
        // stagedInsertSql() would then produce an empty column list.
        if (buildStaged && mask != 0)
            m_stagedSql.insert(*it, StagedForm{buildStaged(), presentCount(mask)});
    }
    return *it;
}

namespace {
// The value of a column's SQL default when it is a plain literal (a number or a quoted text); empty when
// it is anything else.
std::optional<SqlValue> literalDefault(const char* sqlDefault) {
    // 'manual' in quotes gives the text manual and 0 gives the number 0. An expression such as
    // CURRENT_TIMESTAMP, or a text with a quote inside, gives nothing, as its value cannot be read
    // off directly.
    const QString text = QString::fromLatin1(sqlDefault);
    if (text.size() >= 2 && text.startsWith(QLatin1Char('\'')) && text.endsWith(QLatin1Char('\'')) &&
        !text.mid(1, text.size() - 2).contains(QLatin1Char('\'')))
        return SqlValue(text.mid(1, text.size() - 2));
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    if (ok)
        return SqlValue(number);
    return std::nullopt;
}
} // namespace

// Predicts whether a replacement would alter the stored row, following the rules of
// replaceAssignments(). Absent columns without a default are not compared because the replacement
// leaves them alone. `ignoredColumn` is a column index whose difference does not count; an index
// outside the table, such as -1, ignores none.
bool TableAccess::replacementChanges(const TableDef& table, const ColumnValues& values, const SqlArgs& stored,
                                     int ignoredColumn) {
    // Values and stored columns are paired by index, so a partial row would compare the wrong
    // columns.
    if (stored.size() != table.columns.size())
        throw ProgrammingError("A stored row must give every column of " + table.name.toStdString());
    for (size_t i = 0; i < table.columns.size(); ++i) {
        if (int(i) == ignoredColumn)
            continue;
        const ColumnDef& column = table.columns[i];
        if (i < values.size() && values[i]) {
            if (*values[i] != stored[i])
                return true;
        } else if (column.sqlDefault && !isKey(table, column)) {
            // An absent column with a default goes back to it.
            const std::optional<SqlValue> reset = literalDefault(column.sqlDefault);
            // A default that is not a plain literal cannot be compared here, so it counts as a
            // change: the answer may be a needless true, but not a wrong false.
            if (!reset || *reset != stored[i])
                return true;
        }
    }
    return false;
}

// Only neighbours are merged, so the overall order of writes stays the same. Equal text in
// separate buffers merely misses a merge.
std::vector<SqlStatement> TableAccess::coalesceRows(std::vector<SqlStatement> statements) const {
    std::vector<SqlStatement> out;
    out.reserve(statements.size());
    size_t i = 0;
    while (i < statements.size()) {
        // A run shares the very text of its shape (the cache's), so comparing addresses finds it.
        size_t end = i + 1;
        while (end < statements.size() && statements[end].stagedColumns == 0 &&
               statements[end].sql.constData() == statements[i].sql.constData() &&
               statements[end].sql.size() == statements[i].sql.size())
            ++end;
        // A run of one gains nothing from staging, and a statement that is already staged must not
        // be staged again.
        const auto staged = end - i > 1 && statements[i].stagedColumns == 0 ? m_stagedSql.constFind(statements[i].sql)
                                                                              : m_stagedSql.constEnd();
        bool fits = staged != m_stagedSql.constEnd();
        // Staged values are cut into rows purely by count, so one statement with too many or too
        // few would shift all rows after it.
        for (size_t k = i; fits && k < end; ++k)
            fits = statements[k].args.size() == size_t(staged->columns);
        // The whole run is passed on unchanged, and `i` ends at `end`, so the outer loop moves on.
        if (!fits) {
            for (; i < end; ++i)
                out.push_back(std::move(statements[i]));
            continue;
        }
        // Rows are laid end to end in one argument list: three `link_tags` inserts of 2 values
        // become one statement with 6 values and 2 staged columns.
        SqlStatement run{staged->sql, {}, staged->columns};
        run.args.reserve((end - i) * size_t(staged->columns));
        for (; i < end; ++i)
            std::move(statements[i].args.begin(), statements[i].args.end(), std::back_inserter(run.args));
        out.push_back(std::move(run));
    }
    return out;
}

// Validation sees the values as the caller gave them; the mask is taken after the defaults are
// filled, so generated ids and times are part of the INSERT.
SqlStatement TableAccess::insertStatement(const TableDef& table, ColumnValues values, InsertMode mode) {
    validate(table, values, true, QStringLiteral("insert into "));
    fillClientDefaults(table, values);
    const quint64 mask = presentMask(values);
    const bool orIgnore = mode == InsertMode::OrIgnore;
    SqlStatement statement{cachedSql(
                               table, orIgnore ? InsertOrIgnore : Insert, mask, 0,
                               [&] { return insertSql(table, mask, orIgnore); },
                               [&] { return stagedInsertSql(table, mask, orIgnore); }),
                           {}};
    statement.args.reserve(table.columns.size());
    appendPresent(values, statement.args);
    return statement;
}

// Inserts the row or, when its primary key exists, updates it: with the `updateWith` values if
// given, else with the caller's own columns.
SqlStatement TableAccess::upsertStatement(const TableDef& table, ColumnValues values,
                                          std::optional<ColumnValues> updateWith) {
    validate(table, values, true, QStringLiteral("upsert into "));
    // Must be taken before the defaults are filled. A link given as `id` and `title` inserts
    // `created_at` and `updated_at` too, but on conflict only `title` is written, so the creation
    // time of the stored row survives.
    const quint64 givenMask = presentMask(values);
    fillClientDefaults(table, values);
    const quint64 mask = presentMask(values);
    SqlStatement statement;
    if (updateWith) {
        validate(table, *updateWith, false, QStringLiteral("upsert into "));
        const quint64 updateMask = presentMask(*updateWith);
        // The update values are bound separately instead of read from `excluded`, so they follow
        // the insert values in the arguments. No staged form is registered, and such statements
        // stay single.
        statement.sql = cachedSql(table, UpsertWith, mask, updateMask, [&] {
            return insertSql(table, mask, false) + conflictClause(table, presentAssignments(table, updateMask, false, false));
        });
        appendPresent(values, statement.args);
        appendPresent(*updateWith, statement.args);
        return statement;
    }
    // Only the columns the caller gave are updated on conflict; filled-in client defaults apply to new rows.
    statement.sql = cachedSql(
        table, Upsert, mask, givenMask,
        [&] {
            return insertSql(table, mask, false) +
                   conflictClause(table, presentAssignments(table, givenMask, true, true));
        },
        [&] {
            return stagedInsertSql(table, mask, false) +
                   conflictClause(table, presentAssignments(table, givenMask, true, true));
        });
    appendPresent(values, statement.args);
    return statement;
}

// On conflict, absent columns return to their SQL defaults, which upsertStatement() does not do. A
// link given as `id` and `title` gets the new title and `version` 1, but keeps `created_at`, which
// has no SQL default.
SqlStatement TableAccess::replaceUpsertStatement(const TableDef& table, ColumnValues values) {
    validate(table, values, true, QStringLiteral("replace in "));
    // Both masks go into the cache key: a `created_at` the caller gave and one filled in lead to
    // the same insert columns but to different updates.
    const quint64 givenMask = presentMask(values);
    fillClientDefaults(table, values);
    const quint64 mask = presentMask(values);
    SqlStatement statement{cachedSql(
                               table, ReplaceUpsert, mask, givenMask,
                               [&] {
                                   return insertSql(table, mask, false) +
                                          conflictClause(table, replaceAssignments(table, givenMask, true));
                               },
                               [&] {
                                   return stagedInsertSql(table, mask, false) +
                                          conflictClause(table, replaceAssignments(table, givenMask, true));
                               }),
                           {}};
    appendPresent(values, statement.args);
    return statement;
}

// A plain UPDATE by primary key that never creates a row, so client defaults are not filled in.
SqlStatement TableAccess::replaceStatement(const TableDef& table, ColumnValues values) {
    validate(table, values, true, QStringLiteral("replace in "));
    values.resize(table.columns.size());
    SqlArgs keyArgs;
    QStringList keyTerms;
    for (const QString& key : table.primaryKey) {
        const auto& value = values[size_t(table.indexOf(key))];
        // Without the complete key the WHERE clause could not single out one row.
        if (!value)
            throw ProgrammingError(("A replacement needs the primary key column " + key + " of " + table.name)
                                       .toStdString());
        keyArgs.push_back(*value);
        keyTerms << QLatin1Char('"') + key + QStringLiteral("\" = ?");
    }
    const quint64 mask = presentMask(values);
    SqlStatement statement;
    // The key terms need no place in the cache key, as they depend on the table's primary key
    // alone.
    statement.sql = cachedSql(table, Replace, mask, 0, [&] {
        QStringList assignments = replaceAssignments(table, mask, false);
        if (assignments.isEmpty()) // a key-only table: the row is found or not, nothing else to write
            assignments << QLatin1Char('"') + table.primaryKey.first() + QStringLiteral("\" = \"") +
                               table.primaryKey.first() + QLatin1Char('"');
        return QStringLiteral("UPDATE \"") + table.name + QStringLiteral("\" SET ") +
               assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + keyTerms.join(QStringLiteral(" AND "));
    });
    // The SET marks come before those of the WHERE clause, so the key values are held back and
    // appended last, in primary key order.
    for (size_t i = 0; i < table.columns.size(); ++i) {
        if (values[i] && !isKey(table, table.columns[i]))
            statement.args.push_back(*values[i]);
    }
    statement.args.insert(statement.args.end(), keyArgs.begin(), keyArgs.end());
    return statement;
}

// Gives nothing when no column is present, since an UPDATE needs at least one assignment. An empty
// `where` updates every row of the table. The text is not cached, because the condition is
// free-form.
std::optional<SqlStatement> TableAccess::updateStatement(const TableDef& table, const ColumnValues& values,
                                                         const QString& where, const SqlArgs& whereArgs) {
    validate(table, values, false, QStringLiteral("update of "));
    const quint64 mask = presentMask(values);
    if (mask == 0)
        return std::nullopt;
    SqlStatement statement;
    statement.sql = QStringLiteral("UPDATE \"") + table.name + QStringLiteral("\" SET ") +
                    presentAssignments(table, mask, false, false).join(QStringLiteral(", ")) +
                    (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
    // `whereArgs` must follow the order of the "?" marks in `where`, which come after those of the
    // assignments.
    appendPresent(values, statement.args);
    statement.args.insert(statement.args.end(), whereArgs.begin(), whereArgs.end());
    return statement;
}

QCoro::Task<qint64> TableAccess::runForRowId(QueryExecutor& executor, SqlStatement statement) {
    const SqlResult result = co_await executor.run(std::move(statement));
    co_return result.lastInsertRowId();
}

// No statement means nothing to write, so the result is 0 without a call to the executor.
QCoro::Task<qint64> TableAccess::runForChanges(QueryExecutor& executor, std::optional<SqlStatement> statement) {
    if (!statement)
        co_return 0;
    const SqlResult result = co_await executor.run(std::move(*statement));
    co_return result.changes();
}

// SQLite counts a row matched by an UPDATE even if its values stay the same, so this also works
// for the self-assignment replaceStatement() uses on key-only tables.
QCoro::Task<bool> TableAccess::runForFound(QueryExecutor& executor, SqlStatement statement) {
    const SqlResult result = co_await executor.run(std::move(statement));
    co_return result.changes() > 0;
}

// Drops the empty entries updateStatement() may give and sends the rest as one batch in their
// given order; with nothing left, the executor is not called.
QCoro::Task<void> TableAccess::runAll(QueryExecutor& executor, std::vector<std::optional<SqlStatement>> statements) {
    std::vector<SqlStatement> batch;
    batch.reserve(statements.size());
    for (auto& statement : statements) {
        if (statement)
            batch.push_back(std::move(*statement));
    }
    if (!batch.empty())
        co_await executor.runBatch(std::move(batch));
}

} // namespace qm
