/*
 * Runs SQL on one SQLite connection and records which tables its writes touch. execute() takes a
 * prepared statement from prepare(), binds the arguments, reads all rows into an SqlResult and
 * resets the statement, so no cursor stays open between calls. executeStaged() and executeBatch()
 * wrap several such runs in a transaction unless the caller already has one. SQLite calls
 * onUpdate() while rows change and authorize() while it compiles a statement; the changes gather
 * until takeUpdates() collects them. open() must come first, and prepare() refuses to work after
 * close().
 */
#include "data/database/connection/sqlite_session.h"

#include "core/errors/programming_error.h"
#include "data/database/connection/database_error.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstring>

namespace qm {

// A prepared statement: finalized when destroyed, reset and unbound after every use.
class SqliteSession::Statement {
public:
    Statement(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    // Finalizing null does nothing, so prepare() can wrap its handle before checking it.
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return m_stmt; }
    // Value of the use counter when prepare() last returned this statement; the cache evicts the
    // entry with the smallest one.
    quint64 lastUse = 0;

private:
    sqlite3_stmt* m_stmt;
};

namespace {

// Resets a statement when the execution that used it ends, also by an exception.
class ResetGuard {
public:
    explicit ResetGuard(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    ~ResetGuard() {
        // The return code only repeats the failure of the last step, which fail() has already
        // turned into an exception, so it is ignored.
        sqlite3_reset(m_stmt);
        // A reset keeps the bindings; clearing them frees SQLite's copies of long texts and blobs
        // while the statement waits in the cache.
        sqlite3_clear_bindings(m_stmt);
    }

private:
    sqlite3_stmt* m_stmt;
};

SqlValue readColumn(sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, column);
    case SQLITE_TEXT: {
        // The text must be fetched before its size: this call may convert the value to UTF-8, and
        // sqlite3_column_bytes() then counts the bytes of that form.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        return QString::fromUtf8(text, sqlite3_column_bytes(stmt, column));
    }
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
        return QByteArray(data, sqlite3_column_bytes(stmt, column));
    }
    default:
        return std::monostate{};
    }
}

