// The sync conflicts screen over the container's conflict state and the fake backend: the list and its
// titles, keeping either side, a failed resolution, and the empty state.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "app/app_container.h"
#include "app/app_database_opener.h"
#include "core/network/mobile_api_client.h"
#include "core/routing/auth_state_source.h"
#include "core/services/connectivity_service.h"
#include "core/services/secure_storage_service.h"
#include "core/storage/preference_store.h"
#include "fakes/backend/fake_api_backend.h"
#include "fakes/in_memory_secure_storage.h"
#include "fakes/scripted_prompter.h"
#include "fakes/watched_auth_repository.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/state/conflict_actions.h"
#include "presentation/state/sync_conflicts_state.h"
#include "presentation/view_models/diagnostics/sync_conflicts_view_model.h"
#include "support/container_fixture.h"
#include "support/fake_clock.h"
#include "support/fixed_session.h"
#include "support/run_task.h"
#include "support/temp_environment.h"
#include "support/wait_for.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using qm::SyncConflictListModel;

// Runs the conflicts view model over a real container and the fake backend. A test seeds conflicts
// on the server, signs the user in, builds its own container from the shared overrides, opens the
// database and then creates the view model. The rows are read through the list model's roles, the
// outcome of a choice through the server's stored resolution, and failures through the scripted
// prompter. Each test ends by running the container's dispose task.
class SyncConflictsViewModelTest : public ::testing::Test {
protected:
    static inline const QString kUser = QStringLiteral("user-1");

    void SetUp() override {
        ASSERT_TRUE(env.listening());
        const QString token = server.addUserWithToken(kUser);
        // Stored before a test builds its container. The workspace id is taken from the server, so
        // both sides agree on it.
        env.storage->setValues(
            {{qm::SecureStorageKeys::deviceId, QStringLiteral("device-1")},
             {qm::SecureStorageKeys::personalWorkspaceId(kUser), server.personalWorkspaceId(kUser)}});
        env.useWatchedAccount(token);
        // Sign-in is left to the tests, so that they can seed the server's conflicts first.
        auth = env.watchedAccount;
    }

    // The entity id is derived from the conflict id, so "c2" gives "entity-c2". That is the value
    // to expect where a version has nothing better to serve as a title.
    void seed(const QString& id, const QString& type, QJsonObject local, QJsonObject remote) {
        server.seedConflict(QJsonObject{{"id", id},
                                        {"user_id", kUser},
                                        {"entity_type", type},
                                        {"entity_id", "entity-" + id},
                                        {"local_version", local},
                                        {"remote_version", remote},
                                        {"resolution", "pending"}});
    }

    static QVariant role(SyncConflictListModel* model, int row, int role) {
        return model->data(model->index(row), role);
    }

    qmtest::ContainerFixture env;
    qmtest::FakeApiBackend& server = env.api;
    std::shared_ptr<qmtest::WatchedAuthRepository> auth;
    // The tests build their containers from these overrides themselves, after seeding, instead of
    // asking env for one.
    qm::AppContainer::Overrides& overrides = env.overrides;
    // Handed directly to the view model and not set in the overrides, so the snack bars seen here
    // are the ones the view model raised.
    qmtest::ScriptedPrompter prompter;
    qmtest::ScriptedPlatformActions platform;
};

