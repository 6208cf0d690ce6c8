/*
 * Drives the sheet that sends one link to another workspace, by move or by copy. Changes of the
 * workspace lists, the link or the user run refreshBlocked, which looks up the link's content hash
 * in the other workspaces and fills m_blocked. The getters derive what they show from the lists,
 * m_selected and m_blocked on each call, with preferredTarget as the one place that decides the
 * target. submit fixes that target and starts run, which may ask first, calls the shared
 * controller and turns its outcome into a notice. A duplicate reported only by the server is added
 * to m_blocked as well.
 */
#include "presentation/view_models/team/move_copy_link_view_model.h"

#include "core/constants/app_constants.h"
#include "core/errors/app_exception.h"
#include "core/errors/quillmere_api_exception.h"
#include "core/utils/app_logger.h"
#include "core/utils/content_hash_generator.h"
#include "domain/entities/link_entity.h"
#include "domain/entities/workspace_entity.h"
#include "domain/repositories/link_repository.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/platform_actions.h"
#include "presentation/base/prompt_host.h"
#include "presentation/base/prompter.h"
#include "presentation/base/screen_services.h"
#include "presentation/helpers/language_follow.h"
#include "presentation/state/connectivity_state.h"
#include "presentation/state/current_user.h"
#include "presentation/state/link_detail_state.h"
#include "presentation/state/link_move_copy_controller.h"
#include "presentation/state/link_state_family.h"
#include "presentation/state/sync_trigger_notifier.h"
#include "presentation/state/workspace_lists.h"
#include "presentation/state/workspace_scope.h"
#include "presentation/widgets/workspace_selector_model.h"

#include <QUrl>

