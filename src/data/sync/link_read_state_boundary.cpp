/*
 * Decides whether a link's read state belongs in its record; the second function negates the
 * first, so the two cannot disagree.
 */
#include "data/sync/link_read_state_boundary.h"

namespace qm {

bool isTeamWorkspaceLink(const std::optional<QString>& workspaceId, const QString& userId,
                         const QString& personalWorkspaceId) {
    // With personalWorkspaceId empty, only a workspace id equal to userId counts as personal.
    return workspaceId && !workspaceId->isEmpty() && *workspaceId != userId &&
           (personalWorkspaceId.isEmpty() || *workspaceId != personalWorkspaceId);
}

bool sharedLinkPayloadIncludesReadState(const std::optional<QString>& workspaceId, const QString& userId,
                                        const QString& personalWorkspaceId) {
    return !isTeamWorkspaceLink(workspaceId, userId, personalWorkspaceId);
}

} // namespace qm
