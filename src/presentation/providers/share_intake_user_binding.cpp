/*
 * Fills in the two callbacks through which a new share learns its owner and its workspace. They
 * capture guarded pointers to the sources, not the binding itself, so they may outlive the binding
 * and still answer after a source is destroyed.
 */
#include "presentation/providers/share_intake_user_binding.h"

#include "domain/entities/user_entity.h"
#include "domain/entities/workspace_entity.h"
#include "presentation/providers/capture_workspace.h"
#include "presentation/providers/share_settings.h"
#include "presentation/state/active_workspace.h"
#include "presentation/state/current_user.h"
#include "presentation/state/workspace_lists.h"

#include <QPointer>

namespace qm {

void ShareIntakeUserBinding::applyTo(ShareIntentService::Callbacks& callbacks) const {
    // The sources are QObjects owned by the container; a guarded pointer reads a gone one as empty.
    const QPointer<CurrentUser> user(this->user);
    const QPointer<ActiveWorkspace> active(activeWorkspace);
    const QPointer<WorkspaceLists> lists(workspaces);
    const QPointer<DefaultSaveWorkspaceNotifier> defaultSave(defaultSaveWorkspace);

    // A missing user gives nullopt here, while currentUserId below gives the guest id: the
    // resolver can tell nobody signed in from a real user.
    const auto signedInId = [user]() -> std::optional<QString> { return user ? user->id() : std::nullopt; };
    callbacks.currentUserId = [user] { return user ? user->idOrGuest() : kGuestUserId; };
    // With the sources gone, the resolver gets no active workspace, no default and an empty team
    // list.
    callbacks.resolveWorkspaceId = [signedInId, active, lists, defaultSave] {
        return resolveCaptureWorkspaceIdWith(
            [active] { return active ? active->data() : std::nullopt; },
            [defaultSave] { return defaultSave ? defaultSave->workspaceId() : std::nullopt; },
            [lists] { return lists ? lists->teams() : QList<WorkspaceEntity>(); }, signedInId);
    };
}

} // namespace qm
