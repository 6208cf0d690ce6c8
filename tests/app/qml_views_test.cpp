/*
 * Loads the application's QML views into a real window and drives them as a user would, by
 * signals, mouse and keys. The fixture owns the engine and a window with an anchor item; views are
 * created from inline QML under that window, while dialogs and menus are opened on the anchor and
 * looked up by object name. The theme, the language, the environment and the shell instance are
 * shared by the whole process, so tests that change them set what they need first or put it back
 * at the end. The last test runs a whole start-up that fails once and then succeeds.
 */
#include "app/app_shell.h"
#include "app/route_table.h"
#include "app/router.h"
#include "app/theme/theme.h"
#include "core/config/app_environment.h"
#include "core/errors/app_exception.h"
#include "core/storage/preference_store.h"
#include "core/utils/adaptive_dialogs.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"

#include "fakes/in_memory_secure_storage.h"
#include "support/fake_clock.h"
#include "support/language_switch.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QFile>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace qm;

namespace {

// A window of the application's QML module in the Material style.
class QmlViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The style has to be chosen before the first QML that imports Qt Quick Controls is
        // loaded, and it holds for the process; the static makes this run once, in the first test.
        static const bool styled = [] {
            QQuickStyle::setStyle("Material");
            return true;
        }();
        Q_UNUSED(styled);
        engine.addImportPath("qrc:/qt/qml");
        engine.loadData(R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow { width: 640; height: 480; visible: true; Item { objectName: "anchor"; anchors.fill: parent } }
)");
        ASSERT_FALSE(engine.rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        anchor = window->findChild<QQuickItem*>("anchor");
        // The tests send mouse clicks and keys to this window, so it must be on screen before they
        // begin.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    // The caller owns the returned object: an item gets the window's content as its visual parent
    // only, which does not delete it. QML that does not compile is recorded as a failure and gives
    // null, so callers assert on the result before using it.
    QObject* create(const QByteArray& qml) {
        QQmlComponent component(&engine);
        component.setData(qml, QUrl());
        QObject* object = component.create();
        EXPECT_TRUE(object) << component.errorString().toStdString();
        if (auto* item = qobject_cast<QQuickItem*>(object))
            item->setParentItem(window->contentItem());
        return object;
    }

    // Finds an object by name whether it is shown or not; null when there is none.
    template <typename T = QObject> T* findPopupChild(const char* name) {
        return window->contentItem()->findChild<T*>(name);
    }

    // The engine owns the window and the anchor, so the two pointers below are valid only while it
    // lives.
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
    QQuickItem* anchor = nullptr;
};

TEST_F(QmlViewsTest, FailureScreenShowsItsTextsAndRetries) {
    std::unique_ptr<QObject> screen(create(R"(
import Quillmere
StartupFailureScreen {
    width: 640; height: 480
    heading: "Quillmere could not start"
    body: "Something went wrong while starting the app. Your saved links are still on this device."
    errorText: "NetworkException: backend down"
    retryLabel: "Retry"
}
)"));
    ASSERT_TRUE(screen);
    auto* error = screen->findChild<QQuickItem*>("failureError");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->property("text").toString(), "NetworkException: backend down");
    EXPECT_TRUE(error->property("readOnly").toBool());
    EXPECT_TRUE(error->property("selectByMouse").toBool());
    EXPECT_EQ(screen->findChild<QQuickItem*>("failureTitle")->property("text").toString(),
              "Quillmere could not start");
    auto* retry = screen->findChild<QQuickItem*>("retryButton");
    ASSERT_TRUE(retry);
    // Checked separately because the "clicked" signal emitted below runs its handlers even on a
    // disabled button.
    EXPECT_TRUE(retry->isEnabled());
    // The screen's type is defined in QML and has no C++ class here, so the signal is named by its
    // text.
    QSignalSpy retried(screen.get(), SIGNAL(retryRequested()));
    QMetaObject::invokeMethod(retry, "clicked");
    EXPECT_EQ(retried.count(), 1);
    // The error can be selected for copying.
    QMetaObject::invokeMethod(error, "selectAll");
    EXPECT_EQ(error->property("selectedText").toString(), "NetworkException: backend down");
}

// Gives "#rrggbb", leaving the alpha out. A null item gives "(none)", so a missing part shows up
// as a failed comparison instead of a crash.
QString colourOf(const QObject* item) {
    return item ? item->property("color").value<QColor>().name() : QStringLiteral("(none)");
}

TEST_F(QmlViewsTest, FailureScreenKeepsItsOwnLookInsideAThemedFrame) {
    // The root view sets the application's Material colours; the failure screen must not take them on.
    for (const char* frame :
         {"Item {", "Item { Material.theme: Material.Dark; Material.foreground: \"#E2E8F0\"; "
                    "Material.background: \"#111827\"; Material.accent: \"#60A5FA\";"}) {
        SCOPED_TRACE(frame);
        // Each frame string opens an element and leaves it open; the last brace of the text below
        // closes it. The same colours are expected from the plain frame and from the dark one,
        // which is what proves that nothing is inherited.
        std::unique_ptr<QObject> root(create(QByteArray(R"(
import QtQuick
import QtQuick.Controls.Material
import Quillmere
)") + frame + R"(
    width: 640; height: 480
    StartupFailureScreen { objectName: "screen"; anchors.fill: parent; heading: "t"; errorText: "e"; retryLabel: "Retry" }
}
)"));
        ASSERT_TRUE(root);
        auto* screen = root->findChild<QQuickItem*>("screen");
        ASSERT_TRUE(screen);
        auto* background = screen->property("background").value<QQuickItem*>();
        ASSERT_TRUE(background);
        EXPECT_EQ(colourOf(background), "#fffbfe");
        EXPECT_EQ(colourOf(screen->findChild<QQuickItem*>("failureTitle")), "#1c1b1f");
        EXPECT_EQ(colourOf(screen->findChild<QQuickItem*>("failureError")), "#b3261e");
        auto* retry = screen->findChild<QQuickItem*>("retryButton");
        EXPECT_EQ(colourOf(retry->property("background").value<QQuickItem*>()), "#6750a4");
    }
}

std::optional<std::optional<bool>>
runDialog(QQuickItem* anchor, bool destructive,
          const std::function<void(QObject* confirm, QObject* cancel)>& act,
          QColor* confirmColour = nullptr) {
    // Two levels: the outer one is empty until the dialog has answered, the inner one is the
    // answer. True is confirm, false is cancel, and an empty inner value is a dismissal, so "never
    // answered" and "dismissed" stay apart.
    std::optional<std::optional<bool>> result;
    // The coroutine reads its captures through this lambda object, so the lambda is kept in a
    // variable that outlives the wait; called as a temporary, it would be gone when the dialog
    // answers.
    auto show = [&]() -> QCoro::Task<void> {
        result = co_await showAdaptiveConfirmDialog(anchor, "Delete Link", "Sure?", "Delete", "Cancel",
                                                    destructive);
    };
    // The task starts at once and runs up to the dialog's answer, where it is suspended; control
    // comes back here with the dialog open.
    auto task = show();
    QCoreApplication::processEvents();
    auto* confirm = anchor->window()->contentItem()->findChild<QQuickItem*>("confirmButton");
    auto* cancel = anchor->window()->contentItem()->findChild<QQuickItem*>("cancelButton");
    EXPECT_TRUE(confirm && cancel);
    if (!confirm || !cancel)
        return result;
    // Read before the action runs, because the action closes the dialog and its buttons may go
    // with it.
    if (confirmColour) {
        auto* background = confirm->property("background").value<QQuickItem*>();
        *confirmColour = background ? background->property("color").value<QColor>() : QColor();
    }
    act(confirm, cancel);
    // The answer is written when the coroutine resumes, which may take further turns of the event
    // loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bool(result); }, 10000)) << "the dialog never answered";
    return result;
}

TEST_F(QmlViewsTest, ConfirmDialogResults) {
    // The mode is process-wide, so it is set here and not assumed from the test that ran before.
    Theme::instance().setMode(Theme::Mode::Light);
    auto confirmed = runDialog(
        anchor, false, [](QObject* confirm, QObject*) { QMetaObject::invokeMethod(confirm, "clicked"); });
    ASSERT_TRUE(confirmed);
    // The assertion above covers only the outer value, that there was an answer; this one compares
    // the answer itself.
    EXPECT_EQ(*confirmed, std::optional<bool>(true));

    auto cancelled = runDialog(
        anchor, false, [](QObject*, QObject* cancel) { QMetaObject::invokeMethod(cancel, "clicked"); });
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(*cancelled, std::optional<bool>(false));

    QQuickWindow* w = window;
    // A click near the window's corner, away from the buttons, must count as a dismissal: an empty
    // answer and not the false of the cancel button.
    auto dismissed = runDialog(
        anchor, false, [w](QObject*, QObject*) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(3, 3)); });
    ASSERT_TRUE(dismissed);
    EXPECT_EQ(*dismissed, std::nullopt);

