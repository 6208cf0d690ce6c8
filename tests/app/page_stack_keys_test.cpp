// The keys of pages shown one over another, over the whole application: the root view on the real container,
// router and route table, the real pages offscreen, a signed-in user of the fake API. For every way a page is
// opened over another, the page under it hears none of Escape, Alt+Left (the platform's Back), Ctrl+A and
// Ctrl+C; the page on top answers them as it does alone; and a page holding typed text never closes without
// asking first.

#include "data/database/app_database.h"

#include "app/app_container.h"
#include "app/app_shell.h"
#include "app/router.h"
#include "core/config/app_environment.h"
#include "core/storage/preference_store.h"
#include "core/utils/display_text.h"
#include "presentation/state/sync_trigger_notifier.h"
#include "presentation/view_models/link_detail/link_detail_view_model.h"
#include "presentation/view_models/link_detail/markdown_blocks_model.h"
#include "support/container_fixture.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

namespace qmtest {
namespace {

const QString kLinkId = QStringLiteral("link-1");
const QString kTyped = QStringLiteral("words typed");

// What a key does to the page on top.
enum class Outcome {
    Closes, // the page closes itself at once: the page under it is shown
    Asks,   // the page asks before it drops what was typed; kept, it stays with the text
    Stays,  // the page stays (a question may come; it is answered by keeping the text)
    Either, // the page closes itself or stays; never one under it
};

struct Route {
    const char* name;  // the case's name
    QStringList under; // pushed over home, in order (none: home itself is under)
    QString over;      // the page on top
    const char* field; // the field typed into on the top page (none: nothing typed)
    Outcome escape;
    Outcome back;
};


struct Key {
    const char* name;
    const char* id; // in the case's name
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

const QString kTeamId = QStringLiteral("7f3c2a10-5b4e-4d2a-9c1e-2f6b8a9d0e11");
const QString kDetail = QStringLiteral("/link/") + kLinkId;
const QString kTeamSettings = QStringLiteral("/team/") + kTeamId + QStringLiteral("/settings?name=Readers");

// Every way a page is opened over another.
const Route kRoutes[] = {
    {"HomeDetail", {}, kDetail, nullptr, Outcome::Closes, Outcome::Closes},
    {"DetailEditorTyped", {kDetail}, kDetail + "/edit", "titleField", Outcome::Asks, Outcome::Stays},
    {"DetailEditorClean", {kDetail}, kDetail + "/edit", nullptr, Outcome::Closes, Outcome::Stays},
    {"HomeNewLinkTyped", {}, "/link/new", "titleField", Outcome::Asks, Outcome::Stays},
    {"HomeNewLinkClean", {}, "/link/new", nullptr, Outcome::Closes, Outcome::Stays},
    {"NewLinkDetail", {"/link/new"}, kDetail, nullptr, Outcome::Closes, Outcome::Closes},
    {"HomeSearchTyped", {}, "/search", "searchField", Outcome::Stays, Outcome::Stays},
    {"SearchDetail", {"/search"}, kDetail, nullptr, Outcome::Closes, Outcome::Closes},
    {"HomeFilter", {}, "/filter", nullptr, Outcome::Either, Outcome::Either},
    {"HomeCategories", {}, "/categories", nullptr, Outcome::Either, Outcome::Either},
    {"HomeSettings", {}, "/settings", nullptr, Outcome::Either, Outcome::Either},
    {"SettingsExportImport", {"/settings"}, "/account/export-import", nullptr, Outcome::Either, Outcome::Either},
    {"SettingsDiagnosticsLog", {"/settings"}, "/sync/debug-log", nullptr, Outcome::Either, Outcome::Either},
    {"HomeAccount", {}, "/account", nullptr, Outcome::Either, Outcome::Either},
    {"AccountProfile", {"/account"}, "/profile", nullptr, Outcome::Either, Outcome::Either},
    {"ProfileSyncConflicts", {"/profile"}, "/sync/conflicts", nullptr, Outcome::Either, Outcome::Either},
    {"ProfileTeamSettings", {"/profile"}, kTeamSettings, nullptr, Outcome::Either, Outcome::Either},
    {"HomeNewTeamTyped", {}, "/team/create", "teamNameField", Outcome::Stays, Outcome::Stays},
    {"NewTeamTeamSettings", {"/team/create"}, kTeamSettings, nullptr, Outcome::Either, Outcome::Either},
    {"DetailDetail", {kDetail}, kDetail, nullptr, Outcome::Closes, Outcome::Closes},
};

void PrintTo(const Route& route, std::ostream* out) { *out << route.name; }

const Key kKeys[] = {
    {"Escape", "Escape", Qt::Key_Escape, Qt::NoModifier},
    {"Alt+Left", "AltLeft", Qt::Key_Left, Qt::AltModifier},
    {"Ctrl+A", "CtrlA", Qt::Key_A, Qt::ControlModifier},
    {"Ctrl+C", "CtrlC", Qt::Key_C, Qt::ControlModifier},
};

void PrintTo(const Key& key, std::ostream* out) { *out << key.name; }

// The whole application, signed in, with the link and the team in its library: started once for the suite and
// shared by its cases (each of them starts from home, which replaces the stack of pages).
struct Application {
    ContainerFixture env;
    qm::AppShell::Hooks hooks;
    std::unique_ptr<qm::AppShell> shell;
    QQmlApplicationEngine engine;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;
    qm::Router* router = nullptr;

