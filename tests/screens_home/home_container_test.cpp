// The home screen as the application wires it, over the container and the fake backend: the tag sheet's
// counts in the personal and a team scope, the resume's sync behind the automatic-sync switch while the
// user's own pull always syncs, a pull whose sync fails, the pull from the mouse, the wheel, the keys and
// the menu on the screen itself, the shown ages following the clock, and the category names following a
// change of language.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "app/app_container.h"
#include "app/app_database_opener.h"
#include "app/log_capture.h"
#include "app/router.h"
#include "app/routes/home_factory.h"
#include "core/services/secure_storage_service.h"
#include "core/storage/preference_store.h"
#include "core/utils/display_text.h"
#include "domain/entities/link_entity.h"
#include "domain/entities/tag_entity.h"
#include "domain/entities/user_settings_entity.h"
#include "domain/repositories/link_repository.h"
#include "domain/repositories/tag_repository.h"
#include "fakes/backend/fake_fault.h"
#include "fakes/scripted_prompter.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/snack_bar_queue.h"
#include "presentation/providers/user_settings_local_copy.h"
#include "presentation/state/active_workspace.h"
#include "presentation/state/display_preferences.h"
#include "presentation/state/link_list_model.h"
#include "presentation/state/sync_status_state.h"
#include "presentation/state/sync_trigger_notifier.h"
#include "presentation/state/tag_category_state.h"
#include "presentation/view_models/home/home_filter_bar.h"
#include "presentation/view_models/home/home_view_model.h"
#include "presentation/view_models/settings/settings_view_model.h"
#include "presentation/widgets/link/windowed_link_model.h"
#include "support/container_fixture.h"
#include "support/language_switch.h"
#include "support/run_task.h"
#include "support/wait_for.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QLocale>
#include <QMap>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Counts the pulls home starts: each time it goes from not refreshing to refreshing.
struct PullCounter {
    explicit PullCounter(const qm::HomeViewModel& vm) {
        QObject::connect(&vm, &qm::HomeViewModel::syncingChanged, &context, [this, &vm] {
            if (vm.isRefreshing() && !running)
                ++pulls;
            running = vm.isRefreshing();
        });
    }
    int pulls = 0;
    bool running = false;
    QObject context;
};

class HomeContainerTest : public ::testing::Test {
protected:
    static inline const QString kUser = QStringLiteral("user-1");

    void SetUp() override {
        ASSERT_TRUE(env.listening());
        qm::L10n::instance().setLocale(QLocale(QStringLiteral("en")));
        const QString token = server.addUserWithToken(kUser, QStringLiteral("jane@example.org"),
                                                      QStringLiteral("Jane Doe"));
        personal = server.personalWorkspaceId(kUser);
        env.storage->setValues({{qm::SecureStorageKeys::deviceId, QStringLiteral("device-1")},
                                {qm::SecureStorageKeys::personalWorkspaceId(kUser), personal}});
        env.useWatchedAccount(token);
        env.overrides.prompter = &prompter;
        env.overrides.platformActions = &platform;
    }

    void TearDown() override {
        screen.reset();
        window.reset();
        engine.reset();
        vm.reset();
        env.dispose();
    }

