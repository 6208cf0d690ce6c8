// The window's keys over the whole application: the root view on the real container, router and route table,
// the real pages offscreen, a signed-in user of the fake API. Ctrl+N adds a link, Ctrl+F brings the search
// field, F5 refreshes, from whichever page is shown and through that page: home, which lies under every other
// page, answers only while it is the page shown. The link editor keeps its own keys.

#include "data/database/app_database.h"

#include "app/app_container.h"
#include "app/app_shell.h"
#include "app/router.h"
#include "core/config/app_environment.h"
#include "core/storage/preference_store.h"
#include "core/utils/display_text.h"
#include "presentation/state/sync_trigger_notifier.h"
#include "presentation/view_models/home/home_view_model.h"
#include "support/container_fixture.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QFile>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <tuple>

#include <gtest/gtest.h>

namespace qmtest {
namespace {

const QString kLinkId = QStringLiteral("link-1");

// What Ctrl+N does on a page.
enum class AddLink {
    EditorOver, // the new-link editor opens over the page
    Nothing,
};

// What Ctrl+F does on a page.
enum class Find {
    HomeSearch,  // home's own search bar opens, its field takes the keys
    OwnField,    // the page's own search field takes the keys
    SearchOver,  // the search page opens over the page, its field taking the keys
    Nothing,
};

// What F5 does on a page.
enum class Refresh {
    HomePull, // home's pull runs
    Sync,     // the user's library is synced
    Nothing,
};

struct Page {
    const char* name;
    QString location; // pushed over home ("/": home itself); "{team}" stands for the team's id
    AddLink addLink;
    Find find;
    Refresh refresh;
};

void PrintTo(const Page& page, std::ostream* out) {
    *out << page.name;
}

class WindowKeysTest : public ::testing::TestWithParam<Page> {
protected:
    void SetUp() override {
        static const bool styled = [] {
            QQuickStyle::setStyle(QStringLiteral("Material"));
            return true;
        }();
        Q_UNUSED(styled);
        ASSERT_TRUE(env.listening());
        env.preferences->setString(QString::fromLatin1(qm::kAppLanguagePreferenceKey), QStringLiteral("en"));
        ASSERT_TRUE(env.useHostedAccount());
        const QString user = env.addHostedUser(QStringLiteral("reader@example.com"), QStringLiteral("Reader"));
        ASSERT_TRUE(env.signInHosted(user));
        env.api.seedLink(QJsonObject{{"id", kLinkId},
                                     {"user_id", user},
                                     {"workspace_id", env.api.personalWorkspaceId(user)},
                                     {"url", "https://server.example/article"},
                                     {"title", "An article"},
                                     {"ai_processing_state", "completed"}});
        teamId = env.api.addTeam(user, QStringLiteral("Readers"));

        const QString asset = tempRoot() + QStringLiteral("/window-keys.env");
        QFile file(asset);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("APP_ENV=test\nAPP_NAME=Quillmere\n");
        file.close();
        hooks.clock = &env.clock;
        hooks.environment = {asset, qm::DefineTable()};
        hooks.openPreferences = [prefs = env.preferences]() -> QCoro::Task<std::shared_ptr<qm::PreferenceStore>> {
            co_return prefs;
        };
        hooks.startServices = qm::AppShell::defaultHooks().startServices;
        hooks.container = env.overrides;

        shell = std::make_unique<qm::AppShell>(hooks);
        qm::AppShell::setInstance(shell.get());
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick
import QtQuick.Controls
import Quillmere
ApplicationWindow {
    width: 900; height: 700; visible: true
    App { anchors.fill: parent }
}
)",
                          QUrl());
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        ASSERT_TRUE(env.until([&] {
            return shell->status() == qm::AppShell::Status::Ready && shell->router() &&
                   shell->router()->currentLocation() == "/" && stack() != nullptr;
        })) << "status " << int(shell->status()) << " " << shell->failureError().toStdString();
        router = shell->router();
        // The link and the team reach the library through a sync.
        QCoro::Task<void> sync = shell->container()->syncTrigger().triggerBackgroundSync();
        ASSERT_TRUE(env.until([&] { return sync.isReady(); }));
        runTask(std::move(sync));
    }

