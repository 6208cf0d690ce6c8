#pragma once

#include <QString>

#include <optional>

namespace qm {

// Read state is personal: for a link in the user's own workspace (the legacy id that is the user's id, or the
// personal workspace's own id when the caller knows it) it travels inside the link record; for a team link
// each member has their own, sent only as link user-state records.

// A link in a workspace that is set, not empty and not the user's personal one.
bool isTeamWorkspaceLink(const std::optional<QString>& workspaceId, const QString& userId,
                         const QString& personalWorkspaceId = {});
// Whether the link record itself carries is_read / read_at (the negation of isTeamWorkspaceLink).
bool sharedLinkPayloadIncludesReadState(const std::optional<QString>& workspaceId, const QString& userId,
                                        const QString& personalWorkspaceId = {});

} // namespace qm
