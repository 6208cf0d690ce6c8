/*
 * Describes `devices`, keyed by `id` alone, and implements its row types from the same column
 * list.
 */
#include "data/database/tables/devices_table.h"

namespace qm {

const TableDef& DevicesTable::definition() {
    static const TableDef table{QStringLiteral("devices"), {QM_DEVICES_COLUMNS(QM_COLUMN_DEF)}, {QStringLiteral("id")}, {}};
    return table;
}

QM_IMPLEMENT_TABLE(DevicesTable, DeviceEntry, DevicesCompanion, QM_DEVICES_COLUMNS)

} // namespace qm
