#include "presentation/view_models/team/team_settings_view_model.h"

#include "core/errors/app_exception.h"
#include "core/errors/quillmere_api_exception.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "core/utils/team_invite_link.h"
#include "domain/repositories/auth_repository.h"
#include "domain/repositories/workspace_repository.h"
#include "domain/usecases/leave_team.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/helpers/language_follow.h"
#include "presentation/base/prompter.h"
#include "presentation/base/platform_actions.h"
#include "presentation/base/screen_services.h"
#include "presentation/helpers/catalog_messages.h"
#include "presentation/helpers/team_invite_share.h"
#include "presentation/state/active_workspace.h"
#include "presentation/state/connectivity_state.h"
#include "presentation/state/current_user.h"
#include "presentation/state/invite_flow_controller.h"
#include "presentation/state/sync_trigger_notifier.h"
#include "presentation/state/team_members_model.h"
#include "presentation/state/workspace_dissolve_controller.h"
#include "presentation/state/workspace_dissolve_controllers.h"
#include "presentation/state/workspace_lists.h"
#include "presentation/widgets/link/link_card_rules.h"

#include <QTimer>

#include <algorithm>

namespace qm {

namespace {

const QString kTag = QStringLiteral("TeamSettings");
const QString kOwner = QStringLiteral("owner");

const AppLocalizations& texts() {
    return L10n::instance().current();
}

ViewModel::FailureText fixedText(QString (AppLocalizations::*message)() const) {
    return [message](const QString&) { return (texts().*message)(); };
}

// Whether a failure is the server's answer that the team is gone (true: not found) or that the person is
// no longer in it (false: access revoked); none for any other failure.
std::optional<bool> teamGoneAnswer(std::exception_ptr error) {
    while (error) {
        try {
            std::rethrow_exception(error);
        } catch (const QuillmereApiException& api) {
            if (api.statusCode() == 404)
                return true;
            if (api.statusCode() == 403 && api.code() == QStringLiteral("workspace_access_revoked"))
                return false;
            return std::nullopt;
        } catch (const AppException& wrapper) {
            error = wrapper.cause();
        } catch (...) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

TeamSettingsViewModel::TeamSettingsViewModel(TeamSettingsDependencies deps, TeamNavigation navigation,
                                             QString workspaceId, QString workspaceName, bool showInviteNudge,
                                             QObject* parent)
    : ViewModel(*deps.screens, parent),
      m_deps(std::move(deps)),
      m_navigation(std::move(navigation)),
      m_workspaceId(std::move(workspaceId)),
      m_workspaceName(workspaceName.isEmpty() ? m_workspaceId : std::move(workspaceName)),
      m_members(std::make_unique<TeamMembersModel>(m_workspaceId, *m_deps.workspaces, *m_deps.user)),
      m_messages(std::make_unique<CatalogMessages>()) {
    const auto notify = [this] {
        Q_EMIT changed();
        followTeam();
    };
    connect(m_members.get(), &TeamMembersModel::statusChanged, this, notify);
    connect(m_members.get(), &TeamMembersModel::countChanged, this, notify);
    connect(m_members.get(), &QAbstractItemModel::modelReset, this, notify);
    connect(m_members.get(), &QAbstractItemModel::dataChanged, this, notify);
    connect(m_deps.workspaceLists, &WorkspaceLists::teamsChanged, this, notify);
    connect(m_deps.connectivity, &ConnectivityState::changed, this, notify);
    connect(m_deps.user, &CurrentUser::changed, this, notify);
    // The members header, the invite line and the dissolve dialog's texts are worded here: a change of
    // language words them again.
    rewordOnLanguageChange(this, &TeamSettingsViewModel::changed, &TeamSettingsViewModel::inviteChanged,
                           &TeamSettingsViewModel::dissolveChanged);

    if (isGuest())
        return;
    // The page exists for a signed-in user only. Signed out while it is shown (a session the server ended),
    // the person goes back to where they came from rather than being left on an empty page with no way out.
    connect(m_deps.user, &CurrentUser::changed, this, [this] {
        if (isGuest() && !m_leftSignedOut && !m_leftGone) {
            m_leftSignedOut = true;
            QTimer::singleShot(0, this, [this] { m_navigation.pop(); });
        }
    });
    if (showInviteNudge)
        QTimer::singleShot(0, this, &TeamSettingsViewModel::showNudge);
    followTeam();
    (void)refreshInviteMeta();
}

void TeamSettingsViewModel::followTeam() {
    if (m_leftSignedOut || m_leftGone || isGuest())
        return;
    const QList<WorkspaceEntity>& teams = m_deps.workspaceLists->teams();
    const bool listed = std::any_of(teams.begin(), teams.end(),
                                    [this](const WorkspaceEntity& team) { return team.id() == m_workspaceId; });
    if (listed) {
        m_teamListed = true;
        m_wasOwner = isOwner();
        return;
    }
    // A team never seen in the list (not read yet, or just made) is not a team that went away.
    if (!m_teamListed || m_deps.workspaceLists->teamsLoading() || m_deps.workspaceLists->teamsFailed())
        return;
    // This page's own leave, delete or dissolve closes it when done.
    if (m_endingHere)
        return;
    if (m_dissolve) {
        const WorkspaceDissolveStage stage = m_dissolve->state().stage;
        if (stage == WorkspaceDissolveStage::dissolving || stage == WorkspaceDissolveStage::done) {
            if (!m_dissolveDialogOpen) {
                m_leftGone = true;
                QTimer::singleShot(0, this, [this] { m_navigation.pop(); });
            }
            return;
        }
    }
    // An owner is never removed: an owner's team that went is gone; a member cannot tell (deleted, or
    // removed from it) and is in any case no longer a member.
    closeGone(m_wasOwner);
}

void TeamSettingsViewModel::closeGone(bool teamDeleted) {
    if (m_leftGone)
        return;
    m_leftGone = true;
    snack([teamDeleted] {
        return teamDeleted ? texts().teamSettingsTeamGone() : texts().teamSettingsNoLongerMember();
    });
    QTimer::singleShot(0, this, [this] { m_navigation.pop(); });
}

void TeamSettingsViewModel::leaveGoneTeam() {
    // Once the person has been told the team is gone, nothing offers it any more: not the switcher, not the
    // editor's "Save to", not "Manage team". Its local rows stay as they are: the sync's purge of a revoked
    // workspace removes them (and keeps what was saved there but never sent).
    m_deps.workspaceLists->forgetTeam(m_workspaceId);
    try {
        ActiveWorkspace& active = m_deps.activeWorkspace();
        if (active.workspaceId() != m_workspaceId && active.followedId() != m_workspaceId) {
            m_deps.syncTrigger().requestBackgroundSync();
            return;
        }
        // The personal workspace takes over, as when a sync finds the active team gone; the switch starts
        // the sync. The active workspace belongs to the application state and outlives this page.
        (void)[](QPointer<ActiveWorkspace> workspace, QString personalId) -> QCoro::Task<void> {
            try {
                if (workspace)
                    co_await workspace->switchWorkspace(personalId);
            } catch (...) {
                AppLogger::error(QStringLiteral("Personal workspace not made active after the team went"), kTag,
                                 {std::current_exception(), {}, {}, {}});
            }
        }(&active, m_deps.workspaceLists->personalId());
    } catch (...) {
        AppLogger::error(QStringLiteral("Gone team not left"), kTag, {std::current_exception(), {}, {}, {}});
    }
}

TeamSettingsViewModel::~TeamSettingsViewModel() = default;

bool TeamSettingsViewModel::isGuest() const {
    return m_deps.user->isGuest();
}

QObject* TeamSettingsViewModel::membersObject() const {
    return m_members.get();
}

bool TeamSettingsViewModel::membersLoading() const {
    return m_members->isLoading();
}

bool TeamSettingsViewModel::membersReady() const {
    return !m_members->isLoading() && !m_members->isFailed();
}

int TeamSettingsViewModel::maxTeamSize() const {
    for (const WorkspaceEntity& team : m_deps.workspaceLists->teams()) {
        if (team.id() == m_workspaceId)
            return team.maxTeamSize();
    }
    return 5;
}

QString TeamSettingsViewModel::membersHeader() const {
    return texts().teamSettingsMembersHeader(membersReady() ? m_members->count() : 0, maxTeamSize());
}

bool TeamSettingsViewModel::isOwner() const {
    const std::optional<QString>& userId = m_deps.user->id();
    if (!userId || userId->isEmpty() || isGuest())
        return false;
    if (membersReady()) {
        for (const TeamMemberEntity& member : m_members->members()) {
            if (member.userId() == *userId && member.role() == kOwner)
                return true;
        }
    }
    for (const WorkspaceEntity& team : m_deps.workspaceLists->teams()) {
        if (team.id() == m_workspaceId)
            return team.role() == kOwner || team.ownerId() == *userId;
    }
    return false;
}

bool TeamSettingsViewModel::isOnline() const {
    return m_deps.connectivity->online();
}

void TeamSettingsViewModel::setInviteAsOwner(bool owner) {
    if (owner == m_inviteAsOwner)
        return;
    if (isBusy()) {
        // An invite is being made with the role the switch showed: the switch keeps it until it is done.
        Q_EMIT inviteChanged();
        return;
    }
    platform().lightHaptic();
    m_inviteAsOwner = owner;
    // The next channel makes a fresh invite with the chosen role.
    m_invite.reset();
    m_inviteMadeAsOwner.reset();
    Q_EMIT inviteChanged();
}

int TeamSettingsViewModel::daysUntil(const QDateTime& now, const QDateTime& expiresAt) {
    if (!expiresAt.isValid())
        return 0;
    constexpr qint64 day = 24 * 60 * 60;
    const qint64 seconds = now.secsTo(expiresAt);
    if (seconds <= 0)
        return 0;
    // The nearest whole day, and never "0 days" for an invite that still works.
    return int(std::clamp<qint64>((seconds + day / 2) / day, 1, 365));
}

QString TeamSettingsViewModel::inviteMeta() const {
    if (!m_invite)
        return {};
    return texts().teamSettingsInviteMeta(daysUntil(m_deps.clock().now(), m_invite->expiresAt()),
                                          m_invite->uses(), m_invite->maxUses());
}

QString TeamSettingsViewModel::inviteLink() const {
    if (!m_invite)
        return {};
    return resolveTeamInviteLink(m_invite->deepLink(), m_invite->token()).value_or(QString());
}

void TeamSettingsViewModel::copyInviteLink() {
    const QString link = inviteLink();
    if (link.isEmpty())
        return;
    try {
        platform().copyText(link);
    } catch (...) {
        AppLogger::error(QStringLiteral("Copying the invite link failed"), kTag, {std::current_exception(), {}, {}, {}});
        snack([] { return texts().linkShareFailed(); }, true);
        return;
    }
    snack([] { return texts().teamSettingsInviteLinkCopied(); }, false);
}

QString TeamSettingsViewModel::rowLabel(const QString& displayName, const QString& email,
                                        const QString& userId) const {
    const std::optional<QString>& me = m_deps.user->id();
    if (me && *me == userId) {
        const QString name = displayName.trimmed();
        return name.isEmpty() ? texts().teamSettingsMemberYou() : name;
    }
    return memberLabel(displayName, email, userId);
}

QString TeamSettingsViewModel::memberLabel(const QString& displayName, const QString& email,
                                           const QString& userId) {
    const QString name = displayName.trimmed();
    if (!name.isEmpty())
        return name;
    const QString address = email.trimmed();
    if (!address.isEmpty())
        return address;
    if (userId.size() < 8)
        return userId;
    return texts().teamSettingsMemberUnnamed(userId.left(8));
}

QString TeamSettingsViewModel::initialsName(const QString& displayName, const QString& email) {
    const auto given = [](const QString& text) {
        return text.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(text);
    };
    return link_card::memberInitialsName(given(displayName), given(email));
}

QString TeamSettingsViewModel::roleLabel(const QString& role) const {
    return role == kOwner ? texts().teamSettingsRoleOwner() : texts().teamSettingsRoleMember();
}

bool TeamSettingsViewModel::canRemove(const QString& role) const {
    return isOwner() && role != kOwner;
}

bool TeamSettingsViewModel::canStart() const {
    return !isGuest() && !isBusy();
}

void TeamSettingsViewModel::snack(std::function<QString()> word, bool error) {
    prompter().showSnackBar(wordedNotice(std::move(word), error));
}

void TeamSettingsViewModel::showNudge() {
    SnackBarMessage message = wordedNotice([] { return texts().createTeamInviteNudge(); });
    // The action only dismisses the notice.
    message.wordAction = [] { return texts().teamSettingsInvite(); };
    message.actionLabel = message.wordAction();
    message.action = [] {};
    prompter().showSnackBar(std::move(message));
}

QCoro::Task<void> TeamSettingsViewModel::refreshInviteMeta() {
    QPointer<TeamSettingsViewModel> self(this);
    m_inviteLoading = true;
    Q_EMIT inviteChanged();
    std::optional<TeamInviteEntity> usable;
    try {
        const QList<TeamInviteEntity> invites = co_await m_deps.inviteFlow().listInvites(m_workspaceId);
        for (const TeamInviteEntity& invite : invites) {
            // An expired invite with uses left still counts: its meta line then shows 0 days.
            if (!invite.revokedAt() && invite.uses() < invite.maxUses()) {
                usable = invite;
                break;
            }
        }
    } catch (...) {
        // The meta line is a hint: a failed listing shows nothing.
        AppLogger::log(QStringLiteral("Invite list not loaded"), kTag);
    }
    if (!self)
        co_return;
    // An invite made meanwhile by a channel is the one to keep.
    if (!m_invite) {
        m_invite = usable;
        m_inviteMadeAsOwner.reset();
    }
    m_inviteLoading = false;
    Q_EMIT inviteChanged();
}

QCoro::Task<std::optional<TeamInviteEntity>> TeamSettingsViewModel::ensureInvite() {
    const bool asOwner = m_inviteAsOwner;
    if (m_invite && m_inviteMadeAsOwner == asOwner && !m_invite->revokedAt() &&
        m_invite->uses() < m_invite->maxUses() && resolveTeamInviteLink(m_invite->deepLink(), m_invite->token())) {
        // A copy: the coroutine library moves from a member named in co_return, which would empty the held
        // invite and make the next channel create another.
        std::optional<TeamInviteEntity> held = m_invite;
        co_return held;
    }
    try {
        std::optional<TeamInviteEntity> created = co_await shown(
            m_deps.inviteFlow().createInvite(m_workspaceId, asOwner ? kOwner : QStringLiteral("member")));
        // Never hand out an invite whose role is not the one the switch shows now.
        if (m_inviteAsOwner != asOwner) {
            AppLogger::log(QStringLiteral("Invite made with a role the switch no longer shows; not handed out"), kTag);
            co_return std::nullopt;
        }
        if (created) {
            m_invite = created;
            m_inviteMadeAsOwner = asOwner;
            Q_EMIT inviteChanged();
        }
        co_return created;
    } catch (const ViewGone&) {
        throw;
    } catch (...) {
        AppLogger::error(QStringLiteral("Invite not created"), kTag, {std::current_exception(), {}, {}, {}});
    }
    co_return std::nullopt;
}

void TeamSettingsViewModel::openQr() {
    startChannel(Channel::qr, {});
}

void TeamSettingsViewModel::emailInvite() {
    startChannel(Channel::email, {});
}

void TeamSettingsViewModel::shareLink(QRectF anchor) {
    startChannel(Channel::share, anchor);
}

void TeamSettingsViewModel::startChannel(Channel channel, QRectF anchor) {
    if (!canStart() || !isOwner())
        return;
    runAction(kTag, [this, channel, anchor] { return runChannel(channel, anchor); },
              fixedText(&AppLocalizations::teamSettingsInviteFailed));
}

QCoro::Task<void> TeamSettingsViewModel::runChannel(Channel channel, QRectF anchor) {
    const std::optional<TeamInviteEntity> invite = co_await shown(ensureInvite());
    const std::optional<QString> link =
        invite ? resolveTeamInviteLink(invite->deepLink(), invite->token()) : std::nullopt;
    if (!link) {
        snack([] { return texts().teamSettingsInviteFailed(); }, true);
        co_return;
    }
    switch (channel) {
    case Channel::qr:
        Q_EMIT qrInviteRequested(*link, m_workspaceName);
        co_return;
    case Channel::email: {
        std::optional<QString> name;
        std::optional<QString> email;
        try {
            if (std::shared_ptr<AuthRepository> auth = m_deps.account()) {
                const std::optional<UserEntity> user = co_await shown(auth->getCurrentUser());
                if (user) {
                    name = user->displayName();
                    email = user->email();
                }
            }
        } catch (const ViewGone&) {
            throw;
        } catch (...) {
            // Without the account's name the product's name signs the e-mail.
        }
        const QString sender = teamInviteSenderLabel(name, email);
        const bool opened = co_await shown(emailTeamInviteLink(&m_deps.screens->shareSheet(), *link,
                                                               sender, m_messages.get(), m_workspaceName));
        if (!opened)
            snack([] { return texts().teamInviteEmailFailed(); }, true);
        co_return;
    }
    case Channel::share: {
        const bool shared = co_await shown(shareTeamInviteLink(&m_deps.screens->shareSheet(), anchor,
                                                               *link, m_messages.get(), m_workspaceName));
        if (!shared)
            snack([] { return texts().linkShareFailed(); }, true);
        co_return;
    }
    }
}

void TeamSettingsViewModel::removeMember(const QString& userId) {
    if (!canStart() || !isOwner() || userId.isEmpty())
        return;
    // Only a listed member who is no owner can be removed: an owner (a co-owner among them) never is.
    const QList<TeamMemberEntity> listed = membersReady() ? m_members->members() : QList<TeamMemberEntity>();
    const auto member = std::find_if(listed.begin(), listed.end(),
                                     [&](const TeamMemberEntity& m) { return m.userId() == userId; });
    if (member == listed.end() || !canRemove(member->role()))
        return;
    runAction(kTag, [this, userId] { return confirmRemove(userId); },
              fixedText(&AppLocalizations::teamSettingsRemoveFailed));
}

QCoro::Task<void> TeamSettingsViewModel::confirmRemove(QString userId) {
    ConfirmRequest request = wordedConfirm([](ConfirmRequest& r) {
        r.title = texts().teamSettingsRemoveMemberConfirmTitle();
        r.message = texts().teamSettingsRemoveMemberConfirmBody();
        r.confirmLabel = texts().dialogRemove();
        r.cancelLabel = texts().teamSettingsDissolveProgressCancel();
    });
    request.destructive = true;
    if (!co_await shown(prompter().confirm(std::move(request))))
        co_return;
    // The member list follows the local table, which the repository updates.
    co_await shown(m_deps.workspaces->removeMember(m_workspaceId, userId));
}

void TeamSettingsViewModel::leaveOrDelete() {
    if (!canStart())
        return;
    const bool owner = isOwner();
    runAction(kTag, [this, owner] { return confirmLeaveOrDelete(owner); },
              fixedText(&AppLocalizations::teamSettingsDangerFailed));
}

QCoro::Task<void> TeamSettingsViewModel::confirmLeaveOrDelete(bool owner) {
    ConfirmRequest request = wordedConfirm([owner](ConfirmRequest& r) {
        r.title = owner ? texts().teamSettingsDeleteConfirmTitle() : texts().teamSettingsLeaveConfirmTitle();
        r.message = owner ? texts().teamSettingsDeleteConfirmBody() : texts().teamSettingsLeaveConfirmBody();
        r.confirmLabel = owner ? texts().teamSettingsDeleteTeam() : texts().teamSettingsLeaveTeam();
        r.cancelLabel = texts().teamSettingsDissolveProgressCancel();
    });
    request.destructive = true;
    if (!co_await shown(prompter().confirm(std::move(request))))
        co_return;
    WorkspaceRepository& workspaces = *m_deps.workspaces;
    const std::optional<QString> userId = m_deps.user->id();
    if (!owner && (!userId || isGuest()))
        co_return;
    m_endingHere = true;
    try {
        if (owner) {
            co_await shown(workspaces.deleteTeam(m_workspaceId));
        } else {
            LeaveTeam leave(workspaces);
            const LeaveTeam::Params params{m_workspaceId, *userId};
            co_await shown(leave.call(params));
        }
    } catch (const ViewGone&) {
        throw;
    } catch (...) {
        m_endingHere = false;
        // The server no longer knows the team, or the person in it: trying again cannot help.
        const std::optional<bool> gone = teamGoneAnswer(std::current_exception());
        if (!gone)
            throw;
        closeGone(*gone);
        leaveGoneTeam();
        co_return;
    }
    if (m_leftGone)
        co_return;
    m_leftGone = true;
    m_navigation.pop();
}

void TeamSettingsViewModel::dissolve() {
    if (!canStart() || !isOwner() || !isOnline())
        return;
    // The owner who dissolves keeps every link; the warning counts only those who lose access.
    int memberCount = 0;
    if (membersReady()) {
        const std::optional<QString>& me = m_deps.user->id();
        for (const TeamMemberEntity& member : m_members->members())
            memberCount += (me && member.userId() == *me) ? 0 : 1;
    }
    runAction(kTag, [this, memberCount] { return confirmDissolve(memberCount); },
              fixedText(&AppLocalizations::teamSettingsDangerFailed));
}

QCoro::Task<void> TeamSettingsViewModel::confirmDissolve(int memberCount) {
    ConfirmRequest request = wordedConfirm([memberCount](ConfirmRequest& r) {
        const AppLocalizations& t = texts();
        const QString bullet = QStringLiteral("\u2022  ");
        QString message = t.teamSettingsDissolveConfirmBody() + QStringLiteral("\n\n") + bullet +
                          t.teamSettingsDissolveBulletLinks() + QLatin1Char('\n') + bullet +
                          t.teamSettingsDissolveBulletPrivate() + QLatin1Char('\n') + bullet +
                          t.teamSettingsDissolveBulletForeign() + QLatin1Char('\n') + bullet +
                          t.teamSettingsDissolveBulletGone();
        if (memberCount > 0)
            message += QStringLiteral("\n\n") + t.teamSettingsDissolveMemberCount(memberCount);
        r.title = t.teamSettingsDissolveConfirmTitle();
        r.message = message;
        r.confirmLabel = t.teamSettingsDissolveWorkspace();
        r.cancelLabel = t.teamSettingsDissolveProgressCancel();
    });
    request.destructive = true;
    if (!co_await shown(prompter().confirm(std::move(request))))
        co_return;
    WorkspaceDissolveController& controller = m_deps.dissolve().forWorkspace(m_workspaceId);
    m_dissolve = &controller;
    followDissolve();
    m_dissolveDialogOpen = true;
    Q_EMIT dissolveChanged();
    // The controller belongs to the application state and outlives this page; its progress (and a failure)
    // shows in the dialog.
    (void)[](QPointer<WorkspaceDissolveController> running) -> QCoro::Task<void> {
        try {
            if (running)
                co_await running->dissolve();
        } catch (...) {
            AppLogger::log(QStringLiteral("Dissolve did not start"), kTag);
        }
    }(m_dissolve);
}

void TeamSettingsViewModel::followDissolve() {
    if (!m_dissolve)
        return;
    disconnect(m_dissolve, nullptr, this, nullptr);
    connect(m_dissolve, &WorkspaceDissolveController::changed, this, [this] {
        Q_EMIT dissolveChanged();
        if (m_dissolveDialogOpen && m_dissolve && m_dissolve->state().stage == WorkspaceDissolveStage::done)
            closeDissolveDialog();
    });
}

QString TeamSettingsViewModel::dissolveTitle() const {
    return dissolveStopped() ? texts().teamSettingsDissolveStoppedTitle() : texts().teamSettingsDissolveProgressTitle();
}

qreal TeamSettingsViewModel::dissolveFraction() const {
    if (!m_dissolve)
        return 0;
    const int total = std::clamp(m_dissolve->state().total, 0, 999999);
    const int done = std::clamp(m_dissolve->state().done, 0, total);
    return total >= 1 ? qreal(done) / qreal(total) : 0;
}

bool TeamSettingsViewModel::dissolveStopped() const {
    if (!m_dissolve)
        return false;
    const WorkspaceDissolveStage stage = m_dissolve->state().stage;
    return stage == WorkspaceDissolveStage::offline || stage == WorkspaceDissolveStage::failed;
}

// A dissolve that stopped says why in a sentence of the catalogue, never as progress that goes on.
QString TeamSettingsViewModel::dissolveDetail() const {
    if (dissolveStopped()) {
        const WorkspaceDissolveState& state = m_dissolve->state();
        if (state.stage == WorkspaceDissolveStage::offline)
            return texts().teamSettingsDissolveOffline();
        return texts().teamSettingsDissolveFailed(state.error.value_or(texts().errorUnexpected()));
    }
    const int total = m_dissolve ? std::clamp(m_dissolve->state().total, 0, 999999) : 0;
    if (total < 1)
        return texts().teamSettingsDissolveProgressStarting();
    const int done = std::clamp(m_dissolve->state().done, 0, total);
    return texts().teamSettingsDissolveProgressDetail(done, total);
}

QString TeamSettingsViewModel::dissolveButtonLabel() const {
    if (dissolveStopped() || (m_dissolve && m_dissolve->state().stage == WorkspaceDissolveStage::done))
        return texts().teamSettingsDissolveDoneClose();
    return texts().teamSettingsDissolveProgressCancel();
}

void TeamSettingsViewModel::closeDissolveDialog() {
    if (!m_dissolveDialogOpen)
        return;
    const bool finished = m_dissolve && m_dissolve->state().stage == WorkspaceDissolveStage::done;
    m_dissolveDialogOpen = false;
    Q_EMIT dissolveChanged();
    // Closing the dialog does not stop the dissolve; a finished one closes the page as well.
    if (finished)
        m_navigation.pop();
}

} // namespace qm
