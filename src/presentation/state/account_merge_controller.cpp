/*
 * Drives an account merge as coroutines that keep their progress in one state value. A step copies
 * m_state, edits the copy and passes it to setState, which stores it and signals the change; fail
 * does the same with a sentence that can be worded again. The ticket id that initiate puts in
 * m_state is the one executeTicket and cancel use, while completePendingLinkIfNeeded reads the
 * provider from the secure store. The controller can be disposed or destroyed during an await, so
 * code after one checks a QPointer, m_disposed or the run number before it touches members.
 */
#include "presentation/state/account_merge_controller.h"


#include "core/errors/error_text.h"
#include "core/errors/programming_error.h"
#include "core/services/identity_service.h"
#include "core/services/secure_storage_service.h"
#include "core/utils/app_logger.h"
#include "data/remote/mobile_account_link_remote_source_impl.h"
#include "data/remote/server_progress_poll.h"
#include "domain/entities/app_oauth_provider.h"
#include "domain/entities/enum_names.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/helpers/language_follow.h"
#include "presentation/state/failure_message.h"

#include <QPointer>

namespace qm {

namespace {

const QString kTag = QStringLiteral("AccountMerge");

// The names stand in the order of the enum's values, so a new stage needs its name at the same
// position and a count above 9.
constexpr detail::EnumNames<AccountMergeStage, 9> kStageNames{"AccountMergeStage",
                                                              {"idle", "initiate", "awaitingSecondarySignIn",
                                                               "completingLink", "confirming", "executing",
                                                               "done", "failed", "cancelled"}};

} // namespace

QString nameOf(AccountMergeStage stage) {
    return kStageNames.nameOf(stage);
}

AccountMergeController::AccountMergeController(MobileAccountLinkRemoteSourceImpl& remote,
                                               SecureStorageService& storage, IdentityService& identities,
                                               Clock& clock, std::function<void()> identitiesChanged,
                                               QObject* parent)
    : QObject(parent), m_remote(remote), m_storage(storage), m_identities(identities), m_clock(clock),
      m_identitiesChanged(std::move(identitiesChanged)), m_wait(clock) {
    // A failure shown when the interface language changes reads in the new language.
    followLanguage(this, [this] {
        if (m_state.stage != AccountMergeStage::failed || !m_failureWording)
            return;
        AccountMergeFlowState failed = m_state;
        // The stage is still failed when this goes through setState, which therefore keeps
        // m_failureWording for the next language change.
        failed.errorMessage = m_failureWording();
        setState(std::move(failed));
    });
}

AccountMergeController::~AccountMergeController() {
    dispose();
}

void AccountMergeController::dispose() {
    // The flag and the run number change before the wait is cancelled. During destruction a
    // QPointer to this object is not yet null, so a loop resumed from the cancel must already find
    // isCurrent false.
    m_disposed = true;
    ++m_run;
    m_wait.cancel();
}

QCoro::Task<void> AccountMergeController::initiate(AppOAuthProvider provider) {
    QPointer<AccountMergeController> self(this);
    // These references live in the coroutine frame, so the request and the writes below do not go
    // through `this`, which may be gone after a suspension.
    MobileAccountLinkRemoteSourceImpl& remote = m_remote;
    SecureStorageService& storage = m_storage;
    AccountMergeFlowState starting = m_state;
    starting.stage = AccountMergeStage::initiate;
    starting.errorMessage.reset();
    setState(std::move(starting));
    const QString providerName = nameOf(provider);
    try {
        const AccountMergeTicketCreated ticket = co_await remote.createMergeTicket(providerName);
        // Both keys are written before the object is checked, so a ticket the server has created
        // is remembered even when the controller went away during the request.
        co_await storage.write(SecureStorageKeys::mergeTicketId, ticket.ticketId());
        co_await storage.write(SecureStorageKeys::mergePendingLinkProvider, providerName);
        if (!self || m_disposed)
            co_return;
        AccountMergeFlowState waiting = m_state;
        waiting.stage = AccountMergeStage::awaitingSecondarySignIn;
        waiting.ticketId = ticket.ticketId();
        setState(std::move(waiting));
    } catch (...) {
        if (!self || m_disposed)
            co_return;
        // The exception is captured rather than its text, so the sentence can be built again in
        // another language. A failed store write lands here too, and m_state has then not taken
        // the new ticket id.
        fail([error = std::current_exception()] { return failureMessage(error); });
        throw;
    }
}

QCoro::Task<void> AccountMergeController::completePendingLinkIfNeeded() {
    QPointer<AccountMergeController> self(this);
    IdentityService& identities = m_identities;
    const std::optional<QString> stored =
        co_await m_storage.read(SecureStorageKeys::mergePendingLinkProvider);
    // Without a stored provider no link is pending, and the stage stays as it is.
    if (!stored || !self)
        co_return;
    const std::optional<AppOAuthProvider> provider = appOAuthProviderFromName(*stored);
    if (!provider) {
        AppLogger::log(
            QStringLiteral("Pending link provider \"") + *stored +
                QStringLiteral("\" is not a linkable AppOAuthProvider value — leaving keys for manual "
                               "retry from the Account page."),
            kTag);
        co_return;
    }
    if (m_disposed)
        co_return;
    AccountMergeFlowState linking = m_state;
    linking.stage = AccountMergeStage::completingLink;
    linking.errorMessage.reset();
    setState(std::move(linking));
    try {
        co_await identities.linkIdentity(*provider);
        // clearStoredKeys is a member, so the object must still exist. Being disposed does not
        // stop it: the link has been made, and its keys are cleared.
        if (!self)
            co_return;
        // This removes the ticket id from the store as well; the copy in m_state stays, and
        // executeTicket runs that one.
        co_await clearStoredKeys();
        if (!self)
            co_return;
        if (m_identitiesChanged)
            m_identitiesChanged();
        if (m_disposed)
            co_return;
        AccountMergeFlowState linked = m_state;
        linked.stage = AccountMergeStage::done;
        setState(std::move(linked));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        AppLogger::log(QStringLiteral("Pending link completion failed, keys retained for retry: ") +
                           errorText(error),
                       kTag);
        if (self && !m_disposed)
            fail([error] { return failureMessage(error); });
    }
}

QCoro::Task<void> AccountMergeController::executeTicket() {
    if (!m_state.ticketId)
        throw ProgrammingError("AccountMergeController.executeTicket: no ticket id");
    const QString ticketId = *m_state.ticketId;
    // The number is raised before the old wait is cancelled, so an earlier loop that wakes up
    // finds itself outdated.
    const quint64 run = ++m_run;
    m_wait.cancel();
    AccountMergeFlowState executing = m_state;
    executing.stage = AccountMergeStage::executing;
    executing.errorMessage.reset();
    setState(std::move(executing));
    co_await pollLoop(ticketId, run);
}

QCoro::Task<void> AccountMergeController::pollLoop(QString ticketId, quint64 run) {
    QPointer<AccountMergeController> self(this);
    MobileAccountLinkRemoteSourceImpl& remote = m_remote;
    Clock& clock = m_clock;
    // The deadline is measured on the clock, so time spent in requests counts as well as the
    // waits.
    const qint64 start = clock.elapsedMs();
    for (int attempt = 0;; ++attempt) {
        std::optional<AccountMergeExecuteResult> result;
        try {
            // The same request runs the ticket and reports on it, so every round sends it again.
            // An exception ends the loop as a failure, with no further attempt.
            result.emplace(co_await remote.executeMergeTicket(ticketId));
        } catch (...) {
            if (self && isCurrent(run))
                fail([error = std::current_exception()] { return failureMessage(error); });
            co_return;
        }
        if (!self || !isCurrent(run))
            co_return;
        AccountMergeFlowState progress = m_state;
        // The comparison needs the previous state, so it comes before setState. Starting without a
        // phase, reports of a, a, b give two log lines.
        if (result->phase() && result->phase() != m_state.phase)
            AppLogger::log(QStringLiteral("Merge phase: ") + *result->phase(), kTag);
        progress.phase = result->phase();
        progress.done = result->done();
        progress.total = result->total();
        setState(std::move(progress));

        // The statuses tested below end the loop; any other value counts as still running.
        const QString& status = result->status();
        if (status == u"merged") {
            try {
                co_await m_storage.remove(SecureStorageKeys::mergeTicketId);
            } catch (...) {
                // The merge is done on the server; a stale ticket id only waits for the next clean-up.
                AppLogger::log(QStringLiteral("Could not forget the merged ticket: ") +
                                   errorText(std::current_exception()),
                               kTag);
            }
            // The removal suspends, so a cancel or a new run may have taken over, and its state
            // must not be overwritten with done.
            if (!self || !isCurrent(run))
                co_return;
            AccountMergeFlowState merged = m_state;
            merged.stage = AccountMergeStage::done;
            setState(std::move(merged));
            co_return;
        }
        if (status == u"failed") {
            // The server's own words are for the log; the person reads the catalogue's sentence.
            if (result->errorMessage())
                AppLogger::log(QStringLiteral("Merge failed on the server: ") + *result->errorMessage(), kTag);
            // The stored keys stay in this case, unlike for an expired or cancelled ticket.
            fail([] { return L10n::instance().current().accountMergeFailedOnServer(); });
            co_return;
        }
        if (status == u"expired" || status == u"cancelled") {
            try {
                co_await clearStoredKeys();
            } catch (...) {
                // The ticket is over on the server whatever the store kept; the screen must still say so.
                AppLogger::log(QStringLiteral("Could not forget the ended ticket: ") +
                                   errorText(std::current_exception()),
                               kTag);
            }
            if (!self || !isCurrent(run))
                co_return;
            AccountMergeFlowState ended = m_state;
            ended.stage = AccountMergeStage::cancelled;
            setState(std::move(ended));
            co_return;
        }
        const std::chrono::milliseconds wait = ServerProgressPoll::waitBefore(attempt);
        // Gives up before a wait that would pass the deadline, not after it. With the limit at
        // 600000 ms and a wait of 5000, 595000 elapsed makes exactly 600000 and waits once more,
        // while 595001 ends the loop at once.
        if (clock.elapsedMs() - start + wait.count() > std::chrono::milliseconds(kPollDeadline).count()) {
            AppLogger::log(QStringLiteral("Merge ticket still running after the poll deadline"), kTag);
            fail([] { return L10n::instance().current().accountMergeTimedOut(); });
            co_return;
        }
        const bool waited = co_await m_wait.wait(wait);
        if (!waited || !self || !isCurrent(run))
            co_return;
    }
}

QCoro::Task<void> AccountMergeController::cancel() {
    QPointer<AccountMergeController> self(this);
    MobileAccountLinkRemoteSourceImpl& remote = m_remote;
    // Without a ticket no request is sent, but the stored keys are still cleared and the stage
    // still becomes cancelled.
    const std::optional<QString> ticketId = m_state.ticketId;
    // Outdates a running poll loop before the server is asked, so an answer still on its way
    // cannot write over the cancellation.
    ++m_run;
    m_wait.cancel();
    if (ticketId) {
        try {
            co_await remote.cancelMergeTicket(*ticketId);
        } catch (...) {
            AppLogger::log(
                QStringLiteral("Cancel merge ticket failed: ") + errorText(std::current_exception()), kTag);
        }
        if (!self)
            co_return;
    }
    // This stands outside the try block: when the store fails, the exception reaches the caller
    // and the stage is not set to cancelled.
    co_await clearStoredKeys();
    if (!self || m_disposed)
        co_return;
    AccountMergeFlowState cancelled = m_state;
    cancelled.stage = AccountMergeStage::cancelled;
    setState(std::move(cancelled));
}

QCoro::Task<void> AccountMergeController::clearStoredKeys() {
    // With a local reference the second removal does not need the object, which may be destroyed
    // during the first. If the first removal throws, the provider key stays.
    SecureStorageService& storage = m_storage;
    co_await storage.remove(SecureStorageKeys::mergeTicketId);
    co_await storage.remove(SecureStorageKeys::mergePendingLinkProvider);
}

void AccountMergeController::setState(AccountMergeFlowState state) {
    // A wording belongs to the failed stage; any other stage drops it, so a language change cannot
    // bring an old sentence back.
    if (state.stage != AccountMergeStage::failed)
        m_failureWording = nullptr;
    m_state = std::move(state);
    Q_EMIT changed();
}

// Calls the function once for the present sentence and then keeps it for the language handler. The
// ticket id and the progress stay in the state as they were.
void AccountMergeController::fail(std::function<QString()> word) {
    AccountMergeFlowState failed = m_state;
    failed.stage = AccountMergeStage::failed;
    failed.errorMessage = word();
    setState(std::move(failed));
    m_failureWording = std::move(word);
}

} // namespace qm
