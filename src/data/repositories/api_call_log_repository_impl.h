/*
 * Answers a link's log query by reading rows through a DAO it borrows and mapping each to an
 * entity.
 */
#pragma once

#include "domain/repositories/api_call_log_repository.h"

namespace qm {

class ApiCallLogDao;

class ApiCallLogRepositoryImpl final : public ApiCallLogRepository {
public:
    explicit ApiCallLogRepositoryImpl(ApiCallLogDao& log);

    QCoro::Task<QList<ApiCallLogEntity>> getLogsByLinkId(QString linkId) override;

private:
    ApiCallLogDao& m_log;
};

} // namespace qm