    auto escaped = runDialog(anchor, false, [w](QObject*, QObject*) { QTest::keyClick(w, Qt::Key_Escape); });
    ASSERT_TRUE(escaped);
    EXPECT_EQ(*escaped, std::nullopt);
}

TEST_F(QmlViewsTest, ConfirmDialogDestroyedWhileOpenAnswersAsDismissed) {
    // The action runs while the caller is suspended on the dialog. An assertion that fails inside
    // it leaves only the lambda, and runDialog then waits out its ten seconds.
    auto dismissed = runDialog(anchor, false, [this](QObject* confirm, QObject*) {
        QObject* dialog = findPopupChild("adaptiveConfirmDialog");
        ASSERT_TRUE(dialog);
        // While the opening transition runs, a popup is visible but not yet "opened", so either
        // will do.
        ASSERT_TRUE(dialog->property("opened").toBool() || dialog->property("visible").toBool());
        Q_UNUSED(confirm);
        // Takes the dialog away without any button or key; the waiting caller must still be
        // resumed, with the empty answer.
        delete dialog;
    });
    ASSERT_TRUE(dismissed) << "the caller was never answered";
    EXPECT_EQ(*dismissed, std::nullopt);
    EXPECT_FALSE(findPopupChild("adaptiveConfirmDialog"));
}

