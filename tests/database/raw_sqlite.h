#pragma once

#include <QString>
#include <QStringList>

struct sqlite3;

namespace qmtest {

// Direct access to an SQLite file, independent of the application's layer: builds fixtures and
// inspects what the layer wrote.
class RawSqlite {
public:
    explicit RawSqlite(const QString& path);
    ~RawSqlite();
    RawSqlite(const RawSqlite&) = delete;
    RawSqlite& operator=(const RawSqlite&) = delete;

    // Runs a script of statements; fails the test on an error.
    void exec(const QString& sql);
    // Runs a script; returns SQLite's error message, empty on success.
    QString tryExec(const QString& sql);
    // Rows of a query, each as its column values joined by "|" (NULL reads "NULL").
    QStringList rows(const QString& sql);
    QString value(const QString& sql);
    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

// The schema of a file as SQLite reports it (table_xinfo, foreign keys, indexes with their columns),
// sorted, so that physical column order does not matter.
QStringList schemaDescription(const QString& path);

// The path of the test's database file.
QString testDbPath();

} // namespace qmtest
