#pragma once

#include "data/database/connection/sql_value.h"

#include <QHash>
#include <QString>

#include <exception>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_context;
struct sqlite3_value;

namespace qm {

// What a batch sent to the connection came back with: its results or its error, and in both cases the
// tables it changed (a failed statement inside a transaction may still leave earlier changes behind).
struct BatchOutcome {
    std::vector<SqlResult> results;
    TableUpdates updates;
    std::exception_ptr error;
};

// One SQLite connection and its prepared-statement cache. Not thread-safe: it is owned and used by the
// background connection's worker thread only (see BackgroundConnection).
class SqliteSession {
public:
    // How long a statement waits for another process's lock before failing with SQLITE_BUSY.
    static constexpr int kBusyTimeoutMs = 5000;
    static constexpr int kStatementCacheSize = 64;
    // An SQL function of one argument registered on every connection: text lower-cased exactly as
    // QString::toLower() does it (every script), other values unchanged. SQL's LOWER, LIKE and NOCASE
    // fold only A-Z, so a comparison with a text the application lower-cased must fold the stored side
    // with this. The search index's triggers use it too: any SQLite reads the file, but a connection that
    // writes links or tags must register it (registerFunctions).
    static constexpr const char* kLowerFunction = "app_lower";
    // Registers the application's SQL functions on a connection; gives SQLite's result code.
    static int registerFunctions(sqlite3* db);

    SqliteSession();
    ~SqliteSession();
    SqliteSession(const SqliteSession&) = delete;
    SqliteSession& operator=(const SqliteSession&) = delete;

    // Opens (creating when missing) the file and reads its user_version; throws DatabaseOpenError
    // (NotADatabase, CannotOpen). Nothing in the file is written.
    int open(const QString& path);
    // Switches the journal to WAL (then commits skip their fsync: synchronous = NORMAL). It rewrites the
    // file header, so it comes after a successful upgrade.
    void enableWal();
    void close();
    bool isOpen() const { return m_db != nullptr; }
    bool inTransaction() const;

    // Runs one statement (prepared once and cached by its text) and collects its rows.
    SqlResult execute(const SqlStatement& statement);
    // Runs statements in order; outside a transaction they run inside one of their own (all or nothing).
    std::vector<SqlResult> executeBatch(const std::vector<SqlStatement>& statements);
    // Rolls back the open transaction, if SQLite has not already done so.
    void rollbackIfActive();

    // Tables changed since the last call (collected by the update hook).
    TableUpdates takeUpdates();

private:
    class Statement;
    std::shared_ptr<Statement> prepare(const QString& sql);
    SqlResult executeStaged(const SqlStatement& statement);
    struct StagedTexts;
    SqlResult runStaged(const SqlStatement& statement, const StagedTexts& texts);
    [[noreturn]] void fail(const QString& context) const;
    static void onUpdate(void* self, int op, const char* database, const char* table, qint64 rowid);
    static int authorize(void* self, int action, const char* arg1, const char*, const char*, const char*);
    static void lowerFunction(sqlite3_context* context, int argc, sqlite3_value** argv);

    sqlite3* m_db = nullptr;
    QHash<QString, std::shared_ptr<Statement>> m_cache;
    // The statements used last, by the text they were asked for: a bulk write sends the same (shared) text
    // for every row, and finding it by its address spares hashing and comparing a long text each time.
    struct Recent {
        QString sql;
        std::shared_ptr<Statement> statement;
    };
    static constexpr int kRecentCount = 4;
    Recent m_recent[kRecentCount];
    int m_recentNext = 0;
    // Per width of a staged statement: the texts that create, fill and empty its table.
    struct StagedTexts {
        QString create;
        QString insert;
        QString clear;
    };
    QHash<int, StagedTexts> m_stagedTexts;
    quint64 m_useCounter = 0;
    TableUpdates m_updates;
    // The (table, operation) pairs already reported since the last takeUpdates(): a bulk write through
    // triggers alternates between a few tables for every row, and each name is decoded only once.
    std::vector<std::pair<QByteArray, int>> m_seen;
    bool m_preparingDrop = false;
};

} // namespace qm
