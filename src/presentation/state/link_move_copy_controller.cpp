/*
 * Sends a move or copy of a link to the repository and publishes its progress as one state value.
 * copyLink() and moveLink() both run submit(), which passes the guest check, then the connectivity
 * check, then the request, and stops at the first that refuses. Each request has a cancel token
 * shared with cancelActive(), and each step replaces the whole state through setState(). Two free
 * functions decide from workspace ids and a role whether a link may leave its workspace.
 */
#include "presentation/state/link_move_copy_controller.h"

#include "domain/entities/request_cancel.h"
#include "domain/repositories/link_repository.h"
#include "presentation/state/current_user.h"
#include "presentation/state/failure_message.h"

#include <QPointer>

namespace qm {

// The part after the dot is what blockReasonText() shows, so the values must keep a single dot
// before the name.
QString toString(LinkMoveCopyBlockReason reason) {
    return reason == LinkMoveCopyBlockReason::guest
               ? QStringLiteral("LinkMoveCopyBlockReason.guest")
               : QStringLiteral("LinkMoveCopyBlockReason.moveRequiresOnline");
}

LinkMoveCopyController::LinkMoveCopyController(LinkRepository& links, CurrentUser& user,
                                               std::function<QCoro::Task<bool>()> checkOnline,
                                               QObject* parent)
    : QObject(parent), m_links(links), m_user(user), m_checkOnline(std::move(checkOnline)) {}

LinkMoveCopyController::~LinkMoveCopyController() = default;

QCoro::Task<std::optional<QString>>
LinkMoveCopyController::copyLink(QString linkId, QString targetWorkspaceId, bool preservePrivate) {
    return submit(std::move(linkId), std::move(targetWorkspaceId), preservePrivate, true);
}

QCoro::Task<std::optional<QString>>
LinkMoveCopyController::moveLink(QString linkId, QString targetWorkspaceId, bool preservePrivate) {
    return submit(std::move(linkId), std::move(targetWorkspaceId), preservePrivate, false);
}

QCoro::Task<std::optional<QString>> LinkMoveCopyController::submit(QString linkId, QString targetWorkspaceId,
                                                                   bool preservePrivate, bool copy) {
    // The coroutine can outlive the controller. After each co_await this pointer is tested before
    // a member is touched.
    QPointer<LinkMoveCopyController> self(this);
    LinkRepository& links = m_links;
    if (m_user.isGuest()) {
        LinkMoveCopyState blocked = m_state;
        blocked.blockReason = LinkMoveCopyBlockReason::guest;
        blocked.error = nullptr;
        setState(std::move(blocked));
        co_return std::nullopt;
    }
    // Without a check function the application counts as online.
    bool online = true;
    if (m_checkOnline)
        online = co_await m_checkOnline();
    if (!self)
        co_return std::nullopt;
    if (!online) {
        LinkMoveCopyState blocked = m_state;
        blocked.blockReason = LinkMoveCopyBlockReason::moveRequiresOnline;
        blocked.error = nullptr;
        setState(std::move(blocked));
        co_return std::nullopt;
    }
    // The token is held by this call as well as by m_active, so the call can still ask whether it
    // was cancelled after cancelActive() has let go of it.
    auto cancel = std::make_shared<RequestCancel>();
    m_active = cancel;
    LinkMoveCopyState submitting = m_state;
    submitting.isSubmitting = true;
    submitting.error = nullptr;
    submitting.blockReason.reset();
    setState(std::move(submitting));

    std::optional<QString> id;
    // The failure is kept aside instead of handled in the catch block, because a vanished
    // controller or a cancelled request must end quietly with no id, even when the call threw.
    std::exception_ptr failure;
    try {
        id = copy ? co_await links.copyLink(linkId, targetWorkspaceId, cancel, preservePrivate)
                  : co_await links.moveLink(linkId, targetWorkspaceId, cancel, preservePrivate);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return std::nullopt;
    // Clears only this call's own token; m_active may by now be empty or hold the token of a later
    // call.
    if (m_active == cancel)
        m_active.reset();
    // cancelActive() has already set the state to idle, so a late answer, successful or not, is
    // dropped without writing to it.
    if (cancel->isCancelled())
        co_return std::nullopt;
    // The state serves the bound properties, the rethrow serves the caller awaiting the task; both
    // learn of the same failure.
    if (failure) {
        LinkMoveCopyState failed = m_state;
        failed.isSubmitting = false;
        failed.error = failure;
        setState(std::move(failed));
        std::rethrow_exception(failure);
    }
    LinkMoveCopyState done = m_state;
    done.isSubmitting = false;
    done.lastLinkId = id;
    done.wasCopy = copy;
    setState(std::move(done));
    co_return id;
}

void LinkMoveCopyController::cancelActive() {
    if (m_active) {
        m_active->cancel();
        m_active.reset();
    }
    // Only the submitting flag and the error are reset: the id and kind of an earlier successful
    // move or copy stay readable.
    if (m_state.isSubmitting) {
        LinkMoveCopyState idle = m_state;
        idle.isSubmitting = false;
        idle.error = nullptr;
        setState(std::move(idle));
    }
}

void LinkMoveCopyController::clearResult() {
    setState({});
}

void LinkMoveCopyController::setState(LinkMoveCopyState state) {
    m_state = std::move(state);
    Q_EMIT changed();
}

bool linkSourceIsTeamWorkspace(const std::optional<QString>& linkWorkspaceId,
                               const std::optional<QString>& personalWorkspaceId, const QString& userId) {
    // With user "u1" and personal workspace "w1", the ids "u1" and "w1" give false and "w2" gives
    // true. While the personal workspace is unknown, "w1" gives true as well.
    if (!linkWorkspaceId || linkWorkspaceId->isEmpty() || *linkWorkspaceId == userId)
        return false;
    if (personalWorkspaceId && *linkWorkspaceId == *personalWorkspaceId)
        return false;
    return true;
}

bool canMoveLinkOutOfWorkspace(const std::optional<QString>& role, bool sourceIsTeam) {
    if (!sourceIsTeam)
        return true;
    // An unknown role compares unequal, so it refuses the move.
    return role == QStringLiteral("owner");
}

QString LinkMoveCopyController::blockReasonText() const {
    if (!m_state.blockReason)
        return {};
    const QString text = toString(*m_state.blockReason);
    // In "LinkMoveCopyBlockReason.guest" the dot is at index 23, so the text from index 24 is
    // "guest".
    return text.mid(text.indexOf(QLatin1Char('.')) + 1);
}

QString LinkMoveCopyController::errorMessage() const {
    return m_state.error ? failureMessage(m_state.error) : QString();
}

} // namespace qm
