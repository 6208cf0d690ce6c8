/*
 * Backs the merge pages by turning the shared merge controller's state into text, numbers and
 * navigation. The getters read that state anew at each call, and the controller's change signal is
 * passed on as flowChanged so that bindings read them again. One local value overrides it: the
 * error of a retry without a ticket makes the stage read as failed until the next flow change or
 * retry. The coroutines check a guarded pointer before they touch members again, because the view
 * model can be gone after a wait.
 */
#include "presentation/view_models/account/account_merge_view_model.h"

#include "core/errors/error_text.h"
#include "core/services/secure_storage_service.h"
#include "core/utils/app_logger.h"
#include "domain/entities/app_oauth_provider.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/prompter.h"
#include "presentation/helpers/user_error_text.h"
#include "presentation/state/account_merge_controller.h"
#include "presentation/state/auth_actions.h"
#include "presentation/base/navigator.h"

#include <QTimer>

namespace qm {

namespace {
const QString kTag = QStringLiteral("AccountMerge");
const QString kPendingLinkKey = QStringLiteral("merge_pending_link_provider");

const AppLocalizations& catalog() {
    return L10n::instance().current();
}
} // namespace

AccountMergeViewModel::AccountMergeViewModel(Prompter& prompter, PlatformActions& platform, Services services,
                                             Page page, QString provider, QObject* parent)
    : ViewModel(prompter, platform, parent), m_services(std::move(services)), m_page(page),
      m_provider(std::move(provider)) {
    connect(m_services.merge, &AccountMergeController::changed, this, &AccountMergeViewModel::onFlowChanged);
    // Some getters return catalogue texts, so a language change has to announce them too.
    connect(&L10n::instance(), &L10n::catalogChanged, this, &AccountMergeViewModel::flowChanged);
    // Only the progress page reads the stored hint; without a storage service the hint stays
    // false.
    if (m_page == Page::progress && m_services.storage)
        m_pendingRead.emplace(readPendingLink());
}

AccountMergeViewModel::~AccountMergeViewModel() = default;

QString AccountMergeViewModel::providerLabel() const {
    if (m_provider == QLatin1String("google"))
        return catalog().oauthProviderGoogle();
    if (m_provider == QLatin1String("apple"))
        return catalog().oauthProviderApple();
    return catalog().oauthProviderUnknown();
}

QString AccountMergeViewModel::stage() const {
    if (!m_localError.isEmpty())
        return nameOf(AccountMergeStage::failed);
    return nameOf(m_services.merge->state().stage);
}

QString AccountMergeViewModel::errorMessage() const {
    if (!m_localError.isEmpty())
        return m_localError;
    return m_services.merge->state().errorMessage.value_or(QString());
}

QString AccountMergeViewModel::phase() const {
    return phaseSentence(m_services.merge->state().phase.value_or(QString()));
}

// Matches by substring after trimming and lower-casing, so " Moving CATEGORIES " finds "categor",
// the stem shared by singular and plural. A blank name gives an empty sentence, an unmatched one
// the general sentence.
QString AccountMergeViewModel::phaseSentence(const QString& serverPhase) {
    const QString phase = serverPhase.trimmed().toLower();
    if (phase.isEmpty())
        return {};
    // The server names its steps in its own words; what they move decides the sentence.
    const struct {
        const char* word;
        QString (AppLocalizations::*sentence)() const;
    } known[] = {
        {"link", &AppLocalizations::accountMergePhaseLinks},
        {"tag", &AppLocalizations::accountMergePhaseTags},
        {"categor", &AppLocalizations::accountMergePhaseCategories},
        {"file", &AppLocalizations::accountMergePhaseFiles},
        {"media", &AppLocalizations::accountMergePhaseFiles},
        {"team", &AppLocalizations::accountMergePhaseTeams},
        {"member", &AppLocalizations::accountMergePhaseTeams},
    };
    // The first hit wins, so the table's order matters: "team_files" gives the files sentence
    // because "file" stands before "team".
    for (const auto& entry : known) {
        if (phase.contains(QLatin1String(entry.word)))
            return (catalog().*entry.sentence)();
    }
    return catalog().accountMergePhaseOther();
}

int AccountMergeViewModel::done() const {
    return m_services.merge->state().done;
}

int AccountMergeViewModel::total() const {
    return m_services.merge->state().total;
}

QString AccountMergeViewModel::stepText() const {
    return total() >= 1 ? catalog().accountLinkProgressStep(done(), total()) : QString();
}

double AccountMergeViewModel::fraction() const {
    // Guards the division: a total below 1 counts as unknown. 3 of 8 gives 0.375, and 9 of 8 is
    // held at 1.0.
    if (total() < 1)
        return -1.0;
    return std::clamp(double(done()) / double(total()), 0.0, 1.0);
}

bool AccountMergeViewModel::backAllowed() const {
    const AccountMergeStage current = m_services.merge->state().stage;
    // Reads the controller's own stage, not stage(), so a local error does not affect whether the
    // user may leave.
    return !(current == AccountMergeStage::executing || current == AccountMergeStage::confirming);
}

void AccountMergeViewModel::onFlowChanged() {
    // News from the controller outdates the local error, so it is dropped before listeners read
    // stage and message again.
    m_localError.clear();
    Q_EMIT flowChanged();
    // Only the progress page leaves by itself on a cancelled merge, and m_leaving makes it do so
    // once even if more changes arrive.
    if (m_page != Page::progress || m_leaving || m_services.merge->state().stage != AccountMergeStage::cancelled)
        return;
    m_leaving = true;
    // After the current frame, while the page is still there.
    const QPointer<AccountMergeViewModel> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->m_services.navigator->go(QStringLiteral("/profile"));
    });
}