    void start() {
        static const bool styled = [] {
            QQuickStyle::setStyle(QStringLiteral("Material"));
            return true;
        }();
        Q_UNUSED(styled);
        ASSERT_TRUE(env.listening());
        env.preferences->setString(QString::fromLatin1(qm::kAppLanguagePreferenceKey), QStringLiteral("en"));
        // The account of the application itself, over the fake hosted backend.
        ASSERT_TRUE(env.useHostedAccount());
        const QString user = env.addHostedUser(QStringLiteral("reader@example.com"), QStringLiteral("Reader"));
        ASSERT_TRUE(env.signInHosted(user));
        const QString personal = env.api.personalWorkspaceId(user);
        env.api.seedLink(QJsonObject{{"id", kLinkId},
                                     {"user_id", user},
                                     {"workspace_id", personal},
                                     {"url", "https://server.example/article"},
                                     {"title", "An article"},
                                     {"description", "The content of the article, in words a reader selects."},
                                     {"content_summary", "A short summary of the article."},
                                     {"content_format", "markdown"},
                                     {"ai_processing_state", "completed"}});
        ASSERT_EQ(env.api.addTeam(user, QStringLiteral("Readers"), kTeamId), kTeamId);

        const QString asset = tempRoot() + QStringLiteral("/page-keys.env");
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
)", QUrl());
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        ASSERT_TRUE(env.until([&] {
            return shell->status() == qm::AppShell::Status::Ready && shell->router() &&
                   shell->router()->currentLocation() == "/" &&
                   root->findChild<QQuickItem*>(QStringLiteral("pageStack")) != nullptr;
        })) << "status " << int(shell->status()) << " " << shell->failurePhase().toStdString() << " "
            << shell->failureError().toStdString();
        router = shell->router();
        // The link and the team reach the library through a sync.
        QCoro::Task<void> sync = shell->container()->syncTrigger().triggerBackgroundSync();
        ASSERT_TRUE(env.until([&] { return sync.isReady(); }));
        runTask(std::move(sync));
    }

    ~Application() {
        root.reset();
        if (shell)
            runTask(shell->shutdown());
        (void)QTest::qWaitFor([this] { return env.clock.pendingCount() == 0; }, 5000);
        QTest::qWait(100);
        qm::AppShell::setInstance(nullptr);
    }
};

class PageStackKeysTest : public ::testing::TestWithParam<std::tuple<Route, Key>> {
protected:
    static void SetUpTestSuite() {
        // Its database and folders stay in one temporary root until the suite ends.
        keepTempRootForSuite();
        s_app = std::make_unique<Application>();
        s_app->start();
        s_failed = ::testing::Test::HasFatalFailure();
    }
    static void TearDownTestSuite() {
        s_app.reset();
        s_failed = false;
    }

    void SetUp() override {
        ASSERT_TRUE(s_app && !s_failed) << "the application did not start";
        app = s_app.get();
        window = app->window;
        router = app->router;
    }