    // The home screen itself over the view model, in a window of its own.
    void showScreen() {
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport Quillmere\nHomeScreen {}\n", QUrl());
        screen.reset(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{QStringLiteral("vm"), QVariant::fromValue(vm.get())}})));
        ASSERT_TRUE(screen) << component.errorString().toStdString();
        window = std::make_unique<QQuickWindow>();
        window->resize(900, 700);
        screen->setParentItem(window->contentItem());
        screen->setSize(QSizeF(900, 700));
        window->show();
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // The visible items named `name` under `root`, through the items drawn (a list's rows are no QObject
    // children of it).
    static QList<QQuickItem*> shownItems(QQuickItem* root, const QString& name) {
        QList<QQuickItem*> found;
        for (QQuickItem* child : root->childItems()) {
            if (!child->isVisible())
                continue;
            if (child->objectName() == name)
                found.append(child);
            found += shownItems(child, name);
        }
        return found;
    }

    // The shown rows' cards, once there are `count`.
    // The one list of links shown; null when there is none or more than one.
    QQuickItem* shownList() {
        const QList<QQuickItem*> lists = shownItems(screen.get(), QStringLiteral("windowedLinkList"));
        return lists.size() == 1 ? lists.first() : nullptr;
    }

    QList<QQuickItem*> shownCards(int count) {
        QList<QQuickItem*> cards;
        qmtest::waitFor([&] {
            cards = shownItems(screen.get(), QStringLiteral("linkCard"));
            return cards.size() == count;
        });
        return cards;
    }

    // Signs in, opens the library and makes the home screen over the container's own wiring.
    void start(bool autoSync = true) {
        qm::UserSettingsEntity::Fields settings;
        settings.userId = kUser;
        settings.autoSyncEnabled = autoSync;
        qm::UserSettingsLocalCopy(*env.preferences).write(qm::UserSettingsEntity(std::move(settings)));
        env.watchedAccount->signIn(kUser);
        container = &env.container();
        qmtest::runTask(container->database()->open());
        vm = qm::makeHomeViewModel(*container);
    }

    // Runs to the end, moving the clock on through the waits (a retried request's back-off included).
    bool runToEnd(QCoro::Task<void> run) {
        const bool ended = QTest::qWaitFor(
            [&] {
                if (env.clock.pendingCount() > 0)
                    env.clock.advance(1s);
                return run.isReady();
            },
            60000);
        if (ended)
            qmtest::runTask(std::move(run));
        return ended;
    }

    // The scope the lists show now (the personal workspace or the active team).
    QString scopeWorkspace() { return container->tagCategoryState().scope().workspaceId; }

    QString saveLink(const QString& workspaceId) {
        qm::LinkEntity::Fields fields;
        fields.id = QStringLiteral("link-%1").arg(++nextId);
        fields.userId = kUser;
        fields.workspaceId = workspaceId;
        fields.url = QStringLiteral("https://example.org/%1").arg(nextId);
        fields.title = QStringLiteral("Link %1").arg(nextId);
        fields.sourceType = QStringLiteral("web");
        fields.createdAt = env.clock.now();
        fields.updatedAt = fields.createdAt;
        return qmtest::runTask(container->linkRepository().saveLink(qm::LinkEntity(fields)));
    }

    QString saveTag(const QString& name, std::optional<QString> workspaceId) {
        return qmtest::runTask(container->tagRepository().save(qm::TagEntity(
            {.id = QStringLiteral("tag-") + name, .userId = kUser, .name = name, .createdAt = env.clock.now(),
             .workspaceId = std::move(workspaceId)})));
    }

    void setTags(const QString& linkId, const QStringList& tagIds) {
        qmtest::runTask(container->tagRepository().setTagsForLink(linkId, tagIds));
    }

    // The tag sheet as it shows now: name to count.
    QMap<QString, int> tagSheet() const {
        QMap<QString, int> shown;
        for (const QVariant& chip : vm->filterBar()->tagCloud())
            shown.insert(chip.toMap().value("name").toString(), chip.toMap().value("linkCount").toInt());
        return shown;
    }

    bool sheetShows(const QMap<QString, int>& expected) {
        return env.until([&] { return tagSheet() == expected; }, 5000);
    }

    // "Sync failed: " around one of the catalogue's own sentences, in the interface language.
    static bool isSyncFailureSentence(const QString& text) {
        const auto* catalogue = qobject_cast<const QQmlPropertyMap*>(qm::L10n::instance().catalogObject());
        if (!catalogue)
            return false;
        const qm::AppLocalizations& texts = qm::L10n::instance().current();
        for (const QString& key : catalogue->keys()) {
            const QString sentence = catalogue->value(key).toString();
            if (!sentence.isEmpty() && text == texts.homeSyncFailed(sentence))
                return true;
        }
        return false;
    }

    int syncRequests() const {
        return server.callCount(qmtest::FakeApiBackend::key("GET", "/sync/delta")) +
               server.callCount(qmtest::FakeApiBackend::key("GET", "/links"));
    }

    bool stored(const QString& id) {
        return qmtest::runTask(container->linkRepository().getLinkById(id, kUser)).has_value();
    }

    void seedServerLink(const QString& id, const QString& workspaceId) {
        server.seedLink(QJsonObject{{"id", id},
                                    {"user_id", kUser},
                                    {"workspace_id", workspaceId},
                                    {"url", "https://server.example/" + id},
                                    {"title", "From the server"}});
    }

    // The global catalogue's two entries, each with its German and French names.
    void seedCatalogue() {
        server.seedGlobalCategory(
            QJsonObject{{"id", "cat-reading"},
                        {"canonical_key", "reading"},
                        {"name", "Reading"},
                        {"translations", QJsonObject{{"de", "Lesen"}, {"fr", "Lecture"}}}});
        server.seedGlobalCategory(
            QJsonObject{{"id", "cat-tech"},
                        {"canonical_key", "technology"},
                        {"name", "Technology"},
                        {"translations", QJsonObject{{"de", "Technik"}, {"fr", "Technologie"}}}});
    }

    // The names of the category list that the home chips read, in alphabetical order.
    QStringList categoryNames() {
        QStringList names;
        for (const qm::CategoryEntity& category : container->tagCategoryState().categories())
            names.append(category.name());
        names.sort();
        return names;
    }

    // The catalogue requests so far, by their "locale".
    QStringList catalogueLocales() const {
        QStringList locales;
        for (const qmtest::FakeLoggedRequest& request : server.requests())
            if (request.routeKey == qmtest::FakeApiBackend::key("GET", "/global-categories"))
                locales.append(request.queryValueOr(QStringLiteral("locale")));
        return locales;
    }

    // The settings page as the router opens it.
    std::unique_ptr<qm::SettingsViewModel> openSettings() {
        QObject* shown = nullptr;
        QObject::connect(
            &container->router(), &qm::Router::pageRequested, &container->router(),
            [&shown](qm::Router::Mode, const QUrl&, const QVariantMap& properties, const QString&) {
                shown = properties.value(QStringLiteral("viewModel")).value<QObject*>();
            });
        container->router().push(QStringLiteral("/settings"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown != nullptr; }));
        return std::unique_ptr<qm::SettingsViewModel>(qobject_cast<qm::SettingsViewModel*>(shown));
    }

    static int indexOf(qm::AppLanguage language) { return int(qm::selectableLanguages().indexOf(language)); }

    qmtest::ContainerFixture env;
    qmtest::FakeApiBackend& server = env.api;
    qmtest::ScriptedPrompter prompter;
    qmtest::ScriptedPlatformActions platform;
    qm::AppContainer* container = nullptr;
    std::unique_ptr<qm::HomeViewModel> vm;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickItem> screen;
    std::unique_ptr<QQuickWindow> window;
    QString personal;
    int nextId = 0;
};

