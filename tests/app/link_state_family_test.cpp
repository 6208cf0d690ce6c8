// One link's state as the container builds it for the detail screen and the list's context menu: shared by
// link id, dropped after the last holder, its actions writing through the library and reaching the
// processing queue, and its properties bound from QML.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "app/app_container.h"
#include "app/app_database_opener.h"
#include "core/channels/channel_registry.h"
#include "core/network/processing_api_client.h"
#include "core/routing/auth_state_source.h"
#include "core/services/connectivity_service.h"
#include "core/storage/preference_store.h"
#include "data/processing/processing_queue_service.h"
#include "domain/entities/link_entity.h"
#include "domain/entities/user_entity.h"
#include "domain/repositories/link_repository.h"
#include "fakes/watched_auth_repository.h"
#include "presentation/state/link_detail_actions.h"
#include "presentation/state/link_state_family.h"
#include "presentation/state/settings.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Links saved in one test share this address and still count as separate links, because the id
// tells them apart.
const QString kUrl = QStringLiteral("https://example.org/article");

// Runs a real container over a database file, with a fake clock and without network or account
// service. Tests write through save(), act through a LinkState, and compare with what stored()
// reads back.
class LinkStateFamilyTest : public ::testing::Test {
protected:
    void SetUp() override {
        overrides.preferences =
            std::make_shared<qm::SettingsPreferenceStore>(qmtest::tempRoot() + QStringLiteral("/p.ini"));
        overrides.clock = &clock;
        overrides.messenger = &messenger;
        // Captured by value in both lambdas, since the factory and the path callback may run after
        // SetUp has returned.
        const QString path = qmtest::tempRoot() + QStringLiteral("/quillmere.db");
        overrides.database = [this, path] {
            return std::make_unique<qm::AppDatabaseOpener>(
                std::make_unique<qm::AppDatabase>([path] { return path; }, clock));
        };
        overrides.authState = [] { return std::make_unique<qm::SettableAuthState>(false, true); };
        // Offline: nothing leaves the machine.
        overrides.connectivity = [this] {
            // The probe answers false each time it is asked, which is also why the settings test
            // expects isConnected() to be false.
            qm::ConnectivityService::Options options;
            options.clock = &clock;
            return std::make_unique<qm::ConnectivityService>([]() -> QCoro::Task<bool> { co_return false; },
                                                             options);
        };
        // Nothing is sent: the user gave no AI consent.
        overrides.processingApiClient = [this] {
            qm::ProcessingApiConfig config;
            config.baseUrl = QStringLiteral("http://127.0.0.1:9/");
            return std::make_unique<qm::ProcessingApiClient>(std::move(config), &clock);
        };
        // The overrides have to be complete before the container is built from them, and the
        // database has to be open before a test body saves its first link.
        container = std::make_unique<qm::AppContainer>(overrides);
        qmtest::runTask(container->database()->open());
    }

    // Disposal is asynchronous, so it is run to its end here, while the clock and the messenger
    // that the container points to still exist.
    void TearDown() override { qmtest::runTask(container->dispose()); }

    // Saves a guest's link without a workspace and in the "failed" state. That start value lets
    // tests tell an untouched link from a reprocessed one and gives the settings a failure to
    // count. Callers use the id that saveLink returns.
    QString save(const QString& id, const QString& title) {
        qm::LinkEntity::Fields fields;
        fields.id = id;
        fields.userId = qm::kGuestUserId;
        fields.url = kUrl;
        fields.title = title;
        fields.sourceType = QStringLiteral("url");
        fields.createdAt = clock.now().toUTC();
        fields.updatedAt = fields.createdAt;
        fields.aiProcessingState = QStringLiteral("failed");
        return qmtest::runTask(container->linkRepository().saveLink(qm::LinkEntity(std::move(fields))));
    }

    // Reads through the repository and not through a LinkState, so it shows what was written and
    // not what a state object holds in memory.
    std::optional<qm::LinkEntity> stored(const QString& id) {
        return qmtest::runTask(container->linkRepository().getLinkById(id, qm::kGuestUserId));
    }

