#pragma once

#include "app/database_opener.h"

#include <memory>

namespace qm {

class AppDatabase;
class Clock;

// The container's handle on the application's own database file.
class AppDatabaseOpener final : public DatabaseOpener {
public:
    explicit AppDatabaseOpener(std::unique_ptr<AppDatabase> database);
    ~AppDatabaseOpener() override;

    // The database on "quillmere.db" in the documents folder; nothing touches the file before open().
    static std::unique_ptr<AppDatabaseOpener> production(const Clock& clock);

    QCoro::Task<void> open() override;
    QCoro::Task<void> close() override;
    AppDatabase* appDatabase() override { return m_database.get(); }

private:
    std::unique_ptr<AppDatabase> m_database;
};

} // namespace qm
