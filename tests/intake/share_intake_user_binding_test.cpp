/*
 * Checks which owner and workspace a stored share gets from the callbacks that
 * ShareIntakeUserBinding fills in. The first test builds real user, list, active-workspace and
 * default-workspace objects over fake repositories, binds them and then changes their state. The
 * callbacks are asked last, so they must look at the current state. The second test leaves sources
 * out, or destroys one after binding, and expects a fallback.
 */
#include "core/storage/preference_store.h"
#include "domain/entities/user_entity.h"
#include "domain/entities/workspace_entity.h"
#include "fakes/fake_link_repository.h"
#include "fakes/fake_workspace_repository.h"
#include "presentation/providers/share_intake_user_binding.h"
#include "presentation/providers/share_settings.h"
#include "presentation/state/active_workspace.h"
#include "presentation/state/current_user.h"
#include "presentation/state/workspace_lists.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kUser = QStringLiteral("user-1");
const QString kTeam = QStringLiteral("team-1");
// Never seeded in the repository, so it plays a team the user no longer belongs to.
const QString kFormerTeam = QStringLiteral("team-gone");

qm::WorkspaceEntity team(const QString& id) {
    qm::WorkspaceEntity::Fields f;
    f.id = id;
    f.kind = qm::WorkspaceEntity::kTeamKind;
    f.name = id;
    f.ownerId = kUser;
    return qm::WorkspaceEntity(f);
}

// The rows rise in precedence: the guest, then the user's own id as workspace, then a stored
// default that is still listed, and above these the active team.
TEST(ShareIntakeUserBinding, SharesBelongToTheSignedInUserAndItsCaptureWorkspace) {
    const struct {
        const char* name;
        bool signedIn;
        std::optional<QString> storedDefault;
        std::optional<QString> activeTeam;
        QString owner;
        QString workspace;
    } cases[] = {
        {"nobody signed in", false, std::nullopt, std::nullopt, qm::kGuestUserId, qm::kGuestUserId},
        {"signed in", true, std::nullopt, std::nullopt, kUser, kUser},
        {"default save workspace", true, kTeam, std::nullopt, kUser, kTeam},
        {"default no longer listed", true, kFormerTeam, std::nullopt, kUser, kUser},
        {"active team wins", true, kFormerTeam, kTeam, kUser, kTeam},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A file of its own for each row keeps a stored default from leaking into the next.
        qm::SettingsPreferenceStore prefs(qmtest::tempRoot() + QStringLiteral("/%1.ini").arg(c.name));
        qmtest::FakeLinkRepository links;
        qmtest::FakeWorkspaceRepository workspaces(kUser);
        workspaces.seedWorkspace(team(kTeam));
        qm::CurrentUser user;
        qm::WorkspaceLists lists(workspaces, links, user);
        qm::ActiveWorkspace active(workspaces, prefs, user, [] {});
        // Asks for the user's id on each call, so the notifier sees the sign-in that follows.
        qm::DefaultSaveWorkspaceNotifier defaultSave(prefs, [&user] { return user.id(); });

        qm::ShareIntentService::Callbacks callbacks;
        // The binding is a temporary that is gone after this statement, while the callbacks live
        // on.
        qm::ShareIntakeUserBinding{&user, &active, &lists, &defaultSave}.applyTo(callbacks);
        // Bound before sign-in: the callbacks read the user when a share is stored.
        if (c.signedIn)
            user.setId(kUser);
        // Lets work queued by the sign-in run before the default and the active team are set.
        QCoreApplication::processEvents();
        if (c.storedDefault)
            defaultSave.setWorkspaceId(c.storedDefault);
        if (c.activeTeam)
            qmtest::runTask(active.switchWorkspace(*c.activeTeam));

        EXPECT_EQ(callbacks.currentUserId(), c.owner);
        EXPECT_EQ(callbacks.resolveWorkspaceId(), c.workspace);
    }
}

TEST(ShareIntakeUserBinding, MissingSourcesCountAsEmpty) {
    qm::ShareIntentService::Callbacks callbacks;
    qm::ShareIntakeUserBinding{}.applyTo(callbacks);
    EXPECT_EQ(callbacks.currentUserId(), qm::kGuestUserId);
    EXPECT_EQ(callbacks.resolveWorkspaceId(), qm::kGuestUserId);

    // Held on the heap so that the test can destroy it while the callbacks still exist.
    auto user = std::make_unique<qm::CurrentUser>();
    user->setId(kUser);
    // Only the user is given. With no active team and no default to consult, the workspace is the
    // user's own id.
    qm::ShareIntakeUserBinding{user.get()}.applyTo(callbacks);
    EXPECT_EQ(callbacks.resolveWorkspaceId(), kUser);
    user.reset(); // the container went first: the callbacks fall back instead of reading freed memory
    EXPECT_EQ(callbacks.currentUserId(), qm::kGuestUserId);
}

} // namespace
