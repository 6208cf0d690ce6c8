#pragma once

#include "data/database/daos/dao_base.h"
#include "data/database/tables/devices_table.h"

namespace qm {

// Access to the table `devices` for code that works on it directly; it has no queries of its own.
class DevicesDao : public DaoBase {
public:
    explicit DevicesDao(AppDatabase& database) : DaoBase(database) {}

    const TableDef& devices() const { return DevicesTable::definition(); }
};

} // namespace qm