// Returns SQLite's result code and leaves throwing to the caller, who knows the statement text.
// `index` starts at 1, as SQLite counts parameters. Only the monostate binds NULL; a null QString
// binds as empty text.
int bindValue(sqlite3_stmt* stmt, int index, const SqlValue& value) {
    struct Binder {
        sqlite3_stmt* stmt;
        int index;
        int operator()(std::monostate) const { return sqlite3_bind_null(stmt, index); }
        int operator()(qint64 v) const { return sqlite3_bind_int64(stmt, index, v); }
        int operator()(double v) const { return sqlite3_bind_double(stmt, index, v); }
        int operator()(const QString& v) const {
            // `utf8` is gone when this call returns, so SQLITE_TRANSIENT is needed to make SQLite
            // take its own copy.
            const QByteArray utf8 = v.toUtf8();
            return sqlite3_bind_text64(stmt, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                                       SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        int operator()(const QByteArray& v) const {
            return sqlite3_bind_blob64(stmt, index, v.constData(), sqlite3_uint64(v.size()),
                                       SQLITE_TRANSIENT);
        }
    };
    return std::visit(Binder{stmt, index}, value);
}

// Tells whether the text after the first statement holds nothing more. A trailing "; " is blank,
// but a trailing "-- done" is not, so prepare() rejects it.
bool isBlank(const char* text) {
    for (; *text; ++text) {
        if (*text != ' ' && *text != '\n' && *text != '\t' && *text != '\r' && *text != ';')
            return false;
    }
    return true;
}

} // namespace

SqliteSession::SqliteSession() = default;

SqliteSession::~SqliteSession() {
    close();
}

// SQLITE_DETERMINISTIC allows the function in indexes, and SQLITE_INNOCUOUS allows it in triggers
// and views even with the trusted_schema setting off.
int SqliteSession::registerFunctions(sqlite3* db) {
    return sqlite3_create_function_v2(db, kLowerFunction, 1,
                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                      &SqliteSession::lowerFunction, nullptr, nullptr, nullptr);
}

int SqliteSession::open(const QString& path) {
    if (m_db)
        throw ProgrammingError("SqliteSession::open called twice");
    // SQLite creates a missing file but not its folders. A folder that could not be made shows up
    // as a failure of the open below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually returns a handle even when opening fails; it holds the more exact message
        // and must still be closed.
        const QString reason = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw DatabaseOpenError(DatabaseOpenError::Kind::CannotOpen,
                                QStringLiteral("Cannot open the database at %1: %2").arg(path, reason));
    }
    m_db = db;
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    // The callbacks keep `this` as a raw pointer, so the session must stay at its address while
    // the connection is open.
    sqlite3_update_hook(m_db, &SqliteSession::onUpdate, this);
    sqlite3_set_authorizer(m_db, &SqliteSession::authorize, this);
    if (registerFunctions(m_db) != SQLITE_OK) {
        const QString reason = QString::fromUtf8(sqlite3_errmsg(m_db));
        close();
        throw DatabaseOpenError(DatabaseOpenError::Kind::CannotOpen,
                                QStringLiteral("Cannot prepare the database at %1: %2").arg(path, reason));
    }
    try {
        // Opening does not yet read the file's header; this first query does, so a file that is
        // not a database is found here. A new file answers 0.
        return int(std::get<qint64>(execute({QStringLiteral("PRAGMA user_version"), {}}).scalar()));
    } catch (const SqlError& error) {
        close();
        if (error.code() == SQLITE_NOTADB)
            throw DatabaseOpenError(DatabaseOpenError::Kind::NotADatabase,
                                    QStringLiteral("The file at %1 is not a Quillmere database; it was left "
                                                   "unchanged")
                                        .arg(path));
        throw DatabaseOpenError(
            DatabaseOpenError::Kind::CannotOpen,
            QStringLiteral("Cannot read the database at %1: %2").arg(path, error.message()));
    }
}

void SqliteSession::enableWal() {
    const SqlResult mode = execute({QStringLiteral("PRAGMA journal_mode = WAL"), {}});
    // A file system without shared memory stays in its journal mode; that is still correct, and keeps the
    // full sync of every commit.
    const bool wal = !mode.isEmpty() && std::holds_alternative<QString>(mode.scalar()) &&
                     std::get<QString>(mode.scalar()).compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    if (!wal)
        return;
    // In WAL mode a commit that skips its fsync is still atomic and survives a crash of the process; only
    // a power loss may drop the latest commits, never corrupt the file. Commits then cost no disk flush.
    execute({QStringLiteral("PRAGMA synchronous = NORMAL"), {}});
}

