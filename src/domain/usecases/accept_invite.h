#pragma once

#include "domain/entities/accept_invite_result.h"

#include <QCoroTask>
#include <QString>

namespace qm {

class InviteRepository;
class WorkspaceRepository;

// Joins the team an invite token leads to and fetches the team list at once, so the new team is known
// locally when the call returns.
class AcceptInvite {
public:
    AcceptInvite(InviteRepository& invites, WorkspaceRepository& workspaces)
        : m_invites(invites), m_workspaces(workspaces) {}

    // The token goes to the server as given. A failed acceptance ends the call without a refresh.
    QCoro::Task<AcceptInviteResult> call(QString token);

private:
    InviteRepository& m_invites;
    WorkspaceRepository& m_workspaces;
};

} // namespace qm
