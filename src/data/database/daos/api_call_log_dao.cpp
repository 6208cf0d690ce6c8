/*
 * Reads a link's logged calls through the current executor, so a copy bound to a transaction would
 * also see its uncommitted rows.
 */
#include "data/database/daos/api_call_log_dao.h"

#include "data/database/app_database.h"
#include "data/database/tables/table_access.h"

namespace qm {

QCoro::Task<std::vector<ApiCallLogEntry>> ApiCallLogDao::getLogsByLinkId(QString linkId) {
    QueryExecutor& db = executor();
    co_return co_await TableAccess::select<ApiCallLogTable>(
        db, QStringLiteral("SELECT * FROM api_call_log WHERE link_id = ? ORDER BY created_at DESC"),
        sqlArgs(linkId));
}

} // namespace qm
