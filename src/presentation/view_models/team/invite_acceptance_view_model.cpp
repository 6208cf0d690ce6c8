/*
 * Shows the team behind an invite token and lets the user join it, decline, or sign in first. For
 * a signed-in user the constructor starts loadPreview(), and accept() does nothing until a preview
 * of a team that is not full has arrived. acceptFlow() keeps m_accepting up to date around join(),
 * which accepts the invite, uses up the parked one, starts a sync, shows a notice and goes home.
 * This object may be destroyed while a request is under way, so loadPreview() and acceptFlow()
 * hold a QPointer to it and test that before they touch members again.
 */
#include "presentation/view_models/team/invite_acceptance_view_model.h"


#include "core/utils/app_logger.h"
#include "core/utils/team_invite_link.h"
#include "domain/repositories/invite_repository.h"
#include "domain/usecases/accept_invite.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/prompter.h"
#include "presentation/base/screen_services.h"
#include "presentation/state/active_workspace.h"
#include "presentation/state/current_user.h"
#include "presentation/state/pending_invite.h"
#include "presentation/state/sync_actions.h"
#include "presentation/state/workspace_lists.h"
#include "presentation/helpers/language_follow.h"

namespace qm {

namespace {
const QString kTag = QStringLiteral("InviteAcceptance");

const AppLocalizations& texts() {
    return L10n::instance().current();
}

// The notice's "Switch to <team>": the joined team becomes the workspace new links go into only on the
// user's word. The page is gone by then, so this holds nothing of it.
QCoro::Task<void> switchToJoinedTeam(Prompter* ask, Provided<ActiveWorkspace> activeWorkspace,
                                     QString workspaceId) {
    // The notice's action drops this task, so a failure has to be logged and shown here or it
    // would go unnoticed. The provider and the id are taken by value and so stay alive while the
    // switch is awaited.
    try {
        co_await activeWorkspace().switchWorkspace(workspaceId);
    } catch (...) {
        AppLogger::error(QStringLiteral("Switching to the joined team failed"), kTag,
                         {std::current_exception(), {}, {}, {}});
        ask->showSnackBar(wordedNotice([] { return texts().workspaceSwitchFailed(); }, true));
    }
}
} // namespace

// The base class reads deps.screens before deps is moved into m_deps. After that move only m_deps
// is valid, which is why m_user is taken from it and why m_deps has to be declared ahead of
// m_user.
InviteAcceptanceViewModel::InviteAcceptanceViewModel(InviteAcceptanceDependencies deps,
                                                     TeamNavigation navigation, QString token, bool autoJoin,
                                                     QObject* parent)
    : ViewModel(*deps.screens, parent),
      m_deps(std::move(deps)),
      m_user(*m_deps.user),
      m_navigation(std::move(navigation)),
      m_token(token.trimmed()),
      m_autoJoin(autoJoin) {
    connect(&m_user, &CurrentUser::changed, this, &InviteAcceptanceViewModel::changed);
    rewordOnLanguageChange(this, &InviteAcceptanceViewModel::changed);
    // Nothing is fetched for a guest. m_loading has to be cleared, since retry() returns early
    // while it is set and could not load the preview once the user has signed in.
    if (isGuest()) {
        m_loading = false;
        return;
    }
    (void)loadPreview();
}

InviteAcceptanceViewModel::~InviteAcceptanceViewModel() = default;

bool InviteAcceptanceViewModel::isGuest() const {
    return m_user.isGuest();
}

QString InviteAcceptanceViewModel::heading() const {
    return m_preview ? texts().inviteAcceptHeading(m_preview->teamName()) : QString();
}

QString InviteAcceptanceViewModel::description() const {
    if (!m_preview)
        return {};
    // A missing name and one made only of spaces are treated alike: the sentence without an
    // inviter is used.
    const QString inviter = m_preview->inviterDisplayName().value_or(QString()).trimmed();
    return inviter.isEmpty() ? texts().inviteAcceptDescriptionNoInviter(m_preview->teamName())
                             : texts().inviteAcceptDescription(inviter, m_preview->teamName());
}

QString InviteAcceptanceViewModel::membersText() const {
    return m_preview ? texts().inviteAcceptMembers(m_preview->memberCount()) : QString();
}

bool InviteAcceptanceViewModel::canAccept() const {
    // accept() asks this again itself, so a press that comes in while an acceptance is running, or
    // after the user has become a guest, does nothing.
    return !isGuest() && m_preview && !m_preview->isFull() && !m_accepting;
}

void InviteAcceptanceViewModel::retry() {
    if (isGuest() || m_loading)
        return;
    (void)loadPreview();
}

QCoro::Task<void> InviteAcceptanceViewModel::loadPreview() {
    QPointer<InviteAcceptanceViewModel> self(this);
    // Numbers the loads so that an answer can be told from that of a newer load: if load 2 has
    // begun while load 1 was waiting, the result of load 1 is dropped.
    const quint64 load = ++m_load;
    m_loading = true;
    m_loadFailed = false;
    Q_EMIT changed();
    std::optional<InvitePreviewEntity> preview;
    // A token outside the URL-safe alphabet never reaches the server.
    if (isValidInviteToken(m_token)) {
        try {
            preview = co_await m_deps.invites().previewByToken(m_token);
        } catch (...) {
            AppLogger::error(QStringLiteral("Invite preview failed"), kTag, {std::current_exception(), {}, {}, {}});
        }
    }
    // The pointer is tested first because m_load can only be read while the object exists. The
    // catch above touches no member for the same reason.
    if (!self || load != m_load)
        co_return;
    m_preview = std::move(preview);
    // A malformed token and a failed request both leave the preview empty and so count as a failed
    // load. A preview from an earlier load is replaced in either case.
    m_loadFailed = !m_preview.has_value();
    m_loading = false;
    Q_EMIT changed();
}

void InviteAcceptanceViewModel::accept() {
    if (!canAccept() || isBusy())
        return;
    runAction(kTag, [this] { return acceptFlow(); },
              [](const QString&) { return texts().inviteAcceptFailed(); });
}

QCoro::Task<void> InviteAcceptanceViewModel::acceptFlow() {
    QPointer<InviteAcceptanceViewModel> self(this);
    m_accepting = true;
    Q_EMIT changed();
    // The exception is kept so that the reset below runs after success and failure alike. It is
    // thrown again at the end, for runAction() to show the failure notice.
    std::exception_ptr failure;
    try {
        co_await join();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        // If this stayed set, canAccept() would remain false and the user could not try again
        // after a failure.
        m_accepting = false;
        Q_EMIT changed();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> InviteAcceptanceViewModel::join() {
    AcceptInvite acceptInvite(m_deps.invites(), m_deps.workspaces());
    // If this throws, nothing below runs: the invite stays parked, no sync starts and the page
    // stays open for another attempt.
    const AcceptInviteResult result = co_await shown(acceptInvite.call(m_token));
    // A team once left as gone is the user's again.
    if (m_deps.workspaceLists)
        m_deps.workspaceLists->offerTeamAgain(result.workspaceId());
    // The parked invite is used up only by a successful acceptance.
    if (auto* pending = dynamic_cast<PendingInvite*>(&m_deps.pendingInvite()))
        co_await shown(pending->consume());
    // The workspace new links are saved into stays as it is: later shares never land in the inviter's team
    // unasked. The notice offers the switch.
    // The team's workspace comes whole; the others bring only what changed since their last sync.
    m_deps.syncActions().startFullSyncSinceCursor();
    SnackBarMessage message = wordedNotice([] { return texts().inviteAcceptSuccess(); });
    const QString joined = result.workspaceId();
    // No switch is offered when the joined team is already the active workspace or the result
    // carries no workspace id.
    if (!joined.isEmpty() && joined != m_deps.activeWorkspace().workspaceId()) {
        // Copied out of the preview because the notice can outlast this page. A blank name gives
        // the wording without a team name.
        const QString teamName = m_preview ? m_preview->teamName().trimmed() : QString();
        message.wordAction = [teamName] {
            return teamName.isEmpty() ? texts().inviteAcceptSwitchToTeam() : texts().inviteAcceptSwitchTo(teamName);
        };
        message.actionLabel = message.wordAction();
        // The action may be pressed after this page has closed, so it captures the prompter, the
        // provider and the id and not this object. The prompter itself has to outlive the notice.
        Prompter* ask = &prompter();
        Provided<ActiveWorkspace> activeWorkspace = m_deps.activeWorkspace;
        message.action = [ask, activeWorkspace, joined] {
            (void)switchToJoinedTeam(ask, activeWorkspace, joined);
        };
    }
    prompter().showSnackBar(std::move(message));
    // Leaving comes last, because the page and this object may go away with it.
    m_navigation.go(QStringLiteral("/"));
}

void InviteAcceptanceViewModel::decline() {
    // The cast gives null for any other implementation, and the clearing is then skipped. Nothing
    // is sent through the invite repository here, and the way home does not wait for the clearing.
    if (auto* pending = dynamic_cast<PendingInvite*>(&m_deps.pendingInvite()))
        pending->startClear();
    m_navigation.go(QStringLiteral("/"));
}

void InviteAcceptanceViewModel::goHome() {
    // Unlike decline(), this leaves a parked invite where it is.
    m_navigation.go(QStringLiteral("/"));
}

void InviteAcceptanceViewModel::signIn() {
    if (!isGuest())
        return;
    runAction(
        kTag,
        [this]() -> QCoro::Task<void> {
            // Parked before the sign-in page opens, together with the auto-join choice. If parking
            // throws, the page is not opened and the failure notice shows instead, so the user is
            // not sent to sign in with the invite left unparked.
            co_await shown(m_deps.pendingInvite().park(m_token, m_autoJoin));
            m_navigation.push(QStringLiteral("/auth"));
        },
        [](const QString&) { return texts().inviteAcceptFailed(); });
}

} // namespace qm
