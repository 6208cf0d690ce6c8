#pragma once

#include <QString>

#include <optional>

namespace qm {

// Read state is personal: for a link in the user's own workspace (whose id is the user's id) it travels
// inside the link record; for a team link each member has their own, sent only as link user-state records.

// A link in a workspace that is set, not empty and not the user's personal one.
bool isTeamWorkspaceLink(const std::optional<QString>& workspaceId, const QString& userId);
// Whether the link record itself carries is_read / read_at (the negation of isTeamWorkspaceLink).
bool sharedLinkPayloadIncludesReadState(const std::optional<QString>& workspaceId, const QString& userId);

} // namespace qm