void SqliteSession::close() {
    // The recent entries share ownership of their statements, so clearing the cache alone would
    // leave some of them unfinalized.
    for (Recent& recent : m_recent)
        recent = Recent{};
    m_cache.clear(); // finalizes every cached statement before the connection goes
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

// Asks SQLite instead of keeping a flag, so the answer stays right when SQLite itself ends a
// transaction after a severe error. False once closed.
bool SqliteSession::inTransaction() const {
    return m_db && !sqlite3_get_autocommit(m_db);
}

// Must run right after the failing call, before another call on the connection replaces the error.
// The primary code is the low byte of the extended one: SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067
// & 0xff is 19, SQLITE_CONSTRAINT.
void SqliteSession::fail(const QString& context) const {
    const int extended = sqlite3_extended_errcode(m_db);
    throw SqlError(QString::fromUtf8(sqlite3_errmsg(m_db)) + QStringLiteral(" (code ") +
                       QString::number(extended) + QStringLiteral(") while running: ") + context,
                   extended & 0xff, extended);
}

// Searches the recent entries by address, which needs no hashing, then m_cache by content, and
// compiles only when both miss. Either hit renews lastUse, so a statement found through the recent
// entries does not look idle to the eviction.
std::shared_ptr<SqliteSession::Statement> SqliteSession::prepare(const QString& sql) {
    if (!m_db)
        throw DatabaseError(QStringLiteral("The database connection is closed"));
    // The same text data (kept alive by the entry) can only hold the same text.
    for (const Recent& recent : m_recent) {
        if (recent.statement && recent.sql.constData() == sql.constData() && recent.sql.size() == sql.size()) {
            recent.statement->lastUse = ++m_useCounter;
            return recent.statement;
        }
    }
    auto remember = [this, &sql](const std::shared_ptr<Statement>& statement) {
        // Slots are overwritten in turn. An entry keeps its statement usable even after the cache
        // has evicted it.
        m_recent[m_recentNext] = Recent{sql, statement};
        m_recentNext = (m_recentNext + 1) % kRecentCount;
    };
    if (auto it = m_cache.find(sql); it != m_cache.end()) {
        (*it)->lastUse = ++m_useCounter;
        remember(*it);
        return *it;
    }
    const QByteArray utf8 = sql.toUtf8();
    // A DROP whose compilation failed before its SQLITE_DELETE request would otherwise leave the
    // flag set for this statement.
    m_preparingDrop = false;
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                           &tail) != SQLITE_OK)
        fail(sql);
    // Wrapped before the check so that the throw finalizes it. The handle is null for text with
    // only blanks or comments; "SELECT 1; SELECT 2" compiles the first part and leaves " SELECT 2"
    // as the tail.
    auto statement = std::make_shared<Statement>(stmt);
    if (!stmt || (tail && !isBlank(tail)))
        throw ProgrammingError("Exactly one SQL statement per call is supported: " + sql.toStdString());
    if (m_cache.size() >= kStatementCacheSize) {
        auto oldest = m_cache.begin();
        for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
            if ((*it)->lastUse < (*oldest)->lastUse)
                oldest = it;
        }
        m_cache.erase(oldest);
    }
    statement->lastUse = ++m_useCounter;
    m_cache.insert(sql, statement);
    remember(statement);
    return statement;
}

SqlResult SqliteSession::executeStaged(const SqlStatement& statement) {
    // execute() comes here only with a width above 0. With width 3, 6 values are two rows and 7
    // values throw before any SQL runs; no values are zero rows, and the statement still runs over
    // the empty table.
    const int width = statement.stagedColumns;
    if (statement.args.size() % size_t(width) != 0)
        throw ProgrammingError(QStringLiteral("Staged rows of %1 values, got %2 values: %3")
                                   .arg(width)
                                   .arg(statement.args.size())
                                   .arg(statement.sql)
                                   .toStdString());
    // Built once per width, so later runs pass the same string data and prepare() can match it by
    // address. Width 2 gives "INSERT INTO temp.staged_rows_2 VALUES (?, ?)".
    auto texts = m_stagedTexts.find(width);
    if (texts == m_stagedTexts.end()) {
        const QString table = QStringLiteral("temp.") + stagedRowsTable(width);
        QStringList columns;
        QStringList marks;
        for (int i = 1; i <= width; ++i) {
            columns << QStringLiteral("c%1").arg(i);
            marks << QStringLiteral("?");
        }
        texts = m_stagedTexts.insert(
            width, StagedTexts{QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS %1 (%2)")
                                   .arg(stagedRowsTable(width), columns.join(QStringLiteral(", "))),
                               QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, marks.join(QStringLiteral(", "))),
                               QStringLiteral("DELETE FROM %1").arg(table)});
    }
    // One transaction for the whole (unless the caller has one open): the staged rows are not each a
    // commit of their own, and a failure leaves nothing staged.
    const bool ownTransaction = !inTransaction();
    // IMMEDIATE takes the write lock now, so a wait for another writer happens before any row is
    // staged. It stands outside the try because a failed BEGIN leaves nothing to roll back.
    if (ownTransaction)
        execute({QStringLiteral("BEGIN IMMEDIATE"), {}});
    try {
        SqlResult result = runStaged(statement, *texts);
        if (ownTransaction)
            execute({QStringLiteral("COMMIT"), {}});
        return result;
    } catch (...) {
        if (ownTransaction)
            rollbackIfActive();
        throw;
    }
}

