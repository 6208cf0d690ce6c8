#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace qm {

class LinkEntity;
class WorkspaceEntity;

// Which workspace the link list, search, tags and category counts cover. treatNullAsPersonal: the scope
// is the personal workspace, and links without a workspace (rows from before workspaces) or whose
// workspace is the user's own id count as personal links.
struct WorkspaceScope {
    bool treatNullAsPersonal = true;
    QString workspaceId;

    friend bool operator==(const WorkspaceScope&, const WorkspaceScope&) = default;
};

// An active team gives that team alone; otherwise the personal workspace (its row's id, else the active
// workspace's id, else the user id).
WorkspaceScope resolveLinkListWorkspaceScope(const std::optional<WorkspaceEntity>& active,
                                             const std::optional<WorkspaceEntity>& personal,
                                             const QString& userId);

bool linkBelongsToWorkspace(const LinkEntity& link, const QString& workspaceId, bool treatNullAsPersonal,
                            const QString& userId);

// The personal workspace made on the device, standing in wherever no live row of it is at hand.
WorkspaceEntity personalWorkspaceEntity(const QString& userId);

// The targets offered for saving, moving, copying or importing: the personal workspace (the given row
// when it is a personal one, else the stand-in), then the teams in their order.
QList<WorkspaceEntity> workspaceDestinationOptions(const std::optional<WorkspaceEntity>& personal,
                                                   const QList<WorkspaceEntity>& teams,
                                                   const QString& userId);

// "active_workspace_id_" + user id.
QString activeWorkspacePrefsKey(const QString& userId);

} // namespace qm
