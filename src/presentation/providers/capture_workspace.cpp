/*
 * Picks the workspace for a capture by asking the given readers in order of priority. Each value
 * is read at the time of the call, and the workspace list is read only when a stored default has
 * to be checked.
 */
#include "presentation/providers/capture_workspace.h"

#include "domain/entities/user_entity.h"
#include "domain/entities/workspace_entity.h"

namespace qm {

QString resolveDefaultSaveWorkspaceIdWith(const std::function<std::optional<QString>()>& readStoredDefault,
                                          const std::function<std::optional<QString>()>& readUserId,
                                          const std::function<QList<WorkspaceEntity>()>& readWorkspaces) {
    const QString personal = readUserId().value_or(kGuestUserId);
    const std::optional<QString> stored = readStoredDefault();
    if (!stored)
        return personal;
    // A stored id counts only if it is still listed: with user "u1", stored "w9" and a list of
    // "u1" and "w2", the answer is "u1".
    for (const WorkspaceEntity& workspace : readWorkspaces()) {
        if (workspace.id() == *stored)
            return *stored;
    }
    return personal;
}

QString
resolveCaptureWorkspaceIdWith(const std::function<std::optional<WorkspaceEntity>()>& readActiveWorkspace,
                              const std::function<std::optional<QString>()>& readStoredDefault,
                              const std::function<QList<WorkspaceEntity>()>& readWorkspaces,
                              const std::function<std::optional<QString>()>& readUserId) {
    // An active workspace that is not a team does not decide; the stored default may then name a
    // different one.
    if (const std::optional<WorkspaceEntity> active = readActiveWorkspace(); active && active->isTeam())
        return active->id();
    return resolveDefaultSaveWorkspaceIdWith(readStoredDefault, readUserId, readWorkspaces);
}

} // namespace qm