TEST_F(HomeContainerTest, TheTagSheetListsTheUsedTagsOfTheScopeWithTheirCounts) {
    const QString team = server.addTeam(kUser, QStringLiteral("Crew"));
    start();
    // The team reaches the device with a sync, as it does for the user.
    ASSERT_TRUE(runToEnd(container->syncTrigger().triggerUserSync()));
    const QString own = scopeWorkspace();
    ASSERT_FALSE(own.isEmpty());

    const QString news = saveTag(QStringLiteral("news"), std::nullopt);
    const QString tech = saveTag(QStringLiteral("tech"), std::nullopt);
    saveTag(QStringLiteral("unused"), std::nullopt);
    const QString first = saveLink(own);
    const QString second = saveLink(own);
    const QString gone = saveLink(own);
    setTags(first, {news, tech});
    setTags(second, {news});
    setTags(gone, {tech});
    qmtest::runTask(container->linkRepository().deleteLink(gone, kUser));
    const QString crewTag = saveTag(QStringLiteral("crew"), team);
    const QString teamLink = saveLink(team);
    setTags(teamLink, {crewTag});

    // A deleted link and a tag on no link count for nothing; the team's tag is not in this scope.
    EXPECT_TRUE(sheetShows({{"news", 2}, {"tech", 1}})) << tagSheet().size();
    QVariantMap largest;
    for (const QVariant& chip : vm->filterBar()->tagCloud())
        if (chip.toMap().value("name") == "news")
            largest = chip.toMap();
    EXPECT_DOUBLE_EQ(largest.value("fontSize").toDouble(), 17.0) << "the most used tag is the largest";

    // A tag added to a link counts at once.
    setTags(second, {news, tech});
    EXPECT_TRUE(sheetShows({{"news", 2}, {"tech", 2}}));

    ASSERT_TRUE(qmtest::runTask(container->activeWorkspace().switchWorkspace(team)).has_value());
    EXPECT_TRUE(sheetShows({{"crew", 1}})) << "the team's scope counts the team's links";
}

