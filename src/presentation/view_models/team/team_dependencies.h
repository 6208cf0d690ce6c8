#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace qm {

class ActiveWorkspace;
class AuthRepository;
class Clock;
class ConnectivityState;
class CurrentUser;
class InviteFlowController;
class InviteRepository;
class LinkMoveCopyController;
class LinkRepository;
class LinkState;
class PendingInviteSource;
class ScreenServices;
class SyncActions;
class SyncTriggerNotifier;
class WorkspaceDissolveControllers;
class WorkspaceLists;
class WorkspaceRepository;

// What the team screens are made of. A service that exists only once the signed-in side is up (a guest's
// page never gets that far) is asked for when first used, not when the page opens: `Provided<T>` hands it
// out then, and throws when it cannot be had (the action's failure notice then shows).
template <typename T> using Provided = std::function<T&()>;

// The create-team page.
struct CreateTeamDependencies {
    const ScreenServices* screens = nullptr;
    CurrentUser* user = nullptr;
    Provided<WorkspaceRepository> workspaces;
    Provided<ActiveWorkspace> activeWorkspace;
};

// The page of an invite link.
struct InviteAcceptanceDependencies {
    const ScreenServices* screens = nullptr;
    // Whom the page is for.
    CurrentUser* user = nullptr;
    Provided<InviteRepository> invites;
    Provided<WorkspaceRepository> workspaces;
    Provided<PendingInviteSource> pendingInvite;
    Provided<SyncActions> syncActions;
    Provided<ActiveWorkspace> activeWorkspace;
    // Offers a team that was left as gone again once the user has joined it anew.
    WorkspaceLists* workspaceLists = nullptr;
};

// The management page of one team.
struct TeamSettingsDependencies {
    const ScreenServices* screens = nullptr;
    CurrentUser* user = nullptr;
    WorkspaceRepository* workspaces = nullptr;
    WorkspaceLists* workspaceLists = nullptr;
    ConnectivityState* connectivity = nullptr;
    Provided<Clock> clock;
    Provided<InviteFlowController> inviteFlow;
    Provided<WorkspaceDissolveControllers> dissolve;
    // The account, for the name that signs an e-mailed invite; null or a throw when there is none.
    std::function<std::shared_ptr<AuthRepository>()> account;
    // Left for the personal workspace when the team turns out to be gone.
    Provided<ActiveWorkspace> activeWorkspace;
    // The sync whose purge then removes a gone team's local copy.
    Provided<SyncTriggerNotifier> syncTrigger;
};

// The move or copy sheet of one link.
struct MoveCopyLinkDependencies {
    const ScreenServices* screens = nullptr;
    CurrentUser* user = nullptr;
    WorkspaceLists* workspaceLists = nullptr;
    // The connectivity the button follows.
    ConnectivityState* connectivity = nullptr;
    LinkMoveCopyController* moveCopy = nullptr;
    LinkRepository* links = nullptr;
    // The state of a link by its id, shared with every other page showing it.
    std::function<std::shared_ptr<LinkState>(const QString& linkId)> linkState;
    Provided<SyncTriggerNotifier> syncTrigger;
};

// The workspace switcher sheet.
struct WorkspaceSwitcherDependencies {
    const ScreenServices* screens = nullptr;
    CurrentUser* user = nullptr;
    WorkspaceLists* workspaceLists = nullptr;
    ActiveWorkspace* activeWorkspace = nullptr;
};

} // namespace qm
