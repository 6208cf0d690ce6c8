#pragma once

#include <QString>

namespace qm {

// The server opened an account-merge ticket. No value equality.
class AccountMergeTicketCreated {
public:
    explicit AccountMergeTicketCreated(QString ticketId) : m_ticketId(std::move(ticketId)) {}

    const QString& ticketId() const { return m_ticketId; }

private:
    QString m_ticketId;
};

} // namespace qm
