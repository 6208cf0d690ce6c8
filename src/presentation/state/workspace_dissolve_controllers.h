#pragma once

#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace qm {

class WorkspaceDissolveController;

// One dissolve controller per team workspace id, made at its first use and kept for the life of the
// process, so that a progress dialog opened again finds the running dissolve.
class WorkspaceDissolveControllers {
public:
    using Factory = std::function<std::unique_ptr<WorkspaceDissolveController>(const QString& workspaceId)>;

    explicit WorkspaceDissolveControllers(Factory make);
    ~WorkspaceDissolveControllers();

    WorkspaceDissolveController& forWorkspace(const QString& workspaceId);
    // Disposes every controller made so far.
    void dispose();

private:
    Factory m_make;
    std::map<QString, std::unique_ptr<WorkspaceDissolveController>> m_controllers;
};

} // namespace qm
