/*
 * Hands out one dissolve controller per workspace id, creating it on demand. dispose() leaves the
 * controllers in the map, so references already given out stay valid.
 */
#include "presentation/state/workspace_dissolve_controllers.h"

#include "presentation/state/workspace_dissolve_controller.h"

namespace qm {

WorkspaceDissolveControllers::WorkspaceDissolveControllers(Factory make) : m_make(std::move(make)) {}

WorkspaceDissolveControllers::~WorkspaceDissolveControllers() = default;

WorkspaceDissolveController& WorkspaceDissolveControllers::forWorkspace(const QString& workspaceId) {
    // The lookup inserts an empty slot for a new id, which the factory then fills.
    std::unique_ptr<WorkspaceDissolveController>& slot = m_controllers[workspaceId];
    if (!slot)
        slot = m_make(workspaceId);
    return *slot;
}

void WorkspaceDissolveControllers::dispose() {
    for (auto& [id, controller] : m_controllers)
        controller->dispose();
}

} // namespace qm
