/*
 * Checks how share preferences pass through a stored settings file and how a capture picks the
 * workspace it saves to. The fixture cases compare the raw keys in the store with what the
 * notifiers report, which ties the stored format to the behaviour. The last case needs no store:
 * four callbacks feed one table row at a time into the resolver, and the id it returns is
 * compared.
 */
#include "presentation/providers/capture_workspace.h"
#include "presentation/providers/share_settings.h"

#include "core/storage/preference_store.h"
#include "domain/entities/user_entity.h"
#include "domain/entities/workspace_entity.h"
#include "support/temp_environment.h"

#include <gtest/gtest.h>

namespace {

using qm::ShareBehaviour;

qm::WorkspaceEntity workspace(const QString& id, const QString& kind) {
    return qm::WorkspaceEntity({.id = id, .kind = kind});
}

class ShareSettingsTest : public ::testing::Test {
protected:
    // Both fixture cases name the same file under tempRoot(), so they stay apart by using
    // different keys.
    qm::SettingsPreferenceStore prefs{qmtest::tempRoot() + QStringLiteral("/prefs.ini")};
};

TEST_F(ShareSettingsTest, ShareBehaviourReadsPositionAndDefaultsToDialog) {
    // This needs the key to be absent, so it has to stay ahead of the loop that stores values.
    EXPECT_EQ(qm::ShareBehaviourNotifier::read(prefs), ShareBehaviour::showDialog);
    const struct {
        // The stored number is a position: 0 and 1 are known, while 7 and -1 lie outside the range
        // and fall back to showDialog.
        int stored;
        ShareBehaviour expected;
    } cases[] = {{0, ShareBehaviour::directAdd},
                 {1, ShareBehaviour::showDialog},
                 {7, ShareBehaviour::showDialog},
                 {-1, ShareBehaviour::showDialog}};
    for (const auto& c : cases) {
        prefs.setInt(QStringLiteral("shareBehaviour"), c.stored);
        // A new notifier is built after the write, so its answer comes from the store and not from
        // an earlier row.
        EXPECT_EQ(qm::ShareBehaviourNotifier(prefs).behaviour(), c.expected) << c.stored;
    }
    qm::ShareBehaviourNotifier notifier(prefs);
    notifier.setBehaviour(ShareBehaviour::directAdd);
    EXPECT_EQ(prefs.getInt(QStringLiteral("shareBehaviour")), 0);
}

TEST_F(ShareSettingsTest, DefaultSaveWorkspaceIsPerUser) {
    // The notifier's callback captures this by reference, so assigning to it later acts as a
    // change of account.
    std::optional<QString> user = QStringLiteral("u1");
    qm::DefaultSaveWorkspaceNotifier notifier(prefs, [&] { return user; });
    prefs.setString(qm::DefaultSaveWorkspaceNotifier::prefsKey(QStringLiteral("u2")),
                    QStringLiteral("team-b"));
    notifier.setWorkspaceId(QStringLiteral("team-a"));
    EXPECT_EQ(prefs.getString(QStringLiteral("default_save_workspace_id_u1")), QStringLiteral("team-a"));
    // Clearing removes the key instead of storing an empty text, and the value seeded for u2 has
    // to survive it.
    notifier.setWorkspaceId(std::nullopt);
    EXPECT_FALSE(prefs.containsKey(QStringLiteral("default_save_workspace_id_u1")));
    EXPECT_EQ(prefs.getString(QStringLiteral("default_save_workspace_id_u2")), QStringLiteral("team-b"));
    user = QStringLiteral("u2");
    notifier.reload();
    EXPECT_EQ(notifier.workspaceId(), QStringLiteral("team-b"));
    user.reset();
    // With no user the key ends in kGuestUserId, so the choice does not land under u1 or u2.
    notifier.setWorkspaceId(QStringLiteral("x"));
    EXPECT_TRUE(prefs.containsKey(QStringLiteral("default_save_workspace_id_") + qm::kGuestUserId));
}

TEST(CaptureWorkspace, ResolvesActiveTeamThenListedDefaultThenPersonal) {
    const QList<qm::WorkspaceEntity> listed = {workspace(QStringLiteral("u1"), QStringLiteral("personal")),
                                               workspace(QStringLiteral("team-a"), QStringLiteral("team"))};
    // team-z is absent from the listed workspaces, so the first row shows that an active team wins
    // without being listed.
    const std::optional<qm::WorkspaceEntity> team =
        workspace(QStringLiteral("team-z"), QStringLiteral("team"));
    const std::optional<qm::WorkspaceEntity> personal = listed.first();
    const struct {
        std::optional<qm::WorkspaceEntity> active;
        std::optional<QString> stored;
        std::optional<QString> user;
        QString expected;
    } cases[] = {
        {team, QStringLiteral("team-a"), QStringLiteral("u1"), QStringLiteral("team-z")},
        {personal, QStringLiteral("team-a"), QStringLiteral("u1"), QStringLiteral("team-a")},
        {std::nullopt, QStringLiteral("gone"), QStringLiteral("u1"), QStringLiteral("u1")},
        {std::nullopt, std::nullopt, QStringLiteral("u1"), QStringLiteral("u1")},
        {std::nullopt, QStringLiteral("gone"), std::nullopt, qm::kGuestUserId},
    };
    // In the second row the active workspace is personal, so the stored team-a is taken. In the
    // third, "gone" is not listed and the result falls back to the user id u1; without a user it
    // becomes the guest id.
    for (const auto& c : cases) {
        EXPECT_EQ(qm::resolveCaptureWorkspaceIdWith([&] { return c.active; }, [&] { return c.stored; },
                                                    [&] { return listed; }, [&] { return c.user; }),
                  c.expected);
    }
}

} // namespace