    QQuickItem* stack() const {
        return app->root ? app->root->findChild<QQuickItem*>(QStringLiteral("pageStack")) : nullptr;
    }
    int depth() const { return stack()->property("depth").toInt(); }
    QQuickItem* shownPage() const { return stack()->property("currentItem").value<QQuickItem*>(); }
    bool until(const std::function<bool()>& done, int timeoutMs = 20000) { return app->env.until(done, timeoutMs); }

    // Opens `location` (home replaces the stack) and waits until its page is the one shown.
    bool open(const QString& location) {
        const int before = location == "/" ? 0 : depth();
        const QPointer<QQuickItem> shown = shownPage();
        if (location == "/")
            router->go(location);
        else
            router->push(location);
        return until([&] {
            return !stack()->property("busy").toBool() && depth() == before + 1 && shownPage() &&
                   shownPage() != shown.data() && QUrl(router->currentLocation()).path() == QUrl(location).path();
        });
    }

    // The first field that takes text under `item` (itself included).
    static QQuickItem* textInput(QQuickItem* item) {
        if (!item || !item->isVisible())
            return nullptr;
        if ((item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) && item->isEnabled() &&
            !item->property("readOnly").toBool())
            return item;
        const QList<QQuickItem*> children = item->childItems();
        for (QQuickItem* child : children) {
            if (QQuickItem* found = textInput(child))
                return found;
        }
        return nullptr;
    }

    // A question shown over the page (the prompter's dialog), or null.
    QObject* question() const {
        const QList<QObject*> dialogs = app->root->findChildren<QObject*>(QStringLiteral("confirmDialog"));
        for (QObject* dialog : dialogs) {
            if (dialog->property("visible").toBool())
                return dialog;
        }
        for (QObject* dialog : window->contentItem()->findChildren<QObject*>(QStringLiteral("confirmDialog"))) {
            if (dialog->property("visible").toBool())
                return dialog;
        }
        return nullptr;
    }

    // The page under the top one: what of it must not move.
    struct UnderProbe {
        int selectionChanges = 0;
        int copies = 0;
    };
    void watch(QQuickItem* page, UnderProbe& probe, QObject& watching) {
        auto* detail = qobject_cast<qm::LinkDetailViewModel*>(page->property("viewModel").value<QObject*>());
        if (!detail)
            return;
        // A few words of its content selected, as the reader left them; then every move of the selection and
        // every copy of the covered page counts.
        ASSERT_TRUE(until([&] { return detail->contentBlocks()->count() > 0 && detail->contentBlocks()->isReady(0); }));
        detail->contentBlocks()->startSelection(0, 4);
        detail->contentBlocks()->extendSelection(0, 11);
        ASSERT_TRUE(detail->contentBlocks()->hasSelection());
        for (qm::MarkdownBlocksModel* blocks : {detail->summaryBlocks(), detail->contentBlocks()}) {
            QObject::connect(blocks, &qm::MarkdownBlocksModel::selectionChanged, &watching,
                             [&probe] { ++probe.selectionChanges; });
            QObject::connect(blocks, &qm::MarkdownBlocksModel::copied, &watching, [&probe] { ++probe.copies; });
        }
    }

    // The route's pages opened, `key` pressed on the top one (in the field typed into, or on the page itself),
    // and what came of it checked.
    void press(const Route& route, const Key& key, bool inField);

