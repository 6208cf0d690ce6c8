#pragma once

#include "domain/entities/api_call_log_entity.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <exception>

namespace qm {

class ApiCallLogRepository;

// The processing calls of one link, newest first, as the detail screen lists them: loading until the
// first read, then the entries, or the failure of the read. Read again by invalidate() (after the link
// was sent for processing again); only the latest read is shown.
class LinkApiCallLogState : public QObject {
    Q_OBJECT
public:
    enum class Status { loading, data, error };

    LinkApiCallLogState(QString linkId, ApiCallLogRepository& log, QObject* parent = nullptr);

    const QString& linkId() const { return m_linkId; }
    Status status() const { return m_status; }
    const QList<ApiCallLogEntity>& entries() const { return m_entries; }
    const std::exception_ptr& error() const { return m_error; }

    QCoro::Task<void> invalidate();

Q_SIGNALS:
    void changed();

private:
    QString m_linkId;
    ApiCallLogRepository& m_log;
    Status m_status = Status::loading;
    QList<ApiCallLogEntity> m_entries;
    std::exception_ptr m_error;
    quint64 m_reads = 0;
};

} // namespace qm