TEST_F(QmlViewsTest, DestructiveConfirmIsFilledInTheErrorColour) {
    // The expected values are written as alpha, red, green, blue: 0xFFB91C1C is opaque with red
    // B9, green 1C and blue 1C. Comparing rgba() therefore checks that the fill is opaque too.
    for (auto [mode, expected] :
         {std::pair{Theme::Mode::Light, 0xFFB91C1Cu}, std::pair{Theme::Mode::Dark, 0xFFF87171u}}) {
        Theme::instance().setMode(mode);
        QColor colour;
        auto result = runDialog(
            anchor, true, [](QObject* confirm, QObject*) { QMetaObject::invokeMethod(confirm, "clicked"); },
            &colour);
        EXPECT_EQ(colour.rgba(), expected);
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, std::optional<bool>(true));
    }
    // Puts the shared mode back for the tests that follow.
    Theme::instance().setMode(Theme::Mode::Light);
}

TEST_F(QmlViewsTest, MenuRunsTheChosenActionOnce) {
    int opened = 0, shared = 0;
    showAdaptiveContextMenu(anchor, {{"Open", {}, [&] { ++opened; }}, {"Share", {}, [&] { ++shared; }}},
                            QPointF(40, 40));
    QCoreApplication::processEvents();
    // Entries are numbered from zero, so "menuEntry1" is "Share": its counter goes to 1 and that
    // of "Open" stays at 0.
    auto* entry = window->contentItem()->findChild<QQuickItem*>("menuEntry1");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->height(), 48);
    QMetaObject::invokeMethod(entry, "triggered");
    EXPECT_EQ(shared, 1);
    EXPECT_EQ(opened, 0);

    // Dismissing runs nothing; an empty menu opens.
    showAdaptiveContextMenu(anchor, {{"Open", {}, [&] { ++opened; }}}, QPointF(40, 40));
    QCoreApplication::processEvents();
    // The menu was opened at (40, 40) and the window is 640 by 480, so this point lies inside the
    // window but far from the entry.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(600, 460));
    // Gives an action that was wrongly queued the time to run before the counter is read.
    QTest::qWait(20);
    EXPECT_EQ(opened, 0);
    showAdaptiveContextMenu(anchor, {}, QPointF(10, 10));
    QCoreApplication::processEvents();
    QObject* empty = nullptr;
    // Menus opened earlier in this test may still be in the tree under the same name, so the empty
    // one is picked by its count and not by the first match.
    for (QObject* menu : window->contentItem()->findChildren<QObject*>("adaptiveContextMenu")) {
        if (menu->property("count").toInt() == 0)
            empty = menu;
    }
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->property("visible").toBool());
}

