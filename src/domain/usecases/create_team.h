#pragma once

#include "domain/entities/workspace_entity.h"

#include <QCoroTask>
#include <QString>

namespace qm {

class WorkspaceRepository;

// Creates a team under the trimmed name.
class CreateTeam {
public:
    explicit CreateTeam(WorkspaceRepository& workspaces) : m_workspaces(workspaces) {}

    // ValidationException "Team name must not be empty" for a blank name, before any request.
    QCoro::Task<WorkspaceEntity> call(QString name);

private:
    WorkspaceRepository& m_workspaces;
};

} // namespace qm
