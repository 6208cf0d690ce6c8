/*
 * Builds the `api_call_log` description once, on first use, from the shared column list, with `id`
 * as its whole primary key.
 */
#include "data/database/tables/api_call_log_table.h"

namespace qm {

const TableDef& ApiCallLogTable::definition() {
    static const TableDef table{QStringLiteral("api_call_log"), {QM_API_CALL_LOG_COLUMNS(QM_COLUMN_DEF)}, {QStringLiteral("id")}, {}};
    return table;
}

QM_IMPLEMENT_TABLE(ApiCallLogTable, ApiCallLogEntry, ApiCallLogCompanion, QM_API_CALL_LOG_COLUMNS)

} // namespace qm