    void TearDown() override {
        root.reset();
        if (shell)
            runTask(shell->shutdown());
        (void)QTest::qWaitFor([this] { return env.clock.pendingCount() == 0; }, 5000);
        QTest::qWait(100);
        qm::AppShell::setInstance(nullptr);
    }

    QQuickItem* stack() const { return root ? root->findChild<QQuickItem*>(QStringLiteral("pageStack")) : nullptr; }
    int depth() const { return stack()->property("depth").toInt(); }
    QQuickItem* shownPage() const { return stack()->property("currentItem").value<QQuickItem*>(); }
    QString shownPath() const { return QUrl(router->currentLocation()).path(); }
    bool settled() const { return !stack()->property("busy").toBool(); }

    // Home alone, then the page of the case over it; true once that page is the one shown.
    bool openPage(const QString& location) {
        router->go(QStringLiteral("/"));
        if (!env.until([&] { return settled() && depth() == 1 && shownPath() == "/" && homeViewModel(); }))
            return false;
        if (location == "/")
            return true;
        const QString address = QString(location).replace(QStringLiteral("{team}"), teamId);
        router->push(address);
        return env.until([&] {
            return settled() && depth() == 2 && shownPath() == QUrl(address).path() && shownPage()->isVisible();
        });
    }

    // The view model of home, the page at the bottom of the stack.
    qm::HomeViewModel* homeViewModel() const {
        QQuickItem* home = root->findChild<QQuickItem*>(QStringLiteral("homePage"));
        return home ? qobject_cast<qm::HomeViewModel*>(home->property("viewModel").value<QObject*>()) : nullptr;
    }

    // The first item called `name` under `item` that is shown.
    static QQuickItem* shownChild(QQuickItem* item, const QString& name) {
        for (QQuickItem* found : item->findChildren<QQuickItem*>(name)) {
            if (found->isVisible())
                return found;
        }
        return nullptr;
    }

    int syncCalls() const {
        return env.api.callCount(FakeApiBackend::key("GET", "/sync/delta")) +
               env.api.callCount(FakeApiBackend::key("GET", "/links"));
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window, key, modifiers);
    }

    ContainerFixture env;
    qm::AppShell::Hooks hooks;
    std::unique_ptr<qm::AppShell> shell;
    QQmlApplicationEngine engine;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;
    qm::Router* router = nullptr;
    QString teamId;
};


