#include "data/sync/link_read_state_boundary.h"

namespace qm {

bool isTeamWorkspaceLink(const std::optional<QString>& workspaceId, const QString& userId) {
    return workspaceId && !workspaceId->isEmpty() && *workspaceId != userId;
}

bool sharedLinkPayloadIncludesReadState(const std::optional<QString>& workspaceId, const QString& userId) {
    return !isTeamWorkspaceLink(workspaceId, userId);
}

} // namespace qm
