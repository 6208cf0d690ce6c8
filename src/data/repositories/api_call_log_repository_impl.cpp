// The data headers come first: column_def.h calls the global qHash, which qm's entity overloads would hide.
#include "data/database/daos/api_call_log_dao.h"
#include "data/mappers/api_call_log_mapper.h"

#include "data/repositories/api_call_log_repository_impl.h"

#include "data/repositories/repository_failure.h"

namespace qm {

ApiCallLogRepositoryImpl::ApiCallLogRepositoryImpl(ApiCallLogDao& log) : m_log(log) {}

QCoro::Task<QList<ApiCallLogEntity>> ApiCallLogRepositoryImpl::getLogsByLinkId(QString linkId) {
    const auto rows = co_await wrapDatabaseFailure(m_log.getLogsByLinkId(linkId),
                                                   QStringLiteral("Failed to get logs by link id"));
    QList<ApiCallLogEntity> entries;
    entries.reserve(qsizetype(rows.size()));
    for (const ApiCallLogEntry& row : rows)
        entries.push_back(ApiCallLogMapper::toEntity(row));
    co_return entries;
}

} // namespace qm