    // A LinkState loads asynchronously, so its properties mean something only after this returns
    // true. qWaitFor keeps the event loop running meanwhile and returns false on timeout, hence
    // the ASSERT_TRUE around the calls.
    static bool loaded(const qm::LinkState& state) {
        return QTest::qWaitFor([&] { return !state.isLoading(); });
    }

    // Declared before the container, so that members destroyed in reverse order leave the clock
    // and the messenger alive until the container is gone.
    qmtest::FakeClock clock;
    qm::ChannelRegistry messenger;
    qm::AppContainer::Overrides overrides;
    std::unique_ptr<qm::AppContainer> container;
};

TEST_F(LinkStateFamilyTest, OneStatePerIdWhileHeldAndAFreshOneAfterTheLastHolder) {
    const QString id = save(QStringLiteral("l1"), QStringLiteral("First"));
    qm::LinkStateFamily& family = container->linkStates();

    std::shared_ptr<qm::LinkState> first = container->linkState(id);
    std::shared_ptr<qm::LinkState> again = container->linkState(id);
    std::shared_ptr<qm::LinkState> other = container->linkState(QStringLiteral("missing"));
    EXPECT_EQ(first.get(), again.get());
    EXPECT_NE(first.get(), other.get());
    EXPECT_EQ(family.find(id), first.get());
    // Two, not three: the second request for the same id shares the first state, and an id without
    // a link still gets a state of its own.
    EXPECT_EQ(family.liveCount(), 2);

    first.reset();
    EXPECT_EQ(family.liveCount(), 2) << "another holder still has it";
    again.reset();
    other.reset();
    EXPECT_EQ(family.liveCount(), 0);
    EXPECT_EQ(family.find(id), nullptr);

    // The new state is recognised by having to load again. Comparing addresses would prove
    // nothing, as the allocator may reuse the freed one.
    std::shared_ptr<qm::LinkState> fresh = container->linkState(id);
    ASSERT_TRUE(loaded(*fresh));
    EXPECT_TRUE(fresh->isFound());
    EXPECT_EQ(fresh->title(), QStringLiteral("First"));
}

TEST_F(LinkStateFamilyTest, ShowsTheStoredLinkOrNothingForAMissingOne) {
    const QString id = save(QStringLiteral("l1"), QStringLiteral("Stored title"));
    std::shared_ptr<qm::LinkState> state = container->linkState(id);
    std::shared_ptr<qm::LinkState> missing = container->linkState(QStringLiteral("nope"));
    ASSERT_TRUE(loaded(*state));
    ASSERT_TRUE(loaded(*missing));

    EXPECT_TRUE(state->isFound());
    EXPECT_EQ(state->title(), QStringLiteral("Stored title"));
    EXPECT_EQ(state->url(), kUrl);
    // A link whose processing failed has still loaded properly, so "failed" appears here while
    // errorMessage() stays empty.
    EXPECT_EQ(state->processingState(), QStringLiteral("failed"));
    EXPECT_TRUE(state->errorMessage().isEmpty());
    // Without workspaces the library is the user's own.
    EXPECT_TRUE(state->canWrite());

    // A missing link finishes loading like any other. It differs by not being found, which also
    // takes away the right to write.
    EXPECT_FALSE(missing->isFound());
    EXPECT_FALSE(missing->canWrite());
    EXPECT_TRUE(missing->title().isEmpty());
}