TEST_F(SyncConflictsViewModelTest, ListsTheConflictsAndSettlesEachSide) {
    // The three rows cover different fallbacks: c1 has a title on both sides, c2 has a null title
    // with a name on one side and nothing on the other, and c3 has a type without a label of its
    // own.
    seed("c1", "link", {{"title", "Mine"}}, {{"title", "Theirs"}});
    seed("c2", "tag", {{"title", QJsonValue::Null}, {"name", "reading"}}, {});
    seed("c3", "bookmark_folder", {}, {});
    auth->signIn(kUser);
    qm::AppContainer container(overrides);
    qmtest::runTask(container.database()->open());
    qm::SyncConflictsViewModel vm(container.syncConflicts(), container.conflictActions(), prompter, platform);
    // Checked before any waiting, so loading has to be true from construction on.
    EXPECT_TRUE(vm.loading());
    ASSERT_TRUE(qmtest::waitFor([&] { return !vm.loading(); }));
    SyncConflictListModel* rows = vm.conflicts();
    // ASSERT, because the checks below read rows 0 to 2 by index.
    ASSERT_EQ(rows->rowCount(), 3);
    const auto& texts = qm::L10n::instance().current();
    EXPECT_EQ(role(rows, 0, SyncConflictListModel::EntityLabelRole).toString(), texts.editorModeLink());
    EXPECT_EQ(role(rows, 0, SyncConflictListModel::LocalTitleRole).toString(), "Mine");
    EXPECT_EQ(role(rows, 0, SyncConflictListModel::RemoteTitleRole).toString(), "Theirs");
    EXPECT_EQ(role(rows, 1, SyncConflictListModel::EntityLabelRole).toString(), texts.syncConflictEntityTag());
    EXPECT_EQ(role(rows, 1, SyncConflictListModel::LocalTitleRole).toString(), "reading") << "null title: the name";
    // The last step of the title's fallback: the remote version of c2 is empty, with neither title
    // nor name, so the entity id stands in.
    EXPECT_EQ(role(rows, 1, SyncConflictListModel::RemoteTitleRole).toString(), "entity-c2");
    // A type without a translated label is shown as its raw name.
    EXPECT_EQ(role(rows, 2, SyncConflictListModel::EntityLabelRole).toString(), "bookmark_folder");

    vm.keepLocal("c1");
    // Busy is set within keepLocal() itself, before the server has answered, and for that row
    // alone.
    EXPECT_TRUE(role(rows, 0, SyncConflictListModel::BusyRole).toBool());
    EXPECT_FALSE(role(rows, 1, SyncConflictListModel::BusyRole).toBool()) << "the other tiles keep their buttons";
    // Started while c1 is still being settled, so two resolutions overlap and must not disturb
    // each other.
    vm.keepRemote("c2");
    // Settled conflicts leave the list: three rows less c1 and c2 leave c3.
    ASSERT_TRUE(qmtest::waitFor([&] { return rows->rowCount() == 1; }));
    // The server keeps the conflicts in seeding order, so index 0 is c1 and index 1 is c2. Each
    // must carry the side chosen for it.
    EXPECT_EQ(server.state().conflicts.at(0).value("resolution").toString(), "local_wins");
    EXPECT_EQ(server.state().conflicts.at(1).value("resolution").toString(), "remote_wins");
    // Success is silent; the row's disappearance is the only sign of it.
    EXPECT_TRUE(prompter.snackBars.isEmpty());
    qmtest::runTask(container.dispose());
}

TEST_F(SyncConflictsViewModelTest, AFailedResolutionIsShownAndTheTileGetsItsButtonsBack) {
    seed("c1", "link", {{"title", "Mine"}}, {{"title", "Theirs"}});
    auth->signIn(kUser);
    qm::AppContainer container(overrides);
    qmtest::runTask(container.database()->open());
    qm::SyncConflictsViewModel vm(container.syncConflicts(), container.conflictActions(), prompter, platform);
    ASSERT_TRUE(qmtest::waitFor([&] { return vm.conflicts()->rowCount() == 1; }));
    // The key holds the route's pattern with "{id}", not the id of c1, so the scripted refusal
    // applies to the update of a single conflict.
    server.scriptFaults(qmtest::FakeApiBackend::key("PATCH", "/sync/conflicts/{id}"),
                        {qmtest::FakeFault::envelope(409, "conflict_locked", "The conflict is locked")});
    vm.keepRemote("c1");
    ASSERT_TRUE(qmtest::waitFor([&] { return !prompter.snackBars.isEmpty(); }, 10000));
    EXPECT_TRUE(prompter.snackBars.last().isError);
    // "Failed to resolve: " and the failure's text.
    const QString text = prompter.snackBars.last().text;
    // Formatting the message with an empty argument leaves just its fixed beginning, so the check
    // holds whatever the failure's own text says.
    EXPECT_TRUE(text.startsWith(qm::L10n::instance().current().syncConflictResolveFailed(QString()))) << text.toStdString();
    // The name of an exception type must not leak into what the user reads.
    EXPECT_FALSE(text.contains("Exception")) << text.toStdString();
    // The row is still listed and no longer busy, so the user can choose again.
    EXPECT_FALSE(role(vm.conflicts(), 0, SyncConflictListModel::BusyRole).toBool());
    EXPECT_EQ(vm.conflicts()->rowCount(), 1);
    qmtest::runTask(container.dispose());
}

TEST_F(SyncConflictsViewModelTest, NoConflictsIsTheEmptyState) {
    auth->signIn(kUser);
    qm::AppContainer container(overrides);
    qmtest::runTask(container.database()->open());
    qm::SyncConflictsViewModel vm(container.syncConflicts(), container.conflictActions(), prompter, platform);
    // Emptiness is judged only once loading has ended, because a list that is still loading has no
    // rows either.
    ASSERT_TRUE(qmtest::waitFor([&] { return !vm.loading(); }));
    EXPECT_TRUE(vm.empty());
    // Together with the check above, this separates a list that loaded with nothing in it from one
    // that failed to load.
    EXPECT_TRUE(vm.errorText().isEmpty());
    qmtest::runTask(container.dispose());
}

} // namespace