namespace qm {

namespace {

const QString kTag = QStringLiteral("MoveCopyLink");

// Fetched anew at each use: a kept reference could still point to the former language after a
// change.
const AppLocalizations& texts() {
    return L10n::instance().current();
}

// The backend's answer inside a failure: the API error itself, or the cause of a network error.
std::optional<QuillmereApiException> apiErrorOf(const std::exception_ptr& error) {
    // Rethrowing is the way to look inside an exception_ptr. The cause of a network error is
    // unwrapped by recursion, however deep it lies; a failure of another type, or one without a
    // cause, gives nullopt.
    try {
        std::rethrow_exception(error);
    } catch (const QuillmereApiException& api) {
        return api;
    } catch (const NetworkException& network) {
        if (network.cause())
            return apiErrorOf(network.cause());
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace

// The initialisers rely on the order of the members: m_deps and m_args are filled first, and those
// after them read the members, since the parameters have been moved from by then. The keep-out
// choice starts switched on for a file capture and off for the rest.
MoveCopyLinkViewModel::MoveCopyLinkViewModel(MoveCopyLinkDependencies deps, TeamNavigation navigation,
                                             Arguments arguments, QObject* parent)
    : ViewModel(*deps.screens, parent),
      m_deps(std::move(deps)),
      m_connectivity(*m_deps.connectivity),
      m_navigation(std::move(navigation)),
      m_args(std::move(arguments)),
      m_link(m_deps.linkState(m_args.linkId)),
      m_keepOutOfAi(AppConstants::isFileCapture(m_args.sourceType)) {
    // An empty id counts as no current workspace, so the later checks need to test only whether
    // the optional is set.
    if (m_args.currentWorkspaceId && m_args.currentWorkspaceId->isEmpty())
        m_args.currentWorkspaceId.reset();
    const auto notify = [this] { Q_EMIT changed(); };
    // For signals that may bring another link content or other workspaces. Connectivity and the
    // controller's progress change neither, so they use the plain notify.
    const auto refresh = [this] {
        Q_EMIT changed();
        (void)refreshBlocked();
    };
    WorkspaceLists& lists = *m_deps.workspaceLists;
    connect(&lists, &WorkspaceLists::personalChanged, this, refresh);
    connect(&lists, &WorkspaceLists::teamsChanged, this, refresh);
    connect(&m_link->detail(), &LinkDetailState::changed, this, refresh);
    connect(m_deps.user, &CurrentUser::changed, this, refresh);
    connect(&m_connectivity, &ConnectivityState::changed, this, notify);
    connect(m_deps.moveCopy, &LinkMoveCopyController::changed, this, notify);
    // The title, the button and the choices are worded in the interface language.
    rewordOnLanguageChange(this, &MoveCopyLinkViewModel::changed);
    (void)refreshBlocked();
}

MoveCopyLinkViewModel::~MoveCopyLinkViewModel() = default;

bool MoveCopyLinkViewModel::isGuest() const {
    return m_deps.user->isGuest();
}

QString MoveCopyLinkViewModel::title() const {
    return m_args.copy ? texts().moveCopyTitleCopy() : texts().moveCopyTitleMove();
}

QString MoveCopyLinkViewModel::buttonLabel() const {
    return m_args.copy ? texts().moveCopyCopyButton() : texts().moveCopyMoveButton();
}

bool MoveCopyLinkViewModel::isFileCapture() const {
    return AppConstants::isFileCapture(m_args.sourceType);
}

void MoveCopyLinkViewModel::setKeepOutOfAi(bool keep) {
    // The switch is frozen while a request runs, so the sheet keeps showing the value it was sent
    // with.
    if (keep == m_keepOutOfAi || isSubmitting())
        return;
    m_keepOutOfAi = keep;
    Q_EMIT changed();
}

bool MoveCopyLinkViewModel::isOnline() const {
    return m_connectivity.online();
}

bool MoveCopyLinkViewModel::isSubmitting() const {
    // The controller is shared through the dependencies, so its own running request counts too,
    // besides this view model's action.
    return isBusy() || m_deps.moveCopy->isSubmitting();
}

QList<WorkspaceEntity> MoveCopyLinkViewModel::options() const {
    const WorkspaceLists& lists = *m_deps.workspaceLists;
    return workspaceDestinationOptions(lists.personal(), lists.teams(), m_deps.user->idOrGuest());
}

// Three passes: the person's choice if it is still listed and free, then the first free workspace,
// then the first one that is not current even though it is blocked. With P, A and B listed, P
// current and A blocked, the answer is B; with B blocked too it is A, which gives blockedNote a
// target to name. nullopt means there is no workspace besides the current one.
std::optional<QString> MoveCopyLinkViewModel::preferredTarget() const {
    const QList<WorkspaceEntity> all = options();
    const auto offered = [this](const QString& id) { return !m_args.currentWorkspaceId || id != *m_args.currentWorkspaceId; };
    if (m_selected && offered(*m_selected) && !m_blocked.contains(*m_selected)) {
        for (const WorkspaceEntity& option : all) {
            if (option.id() == *m_selected)
                return m_selected;
        }
    }
    for (const WorkspaceEntity& option : all) {
        if (offered(option.id()) && !m_blocked.contains(option.id()))
            return option.id();
    }
    for (const WorkspaceEntity& option : all) {
        if (offered(option.id()))
            return option.id();
    }
    return std::nullopt;
}

bool MoveCopyLinkViewModel::canSubmit() const {
    if (isGuest() || isSubmitting() || !isOnline())
        return false;
    const std::optional<QString> target = preferredTarget();
    // The last pass of preferredTarget can return a blocked workspace, so having a target is not
    // enough.
    return target && !m_blocked.contains(*target);
}

std::optional<WorkspaceEntity> MoveCopyLinkViewModel::findWorkspace(const QString& id) const {
    for (const WorkspaceEntity& option : options()) {
        if (option.id() == id)
            return option;
    }
    return std::nullopt;
}

QString MoveCopyLinkViewModel::workspaceName(const std::optional<WorkspaceEntity>& workspace) const {
    return WorkspaceSelectorModel::labelFor(workspace);
}

namespace {
WorkspaceSelectorModel selectorOf(const QList<WorkspaceEntity>& options, const std::optional<QString>& target,
                                  const std::optional<QString>& excluded, const QHash<QString, QString>& blocked) {
    // The selector needs only the ids of the blocked workspaces; the ids of the links found there
    // are left out.
    QSet<QString> disabled;
    for (auto it = blocked.cbegin(); it != blocked.cend(); ++it)
        disabled.insert(it.key());
    return WorkspaceSelectorModel::build(options, target, excluded, disabled, texts().moveCopyAlreadyHere());
}
} // namespace

QVariantList MoveCopyLinkViewModel::choices() const {
    // This getter and the three after it build the selector from the same four inputs, so list,
    // index and closed label agree as long as nothing changes between the calls.
    return selectorOf(options(), preferredTarget(), m_args.currentWorkspaceId, m_blocked).choiceList();
}

int MoveCopyLinkViewModel::selectedIndex() const {
    return selectorOf(options(), preferredTarget(), m_args.currentWorkspaceId, m_blocked).selected;
}

QString MoveCopyLinkViewModel::closedLabel() const {
    return selectorOf(options(), preferredTarget(), m_args.currentWorkspaceId, m_blocked).closedLabel;
}

bool MoveCopyLinkViewModel::closedIsTeam() const {
    return selectorOf(options(), preferredTarget(), m_args.currentWorkspaceId, m_blocked).closedIsTeam;
}

QString MoveCopyLinkViewModel::blockedNote() const {
    const std::optional<QString> target = preferredTarget();
    // preferredTarget falls back to a blocked target only when no free one is left, so the note
    // appears just in that case.
    if (!target || !m_blocked.contains(*target))
        return {};
    return texts().moveCopyAlreadyInWorkspace(workspaceName(findWorkspace(*target)));
}

void MoveCopyLinkViewModel::choose(const QString& workspaceId) {
    if (isSubmitting())
        return;
    platform().lightHaptic();
    // Stored unchecked: preferredTarget passes over an id that is unlisted, current or blocked.
    // The choice is kept meanwhile and counts again once its workspace becomes free.
    m_selected = workspaceId;
    Q_EMIT changed();
}

QCoro::Task<void> MoveCopyLinkViewModel::refreshBlocked() {
    // The view model can be destroyed while a lookup is awaited, so self is tested after each
    // await before a member is touched.
    QPointer<MoveCopyLinkViewModel> self(this);
    const std::optional<LinkEntity>& link = m_link->detail().link();
    const std::optional<QString> hash =
        link ? contentHashForMoveCheck(link->contentHash(), link->url()) : std::nullopt;
    // Without a hash nothing can be compared. Resetting m_blockedHash also makes a lookup still
    // under way drop its result at the end, and lets the same content be checked again later.
    if (!hash) {
        m_blockedHash.reset();
        if (!m_blocked.isEmpty()) {
            m_blocked.clear();
            Q_EMIT changed();
        }
        co_return;
    }
    // Ordinary changes leave the blocked targets as they are; only another content is checked again.
    if (m_blockedHash == hash)
        co_return;
    // Set before the first await, so that a change arriving during the lookups does not start a
    // second round for the same content.
    m_blockedHash = hash;
    const QString userId = m_deps.user->idOrGuest();
    QHash<QString, QString> found;
    LinkRepository& links = *m_deps.links;
    for (const WorkspaceEntity& option : options()) {
        if (m_args.currentWorkspaceId && option.id() == *m_args.currentWorkspaceId)
            continue;
        try {
            const std::optional<LinkEntity> same = co_await links.findByContentHash(*hash, userId, option.id());
            if (!self)
                co_return;
            // A hit on the link itself is no duplicate and must not block the target.
            if (same && same->id() != m_args.linkId)
                found.insert(option.id(), same->id());
        } catch (...) {
            if (!self)
                co_return;
            // A failed lookup leaves this workspace unblocked and the loop goes on; a duplicate
            // there can still come back as an error from the request in run.
            AppLogger::log(QStringLiteral("Duplicate check failed"), kTag);
        }
    }
    // If the content went from hash H1 to H2 during the lookups, m_blockedHash is H2 by now and
    // the results for H1 are dropped. Otherwise the map is replaced as a whole, so no
    // half-finished round is ever visible.
    if (!self || m_blockedHash != hash)
        co_return;
    m_blocked = found;
    Q_EMIT changed();
}

void MoveCopyLinkViewModel::submit() {
    if (!canSubmit())
        return;
    const std::optional<QString> target = preferredTarget();
    if (!target || m_blocked.contains(*target) || !findWorkspace(*target))
        return;
    // The id is captured by value: the action keeps the target of the press, whatever
    // preferredTarget would answer later.
    runAction(kTag, [this, id = *target] { return run(id); }, {});
}

QCoro::Task<void> MoveCopyLinkViewModel::run(QString targetId) {
    // Looked up again, as the lists may have changed since the press; a workspace that has gone
    // ends the action quietly. The copy held here also supplies the name for the notices after the
    // awaits.
    const std::optional<WorkspaceEntity> target = findWorkspace(targetId);
    if (!target)
        co_return;
    // Same condition as the warning in the sheet, narrowed to team targets: a file capture or a
    // personal target goes ahead without a question.
    if (m_args.isPrivate && !isFileCapture() && target->isTeam()) {
        // A team whose name is missing or empty is called by its id, so the question still says
        // where the link goes.
        const QString name = target->name().value_or(QString()).isEmpty() ? target->id() : *target->name();
        ConfirmRequest request = wordedConfirm([copy = m_args.copy, name](ConfirmRequest& r) {
            r.message =
                copy ? texts().moveCopyPrivateConfirmCopy(name) : texts().moveCopyPrivateConfirm(name);
            r.confirmLabel = texts().dialogContinue();
            r.cancelLabel = texts().teamSettingsDissolveProgressCancel();
        });
        // Refusing returns without the finished signal, so the sheet stays open for another
        // choice.
        if (!co_await shown(prompter().confirm(std::move(request))))
            co_return;
    }
    // The stored switch counts for file captures only; for other sources false is sent even if it
    // was set.
    const bool keepOut = isFileCapture() && m_keepOutOfAi;
    LinkMoveCopyController& controller = *m_deps.moveCopy;
    std::optional<QString> result;
    try {
        result = m_args.copy ? co_await shown(controller.copyLink(m_args.linkId, targetId, keepOut))
                             : co_await shown(controller.moveLink(m_args.linkId, targetId, keepOut));
    } catch (const ViewGone&) {
        // Must come before the catch-all, whose handler uses members and the prompter of a view
        // that no longer exists at this point.
        throw;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        AppLogger::error(QStringLiteral("Move or copy failed"), kTag, {failure, {}, {}, {}});
        const std::optional<QuillmereApiException> api = apiErrorOf(failure);
        if (api && api->code() == QStringLiteral("link_already_in_workspace")) {
            const std::optional<QString> existing = api->existingLinkId();
            if (existing && !existing->isEmpty()) {
                // Blocking the target at once moves preferredTarget on to another free workspace,
                // if there is one. Without an id from the server only the notice appears, as the
                // map needs a link to point to.
                m_blocked.insert(targetId, *existing);
                Q_EMIT changed();
            }
            showAlready(target, existing);
        } else {
            prompter().showSnackBar(wordedNotice([] { return texts().moveCopyFailed(); }, true));
        }
        co_return;
    }
    // No result and no exception means that the controller did not carry the request out. Only the
    // offline reason gets a notice; in each case the sheet stays open.
    if (!result) {
        if (controller.state().blockReason == LinkMoveCopyBlockReason::moveRequiresOnline) {
            prompter().showSnackBar(wordedNotice([] { return texts().moveRequiresOnline(); }, true));
        }
        co_return;
    }
    // The local rows changed through the repository: the list and detail pages follow their queries.
    (void)m_deps.syncTrigger().triggerSync();
    controller.clearResult();
    // The team's name stays as its members typed it; only the personal workspace's label is the catalogue's.
    prompter().showSnackBar(wordedNotice([copy = m_args.copy, target] {
        const QString name = WorkspaceSelectorModel::labelFor(target);
        return copy ? texts().moveCopySuccessCopy(name) : texts().moveCopySuccessMove(name);
    }));
    Q_EMIT finished(true);
}

void MoveCopyLinkViewModel::showAlready(const std::optional<WorkspaceEntity>& target,
                                        const std::optional<QString>& existingId) {
    // The wording function holds its own copy of the workspace and not this view model, so it can
    // run after the sheet has gone.
    SnackBarMessage message = wordedNotice(
        [target] { return texts().moveCopyAlreadyInWorkspace(WorkspaceSelectorModel::labelFor(target)); });
    if (existingId && !existingId->isEmpty()) {
        message.wordAction = [] { return texts().duplicateDialogViewExisting(); };
        message.actionLabel = message.wordAction();
        // Copied for the same reason: the button may be pressed when this view model no longer
        // exists.
        TeamNavigation navigation = m_navigation;
        // Encoded so that the id stays a single path segment: "a/b" becomes "/link/a%2Fb".
        const QString location = QStringLiteral("/link/") + QString::fromLatin1(QUrl::toPercentEncoding(*existingId));
        message.action = [navigation, location] { navigation.push(location); };
    }
    // The way to the link already there stays until the person closes it: the sheet may be read first.
    PromptHost::showUntilClosedThrough(std::move(message), prompter());
}

void MoveCopyLinkViewModel::cancel() {
    // The request is aborted before the signal, since its receiver may close the sheet.
    if (m_deps.moveCopy->isSubmitting())
        m_deps.moveCopy->cancelActive();
    Q_EMIT finished(false);
}

} // namespace qm