    static inline std::unique_ptr<Application> s_app;
    static inline bool s_failed = false;
    Application* app = nullptr;
    QQuickWindow* window = nullptr;
    qm::Router* router = nullptr;
};

void PageStackKeysTest::press(const Route& route, const Key& key, bool inField) {
    ASSERT_TRUE(open(QStringLiteral("/")));
    for (const QString& location : route.under)
        ASSERT_TRUE(open(location)) << "under: " << location.toStdString();
    QPointer<QQuickItem> under = shownPage();
    const int underDepth = depth();
    UnderProbe probe;
    QObject watching;
    ASSERT_NO_FATAL_FAILURE(watch(under, probe, watching));
    ASSERT_TRUE(open(route.over)) << "over: " << route.over.toStdString();
    QPointer<QQuickItem> top = shownPage();
    ASSERT_NE(top.data(), under.data());

    QPointer<QQuickItem> field;
    if (route.field) {
        QQuickItem* named = nullptr;
        ASSERT_TRUE(until([&] {
            named = top->findChild<QQuickItem*>(QString::fromLatin1(route.field));
            return named && named->isVisible() && textInput(named);
        })) << "no field " << route.field;
        field = textInput(named);
        field->forceActiveFocus(Qt::TabFocusReason);
        for (const QChar c : kTyped)
            QTest::keyClick(window, c.toLatin1());
        ASSERT_TRUE(until([&] { return field->property("text").toString().contains(kTyped); }));
    }
    if (field && !inField) {
        // The keys on the page, off the field.
        field->setFocus(false);
        ASSERT_FALSE(field->hasActiveFocus());
    }
    QGuiApplication::clipboard()->clear();

    QTest::keyClick(window, key.key, key.modifiers);
    // A question comes on the next turns; it is answered by keeping what was typed.
    bool asked = false;
    until([&] { return question() != nullptr; }, 600);
    if (QObject* dialog = question()) {
        asked = true;
        QObject* keep = dialog->findChild<QObject*>(QStringLiteral("cancelButton"));
        ASSERT_TRUE(keep);
        QMetaObject::invokeMethod(keep, "clicked");
        ASSERT_TRUE(until([&] { return question() == nullptr; }));
    }
    ASSERT_TRUE(until([&] { return !stack()->property("busy").toBool(); }));
    QTest::qWait(50);

    // The page under it is still there, under the top page or shown again, and did nothing.
    ASSERT_TRUE(under) << "the page under the top one was closed";
    const bool topShown = top && shownPage() == top.data() && depth() == underDepth + 1;
    const bool underShown = shownPage() == under.data() && depth() == underDepth;
    ASSERT_TRUE(topShown || underShown) << "pages were closed: " << depth() << " left";
    EXPECT_EQ(probe.selectionChanges, 0) << "the covered page's selection moved";
    EXPECT_EQ(probe.copies, 0) << "the covered page copied its text";

    // The page on top answered as it does alone.
    Outcome expected = Outcome::Either;
    if (key.key == Qt::Key_Escape)
        expected = route.escape;
    else if (key.key == Qt::Key_Left)
        expected = route.back;
    else
        expected = Outcome::Stays;
    switch (expected) {
    case Outcome::Closes:
        EXPECT_TRUE(underShown) << "the page on top did not close";
        EXPECT_FALSE(asked);
        break;
    case Outcome::Asks:
        EXPECT_TRUE(asked) << "no question before dropping the typed text";
        EXPECT_TRUE(topShown);
        break;
    case Outcome::Stays:
        EXPECT_TRUE(topShown) << "the page on top closed";
        break;
    case Outcome::Either:
        break;
    }
    if (route.field) {
        EXPECT_TRUE(topShown) << "the page with typed text closed";
        if (field)
            EXPECT_TRUE(field->property("text").toString().contains(kTyped)) << "the typed text is gone";
        if (!topShown)
            EXPECT_TRUE(asked) << "the typed text was dropped without a question";
    }
}

// For every way a page is opened over another and each of Escape, Alt+Left, Ctrl+A and Ctrl+C: the page under
// it hears nothing, the page on top answers as it does alone, and typed text is never dropped without a
// question. The key in the field typed into, and on the page itself (a field takes some keys first).
TEST_P(PageStackKeysTest, OnlyThePageShownHearsTheKeyAndTypedTextIsNeverDroppedWithoutAQuestion) {
    const auto& [route, key] = GetParam();
    for (const bool inField : {true, false}) {
        if (inField && !route.field)
            continue;
        SCOPED_TRACE(testing::Message() << route.name << ", " << key.name << (inField ? " in the field" : ""));
        ASSERT_NO_FATAL_FAILURE(press(route, key, inField));
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, PageStackKeysTest, ::testing::Combine(::testing::ValuesIn(kRoutes), ::testing::ValuesIn(kKeys)),
                         [](const ::testing::TestParamInfo<std::tuple<Route, Key>>& info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).id;
                         });

} // namespace
} // namespace qmtest
