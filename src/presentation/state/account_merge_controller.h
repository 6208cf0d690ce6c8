#pragma once

#include "presentation/state/poll_wait.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace qm {

class Clock;
class IdentityService;
class MobileAccountLinkRemoteSourceImpl;
class SecureStorageService;
enum class AppOAuthProvider;

// `confirming` is never set here; the progress screen treats it like `executing`.
enum class AccountMergeStage {
    idle,
    initiate,
    awaitingSecondarySignIn,
    completingLink,
    confirming,
    executing,
    done,
    failed,
    cancelled
};
// The value's name ("awaitingSecondarySignIn"): screens tell stages apart by it.
QString nameOf(AccountMergeStage stage);

struct AccountMergeFlowState {
    AccountMergeStage stage = AccountMergeStage::idle;
    std::optional<QString> ticketId;
    std::optional<QString> phase; // the server's label of the running step (for the log; never shown)
    int done = 0;
    int total = 0;
    std::optional<QString> errorMessage; // a sentence of the catalogue, in the interface language
};

// Merges the account that owns a sign-in method into the signed-in one through a server ticket: initiate
// creates the ticket and remembers it with the provider in the secure store ("merge_ticket_id",
// "merge_pending_link_provider"); after the next sign-in completePendingLinkIfNeeded links the provider; then
// executeTicket has the server run the ticket and polls its progress (at once, then after 600 ms, 1 s, 2 s,
// 3 s and every 5 s) until it is merged, failed, expired or cancelled, or until ten minutes have passed,
// which is reported as a failure the progress screen shows.
//
// Lives for the whole process, so the state survives sign-out and sign-in. After dispose() (or
// destruction) no request is sent and no state written; a poll loop that was superseded by a new
// executeTicket or cancel ends the same way.
class AccountMergeController : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::minutes kPollDeadline{10};

    // `identitiesChanged` runs after a pending link was completed (the linked sign-in methods reload).
    AccountMergeController(MobileAccountLinkRemoteSourceImpl& remote, SecureStorageService& storage,
                           IdentityService& identities, Clock& clock, std::function<void()> identitiesChanged,
                           QObject* parent = nullptr);
    ~AccountMergeController() override;

    const AccountMergeFlowState& state() const { return m_state; }

    // Records a failure in the state and rethrows it (MergeDisabledException, MergeAlreadyInFlightException,
    // RecentAuthRequiredException among them).
    QCoro::Task<void> initiate(AppOAuthProvider provider);
    // Links the stored pending provider to the signed-in account. A failed link is recorded, never thrown;
    // a failure to read the secure store reaches the caller.
    QCoro::Task<void> completePendingLinkIfNeeded();
    // ProgrammingError "AccountMergeController.executeTicket: no ticket id" without a ticket. Failures end
    // in the stage `failed`, never thrown.
    QCoro::Task<void> executeTicket();
    // Cancels the ticket on the server (a failure is only logged) and here; stage `cancelled`.
    QCoro::Task<void> cancel();
    void dispose();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> pollLoop(QString ticketId, quint64 run);
    QCoro::Task<void> clearStoredKeys();
    bool isCurrent(quint64 run) const { return !m_disposed && run == m_run; }
    void setState(AccountMergeFlowState state);
    // `word` gives the failure's sentence in the interface language, again after a change of language.
    void fail(std::function<QString()> word);

    MobileAccountLinkRemoteSourceImpl& m_remote;
    SecureStorageService& m_storage;
    IdentityService& m_identities;
    Clock& m_clock;
    std::function<void()> m_identitiesChanged;
    AccountMergeFlowState m_state;
    std::function<QString()> m_failureWording;
    PollWait m_wait;
    // Bumped by every executeTicket, cancel and dispose: an older loop then writes nothing more.
    quint64 m_run = 0;
    bool m_disposed = false;
};

} // namespace qm