SqlResult SqliteSession::runStaged(const SqlStatement& statement, const StagedTexts& texts) {
    const int width = statement.stagedColumns;
    // Created (again) each time: a rolled-back transaction also takes back the table it created. Emptied
    // first too, in case a failed run inside the caller's transaction was not rolled back.
    execute({texts.create, {}});
    execute({texts.clear, {}});
    {
        // The inner block ends the use of the insert statement, and resets it, before the caller's
        // statement runs.
        const std::shared_ptr<Statement> prepared = prepare(texts.insert);
        sqlite3_stmt* stmt = prepared->get();
        ResetGuard reset(stmt);
        for (size_t row = 0; row < statement.args.size(); row += size_t(width)) {
            for (int i = 0; i < width; ++i) {
                // With width 2, args[2] and args[3] are the second row and bind to parameters 1
                // and 2. A failure names the caller's statement, not the internal INSERT.
                if (bindValue(stmt, i + 1, statement.args[row + size_t(i)]) != SQLITE_OK)
                    fail(statement.sql);
            }
            if (sqlite3_step(stmt) != SQLITE_DONE)
                fail(statement.sql);
            // SQLite refuses new bindings on a stepped statement until it is reset; the next row
            // then overwrites every old value.
            sqlite3_reset(stmt);
        }
    }
    // The result is taken before the table is emptied, so changes() counts the caller's rows and
    // not those of the DELETE.
    SqlResult result = execute({statement.sql, {}});
    execute({texts.clear, {}});
    return result;
}

SqlResult SqliteSession::execute(const SqlStatement& statement) {
    if (statement.stagedColumns > 0)
        return executeStaged(statement);
    const std::shared_ptr<Statement> prepared = prepare(statement.sql);
    sqlite3_stmt* stmt = prepared->get();
    ResetGuard reset(stmt);
    const int expected = sqlite3_bind_parameter_count(stmt);
    // SQLite would treat a missing argument as NULL without an error, so the count is checked
    // here.
    if (expected != int(statement.args.size()))
        throw ProgrammingError(QStringLiteral("Statement expects %1 arguments, got %2: %3")
                                   .arg(expected)
                                   .arg(statement.args.size())
                                   .arg(statement.sql)
                                   .toStdString());
    for (int i = 0; i < expected; ++i) {
        if (bindValue(stmt, i + 1, statement.args[size_t(i)]) != SQLITE_OK)
            fail(statement.sql);
    }
    const int columnCount = sqlite3_column_count(stmt);
    QStringList columns;
    columns.reserve(columnCount);
    for (int i = 0; i < columnCount; ++i)
        columns << QString::fromUtf8(sqlite3_column_name(stmt, i));
    std::vector<SqlValue> cells;
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            fail(statement.sql);
        for (int i = 0; i < columnCount; ++i)
            cells.push_back(readColumn(stmt, i));
    }
    // SQLite keeps the count of the latest write, so a plain SELECT would report an earlier
    // statement's changes; it gets 0 instead.
    const bool writes = !sqlite3_stmt_readonly(stmt);
    return SqlResult(std::move(columns), std::move(cells), writes ? sqlite3_changes64(m_db) : 0,
                     sqlite3_last_insert_rowid(m_db));
}

std::vector<SqlResult> SqliteSession::executeBatch(const std::vector<SqlStatement>& statements) {
    std::vector<SqlResult> results;
    results.reserve(statements.size());
    // A single statement is already atomic by itself. Inside a caller's transaction no BEGIN is
    // sent, and a failure leaves the rollback to the caller.
    const bool ownTransaction = statements.size() > 1 && !inTransaction();
    if (ownTransaction)
        execute({QStringLiteral("BEGIN IMMEDIATE"), {}});
    try {
        for (const auto& statement : statements)
            results.push_back(execute(statement));
        // Inside the try because a COMMIT that fails can leave the transaction open, and it must
        // then be rolled back.
        if (ownTransaction)
            execute({QStringLiteral("COMMIT"), {}});
    } catch (...) {
        if (ownTransaction)
            rollbackIfActive();
        throw;
    }
    return results;
}

