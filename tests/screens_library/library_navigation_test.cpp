// The library screens as the router shows them, their view models built by their routes from the
// application's container: a tapped search result opens its link's detail page on top of the search, and
// Apply leaves the filter screen for the page under it, changing nothing.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "app/app_container.h"
#include "app/app_database_opener.h"
#include "app/router.h"
#include "core/storage/preference_store.h"
#include "core/utils/display_text.h"
#include "domain/entities/link_entity.h"
#include "domain/repositories/link_repository.h"
#include "fakes/backend/fake_api_backend.h"
#include "fakes/scripted_prompter.h"
#include "fakes/watched_auth_repository.h"
#include "presentation/state/current_user.h"
#include "presentation/state/link_filter_notifier.h"
#include "presentation/state/link_list_model.h"
#include "presentation/state/link_list_state.h"
#include "presentation/view_models/library/filter_view_model.h"
#include "presentation/view_models/library/search_view_model.h"
#include "support/container_fixture.h"
#include "support/run_task.h"
#include "support/wait_for.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace qmtest {
namespace {

const QString kUser = QStringLiteral("user-n");

class LibraryNavigationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(env.listening());
        env.overrides.prompter = &prompter;
        env.overrides.platformActions = &platform;
        env.preferences->setString(QString::fromLatin1(qm::kAppLanguagePreferenceKey), QStringLiteral("en"));
        personal = env.useWatchedUser(kUser);
        env.watchedAccount->signIn(kUser);
        container = &env.container();
        runTask(container->database()->open());

        // Every page shown is recorded; its view model is kept for the test, and the one before it let go.
        qm::Router& router = container->router();
        QObject::connect(&router, &qm::Router::pageRequested, &router,
                         [this, &router](qm::Router::Mode mode, const QUrl&, const QVariantMap& properties,
                                         const QString& location) {
                             navigation << (mode == qm::Router::Mode::Push ? QStringLiteral("push ")
                                                                           : QStringLiteral("go ")) +
                                               location;
                             router.adoptViewModel(shown, nullptr);
                             shown = properties.value(QStringLiteral("viewModel")).value<QObject*>();
                         });
        QObject::connect(&router, &qm::Router::popRequested, &router,
                         [this] { navigation << QStringLiteral("pop"); });
        router.go(QStringLiteral("/"));
        ASSERT_TRUE(waitFor([&] { return navigation.size() == 1; }));
    }

    void TearDown() override {
        if (container)
            container->router().adoptViewModel(shown, nullptr);
        env.dispose();
    }

    // The screen at `location`, pushed over the first page; its view model as the route made it.
    template <typename ViewModel> ViewModel* pushScreen(const QString& location) {
        container->router().push(location);
        EXPECT_TRUE(waitFor([&] { return navigation.size() == 2; }));
        navigation.clear();
        auto* vm = qobject_cast<ViewModel*>(shown.data());
        EXPECT_TRUE(vm) << "the route made the screen's view model";
        return vm;
    }

    ScriptedPrompter prompter;
    ScriptedPlatformActions platform;
    ContainerFixture env;
    qm::AppContainer* container = nullptr;
    QString personal;
    QStringList navigation;
    QPointer<QObject> shown;
};

TEST_F(LibraryNavigationTest, ATappedResultOpensItsDetailOnTopOfTheSearch) {
    qm::LinkEntity::Fields f;
    // The router reads a location's path decoded, so an id is never routed with a slash in it.
    f.id = QStringLiteral("d 1?x");
    f.userId = kUser;
    f.workspaceId = kUser;
    f.url = QStringLiteral("https://www.example.org/durian");
    f.title = QStringLiteral("Durian facts");
    f.sourceType = QStringLiteral("web");
    f.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    f.updatedAt = f.createdAt;
    f.aiProcessingState = QStringLiteral("completed");
    runTask(container->linkRepository().saveLink(qm::LinkEntity(f)));

    auto* vm = pushScreen<qm::SearchViewModel>(QStringLiteral("/search"));
    ASSERT_TRUE(vm);
    vm->setQuery(QStringLiteral("durian"));
    qm::LinkListModel& results = container->linkListState().searchResults();
    ASSERT_TRUE(env.until([&] { return results.ids() == QStringList{f.id}; }));

    vm->openLink(f.id);
    ASSERT_TRUE(waitFor([&] { return !navigation.isEmpty(); }));
    EXPECT_EQ(navigation, QStringList{QStringLiteral("push /link/d%201%3Fx")});
    EXPECT_TRUE(container->router().canPop()) << "the search stays under the detail page";
}

TEST_F(LibraryNavigationTest, ApplyLeavesTheFilterScreenAndChangesNothing) {
    auto* vm = pushScreen<qm::FilterViewModel>(QStringLiteral("/filter"));
    ASSERT_TRUE(vm);
    vm->chooseContentType(QStringLiteral("video"));
    vm->resetAll();
    EXPECT_TRUE(navigation.isEmpty()) << "Reset All stays on the screen";
    EXPECT_EQ(container->linkListState().filter().filter(), qm::LinkFilter{});

    vm->apply();
    EXPECT_EQ(navigation, QStringList{QStringLiteral("pop")});
    EXPECT_FALSE(container->router().canPop());
    EXPECT_EQ(container->linkListState().filter().filter(), qm::LinkFilter{}); // Apply changes nothing
}

} // namespace
} // namespace qmtest
