/*
 * Turns the results of the share service into add-link requests or notices. A prefill goes to the
 * session, whose state change comes back through onSessionChanged() and opens the editor by way of
 * m_editorHost; an untouched editor is closed first. Saved shares and reprocessing go through
 * ensureAiConsent(), which asks by signal and resumes once answerAiConsent() has emitted the
 * answer. Coroutines that touch this object after a wait hold a QPointer to it, since it may be
 * destroyed meanwhile.
 */
#include "presentation/providers/share_intake_reactions.h"

#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "core/utils/next_emission.h"
#include "core/utils/qml_factory_singleton.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "platform/share_intent/share_intent_diag.h"
#include "platform/share_intent/share_intent_service.h"
#include "presentation/base/qml_singleton_source.h"
#include "presentation/helpers/add_link_prefill.h"
#include "presentation/providers/add_link_session.h"
#include "presentation/providers/ai_consent_notifier.h"

#include <algorithm>
#include <QPointer>
#include <QQmlEngine>

namespace qm {

namespace {

const QString kIntakeTag = QStringLiteral("ShareIntake");

const AppLocalizations& texts() {
    return L10n::instance().current();
}

// Merges several lambdas into one callable, from which std::visit picks the overload for the type
// held. A result type that no lambda accepts does not compile.
template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

ShareIntakeReactions::ShareIntakeReactions(ShareIntentService* service, AddLinkSessionNotifier* session,
                                           Reprocess reprocess, Consent consent, QObject* parent)
    : QObject(parent), m_service(service), m_session(session), m_reprocess(std::move(reprocess)),
      m_consent(std::move(consent)) {
    // Service and session may both be null, as in the inert object made by create(); then only the
    // language change is followed.
    if (m_service)
        connect(m_service, &ShareIntentService::result, this, &ShareIntakeReactions::onShareResult);
    if (m_session)
        connect(m_session, &AddLinkSessionNotifier::stateChanged, this, &ShareIntakeReactions::onSessionChanged);
    // The account's language can arrive while a notice is shown: it reads again in the new language.
    connect(&L10n::instance(), &L10n::catalogChanged, this, [this] {
        if (m_noticeText)
            Q_EMIT noticeChanged();
    });
}

void ShareIntakeReactions::raiseNotice(std::function<QString()> word) {
    // The wording function is kept instead of a finished text, so that the notice can be worded
    // again in another language. The action is cleared, or the button of an earlier duplicate
    // notice would stay with this one.
    m_noticeText = std::move(word);
    m_noticeAction = nullptr;
    Q_EMIT noticeChanged();
    Q_EMIT snackRequested(noticeText());
}

void ShareIntakeReactions::raiseDuplicateNotice(const QString& linkId, std::function<QString()> word,
                                                std::function<QString()> wordAction) {
    // Text and action are both set before the first signal, so a slot never sees the new text with
    // the old action.
    m_noticeText = std::move(word);
    m_noticeAction = std::move(wordAction);
    Q_EMIT noticeChanged();
    Q_EMIT duplicateNoticeRequested(linkId, noticeText(), noticeActionLabel());
}

bool ShareIntakeReactions::isOnLinkAdd(const QString& location) {
    // The exact path is tested apart from the prefixes with "?" and "/", so "/link/new?url=x"
    // matches while "/link/newest" does not.
    return location == u"/link/new" || location.startsWith(u"/link/new?") || location.startsWith(u"/link/new/");
}

bool ShareIntakeReactions::isOnLinkEditor(const QString& location) {
    // The add page counts as an editor too; beyond it "/link/42/edit" matches and the detail page
    // "/link/42" does not.
    return isOnLinkAdd(location) || (location.endsWith(u"/edit") && location.contains(u"/link/"));
}

namespace {
// One frame's time: the waits below are bounded in frames.
QCoro::Task<void> nextFrame() {
    co_await sleepFor(Clock::system(), std::chrono::milliseconds(16));
}
} // namespace

void ShareIntakeReactions::onSessionChanged(const AddLinkSessionState& previous) {
    const AddLinkSessionState& next = m_session->state();
    if (!m_editorHost.openEditor || !next.isNavigating || !next.activePrefill)
        return;
    // The session also signals changes that do not concern the active share. While the same key is
    // still navigating, opening again would push a second editor for it.
    if (previous.isNavigating && previous.activePrefill &&
        previous.activePrefill->identityKey() == next.activePrefill->identityKey())
        return;
    openAddLinkOnce(*next.activePrefill);
}

// The prefill is taken by value because the session's state, from which it comes, can change
// during the wait.
QCoro::Task<void> ShareIntakeReactions::openAddLinkOnce(PendingAddLinkPrefill prefill) {
    QPointer<ShareIntakeReactions> self(this);
    // Never navigate in the middle of another change: the editor that just closed leaves first.
    co_await nextFrame();
    if (!self || !m_session)
        co_return;
    const QString location = m_editorHost.currentLocation ? m_editorHost.currentLocation() : QString();
    // A second add page is not pushed on top of one that is still showing.
    if (isOnLinkAdd(location)) {
        AppLogger::log(QStringLiteral("nav SKIP_PUSH still_on_link_add key=") + prefill.identityKey() +
                           QStringLiteral(" url=") + ShareIntentDiag::clip(prefill.url) +
                           QStringLiteral(" STALE_FORM_RISK=true"),
                       kIntakeTag);
    } else {
        AppLogger::log(QStringLiteral("nav PUSH linkAdd key=") + prefill.identityKey() + QStringLiteral(" url=") +
                           ShareIntentDiag::clip(prefill.url),
                       kIntakeTag);
        m_editorHost.openEditor(prefill);
    }
    // The session gets its confirmation on both branches, also when no page was pushed.
    m_session->confirmOpened();
}

// Closes the editor on top and requests the share again once that page has let go of the session.
// Where the page cannot be closed, or does not go in time, the share is queued behind it instead.
QCoro::Task<void> ShareIntakeReactions::replaceUnchangedEditor(PendingAddLinkPrefill prefill) {
    QPointer<ShareIntakeReactions> self(this);
    AppLogger::log(QStringLiteral("nav REPLACE_UNCHANGED key=") + prefill.identityKey() + QStringLiteral(" url=") +
                       ShareIntentDiag::clip(prefill.url),
                   kIntakeTag);
    // An editor under another page (a detail opened from it) is not closed behind the user's back: the share
    // waits for it and opens when the user leaves that editor.
    const bool onTop = m_editorHost.currentLocation && m_editorHost.popTop &&
                       isOnLinkEditor(m_editorHost.currentLocation());
    // A host that lacks either the location or the pop function also ends up here, as there is no
    // way to tell or close what is on top.
    if (!onTop) {
        waitBehindEditor(prefill);
        co_return;
    }
    // The session gives up the active share before its page is popped.
    m_session->abandonActive();
    m_editorHost.popTop();
    // The closed page lets go of the session when it is destroyed, after its closing transition, however
    // long that takes on this machine. A page that has not gone by kEditorCloseBound keeps the share waiting
    // behind it.
    const auto deadline = std::chrono::steady_clock::now() + kEditorCloseBound;
    // The state is read before each wait, so a page that let go during popTop() is not waited for.
    // The deadline is fixed outside the loop: after 300 ms of unrelated state changes the next
    // wait gets the bound less 300 ms, not a fresh one.
    while (m_session->state().editorOpen) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The cast drops fractions, so a remainder under one millisecond counts as 0 and ends the
        // loop.
        if (left.count() <= 0)
            break;
        co_await nextEmission(m_session, &AddLinkSessionNotifier::stateChanged, left);
        if (!self)
            co_return;
    }
    if (m_session->state().editorOpen) {
        waitBehindEditor(prefill);
        co_return;
    }
    // Other shares may have reached the session during the wait, so the answer need not be
    // "opened" and is handled like that of a first request.
    const AddLinkIntakeOutcome outcome = m_session->request(prefill);
    if (outcome != AddLinkIntakeOutcome::opened)
        AppLogger::log(QStringLiteral("nav REPLACE_UNCHANGED follow-up=") + QString::number(int(outcome)),
                       kIntakeTag);
    if (outcome == AddLinkIntakeOutcome::queued)
        raiseNotice([] { return texts().shareAddLinkBusySnackbar(); });
    else if (outcome == AddLinkIntakeOutcome::ignoredDuplicate)
        dropDuplicate(prefill);
}

// Queues the share without trying to open it. An outcome other than queued is treated as a
// duplicate, whose copied file may then be dropped.
void ShareIntakeReactions::waitBehindEditor(const PendingAddLinkPrefill& prefill) {
    const AddLinkIntakeOutcome outcome = m_session->enqueue(prefill);
    AppLogger::log(QStringLiteral("nav REPLACE_UNCHANGED editor not closable now; waiting key=") +
                       prefill.identityKey() + QStringLiteral(" outcome=") + QString::number(int(outcome)),
                   kIntakeTag);
    if (outcome == AddLinkIntakeOutcome::queued)
        raiseNotice([] { return texts().shareAddLinkBusySnackbar(); });
    else
        dropDuplicate(prefill);
}

void ShareIntakeReactions::dropDuplicate(const PendingAddLinkPrefill& prefill) {
    // Without an attachment there is no copied file to give back.
    if (!prefill.attachmentPath)
        return;
    // The same share waits already; its own copy of the file is not needed, unless it is the very same file.
    const AddLinkSessionState& state = m_session->state();
    // Paths are compared and not identity keys: two prefills with the same URL share a key and can
    // still hold different files. Discarding a file that the active or a queued share points to
    // would leave that share without its attachment.
    const auto holds = [&](const PendingAddLinkPrefill& kept) { return kept.attachmentPath == prefill.attachmentPath; };
    if ((state.activePrefill && holds(*state.activePrefill)) ||
        std::any_of(state.queue.begin(), state.queue.end(), holds))
        return;
    m_session->discard(prefill);
}

ShareIntakeReactions::~ShareIntakeReactions() = default;

QM_QML_FACTORY_SINGLETON(ShareIntakeReactions);

ShareIntakeReactions* ShareIntakeReactions::create(QQmlEngine* qmlEngine, QJSEngine*) {
    // The running application's intake; without one the frame still shows, without share intake.
    if (ShareIntakeReactions* reactions = QmlSingletonSource<ShareIntakeReactions>::make()) {
        // The application owns this object; with C++ ownership the QML engine does not delete it.
        QQmlEngine::setObjectOwnership(reactions, QQmlEngine::CppOwnership);
        return reactions;
    }
    // No service, no session and no reprocess function: start() returns at once and no share
    // result arrives. This object belongs to the engine when there is one.
    auto* inert = new ShareIntakeReactions(nullptr, nullptr, {});
    if (qmlEngine)
        QQmlEngine::setObjectOwnership(inert, QQmlEngine::JavaScriptOwnership);
    return inert;
}

void ShareIntakeReactions::start() {
    if (m_started || !m_service)
        return;
    // Set before initialize(), so that a repeated start() does nothing. The result signal was
    // connected in the constructor, so results sent during initialize() are received.
    m_started = true;
    m_service->initialize();
    AppLogger::log(QStringLiteral("ShareIntentService initialized"), QStringLiteral("ShareIntentProvider"));
}

void ShareIntakeReactions::markReturnPending() {
    // The signal is sent only on a real change, however many shares arrive before the flag is
    // cleared.
    if (m_returnPending)
        return;
    m_returnPending = true;
    Q_EMIT returnPendingChanged();
}

void ShareIntakeReactions::clearReturnPending() {
    if (!m_returnPending)
        return;
    m_returnPending = false;
    Q_EMIT returnPendingChanged();
}

void ShareIntakeReactions::onShareResult(const ShareProcessingResult& result) {
    AppLogger::log(QStringLiteral("Share result: ") + shareResultKind(result) + QStringLiteral(" — ") +
                       describeShareResult(result),
                   QStringLiteral("ShareIntentProvider"));
    // Only a prefill and a saved share mark a return as pending; the other results raise a notice,
    // except the empty one, which is just logged.
    std::visit(
        Overloaded{
            [this](const ShareOpenPrefillDialog& r) {
                const PendingAddLinkPrefill prefill = prefillFromShare(r);
                AppLogger::log(QStringLiteral("intake ShareOpenPrefillDialog key=") + prefill.identityKey() +
                                   QStringLiteral(" url=") + ShareIntentDiag::clip(r.url),
                               kIntakeTag);
                // Marked before the session is looked at, so it holds as well when the share is
                // queued, dropped as a duplicate or has no session to go to.
                markReturnPending();
                if (!m_session)
                    return;
                AddLinkIntakeOutcome outcome = m_session->request(prefill);
                // With a host there may be a page to close, which takes time. The coroutine deals
                // with the later outcome itself, so this handler must not go on to the switch.
                if (outcome == AddLinkIntakeOutcome::replaceUnchanged && m_editorHost.openEditor) {
                    replaceUnchangedEditor(prefill);
                    return;
                }
                if (outcome == AddLinkIntakeOutcome::replaceUnchanged) {
                    AppLogger::log(QStringLiteral("nav REPLACE_UNCHANGED key=") + prefill.identityKey() +
                                       QStringLiteral(" url=") + ShareIntentDiag::clip(r.url),
                                   kIntakeTag);
                    m_session->abandonActive();
                    // No editor page exists to close yet, so the editor is taken as closed at once.
                    m_session->unregisterEditor();
                    outcome = m_session->request(prefill);
                    if (outcome != AddLinkIntakeOutcome::opened)
                        AppLogger::log(QStringLiteral("nav REPLACE_UNCHANGED follow-up=") +
                                           QString::number(int(outcome)),
                                       kIntakeTag);
                }
                // After the branch above, this is the outcome of the second request and not of the
                // first.
                switch (outcome) {
                case AddLinkIntakeOutcome::opened:
                    // The session's listener opens the editor.
                    if (m_editorHost.openEditor)
                        break;
                    AppLogger::log(
                        QStringLiteral("Add-link editor not available yet; prefill kept for it: ") +
                            prefill.identityKey(),
                        kIntakeTag);
                    break;
                case AddLinkIntakeOutcome::queued:
                    raiseNotice([] { return texts().shareAddLinkBusySnackbar(); });
                    break;
                case AddLinkIntakeOutcome::ignoredDuplicate:
                    AppLogger::log(QStringLiteral("Ignoring duplicate share prefill: ") +
                                       prefill.identityKey(),
                                   kIntakeTag);
                    // The ignored share may have brought its own copy of a file, which is released
                    // here unless a kept share uses the same path.
                    dropDuplicate(prefill);
                    break;
                case AddLinkIntakeOutcome::replaceUnchanged:
                    break;
                }
            },
            [this](const ShareSaved& r) {
                markReturnPending();
                // The title is captured by value because the function stays in m_noticeText after
                // the result is gone.
                raiseNotice([title = r.title] { return texts().shareSavedSnackbar(title); });
                offerAiConsentAfterShare();
            },
            [this](const ShareDuplicate& r) {
                // The id of the existing link goes out with the notice, so that its action can
                // tell reprocess() which link is meant.
                raiseDuplicateNotice(
                    r.existingId, [title = r.title] { return texts().duplicateDialogContent(title); },
                    [] { return texts().duplicateDialogReprocess(); });
            },
            [this](const ShareInvalidPayload& r) {
                raiseNotice([message = r.message] { return texts().shareInvalidPayloadSnackbar(message); });
            },
            [this](const ShareError& r) {
                raiseNotice([message = r.message] { return texts().shareErrorSnackbar(message); });
            },
            [this](const ShareUnsupportedType&) {
                raiseNotice([] { return texts().shareUnsupportedTypeSnackbar(); });
            },
            [this](const ShareTooLarge&) { raiseNotice([] { return texts().shareTooLargeSnackbar(); }); },
            [](const ShareEmpty&) {},
        },
        result);
}

// Returns without waiting for the outcome; success shows up later as a notice.
void ShareIntakeReactions::reprocess(const QString& linkId) {
    runReprocess(linkId);
}

// Gives true at once when consent is granted or no consent notifier is set, and false at once
// after an earlier refusal. Only an open question leads to a dialog and a wait.
QCoro::Task<bool> ShareIntakeReactions::ensureAiConsent() {
    AiConsentNotifier* consent = m_consent.consent;
    if (!consent)
        co_return true;
    switch (consent->status()) {
    case AiConsentStatus::granted:
        co_return true;
    case AiConsentStatus::denied:
        co_return false;
    case AiConsentStatus::notAsked:
        break;
    }
    QPointer<ShareIntakeReactions> self(this);
    // One dialog at a time: a second request waits for the answer of the one already shown.
    const bool ask = !m_consentPending;
    // The flag was read into ask before being set here. Of two requests in a row the first emits
    // the dialog signal and the second only waits, and one answer resumes both.
    m_consentPending = true;
    if (ask)
        Q_EMIT aiConsentRequested();
    // A wait that ends without a value counts as a refusal.
    const bool accepted =
        (co_await nextArgument(this, &ShareIntakeReactions::aiConsentAnswered)).value_or(false);
    co_return self&& accepted;
}

void ShareIntakeReactions::answerAiConsent(bool accepted) {
    // An answer that nobody waits for, such as a second tap, is ignored and stores nothing.
    if (!m_consentPending)
        return;
    // Cleared before the answer is emitted, so that a waiter which resumes and asks again gets a
    // new dialog.
    m_consentPending = false;
    if (AiConsentNotifier* consent = m_consent.consent) {
        try {
            if (accepted)
                consent->grant();
            else
                consent->deny();
        } catch (...) {
            // The answer holds for this session even when it could not be stored.
            AppLogger::error(QStringLiteral("Storing AI consent failed"), QStringLiteral("App"),
                             {std::current_exception(), {}, {}, {}});
        }
    }
    // Sent last, after the attempt to store the answer, and also when storing failed; otherwise
    // the waiting coroutines would stay suspended.
    Q_EMIT aiConsentAnswered(accepted);
}

QCoro::Task<void> ShareIntakeReactions::offerAiConsentAfterShare() {
    // A user who has already decided either way is not asked again after a share.
    if (!m_consent.consent || m_consent.consent->status() != AiConsentStatus::notAsked)
        co_return;
    QPointer<ShareIntakeReactions> self(this);
    const bool granted = co_await ensureAiConsent();
    if (!self || !granted || !m_consent.triggerProcessing)
        co_return;
    // The link just saved waited for consent; process it now.
    auto trigger = m_consent.triggerProcessing;
    // The function was copied into the coroutine's frame, so it stays alive even if this object is
    // destroyed while it runs. Nobody awaits this task, so failures end in the log here.
    try {
        co_await trigger();
    } catch (...) {
        AppLogger::error(QStringLiteral("Processing after consent failed"), QStringLiteral("App"),
                         {std::current_exception(), {}, {}, {}});
    }
}

QCoro::Task<void> ShareIntakeReactions::runReprocess(QString linkId) {
    QPointer<ShareIntakeReactions> self(this);
    if (!m_reprocess)
        co_return;
    // Copied before the consent wait, for the member goes away with the object.
    auto reprocess = m_reprocess;
    const bool consented = co_await ensureAiConsent();
    if (!self || !consented)
        co_return;
    try {
        const bool done = co_await reprocess(linkId);
        // The object may have gone during the reprocessing, which then still finishes but raises
        // no notice. A result of false shows none either.
        if (self && done)
            raiseNotice([] { return texts().detailReProcessSuccess(); });
    } catch (...) {
        AppLogger::error(QStringLiteral("Reprocess from share failed"), QStringLiteral("App"),
                         {std::current_exception(), {}, {}, {}});
    }
}

} // namespace qm