// SQLite may already have rolled back by itself, hence the check. The direct sqlite3_exec() call
// does not throw, so the error being handled in the callers' catch blocks survives.
void SqliteSession::rollbackIfActive() {
    if (inTransaction())
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

TableUpdates SqliteSession::takeUpdates() {
    // Both containers must be emptied together: a pair left in m_seen would make onUpdate() skip
    // that table's next change.
    m_seen.clear();
    return std::exchange(m_updates, {});
}

void SqliteSession::onUpdate(void* self, int op, const char* database, const char* table, qint64) {
    auto* session = static_cast<SqliteSession*>(self);
    // Staged rows are this connection's scratch space, which nobody watches.
    if (std::strcmp(database, "temp") == 0 && std::strncmp(table, "staged_rows_", 12) == 0)
        return;
    // The hook runs once per changed row, so repeats are dropped by comparing raw bytes, without
    // building a QString: 1000 inserts into one table add one entry.
    for (const auto& [seenTable, seenOp] : session->m_seen) {
        if (seenOp == op && std::strcmp(seenTable.constData(), table) == 0)
            return;
    }
    session->m_seen.emplace_back(QByteArray(table), op);
    const UpdateKind kind = op == SQLITE_INSERT   ? UpdateKind::Insert
                            : op == SQLITE_DELETE ? UpdateKind::Delete
                                                  : UpdateKind::Update;
    session->m_updates.add(QString::fromUtf8(table), kind);
}

int SqliteSession::authorize(void* self, int action, const char* table, const char*, const char*,
                             const char*) {
    auto* session = static_cast<SqliteSession*>(self);
    switch (action) {
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_TEMP_VIEW:
        // Every DROP of a table or view asks for SQLITE_DELETE on it right after; answering IGNORE there
        // would turn the DROP into a no-op. The flag covers that one request only, so a later DELETE
        // (also one re-prepared after a schema change) is handled as below.
        session->m_preparingDrop = true;
        return SQLITE_OK;
    case SQLITE_DELETE:
        // DROP statements also ask for SQLITE_DELETE on SQLite's own schema table; IGNORE there
        // would cancel the DROP.
        if (!table || std::strncmp(table, "sqlite_", 7) == 0)
            return SQLITE_OK;
        if (std::exchange(session->m_preparingDrop, false))
            return SQLITE_OK;
        // "DELETE FROM t" without a WHERE clause would empty the table without calling the update hook;
        // answering IGNORE keeps the statement but makes SQLite delete row by row, so watchers of the
        // table still hear of it.
        return SQLITE_IGNORE;
    default:
        return SQLITE_OK;
    }
}

void SqliteSession::lowerFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    sqlite3_value* value = argv[0];
    if (sqlite3_value_type(value) != SQLITE_TEXT) {
        // NULL, numbers and blobs pass through unchanged, so NULL stays NULL.
        sqlite3_result_value(context, value);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    const int size = sqlite3_value_bytes(value);
    // Most stored texts are plain ASCII: fold those in place, without a round trip through UTF-16.
    QByteArray folded(text, size);
    bool ascii = true;
    for (char& c : folded) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    // Starts again from the original text, since the loop may have folded part of the copy: for
    // "ABÉ" it folds A and B, stops at É, and the whole text becomes "abé" here.
    if (!ascii)
        folded = QString::fromUtf8(text, size).toLower().toUtf8();
    sqlite3_result_text64(context, folded.constData(), sqlite3_uint64(folded.size()), SQLITE_TRANSIENT,
                          SQLITE_UTF8);
}

} // namespace qm
