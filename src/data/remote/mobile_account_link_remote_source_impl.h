#pragma once

#include "domain/entities/account_merge_execute_result.h"
#include "domain/entities/account_merge_ticket_created.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace qm {

class Clock;
class MobileApiClient;

// Account-merge tickets. The API's merge refusals become the application's merge exceptions: "merge_disabled"
// MergeDisabledException, "merge_already_in_flight" MergeAlreadyInFlightException, "recent_auth_required"
// RecentAuthRequiredException, each with the API error's message and the API error as cause; any other
// failure passes unchanged.
class MobileAccountLinkRemoteSourceImpl {
public:
    using ExecuteProgressCallback = std::function<void(const AccountMergeExecuteResult&)>;

    MobileAccountLinkRemoteSourceImpl(MobileApiClient& api, Clock& clock);

    // Sent once.
    QCoro::Task<AccountMergeTicketCreated> createMergeTicket(QString provider);
    QCoro::Task<void> cancelMergeTicket(QString ticketId);
    // One execute request (sent once): starts the merge or reports its progress.
    QCoro::Task<AccountMergeExecuteResult> executeMergeTicket(QString ticketId);
    // Repeats the execute request until the status is final ("merged", "failed", "expired", "cancelled"),
    // with the poll back-off between requests; each answer goes to `onProgress`. A failure ends the poll
    // with that failure, and so does the overall deadline (NetworkException).
    QCoro::Task<AccountMergeExecuteResult> executeMergeTicketUntilFinal(QString ticketId,
                                                                        ExecuteProgressCallback onProgress);

private:
    MobileApiClient& m_api;
    Clock& m_clock;
};

} // namespace qm
