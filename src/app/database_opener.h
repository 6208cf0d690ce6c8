#pragma once

#include <QCoroTask>

namespace qm {

class AppDatabase;

// The local database as the container owns it: opened (created or upgraded) during start-up and closed,
// awaited, when the application quits.
class DatabaseOpener {
public:
    virtual ~DatabaseOpener() = default;
    virtual QCoro::Task<void> open() = 0;
    virtual QCoro::Task<void> close() = 0;
    // The database itself, for the data-access objects; null for stand-ins in tests.
    virtual AppDatabase* appDatabase() { return nullptr; }
};

} // namespace qm