// The account's language can arrive while a menu or a confirmation is open: what knows its wording follows,
// a name given as it stands stays, and the answer given afterwards is still the one acted on.
TEST_F(QmlViewsTest, AnOpenMenuAndConfirmationAreWordedAgainWhenTheLanguageChanges) {
    // Asks for the current catalogue at each call. Texts held from before a switch would not show
    // what the new language says.
    const auto t = [] { return &L10n::instance().current(); };
    qmtest::InterfaceLanguage language;
    // A missing entry reads as an empty text, which equals none of the labels expected below.
    const auto shownLabel = [&](const char* entry) {
        auto* item = findPopupChild<QQuickItem>(entry);
        return item ? item->property("text").toString() : QString();
    };
    int deleted = 0;
    // The first entry is given a function for its label and can be worded again; the second is
    // given a plain text and must keep it.
    showAdaptiveContextMenu(anchor,
                            {wordedMenuItem([t] { return t()->dialogDelete(); }, {}, [&] { ++deleted; }),
                             {QStringLiteral("Support"), {}, [] {}}},
                            QPointF(40, 40));
    QCoreApplication::processEvents();
    ASSERT_EQ(shownLabel("menuEntry0"), QStringLiteral("Delete"));
    language.switchTo("fr");
    // The label is polled, as it may follow the switch only on a later turn of the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownLabel("menuEntry0") == t()->dialogDelete(); }))
        << shownLabel("menuEntry0").toStdString();
    // Without this the check above could pass with no change at all, if both languages used the
    // same word.
    EXPECT_NE(shownLabel("menuEntry0"), QStringLiteral("Delete"));
    EXPECT_EQ(shownLabel("menuEntry1"), QStringLiteral("Support"));
    auto* entry = findPopupChild<QQuickItem>("menuEntry0");
    ASSERT_TRUE(entry);
    // The action must survive the new wording: the entry is looked up again after the switch and
    // still runs its own callback once.
    QMetaObject::invokeMethod(entry, "triggered");
    EXPECT_EQ(deleted, 1);

    // The title is compared with the English "Delete Link" before the switches begin, so the
    // confirmation has to open in English.
    language.switchTo("en");
    std::optional<std::optional<bool>> answer;
    auto ask = [&]() -> QCoro::Task<void> {
        // All four texts come from one function, so the dialog can fetch them together again after
        // a switch.
        answer = co_await showAdaptiveConfirmDialog(
            anchor,
            [t] {
                return AdaptiveConfirmTexts{t()->dialogDeleteLinkTitle(), t()->dialogDeleteLinkContent(),
                                            t()->dialogDelete(), t()->teamSettingsDissolveProgressCancel()};
            },
            true);
    };
    auto task = ask();
    QCoreApplication::processEvents();
    QObject* dialog = findPopupChild("adaptiveConfirmDialog");
    ASSERT_TRUE(dialog);
    ASSERT_EQ(dialog->property("title").toString(), QStringLiteral("Delete Link"));
    // Two switches in a row show that the open dialog keeps following, and does not stop after the
    // first change.
    for (const char* locale : {"de", "th"}) {
        SCOPED_TRACE(locale);
        language.switchTo(locale);
        EXPECT_EQ(dialog->property("title").toString(), t()->dialogDeleteLinkTitle());
        EXPECT_EQ(dialog->property("message").toString(), t()->dialogDeleteLinkContent());
        EXPECT_EQ(dialog->property("confirmLabel").toString(), t()->dialogDelete());
        EXPECT_EQ(dialog->property("cancelLabel").toString(), t()->teamSettingsDissolveProgressCancel());
        auto* confirm = findPopupChild<QQuickItem>("confirmButton");
        ASSERT_TRUE(confirm);
        // The dialog's property and the button's own text are checked apart: the first could
        // change without reaching the button.
        EXPECT_EQ(confirm->property("text").toString(), t()->dialogDelete());
    }
    EXPECT_NE(dialog->property("title").toString(), QStringLiteral("Delete Link"));
    auto* cancel = findPopupChild<QQuickItem>("cancelButton");
    ASSERT_TRUE(cancel);
    QMetaObject::invokeMethod(cancel, "clicked");
    EXPECT_TRUE(QTest::qWaitFor([&] { return bool(answer); }, 10000)) << "the dialog never answered";
    ASSERT_TRUE(answer);
    // The answer is the false of the cancel button, so the switches neither closed the dialog nor
    // lost its caller.
    EXPECT_EQ(*answer, std::optional<bool>(false));
}

