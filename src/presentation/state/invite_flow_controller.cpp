/*
 * Passes invite requests to the repository and mirrors their outcome in one state that QML follows
 * through changed(). A request first clears the last error, then awaits the answer; a failure is
 * both stored for the screen and rethrown to the caller. The controller may be destroyed during
 * the await, so the state is touched afterwards only while the guard still points to it.
 */
#include "presentation/state/invite_flow_controller.h"

#include "domain/repositories/invite_repository.h"
#include "presentation/state/current_user.h"
#include "presentation/state/failure_message.h"

#include <QPointer>

namespace qm {

InviteFlowController::InviteFlowController(InviteRepository& invites, CurrentUser& user, QObject* parent)
    : QObject(parent), m_invites(invites), m_user(user) {}

InviteFlowController::~InviteFlowController() = default;

QCoro::Task<QList<TeamInviteEntity>> InviteFlowController::listInvites(QString workspaceId) {
    if (m_user.isGuest())
        co_return QList<TeamInviteEntity>();
    QPointer<InviteFlowController> self(this);
    InviteRepository& invites = m_invites;
    setError(nullptr);
    try {
        co_return co_await invites.listInvites(workspaceId);
    } catch (...) {
        if (self)
            setError(std::current_exception());
        throw;
    }
}

QCoro::Task<std::optional<TeamInviteEntity>> InviteFlowController::createInvite(QString workspaceId,
                                                                                QString role) {
    // A guest leaves before setError(), so an error kept from an earlier request stays as it was.
    if (m_user.isGuest())
        co_return std::nullopt;
    QPointer<InviteFlowController> self(this);
    InviteRepository& invites = m_invites;
    setError(nullptr);
    try {
        TeamInviteEntity created = co_await invites.createInvite(workspaceId, role);
        // The invite is returned even if the controller is gone by now. A later creation that
        // fails keeps this one, so hasCreatedInvite() stays true.
        if (self) {
            m_state.lastCreatedInvite = created;
            Q_EMIT changed();
        }
        co_return created;
    } catch (...) {
        if (self)
            setError(std::current_exception());
        throw;
    }
}

void InviteFlowController::setError(std::exception_ptr error) {
    m_state.error = std::move(error);
    Q_EMIT changed();
}

QString InviteFlowController::errorMessage() const {
    return m_state.error ? failureMessage(m_state.error) : QString();
}

} // namespace qm
