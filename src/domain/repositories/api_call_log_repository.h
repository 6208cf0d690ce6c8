#pragma once

#include "domain/entities/api_call_log_entity.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace qm {

class ApiCallLogRepository {
public:
    virtual ~ApiCallLogRepository() = default;

    // The link's call-log entries, newest first. DatabaseException "Failed to get logs by link id".
    virtual QCoro::Task<QList<ApiCallLogEntity>> getLogsByLinkId(QString linkId) = 0;
};

} // namespace qm
