#include "domain/usecases/accept_invite.h"

#include "domain/repositories/invite_repository.h"
#include "domain/repositories/workspace_repository.h"

namespace qm {

QCoro::Task<AcceptInviteResult> AcceptInvite::call(QString token) {
    AcceptInviteResult result = co_await m_invites.acceptByToken(token);
    // The remote source's short-lived team list would not have the team just joined yet.
    co_await m_workspaces.refreshFromRemote({.bypassCache = true});
    co_return result;
}

} // namespace qm
