#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace qm {

class WorkspaceEntity;

// Where a new capture goes: the stored default save workspace while it is still listed, else the personal
// workspace (the user id, or the guest user id when nobody is signed in).
QString resolveDefaultSaveWorkspaceIdWith(const std::function<std::optional<QString>()>& readStoredDefault,
                                          const std::function<std::optional<QString>()>& readUserId,
                                          const std::function<QList<WorkspaceEntity>()>& readWorkspaces);

// An active team workspace takes every capture; otherwise the default save workspace.
QString
resolveCaptureWorkspaceIdWith(const std::function<std::optional<WorkspaceEntity>()>& readActiveWorkspace,
                              const std::function<std::optional<QString>()>& readStoredDefault,
                              const std::function<QList<WorkspaceEntity>()>& readWorkspaces,
                              const std::function<std::optional<QString>()>& readUserId);

} // namespace qm
