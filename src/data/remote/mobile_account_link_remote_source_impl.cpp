/*
 * Sends account-merge ticket requests through the API client and turns the answers into domain
 * entities. Create, cancel and execute pass through runMapped, directly or by way of
 * runMappedVoid, so the three known refusal codes leave as merge exceptions. The polling variant
 * builds on executeMergeTicket and hands the waiting to ServerProgressPoll, so a refusal in a
 * later round is mapped like one in the first. The object keeps only references to the client and
 * the clock.
 */
#include "data/remote/mobile_account_link_remote_source_impl.h"

#include "core/errors/app_exception.h"
#include "core/errors/quillmere_api_exception.h"
#include "core/network/mobile_account_records.h"
#include "core/network/mobile_api_client.h"
#include "core/utils/app_logger.h"
#include "data/remote/remote_error_summary.h"
#include "data/remote/server_progress_poll.h"

namespace qm {

namespace {

const QString kTag = QStringLiteral("AccountLinkRemote");

// Runs one ticket request and turns the merge refusals into their own exceptions.
template <typename T> QCoro::Task<T> runMapped(QCoro::Task<T> request) {
    // Filled inside the handler and thrown after it, so the new exception starts once handling of
    // the API error has ended. The API error itself lives on as the cause.
    std::exception_ptr refusal;
    try {
        co_return co_await std::move(request);
    } catch (const QuillmereApiException& e) {
        // An error without a code becomes an empty string, which matches none of the three codes,
        // so the original exception is rethrown as it is.
        const QString code = e.code().value_or(QString());
        const auto cause = std::current_exception();
        if (code == u"merge_disabled")
            refusal = std::make_exception_ptr(MergeDisabledException(e.message(), cause));
        else if (code == u"merge_already_in_flight")
            refusal = std::make_exception_ptr(MergeAlreadyInFlightException(e.message(), cause));
        else if (code == u"recent_auth_required")
            refusal = std::make_exception_ptr(RecentAuthRequiredException(e.message(), cause));
        else
            throw;
    }
    // Reached only with `refusal` set: success has already returned and an unknown code has left
    // through `throw`. A new branch above must keep this, since rethrowing a null pointer is
    // undefined.
    std::rethrow_exception(refusal);
}

// Gives a void request a value so it fits runMapped, which returns what it awaits. A failure
// leaves at the await, before the value is produced.
QCoro::Task<bool> completed(QCoro::Task<void> request) {
    co_await std::move(request);
    co_return true;
}

QCoro::Task<void> runMappedVoid(QCoro::Task<void> request) {
    QCoro::Task<bool> wrapped = completed(std::move(request));
    co_await runMapped<bool>(std::move(wrapped));
}

AccountMergeExecuteResult toEntity(const MobileMergeExecuteResult& result) {
    // Fields is filled by position, so these values must stay in the order of its members.
    return AccountMergeExecuteResult(AccountMergeExecuteResult::Fields{
        result.status, result.phase, int(result.done), int(result.total), result.errorMessage});
}

} // namespace

MobileAccountLinkRemoteSourceImpl::MobileAccountLinkRemoteSourceImpl(MobileApiClient& api, Clock& clock)
    : m_api(api), m_clock(clock) {}

QCoro::Task<AccountMergeTicketCreated>
MobileAccountLinkRemoteSourceImpl::createMergeTicket(QString provider) {
    const MobileMergeTicketCreated created =
        co_await runMapped<MobileMergeTicketCreated>(m_api.createMergeTicket(std::move(provider)));
    co_return AccountMergeTicketCreated(created.ticketId);
}

QCoro::Task<void> MobileAccountLinkRemoteSourceImpl::cancelMergeTicket(QString ticketId) {
    co_await runMappedVoid(m_api.cancelMergeTicket(std::move(ticketId)));
}

QCoro::Task<AccountMergeExecuteResult>
MobileAccountLinkRemoteSourceImpl::executeMergeTicket(QString ticketId) {
    const MobileMergeExecuteResult result =
        co_await runMapped<MobileMergeExecuteResult>(m_api.executeMergeTicket(std::move(ticketId)));
    co_return toEntity(result);
}

QCoro::Task<AccountMergeExecuteResult>
MobileAccountLinkRemoteSourceImpl::executeMergeTicketUntilFinal(QString ticketId,
                                                                ExecuteProgressCallback onProgress) {
    // Called for each round, so it copies the ticket id instead of moving it away. It also
    // captures `this`, so this object must outlive the poll.
    std::function<QCoro::Task<AccountMergeExecuteResult>()> step = [this, ticketId] {
        return executeMergeTicket(ticketId);
    };
    std::function<bool(const AccountMergeExecuteResult&)> isFinal = [](const AccountMergeExecuteResult& r) {
        return MobileMergeExecuteResult::isFinalStatus(r.status());
    };
    std::function<void(const AccountMergeExecuteResult&)> report = std::move(onProgress);
    QString timeoutMessage = QStringLiteral("The account merge did not finish in time");
    QCoro::Task<AccountMergeExecuteResult> poll = ServerProgressPoll::run<AccountMergeExecuteResult>(
        m_clock, std::move(step), std::move(isFinal), std::move(report), std::move(timeoutMessage));
    try {
        co_return co_await std::move(poll);
    } catch (...) {
        // The log gets a summary of the error, while the bare `throw` passes the caller the same
        // exception with its type intact.
        AppLogger::error(QStringLiteral("Account merge execution stopped"), kTag,
                         AppLogger::ErrorOptions{{}, remoteErrorSummary(std::current_exception()), {}, {}});
        throw;
    }
}

} // namespace qm
