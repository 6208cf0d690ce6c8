#pragma once

#include <QCoroTask>

namespace qm {

// The local database as the container owns it: opened (created or upgraded) during start-up and closed,
// awaited, when the application quits.
class DatabaseOpener {
public:
    virtual ~DatabaseOpener() = default;
    virtual QCoro::Task<void> open() = 0;
    virtual QCoro::Task<void> close() = 0;
};

} // namespace qm
