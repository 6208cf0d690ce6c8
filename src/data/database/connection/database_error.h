#pragma once

#include <QString>

#include <stdexcept>
#include <utility>
#include <vector>

namespace qm {

// Failures of the local database layer. These are expected failures (std::runtime_error): the
// repositories wrap them into DatabaseException with a message that names their operation.
// Programming errors of callers (such as a statement bound to the wrong number of arguments) are
// qm::ProgrammingError instead and are never wrapped. A single-row read that finds several rows is a
// fault of the stored data and so a DatabaseError.
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// SQLite refused or failed a statement. `code` is the primary result code, `extendedCode` the extended one
// (for example SQLITE_CONSTRAINT_UNIQUE). The message holds SQLite's text and the statement, never the
// bound values.
class SqlError : public DatabaseError {
public:
    SqlError(const QString& message, int code, int extendedCode);
    int code() const { return m_code; }
    int extendedCode() const { return m_extendedCode; }

private:
    int m_code;
    int m_extendedCode;
};

// A typed write whose partial row failed validation; raised before any SQL runs.
// The message names the operation and each failing column with its reason, never the row's values:
//   "Sorry, insert into links cannot be used for that because: \n• title: Must at least be 1 characters long.\n"
class InvalidDataError : public DatabaseError {
public:
    struct Failure {
        QString field;   // the column's field name (lowerCamelCase), e.g. "title"
        QString message; // e.g. "Must at least be 1 characters long."
    };
    InvalidDataError(const QString& operation, std::vector<Failure> failures);
    const std::vector<Failure>& failures() const { return m_failures; }

private:
    std::vector<Failure> m_failures;
};

// The database file could not be opened as the application's database. The file is left as it was.
class DatabaseOpenError : public DatabaseError {
public:
    enum class Kind {
        NotADatabase,  // the file exists but is not an SQLite database (or is encrypted/corrupt)
        NewerVersion,  // the file's schema version is newer than this application understands
        CannotOpen,    // SQLite could not open or create the file
    };
    DatabaseOpenError(Kind kind, const QString& message);
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

} // namespace qm
