#include "app/app_database_opener.h"

#include "core/errors/app_exception.h"
#include "core/errors/error_text.h"
#include "data/database/app_database.h"

namespace qm {

AppDatabaseOpener::AppDatabaseOpener(std::unique_ptr<AppDatabase> database) : m_database(std::move(database)) {}

AppDatabaseOpener::~AppDatabaseOpener() = default;

std::unique_ptr<AppDatabaseOpener> AppDatabaseOpener::production(const Clock& clock) {
    return std::make_unique<AppDatabaseOpener>(AppDatabase::production(clock));
}

QCoro::Task<void> AppDatabaseOpener::open() {
    std::exception_ptr failure;
    try {
        co_await m_database->open();
    } catch (const std::runtime_error&) {
        // Expected failures (not a database, a newer schema, an upgrade that failed) reach the failure screen
        // with their reason; programming errors pass unchanged.
        failure = std::current_exception();
    }
    if (failure)
        throw DatabaseException(QStringLiteral("Failed to open database: ") + errorText(failure), failure);
}

QCoro::Task<void> AppDatabaseOpener::close() {
    co_await m_database->close();
}

} // namespace qm
