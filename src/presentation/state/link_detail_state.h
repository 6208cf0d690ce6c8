#pragma once

#include "domain/entities/link_entity.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <exception>
#include <optional>

namespace qm {

class CurrentUser;
class LinkRepository;

// The link that a detail view shows, as the local database has it, for one link id: loading until the
// first read, then the link (or none when it is missing or deleted), or the failure of the read. It reads
// again when the user changes and whenever invalidate() is called (after every detail action, and
// periodically by the detail screen while the link is being processed). Only the latest read is shown.
class LinkDetailState : public QObject {
    Q_OBJECT
public:
    enum class Status { loading, data, error };

    LinkDetailState(QString linkId, LinkRepository& links, CurrentUser& user, QObject* parent = nullptr);

    const QString& linkId() const { return m_linkId; }
    Status status() const { return m_status; }
    const std::optional<LinkEntity>& link() const { return m_link; }
    const std::exception_ptr& error() const { return m_error; }

    // Reads the link again; the previous value stays shown meanwhile. Completes when the read is shown
    // (or superseded by a later one).
    QCoro::Task<void> invalidate();

Q_SIGNALS:
    void changed();

private:
    QString m_linkId;
    LinkRepository& m_links;
    CurrentUser& m_user;
    Status m_status = Status::loading;
    std::optional<LinkEntity> m_link;
    std::exception_ptr m_error;
    quint64 m_reads = 0;
};

} // namespace qm