// The share from a card's menu reads the link first; home may be replaced while it does (a second start of
// the program hands over an invite address, and the router puts the invite page in home's place). The share
// goes on with the container's services, never with what home held: its options are still offered.
TEST_F(HomeContainerTest, AShareGoesOnWhenHomeIsReplacedWhileItReadsTheLink) {
    start();
    const QString id = saveLink(personal);
    prompter.sheetAnswers.push_back(std::nullopt); // the options sheet is dismissed
    vm->shareLink(id);
    vm.reset();
    ASSERT_TRUE(env.until([&] { return prompter.sheets.size() == 1; }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(prompter.sheets.size(), 1);
    EXPECT_TRUE(prompter.snackBars.isEmpty()) << prompter.snackBarTexts().join('|').toStdString();
}

TEST_F(HomeContainerTest, WindowActivationSyncsOnlyWhileAutomaticSyncIsOnThePullAlways) {
    for (const bool automatic : {false, true}) {
        SCOPED_TRACE(automatic);
        const QString serverLink = QStringLiteral("server-link-%1").arg(automatic);
        seedServerLink(serverLink, personal);
        start(automatic);
        // The window's first activation comes with the start.
        vm->onResumed();
        const int before = syncRequests();
        vm->onResumed();
        if (automatic) {
            EXPECT_TRUE(env.until([&] { return syncRequests() > before; }));
            // The run ends before the next start.
            EXPECT_TRUE(env.until([&] { return !container->syncStatus().syncing(); }));
        } else {
            env.until([] { return false; }, 500);
            EXPECT_EQ(syncRequests(), before) << "no request while automatic sync is off";
            EXPECT_FALSE(stored(serverLink));
            // The user's own pull syncs anyway.
            ASSERT_TRUE(runToEnd(vm->refreshNow()));
            EXPECT_GT(syncRequests(), before);
            EXPECT_TRUE(stored(serverLink));
        }
        EXPECT_TRUE(prompter.snackBarTexts().isEmpty()) << prompter.snackBarTexts().join('|').toStdString();
        vm.reset();
        env.dispose();
        env.watchedAccount->signOutNow();
    }
}

TEST_F(HomeContainerTest, APullWhoseSyncFailsSaysSo) {
    start(false);
    server.setStickyFault(QStringLiteral("*"), qmtest::FakeFault::status(503));
    ASSERT_TRUE(runToEnd(vm->refreshNow()));
    EXPECT_FALSE(vm->isRefreshing());
    ASSERT_EQ(prompter.snackBars.size(), 1);
    EXPECT_TRUE(prompter.snackBars.first().isError);
    // The whole text is the catalogue's: workspaces left unsynced, or the failure's own sentence inside
    // "Sync failed: …", never the engine's stored "TypeName: message".
    const QString shown = prompter.snackBars.first().text;
    EXPECT_TRUE(shown == qm::L10n::instance().current().homeSyncIncomplete() || isSyncFailureSentence(shown))
        << shown.toStdString();

    // Once the server answers again, the next pull reports nothing.
    server.clearAllFaults();
    ASSERT_TRUE(runToEnd(vm->refreshNow()));
    EXPECT_EQ(prompter.snackBars.size(), 1);
}

// The failure notice of a pull raised in Chinese follows a switch to English while shown, its reason with it.
TEST_F(HomeContainerTest, ASyncFailureNoticeRaisedInChineseFollowsASwitchToEnglish) {
    qmtest::InterfaceLanguage language;
    language.switchTo("zh");
    start(false);
    server.setStickyFault(QStringLiteral("*"), qmtest::FakeFault::status(503));
    ASSERT_TRUE(runToEnd(vm->refreshNow()));
    ASSERT_EQ(prompter.snackBars.size(), 1);
    // Shown by the window's queue, as the application's prompt host does.
    qmtest::FakeClock queueClock;
    qm::SnackBarQueue queue;
    queue.setClock(queueClock);
    queue.enqueue(prompter.snackBars.first());
    // The run either left workspaces unsynced or failed with a sentence of its own inside "同步失败：…".
    const auto isIncomplete = [&] { return queue.text() == qm::L10n::instance().current().homeSyncIncomplete(); };
    EXPECT_TRUE(isIncomplete() || queue.text().startsWith(QStringLiteral("同步失败："))) << queue.text().toStdString();
    language.switchTo("en");
    EXPECT_TRUE(isIncomplete() || isSyncFailureSentence(queue.text())) << queue.text().toStdString();
}

TEST_F(HomeContainerTest, TeamCardsShowTheSaversInitialsFromTheirNameOrEMail) {
    const QString team = server.addTeam(kUser, QStringLiteral("Crew"));
    server.addUserWithToken(QStringLiteral("user-2"), QStringLiteral("bo.lind@example.org"));
    server.addMember(team, QStringLiteral("user-2"));
    seedServerLink(QStringLiteral("mine"), team);
    server.seedLink(QJsonObject{{"id", "theirs"},
                                {"user_id", "user-2"},
                                {"workspace_id", team},
                                {"url", "https://server.example/theirs"},
                                {"title", "Saved by a teammate"}});
    start();
    ASSERT_TRUE(runToEnd(container->syncTrigger().triggerUserSync()));
    ASSERT_TRUE(qmtest::runTask(container->activeWorkspace().switchWorkspace(team)).has_value());

    qm::WindowedLinkModel& rows = *vm->links();
    auto initials = [&] {
        QMap<QString, QString> byLink;
        for (int row = 0; row < rows.rowCount(); ++row)
            byLink.insert(rows.idAt(row),
                          rows.data(rows.index(row), qm::WindowedLinkModel::SaverInitialsRole).toString());
        return byLink;
    };
    const QMap<QString, QString> expected{{"mine", "JD"}, {"theirs", "BL"}};
    EXPECT_TRUE(env.until([&] { return initials() == expected; }, 10000))
        << QStringList(initials().values()).join(',').toStdString();
}

TEST_F(HomeContainerTest, AFailingActiveWorkspaceIsLoggedOncePerFailure) {
    start();
    qmtest::LogCapture log;
    const QString logged = QStringLiteral("activeWorkspaceProvider error");
    EXPECT_ANY_THROW(qmtest::runTask(container->activeWorkspace().switchWorkspace(QStringLiteral("no-such-team"))));
    ASSERT_TRUE(container->activeWorkspace().isFailed());
    // The footer reads its label on every redraw.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(vm->workspaceLabel().isEmpty());
    EXPECT_EQ(log.count(logged), 1);

    // Another failure is logged again.
    EXPECT_ANY_THROW(qmtest::runTask(container->activeWorkspace().switchWorkspace(QStringLiteral("gone-too"))));
    vm->workspaceLabel();
    EXPECT_EQ(log.count(logged), 2);
}

// A pull asked for while the window's own sync runs waits for that run, whose status changes many times,
// often twice before the pull looks again: the pull ends once, with that run, and the program goes on (a
// change seen late must not wake the pull a second time, nor a wait that is already over).
TEST_F(HomeContainerTest, APullDuringARunningSyncEndsOnceWithTheRuns) {
    for (int i = 0; i < 3; ++i)
        seedServerLink(QStringLiteral("server-link-%1").arg(i), personal);
    start();
    PullCounter counter(*vm);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        QCoro::Task<void> resumed = container->syncTrigger().triggerBackgroundSync();
        ASSERT_TRUE(env.until([&] { return container->syncStatus().syncing(); }));
        QCoro::Task<void> pull = vm->refreshNow();
        ASSERT_TRUE(runToEnd(std::move(pull)));
        EXPECT_FALSE(vm->isRefreshing());
        ASSERT_TRUE(runToEnd(std::move(resumed)));
        // The run the pull asked for follows; the changes still queued for the ended wait arrive meanwhile.
        EXPECT_TRUE(env.until([&] { return !container->syncStatus().syncing(); }));
        env.until([] { return false; }, 200);
        EXPECT_EQ(counter.pulls, round + 1);
    }
    EXPECT_TRUE(stored(QStringLiteral("server-link-2")));
    EXPECT_TRUE(prompter.snackBarTexts().isEmpty()) << prompter.snackBarTexts().join('|').toStdString();
}

// A person at a desktop pulls with the mouse (a drag down at the top of the list, the wheel turned on
// upward there), with F5 or Ctrl+R, or from the menu: each is the one pull, and a second while it runs adds
// none.
TEST_F(HomeContainerTest, TheMouseTheWheelTheKeysAndTheMenuEachStartOnePull) {
    start(false);
    saveLink(scopeWorkspace());
    saveLink(scopeWorkspace());
    ASSERT_NO_FATAL_FAILURE(showScreen());
    ASSERT_EQ(shownCards(2).size(), 2);
    QQuickItem* list = shownList();
    ASSERT_TRUE(list);
    QWindow* target = window.get();

    PullCounter counter(*vm);
    const int& pulls = counter.pulls;

    const QPoint top = list->mapToScene(QPointF(list->width() / 2, 40)).toPoint();
    const auto drag = [&] {
        QTest::mousePress(target, Qt::LeftButton, {}, top);
        const int steps = 12;
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(target, top + QPoint(0, 260 * i / steps), 16);
        QTest::mouseRelease(target, Qt::LeftButton, {}, top + QPoint(0, 260), 16);
    };
    const auto wheel = [&] {
        for (int notch = 0; notch < 3; ++notch) {
            QWheelEvent event(QPointF(top), QPointF(target->mapToGlobal(top)), QPoint(), QPoint(0, 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QGuiApplication::sendEvent(target, &event);
        }
    };
    const auto menuRefresh = [&] {
        auto* entry = screen->findChild<QObject*>(QStringLiteral("menuRefresh"));
        ASSERT_TRUE(entry) << "the menu has Refresh";
        QMetaObject::invokeMethod(entry, "triggered");
    };
    struct Gesture {
        const char* name;
        std::function<void()> run;
        bool instant; // done within one turn of the event loop, so a second one meets the first pull running
    };
    const QList<Gesture> gestures{
        {"a mouse drag down at the top", drag, false},
        {"the wheel turned upward at the top", wheel, true},
        {"F5", [&] { QTest::keyClick(target, Qt::Key_F5); }, true},
        {"Ctrl+R", [&] { QTest::keyClick(target, Qt::Key_R, Qt::ControlModifier); }, true},
        {"the menu's Refresh", menuRefresh, true},
    };
    for (const Gesture& gesture : gestures) {
        SCOPED_TRACE(gesture.name);
        const int before = pulls;
        gesture.run();
        // Once more while the first runs: still one pull.
        if (gesture.instant)
            gesture.run();
        EXPECT_TRUE(env.until([&] { return pulls > before && !vm->isRefreshing(); }, 10000));
        EXPECT_EQ(pulls, before + 1);
        qmtest::waitFor([&] { return !list->property("moving").toBool(); });
    }
    // The wheel turned downward at the top pulls nothing.
    const int before = pulls;
    QWheelEvent down(QPointF(top), QPointF(target->mapToGlobal(top)), QPoint(), QPoint(0, -360), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(target, &down);
    env.until([] { return false; }, 300);
    EXPECT_EQ(pulls, before);
}

// A wheel spun on upward at the top is one pull, however long it turns on after that pull has ended;
// after a pause the wheel pulls again.
TEST_F(HomeContainerTest, OneSpinOfTheWheelAtTheTopIsOnePull) {
    start(false);
    saveLink(scopeWorkspace());
    ASSERT_NO_FATAL_FAILURE(showScreen());
    ASSERT_EQ(shownCards(1).size(), 1);
    QQuickItem* list = shownList();
    ASSERT_TRUE(list);
    QWindow* target = window.get();
    const QPoint top = list->mapToScene(QPointF(list->width() / 2, 40)).toPoint();

    PullCounter counter(*vm);
    const int& pulls = counter.pulls;
    // A notch every 40 ms, on past the end of the first pull by twenty notches more.
    const auto spin = [&] {
        const int before = pulls;
        int afterTheEnd = 0;
        for (int notch = 0; notch < 1000 && afterTheEnd < 20; ++notch) {
            QWheelEvent event(QPointF(top), QPointF(target->mapToGlobal(top)), QPoint(), QPoint(0, 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QGuiApplication::sendEvent(target, &event);
            env.until([] { return false; }, 40);
            if (pulls > before && !vm->isRefreshing())
                ++afterTheEnd;
        }
        EXPECT_EQ(afterTheEnd, 20) << "the first pull ended while the wheel turned";
        EXPECT_TRUE(env.until([&] { return !vm->isRefreshing(); }, 10000));
    };
    spin();
    EXPECT_EQ(pulls, 1);
    env.until([] { return false; }, 1000);
    spin();
    EXPECT_EQ(pulls, 2);
}

// The ages shown on the list move on with the application's clock, one tick for the whole list.
TEST_F(HomeContainerTest, AShownAgeMovesOnWhenTheClockPassesAMinute) {
    start();
    saveLink(scopeWorkspace());
    ASSERT_NO_FATAL_FAILURE(showScreen());
    const QList<QQuickItem*> cards = shownCards(1);
    ASSERT_EQ(cards.size(), 1) << vm->listState().toStdString() << " " << vm->links()->rowCount();
    const QList<QQuickItem*> ages = shownItems(cards.first(), QStringLiteral("ageText"));
    ASSERT_EQ(ages.size(), 1);
    QQuickItem* age = ages.first();
    EXPECT_EQ(age->property("text").toString(), QStringLiteral("now"));
    env.clock.advance(59s);
    EXPECT_EQ(age->property("text").toString(), QStringLiteral("now"));
    env.clock.advance(1s);
    EXPECT_EQ(age->property("text").toString(), QStringLiteral("1m"));
    env.clock.advance(4min);
    EXPECT_EQ(age->property("text").toString(), QStringLiteral("5m"));
}

// Category names are stored in the language they were pulled in: choosing another language in Settings pulls
// the catalogue in it at once, without a sync, and the list the chips read follows.
TEST_F(HomeContainerTest, ChoosingALanguageRenamesTheCategoriesWithoutASync) {
    seedCatalogue();
    env.preferences->setString(QString::fromLatin1(qm::kAppLanguagePreferenceKey), QStringLiteral("en"));
    start(false);
    ASSERT_TRUE(runToEnd(vm->refreshNow()));
    ASSERT_TRUE(env.until(
        [&] {
            return categoryNames() == QStringList{"Reading", "Technology"};
        },
        5000))
        << categoryNames().join('|').toStdString();
    server.clearLog();

    std::unique_ptr<qm::SettingsViewModel> settings = openSettings();
    ASSERT_TRUE(settings);
    settings->chooseLanguage(indexOf(qm::AppLanguage::de));
    EXPECT_TRUE(env.until(
        [&] {
            return categoryNames() == QStringList{"Lesen", "Technik"};
        },
        3000))
        << categoryNames().join('|').toStdString();
    // One request, the pull's own: a sync's categories phase would have asked a second time.
    EXPECT_EQ(catalogueLocales(), QStringList{"de"});
    EXPECT_TRUE(prompter.snackBars.isEmpty()) << prompter.snackBarTexts().join('|').toStdString();
}

// Two languages chosen one after the other: the answer for the first, arriving last, renames nothing.
TEST_F(HomeContainerTest, ALateCatalogueInAnEarlierLanguageLeavesTheNewerNames) {
    seedCatalogue();
    env.preferences->setString(QString::fromLatin1(qm::kAppLanguagePreferenceKey), QStringLiteral("en"));
    start(false);
    ASSERT_TRUE(runToEnd(vm->refreshNow()));
    ASSERT_TRUE(env.until([&] { return categoryNames() == QStringList{"Reading", "Technology"}; }, 5000));
    server.clearLog();
    const QString route = qmtest::FakeApiBackend::key("GET", "/global-categories");
    server.scriptFaults(route, {qmtest::FakeFault::delayed(std::chrono::milliseconds(800))});

    std::unique_ptr<qm::SettingsViewModel> settings = openSettings();
    ASSERT_TRUE(settings);
    settings->chooseLanguage(indexOf(qm::AppLanguage::de));
    ASSERT_TRUE(env.until([&] { return catalogueLocales().size() == 1; }, 3000));
    settings->chooseLanguage(indexOf(qm::AppLanguage::fr));
    ASSERT_TRUE(env.until(
        [&] {
            return categoryNames() == QStringList{"Lecture", "Technologie"};
        },
        3000))
        << categoryNames().join('|').toStdString();
    // Well past the German answer.
    QTest::qWait(1200);
    EXPECT_EQ(catalogueLocales(), (QStringList{"de", "fr"}));
    EXPECT_EQ(categoryNames(), (QStringList{"Lecture", "Technologie"}));
}

// A sync whose categories phase asked in the language of before, and whose answer comes after the pull that
// the change of language made: the old names are not written over the new ones, in the first sync (a full
// one) as in a later (differential) one, and the sync is no failure for it.
struct HeldSyncCase {
    const char* name;
    bool earlierSync;
};

void PrintTo(const HeldSyncCase& held, std::ostream* out) {
    *out << held.name;
}

class HeldSyncCatalogueTest : public HomeContainerTest, public ::testing::WithParamInterface<HeldSyncCase> {};

TEST_P(HeldSyncCatalogueTest, ASyncsCatalogueInTheLanguageOfBeforeRenamesNothing) {
    seedCatalogue();
    env.preferences->setString(QString::fromLatin1(qm::kAppLanguagePreferenceKey), QStringLiteral("en"));
    start(false);
    if (GetParam().earlierSync) {
        ASSERT_TRUE(runToEnd(vm->refreshNow()));
        ASSERT_TRUE(env.until([&] { return categoryNames() == QStringList{"Reading", "Technology"}; }, 5000));
    }
    std::unique_ptr<qm::SettingsViewModel> settings = openSettings();
    ASSERT_TRUE(settings);
    server.clearLog();
    // The sync's request is answered late, the one after it at once.
    const QString route = qmtest::FakeApiBackend::key("GET", "/global-categories");
    server.scriptFaults(route, {qmtest::FakeFault::delayed(2000ms)});

    QCoro::Task<void> sync = vm->refreshNow();
    ASSERT_TRUE(env.until([&] { return catalogueLocales().size() == 1; }, 5000));
    settings->chooseLanguage(indexOf(qm::AppLanguage::de));
    ASSERT_TRUE(env.until(
        [&] {
            return categoryNames() == QStringList{"Lesen", "Technik"};
        },
        1500))
        << categoryNames().join('|').toStdString();
    // Well past the sync's answer; only then does the clock move on for the rest of the run.
    QTest::qWait(2500);
    ASSERT_TRUE(runToEnd(std::move(sync)));

    EXPECT_EQ(catalogueLocales(), (QStringList{"en", "de"}));
    EXPECT_EQ(server.callCount(qmtest::FakeApiBackend::key("GET", "/sync/delta")) > 0, GetParam().earlierSync)
        << "the run was not of the kind this case is about";
    EXPECT_EQ(categoryNames(), (QStringList{"Lesen", "Technik"}));
    EXPECT_TRUE(prompter.snackBars.isEmpty()) << prompter.snackBarTexts().join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Runs, HeldSyncCatalogueTest,
                         ::testing::Values(HeldSyncCase{"FirstSync", false}, HeldSyncCase{"LaterSync", true}),
                         [](const ::testing::TestParamInfo<HeldSyncCase>& info) { return info.param.name; });

// Without a signed-in user there is no catalogue to ask for: a change of language after the sign-out sends
// nothing.
TEST_F(HomeContainerTest, AfterTheSignOutALanguageChangeAsksForNoCatalogue) {
    seedCatalogue();
    env.preferences->setString(QString::fromLatin1(qm::kAppLanguagePreferenceKey), QStringLiteral("en"));
    start(false);
    ASSERT_TRUE(runToEnd(vm->refreshNow()));
    env.watchedAccount->signOutNow();
    ASSERT_TRUE(env.until([&] { return !container->signedInUserId().has_value(); }));
    server.clearLog();

    std::unique_ptr<qm::SettingsViewModel> settings = openSettings();
    ASSERT_TRUE(settings);
    settings->chooseLanguage(indexOf(qm::AppLanguage::de));
    env.until([] { return false; }, 500);
    EXPECT_TRUE(catalogueLocales().isEmpty()) << catalogueLocales().join('|').toStdString();
}

} // namespace