TEST_F(LinkStateFamilyTest, AGuestMayEditAndDeleteTheLinksOfItsOwnWorkspace) {
    // With an account service (as the program has) but nobody signed in. The guest's links name the guest's
    // own library as their workspace, as the editor and the intake store them: no member list is asked.
    qm::AppContainer::Overrides withAccounts = overrides;
    withAccounts.authRepository = std::make_shared<qmtest::WatchedAuthRepository>();
    // A file of its own, because the fixture's container already has quillmere.db open.
    const QString path = qmtest::tempRoot() + QStringLiteral("/accounts.db");
    withAccounts.database = [this, path] {
        return std::make_unique<qm::AppDatabaseOpener>(
            std::make_unique<qm::AppDatabase>([path] { return path; }, clock));
    };
    qm::AppContainer app(withAccounts);
    qmtest::runTask(app.database()->open());
    qm::LinkEntity::Fields fields;
    fields.id = QStringLiteral("l1");
    fields.userId = qm::kGuestUserId;
    // This is the difference from save(), which leaves the workspace unset. The owner and the
    // workspace are the same guest id here.
    fields.workspaceId = qm::kGuestUserId;
    fields.url = kUrl;
    fields.title = QStringLiteral("Mine");
    fields.sourceType = QStringLiteral("url");
    fields.createdAt = clock.now().toUTC();
    fields.updatedAt = fields.createdAt;
    fields.aiProcessingState = QStringLiteral("none");
    const QString id = qmtest::runTask(app.linkRepository().saveLink(qm::LinkEntity(std::move(fields))));
    {
        // The inner scope releases the state before the container that built it is disposed.
        std::shared_ptr<qm::LinkState> state = app.linkState(id);
        ASSERT_TRUE(loaded(*state));
        ASSERT_TRUE(state->isFound());
        EXPECT_TRUE(state->canWrite());
    }
    // TearDown disposes only the fixture's container, so this one is shut down by hand.
    qmtest::runTask(app.dispose());
}

TEST_F(LinkStateFamilyTest, AnActionWritesTheLinkAndEveryHolderSeesIt) {
    const QString id = save(QStringLiteral("l1"), QStringLiteral("Fav"));
    // Both pointers lead to one shared object, as the detail screen and the context menu would
    // hold it.
    std::shared_ptr<qm::LinkState> detail = container->linkState(id);
    std::shared_ptr<qm::LinkState> menu = container->linkState(id);
    ASSERT_TRUE(loaded(*detail));
    // Attached after loading, so the signals counted are those of the action and not of the first
    // load.
    QSignalSpy changed(detail.get(), &qm::LinkState::changed);

    menu->toggleFavorite();
    // toggleFavorite() returns before its write is done, so the test waits for the property to
    // turn before it reads the database.
    ASSERT_TRUE(QTest::qWaitFor([&] { return detail->isFavorite(); }));
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_TRUE(stored(id)->isFavorite());
    EXPECT_FALSE(detail->isBusy());
    EXPECT_TRUE(detail->actionError().isEmpty());

    // The same in the other direction: the detail side acts and the menu side is watched.
    detail->markRead();
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isRead(); }));
    EXPECT_TRUE(stored(id)->isRead());
}

TEST_F(LinkStateFamilyTest, ReProcessingForgetsTheQueuesFailureStreakOfThatLinkOnly) {
    const QString id = save(QStringLiteral("l1"), QStringLiteral("Again"));
    const QString otherId = save(QStringLiteral("l2"), QStringLiteral("Other"));
    std::shared_ptr<qm::ProcessingQueueService> queue = container->processingQueueService();
    ASSERT_TRUE(queue);
    // Both links get a streak of three, so afterwards 0 for one and 3 for the other shows that the
    // reset is bound to the link's id.
    for (int i = 0; i < 3; ++i) {
        queue->loopDetector().recordFailure(id);
        queue->loopDetector().recordFailure(otherId);
    }
    std::shared_ptr<qm::LinkState> state = container->linkState(id);
    ASSERT_TRUE(loaded(*state));

    EXPECT_TRUE(qmtest::runTask(state->actions().reProcess()));
    EXPECT_EQ(queue->loopDetector().failures(id), 0);
    EXPECT_EQ(queue->loopDetector().failures(otherId), 3);
    // The finished task does not guarantee that the state has caught up with the new value, so
    // this waits for it before comparing with the stored link.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return state->processingState() == QStringLiteral("pending_reprocess"); }));
    EXPECT_EQ(stored(id)->aiProcessingState(), QStringLiteral("pending_reprocess"));
}