void AccountMergeViewModel::continueMerge() {
    // Stays set after a successful start and is reset only by a failure, so a second press cannot
    // start another merge.
    if (m_starting)
        return;
    m_starting = true;
    Q_EMIT startingChanged();
    m_task.emplace(runContinue());
}

QCoro::Task<void> AccountMergeViewModel::runContinue() {
    const QPointer<AccountMergeViewModel> self(this);
    // These are taken before the first wait: the view model may be destroyed meanwhile, and its
    // members must not be read after that.
    AccountMergeController* merge = m_services.merge;
    AuthActions* auth = m_services.auth;
    Prompter* ask = &prompter();
    // A name other than "apple" or "google" falls back to github.
    const AppOAuthProvider provider =
        m_provider == QLatin1String("apple")
            ? AppOAuthProvider::apple
            : (m_provider == QLatin1String("google") ? AppOAuthProvider::google : AppOAuthProvider::github);
    std::exception_ptr failure;
    try {
        co_await merge->initiate(provider);
        // The merge has started on the server: the sign-out that lets the user sign in with the other login
        // follows whether or not this page is still shown.
        co_await auth->signOut();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        AppLogger::log(QStringLiteral("Could not start the merge: ") + errorText(failure), kTag);
    if (!self || !failure)
        co_return; // the router moves the signed-out user on; the page stays busy until then
    // The notice holds functions instead of finished text, so its sentence can follow a later
    // language change.
    ask->showSnackBar(wordedNotice(
        [reason = userErrorWording(failure)] { return catalog().accountLinkInfoStartFailed(reason()); },
        true));
    m_starting = false;
    Q_EMIT startingChanged();
}

void AccountMergeViewModel::cancel() {
    if (m_services.navigator->canPop())
        m_services.navigator->pop();
}

void AccountMergeViewModel::retry() {
    if (!m_services.merge->state().ticketId) {
        // Nothing on the server to run again: say so in the failed view.
        m_localError = catalog().accountLinkProgressNoTicket();
        Q_EMIT flowChanged();
        return;
    }
    m_localError.clear();
    // Runs on after the page closes; its outcome reaches every page through the flow state.
    m_task.emplace(m_services.merge->executeTicket());
}

void AccountMergeViewModel::stopMerge() {
    (void)m_services.merge->cancel();
    // Keeps a cancelled stage that arrives later from navigating a second time.
    m_leaving = true;
    m_services.navigator->go(QStringLiteral("/profile"));
}

void AccountMergeViewModel::finish() {
    m_services.navigator->go(QStringLiteral("/profile"));
}

void AccountMergeViewModel::back() {
    // A page opened directly has nothing below it to return to, so the profile takes its place.
    if (m_services.navigator->canPop())
        m_services.navigator->pop();
    else
        m_services.navigator->go(QStringLiteral("/profile"));
}

QCoro::Task<void> AccountMergeViewModel::readPendingLink() {
    const QPointer<AccountMergeViewModel> self(this);
    // An own share keeps the storage service alive across the wait, even if the view model goes.
    const std::shared_ptr<SecureStorageService> storage = m_services.storage;
    bool pending = false;
    try {
        // Only the presence of a value counts; a failed read is logged and leaves the hint false.
        pending = (co_await storage->read(kPendingLinkKey)).has_value();
    } catch (...) {
        AppLogger::log(QStringLiteral("Could not read the pending link provider"), kTag);
    }
    if (!self)
        co_return;
    m_pendingLinkHint = pending;
    Q_EMIT pendingLinkHintChanged();
}

QCoro::Task<void> AccountMergeViewModel::stepFinished() {
    // Waits for the initial read, then for the task last started by continueMerge or retry; absent
    // or finished ones are skipped.
    if (m_pendingRead && !m_pendingRead->isReady())
        co_await *m_pendingRead;
    if (m_task && !m_task->isReady())
        co_await *m_task;
}

} // namespace qm
