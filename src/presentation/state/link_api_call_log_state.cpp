/*
 * Loads one link's call log at construction and on each invalidate(), numbering the reads so that
 * a slow older one cannot replace a newer.
 */
#include "presentation/state/link_api_call_log_state.h"

#include "domain/repositories/api_call_log_repository.h"

#include <QPointer>

namespace qm {

LinkApiCallLogState::LinkApiCallLogState(QString linkId, ApiCallLogRepository& log, QObject* parent)
    : QObject(parent), m_linkId(std::move(linkId)), m_log(log) {
    invalidate();
}

QCoro::Task<void> LinkApiCallLogState::invalidate() {
    QPointer<LinkApiCallLogState> self(this);
    ApiCallLogRepository& log = m_log;
    const quint64 read = ++m_reads;
    const QString linkId = m_linkId;
    QList<ApiCallLogEntity> entries;
    std::exception_ptr failure;
    try {
        entries = co_await log.getLogsByLinkId(linkId);
    } catch (...) {
        failure = std::current_exception();
    }
    // The guard comes first, since m_reads belongs to the object. If read 1 ends after read 2
    // began, 1 != 2 drops its result, even a failure.
    if (!self || read != m_reads)
        co_return;
    if (failure) {
        // The entries of the last good read stay.
        m_status = Status::error;
        m_error = failure;
    } else {
        m_status = Status::data;
        m_error = nullptr;
        m_entries = std::move(entries);
    }
    Q_EMIT changed();
}

} // namespace qm