// The gallery of themed controls loads cleanly and its controls take the component themes of both modes.
TEST_F(QmlViewsTest, ThemeGalleryShowsTheComponentThemesOfBothModes) {
    // Connected before the page is created, so warnings raised while it loads are collected along
    // with those raised by the changes of mode.
    QStringList warnings;
    QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& list) {
        for (const QQmlError& e : list)
            warnings << e.toString();
    });
    Theme::instance().setMode(Theme::Mode::Light);
    std::unique_ptr<QObject> page(create(R"(
import Quillmere
ThemeGalleryPage { width: 640; height: 900 }
)"));
    ASSERT_TRUE(page);
    QCoreApplication::processEvents();

    // Returns the colour of the first matching item that has the wanted part: the named child, or
    // the background when no child is named. Items without that part are passed over.
    const auto colourOfFirst = [&](const char* typeName, const char* childName) {
        for (QQuickItem* item : page->findChildren<QQuickItem*>()) {
            // The class name of a type written in QML carries a generated suffix, so only its
            // beginning is compared.
            if (!QString::fromLatin1(item->metaObject()->className()).startsWith(typeName))
                continue;
            QObject* part = childName ? item->findChild<QObject*>(childName)
                                      : item->property("background").value<QQuickItem*>();
            if (part)
                return part->property("color").value<QColor>().rgba();
        }
        ADD_FAILURE() << "no " << typeName;
        // Transparent black differs from the expected colours, which are all opaque, so the
        // comparison fails too.
        return QRgb(0);
    };
    // One page is kept for both passes, so the controls must take the new colours while shown and
    // not only when created.
    for (auto [mode, card, switchTrack] : {std::tuple{Theme::Mode::Light, 0xFFFFFFFFu, 0xFF2563EBu},
                                           std::tuple{Theme::Mode::Dark, 0xFF1E293Bu, 0xFF60A5FAu}}) {
        Theme::instance().setMode(mode);
        EXPECT_EQ(colourOfFirst("AppCard", nullptr), card);
        // The first switch of the gallery is on.
        EXPECT_EQ(colourOfFirst("AppSwitch", "track"), switchTrack);
    }
    Theme::instance().setMode(Theme::Mode::Light);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
}

