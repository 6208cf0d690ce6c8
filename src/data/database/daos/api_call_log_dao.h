#pragma once

#include "data/database/daos/dao_base.h"
#include "data/database/tables/api_call_log_table.h"

#include <QCoroTask>
#include <QString>

#include <vector>

namespace qm {

// Reads of the per-link log of processing calls.
class ApiCallLogDao : public DaoBase {
public:
    explicit ApiCallLogDao(AppDatabase& database) : DaoBase(database) {}

    const TableDef& apiCallLog() const { return ApiCallLogTable::definition(); }

    // The link's entries, newest first; read once.
    QCoro::Task<std::vector<ApiCallLogEntry>> getLogsByLinkId(QString linkId);
};

} // namespace qm