TEST_F(LinkStateFamilyTest, DroppingTheLastHolderWhileAnActionRunsIsSafe) {
    const QString id = save(QStringLiteral("l1"), QStringLiteral("Gone"));
    std::shared_ptr<qm::LinkState> state = container->linkState(id);
    ASSERT_TRUE(loaded(*state));
    // Nothing waits between starting the two actions and dropping the state, so its owner
    // disappears while both are still under way.
    state->toggleFavorite();
    state->reProcess();
    state.reset();
    EXPECT_EQ(container->linkStates().liveCount(), 0);
    // The actions were reading the link when their owner went: they stop there and write nothing. The read
    // below queues behind theirs, so they have resumed when it answers.
    const std::optional<qm::LinkEntity> after = stored(id);
    ASSERT_TRUE(after);
    // Both values are the ones save() wrote. A completed toggle would give true, and completed
    // reprocessing would give "pending_reprocess".
    EXPECT_FALSE(after->isFavorite());
    EXPECT_EQ(after->aiProcessingState(), QStringLiteral("failed"));
}

TEST_F(LinkStateFamilyTest, QmlBindsItsPropertiesAndFollowsTheirChanges) {
    const QString id = save(QStringLiteral("l1"), QStringLiteral("Bound"));
    std::shared_ptr<qm::LinkState> state = container->linkState(id);
    ASSERT_TRUE(loaded(*state));

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    // The view is created before it has a link, so the bindings test for null and start with an
    // empty title and false.
    component.setData(R"(
import QtQml
import Quillmere
QtObject {
    property LinkState link
    readonly property string shownTitle: link ? link.title : ""
    readonly property bool shownFavorite: link ? link.favorite : false
    function flip() { link.toggleFavorite() }
}
)",
                      QUrl());
    std::unique_ptr<QObject> view(component.create());
    ASSERT_TRUE(view) << component.errorString().toStdString();
    // QML receives the bare pointer while the test keeps the shared one, so the view does not
    // count as a holder.
    view->setProperty("link", QVariant::fromValue(state.get()));
    EXPECT_EQ(view->property("shownTitle").toString(), QStringLiteral("Bound"));
    EXPECT_FALSE(view->property("shownFavorite").toBool());

    // Goes from QML into the state and back: flip() starts the action, and the binding is
    // evaluated again once the favourite has changed.
    QMetaObject::invokeMethod(view.get(), "flip");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->property("shownFavorite").toBool(); }));
    // The engine borrowed the state: it is still the family's after the engine is gone.
    view.reset();
    EXPECT_EQ(container->linkStates().find(id), state.get());
}

// The settings screen's facts come with each visit and count what the library holds at that moment.
TEST_F(LinkStateFamilyTest, EveryVisitOfTheSettingsGetsFreshFacts) {
    save(QStringLiteral("l1"), QStringLiteral("One"));
    std::unique_ptr<qm::Settings> first = container->makeSettingsFacts();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first->isLoading(); }));
    EXPECT_FALSE(first->isFailed());
    EXPECT_EQ(first->linksTotal(), 1);
    // The single link counts as failed too, because save() stores it in that state.
    EXPECT_EQ(first->linksFailed(), 1);
    EXPECT_FALSE(first->isConnected());

    save(QStringLiteral("l2"), QStringLiteral("Two"));
    std::unique_ptr<qm::Settings> second = container->makeSettingsFacts();
    // The first object is still alive here, so different addresses do mean different objects.
    EXPECT_NE(first.get(), second.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !second->isLoading(); }));
    // The link saved between the visits raises the second count to 2, while the first object keeps
    // its 1: the facts are a snapshot and do not follow the library.
    EXPECT_EQ(second->linksTotal(), 2);
    EXPECT_EQ(first->linksTotal(), 1) << "an earlier visit keeps what it showed";
}

} // namespace
