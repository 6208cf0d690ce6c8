/*
 * Builds the texts of the database layer's exceptions. Each type hands its finished message to
 * DatabaseError, which stores it as UTF-8 in std::runtime_error, where message() reads it back.
 */
#include "data/database/connection/database_error.h"

namespace qm {

namespace {
QString validationMessage(const QString& operation, const std::vector<InvalidDataError::Failure>& failures) {
    QString text = QStringLiteral("Sorry, ") + operation + QStringLiteral(" cannot be used for that because: \n");
    for (const auto& failure : failures)
        text += QStringLiteral("• ") + failure.field + QStringLiteral(": ") + failure.message + QLatin1Char('\n');
    return text;
}
} // namespace

DatabaseError::DatabaseError(const QString& message) : std::runtime_error(message.toStdString()) {}

SqlError::SqlError(const QString& message, int code, int extendedCode)
    : DatabaseError(message), m_code(code), m_extendedCode(extendedCode) {}

// The base is initialized before m_failures, so validationMessage() reads the list before it is
// moved away.
InvalidDataError::InvalidDataError(const QString& operation, std::vector<Failure> failures)
    : DatabaseError(validationMessage(operation, failures)), m_failures(std::move(failures)) {}

DatabaseOpenError::DatabaseOpenError(Kind kind, const QString& message) : DatabaseError(message), m_kind(kind) {}

} // namespace qm
