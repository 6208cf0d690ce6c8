#pragma once

#include "platform/share_intent/share_intent_service.h"

namespace qm {

class ActiveWorkspace;
class CurrentUser;
class DefaultSaveWorkspaceNotifier;
class WorkspaceLists;

// Ties the share intake to the signed-in user: new links belong to the current user (the guest user id with
// nobody signed in) and go to the active team workspace, else to the stored default save workspace while the
// user still belongs to it, else to the personal workspace. Everything is read when a share is stored, so a
// change of user or workspace needs no new service. A missing source counts as empty.
struct ShareIntakeUserBinding {
    CurrentUser* user = nullptr;
    ActiveWorkspace* activeWorkspace = nullptr;
    WorkspaceLists* workspaces = nullptr;
    DefaultSaveWorkspaceNotifier* defaultSaveWorkspace = nullptr;

    // Sets currentUserId and resolveWorkspaceId.
    void applyTo(ShareIntentService::Callbacks& callbacks) const;
};

} // namespace qm
