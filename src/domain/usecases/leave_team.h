#pragma once

#include <QCoroTask>
#include <QString>

namespace qm {

class WorkspaceRepository;

// Removes a user from a team; for the current user that also retires the team locally.
class LeaveTeam {
public:
    struct Params {
        QString teamId;
        QString userId;
    };

    explicit LeaveTeam(WorkspaceRepository& workspaces) : m_workspaces(workspaces) {}

    // ValidationException "Team and user id are required" when either id is blank, before any request.
    // The ids are passed on exactly as given.
    QCoro::Task<void> call(Params params);

private:
    WorkspaceRepository& m_workspaces;
};

} // namespace qm