// The gallery is a developer's page: it is reached by its address in a develop build and never offered in the
// program's menu.
TEST(ThemeGalleryRoute, OnlyDevelopBuildsCarryItAndNoMenuOffersIt) {
    for (auto [env, expected] :
         {std::pair{"APP_ENV=develop", true}, std::pair{"APP_ENV=production", false}}) {
        // Loaded before the table is built, and the table is built anew in each pass, because the
        // environment decides whether the route is in it.
        AppEnvironment::instance().load(env);
        const RouteTable routes = RouteTable::application();
        EXPECT_EQ(routes.match(QUrl("/dev/theme-gallery")).has_value(), expected) << env;
        const auto home = routes.match(QUrl("/"));
        ASSERT_TRUE(home);
        // Expected false in both environments, the develop one included. A property that is absent
        // would read as false as well.
        EXPECT_FALSE(routes.propertiesFor(*home).value("showThemeGallery").toBool()) << env;
    }
    AppEnvironment::instance().clear();
}

// The root view over a shell whose hosted backend fails first: the failure screen with the catalogue's texts
// and the error, then Retry runs the whole start-up again and the application frame replaces it.
TEST_F(QmlViewsTest, RootViewShowsTheFailureScreenAndRetryStartsTheApplication) {
    // Declared before the shell, which is handed its address, so it is destroyed after it.
    qmtest::FakeClock clock;
    // Read by the backend hook through a reference at each start-up attempt, so changing it later
    // decides how the retry ends.
    bool backendFails = true;
    AppShell::Hooks hooks;
    hooks.clock = &clock;
    const QString asset = qmtest::tempRoot() + "/asset.env";
    QFile file(asset);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("APP_ENV=test\nAPP_NAME=Root view test\n");
    // Closed so that the content is on disk before the shell is given the path.
    file.close();
    hooks.environment = {asset, DefineTable()};
    // Each opening makes a new store over the same file, so a second start-up finds the
    // preferences of the first.
    hooks.openPreferences = []() -> QCoro::Task<std::shared_ptr<PreferenceStore>> {
        co_return std::make_shared<SettingsPreferenceStore>(qmtest::tempRoot() + "/prefs.ini");
    };
    hooks.initBackend = [&]() -> QCoro::Task<void> {
        if (backendFails)
            throw NetworkException(QStringLiteral("backend down"));
        // This statement makes the lambda a coroutine, so the exception above travels in the
        // returned task and is not thrown by the call itself.
        co_return;
    };
    hooks.container.secureStorage = std::make_shared<qmtest::InMemorySecureStorage>();
    AppShell shell(hooks);
    // The QML below names no shell, so the instance has to be set before the root view is created.
    AppShell::setInstance(&shell);

    std::unique_ptr<QObject> root(create(R"(
import QtQuick
import Quillmere
App { width: 640; height: 480 }
)"));
    ASSERT_TRUE(root);
    const auto find = [&](const char* name) { return root->findChild<QQuickItem*>(name); };
    const AppLocalizations& texts = L10n::instance().current();
    // Looked up with no wait: the start-up must already have failed by the time the view is
    // created.
    auto* title = find("failureTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("text").toString(), texts.startupFailedTitle());
    EXPECT_EQ(find("failureBody")->property("text").toString(), texts.startupFailedBody());
    // The text shown is the name of the exception's type followed by the message the hook threw.
    EXPECT_EQ(find("failureError")->property("text").toString(), "NetworkException: backend down");
    auto* retry = find("retryButton");
    EXPECT_EQ(retry->property("text").toString(), texts.retryButton());
    EXPECT_EQ(find("homePage"), nullptr);

    // Changed before the click, since the retry calls the backend hook again.
    backendFails = false;
    QMetaObject::invokeMethod(retry, "clicked");
    // The failure screen is deleted on a later turn of the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return find("homePage") && !find("failureTitle"); }, 10000));
    EXPECT_NE(find("homePage"), nullptr);
    EXPECT_EQ(find("failureTitle"), nullptr);
    // The title of the surrounding window comes from APP_NAME in the environment file written
    // above.
    EXPECT_EQ(window->title(), "Root view test");
    EXPECT_EQ(shell.router()->currentLocation(), "/");

    // The view goes first because it works on the shell; then the shutdown runs to its end, and
    // the shared instance is cleared before the local shell leaves scope and would leave it
    // dangling.
    root.reset();
    qmtest::runTask(shell.shutdown());
    AppShell::setInstance(nullptr);
    AppEnvironment::instance().clear();
}

} // namespace