TEST_P(WindowKeysTest, TheKeysActFromThePageShownThroughThatPage) {
    const Page& page = GetParam();

    // F5 (and Ctrl+R, the same pull).
    for (const auto& [keyName, key, modifiers] :
         {std::tuple{"F5", Qt::Key_F5, Qt::KeyboardModifiers(Qt::NoModifier)},
          std::tuple{"Ctrl+R", Qt::Key_R, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
        SCOPED_TRACE(keyName);
        ASSERT_TRUE(openPage(page.location));
        qm::HomeViewModel* home = homeViewModel();
        QPointer<QQuickItem> shown = shownPage();
        bool homePulled = false;
        QObject watching;
        QObject::connect(home, &qm::HomeViewModel::syncingChanged, &watching,
                         [&] { homePulled = homePulled || home->isRefreshing(); });
        const int before = syncCalls();
        press(key, modifiers);
        if (page.refresh == Refresh::Nothing) {
            env.until([] { return false; }, 400);
            EXPECT_EQ(syncCalls(), before) << "the page's key ran a sync";
        } else {
            EXPECT_TRUE(env.until([&] { return syncCalls() > before; }, 10000)) << "nothing was synced";
            EXPECT_TRUE(env.until([&] { return !home->isRefreshing() && !home->isSyncing(); }, 10000));
        }
        // Home's pull runs only where home is the page shown, never under another page.
        EXPECT_EQ(homePulled, page.refresh == Refresh::HomePull);
        EXPECT_EQ(shownPage(), shown.data()) << "the page shown changed";
    }

    // Ctrl+F.
    {
        SCOPED_TRACE("Ctrl+F");
        ASSERT_TRUE(openPage(page.location));
        qm::HomeViewModel* home = homeViewModel();
        QPointer<QQuickItem> shown = shownPage();
        const int shownDepth = depth();
        // The keys start on the page, off any field.
        if (QQuickItem* focused = window->activeFocusItem())
            focused->setFocus(false);
        shown->forceActiveFocus();
        press(Qt::Key_F, Qt::ControlModifier);
        switch (page.find) {
        case Find::HomeSearch:
            EXPECT_TRUE(env.until([&] {
                QQuickItem* field = shownChild(shown, QStringLiteral("homeSearchField"));
                return home->searchOpen() && field && window->activeFocusItem() &&
                       (window->activeFocusItem() == field || field->isAncestorOf(window->activeFocusItem()));
            })) << "home's search field does not take the keys";
            break;
        case Find::OwnField:
            EXPECT_TRUE(env.until([&] {
                QQuickItem* field = shownChild(shown, QStringLiteral("searchField"));
                return field && field->hasActiveFocus();
            })) << "the page's search field does not take the keys";
            EXPECT_EQ(depth(), shownDepth);
            break;
        case Find::SearchOver:
            EXPECT_TRUE(env.until([&] {
                QQuickItem* top = shownPage();
                QQuickItem* field = top && settled() ? shownChild(top, QStringLiteral("searchField")) : nullptr;
                return shownPath() == "/search" && depth() == shownDepth + 1 && field && field->hasActiveFocus();
            })) << "no search page over the page, taking the keys; shown: " << shownPath().toStdString();
            EXPECT_TRUE(shown) << "the page under the search page was closed";
            break;
        case Find::Nothing:
            env.until([] { return false; }, 400);
            EXPECT_EQ(shownPage(), shown.data());
            EXPECT_EQ(depth(), shownDepth);
            break;
        }
        if (page.find != Find::HomeSearch)
            EXPECT_FALSE(home->searchOpen()) << "home's search opened under the page shown";
    }

    // Ctrl+N.
    {
        SCOPED_TRACE("Ctrl+N");
        ASSERT_TRUE(openPage(page.location));
        QPointer<QQuickItem> shown = shownPage();
        const int shownDepth = depth();
        press(Qt::Key_N, Qt::ControlModifier);
        if (page.addLink == AddLink::EditorOver) {
            EXPECT_TRUE(env.until([&] {
                return settled() && shownPath() == "/link/new" && depth() == shownDepth + 1 &&
                       shownPage()->objectName() == QStringLiteral("linkEditorScreen");
            })) << "no new link's editor over the page; shown: " << shownPath().toStdString();
            EXPECT_TRUE(shown) << "the page under the editor was closed";
        } else {
            env.until([] { return false; }, 400);
            EXPECT_EQ(shownPage(), shown.data());
            EXPECT_EQ(depth(), shownDepth) << "a page was opened over the page";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, WindowKeysTest,
    ::testing::Values(
        Page{"home", QStringLiteral("/"), AddLink::EditorOver, Find::HomeSearch, Refresh::HomePull},
        Page{"link", QStringLiteral("/link/") + kLinkId, AddLink::EditorOver, Find::SearchOver, Refresh::Sync},
        Page{"search", QStringLiteral("/search"), AddLink::EditorOver, Find::OwnField, Refresh::Sync},
        Page{"settings", QStringLiteral("/settings"), AddLink::EditorOver, Find::SearchOver, Refresh::Sync},
        Page{"team", QStringLiteral("/team/{team}/settings?name=Readers"), AddLink::EditorOver, Find::SearchOver,
             Refresh::Sync},
        // The editor keeps its own keys: none of the window's acts over it.
        Page{"editor", QStringLiteral("/link/new"), AddLink::Nothing, Find::Nothing, Refresh::Nothing}),
    [](const ::testing::TestParamInfo<Page>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qmtest
