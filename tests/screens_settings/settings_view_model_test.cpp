// The settings screen's view model as the application opens it: over the container's settings state, the
// account on the fake hosted backend and the fake API; only the prompts, the platform's actions and the share
// sheet's answers are scripted.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "app/app_container.h"
#include "app/app_database_opener.h"
#include "app/router.h"
#include "core/config/app_environment.h"
#include "core/storage/preference_store.h"
#include "fakes/backend/fake_api_backend.h"
#include "fakes/scripted_prompter.h"
#include "l10n/l10n.h"
#include "presentation/helpers/ai_consent_dialog.h"
#include "presentation/providers/ai_consent_notifier.h"
#include "presentation/providers/share_settings.h"
#include "presentation/providers/user_settings_notifier.h"
#include "presentation/state/current_user.h"
#include "presentation/state/sync_trigger_notifier.h"
#include "presentation/state/workspace_lists.h"
#include "presentation/view_models/settings/settings_view_model.h"
#include "support/container_fixture.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonObject>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace qm;

namespace {

// The fixture plays the application around one settings view model. SetUp prepares the account,
// web site and scripted answers; signIn or open then creates the container, and viewModel fetches
// the screen's object through the router on first use and keeps it. Tests act on the view model
// and check the result in the notifier, the preferences and the fake server. Whatever the
// application should find at its start has to be set before the container is asked for.
class SettingsViewModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(env.listening());
        ASSERT_TRUE(env.useHostedAccount());
        useWebsite(QStringLiteral("https://site.example"));
        // The overrides take the addresses of fixture members and are set before the container is
        // first asked for.
        env.overrides.prompter = &prompter;
        env.overrides.platformActions = &platform;
        kUser = env.addHostedUser(QStringLiteral("sam@example.com"), QStringLiteral("Sam Settings"));
    }

    void TearDown() override {
        // The view model works on the container's state, so it goes before the container is
        // disposed of.
        m_viewModel.reset();
        env.dispose();
        L10n::instance().setLocale(QLocale(QStringLiteral("en")));
    }

    // The product's web site as the environment names it.
    static void useWebsite(const QString& address) {
        // The text is one KEY=value pair per line. The environment is shared by the whole process,
        // and SetUp loads it afresh, so an address set by one test does not reach the next.
        AppEnvironment::instance().load(QStringLiteral("APP_ENV=test\nAPP_NAME=Quillmere\nAPP_WEBSITE_URL=") +
                                        address + u'\n');
    }

    // Opens the application with the user signed in (none: signed out) and waits for their settings.
    void signIn(bool signedIn) {
        // The sign-in comes before open, so the application starts with the account already there.
        // A failed ASSERT leaves this helper, not the test that called it.
        if (signedIn)
            ASSERT_TRUE(env.signInHosted(kUser));
        open();
        if (signedIn)
            ASSERT_TRUE(env.until([&] { return container->currentUser().isAuthenticated(); }));
        // Waiting for the stored settings keeps a late load from mixing with the changes a test
        // makes next.
        qmtest::runTask(settings().ready());
        QCoreApplication::processEvents();
    }

    void open() {
        container = &env.container();
        qmtest::runTask(container->database()->open());
    }

    UserSettingsNotifier& settings() { return container->userSettings(); }
    PreferenceStore& prefs() { return *env.preferences; }

    // The screen's view model as the router hands it to the page.
    SettingsViewModel& viewModel() {
        // The first call opens the page, and later calls return the same object, so a test's
        // changes and signal spies stay on one view model. A test that never called signIn gets
        // its container opened here.
        if (!m_viewModel) {
            if (!container)
                open();
            QObject* shown = nullptr;
            Router& router = container->router();
            // The slot writes to a local variable by reference, so the connection has to be cut
            // before this method returns.
            const QMetaObject::Connection connection = QObject::connect(
                &router, &Router::pageRequested,
                [&](Router::Mode, const QUrl&, const QVariantMap& properties, const QString&) {
                    shown = properties.value(QStringLiteral("viewModel")).value<QObject*>();
                });
            router.push(QStringLiteral("/settings"));
            EXPECT_TRUE(env.until([&] { return shown != nullptr; }));
            QObject::disconnect(connection);
            // From here the fixture owns the page's object and deletes it in TearDown.
            m_viewModel.reset(shown);
        }
        auto* screen = qobject_cast<SettingsViewModel*>(m_viewModel.get());
        // Reached when no page arrived in time or it carried another type. A gtest ASSERT cannot
        // be used in a method that returns a value, so an exception ends the test.
        if (!screen)
            throw std::runtime_error("the settings page got no settings view model");
        return *screen;
    }

    // The user's settings row on the server.
    QJsonObject serverSettings() const { return env.api.state().settings.value(kUser); }
    int settingsPushes() const { return env.api.callCount(qmtest::FakeApiBackend::key("PUT", "/settings")); }

    // The syncs the device reported to the server that were asked for as full syncs.
    int fullSyncs() const {
        int count = 0;
        for (const QJsonObject& event : env.api.state().syncLog) {
            // Both the event type and the flag must match; an event without forceFull reads as
            // false and is not counted.
            if (event.value("event_type").toString() == QStringLiteral("sync_triggered") &&
                event.value("event_data").toObject().value("forceFull").toBool())
                ++count;
        }
        return count;
    }

    // Several rounds, because handling one queued event may queue another. No time passes here, so
    // anything that depends on the server needs env.until or a timed wait instead.
    void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Members are destroyed in reverse order, so declaring both scripts before env keeps them
    // alive until the environment that points to them is gone.
    qmtest::ScriptedPrompter prompter;
    qmtest::ScriptedPlatformActions platform;
    qmtest::ContainerFixture env;
    // Null until open or a test sets it; viewModel takes null as the sign that the application is
    // not open yet.
    AppContainer* container = nullptr;
    QString kUser;

private:
    std::unique_ptr<QObject> m_viewModel;
};

} // namespace

TEST_F(SettingsViewModelTest, EachControlWritesItsSettingAndTheScreenFollows) {
    signIn(true);
    SettingsViewModel& vm = viewModel();
    // The spy has to exist before the first change, since it records only signals sent after its
    // creation.
    QSignalSpy userChanged(&vm, &SettingsViewModel::userSettingsChanged);

    vm.setShareBehaviour(0);
    EXPECT_EQ(vm.shareBehaviour(), 0);
    EXPECT_EQ(prefs().getInt(QStringLiteral("shareBehaviour")), 0);

    vm.setViewMode(QStringLiteral("compact"));
    vm.setThemeMode(2);
    vm.setDefaultLinksPrivate(true);
    vm.setDefaultFilesPrivate(false);
    vm.setAutoSync(false);
    settle();
    EXPECT_EQ(vm.viewMode(), QStringLiteral("compact"));
    // The same choice has two forms: the preference holds the number 0, while the notifier and the
    // server hold the word compact.
    EXPECT_EQ(prefs().getInt(QStringLiteral("viewMode")), 0);
    // The view model speaks of the theme by index: 2 here is dark in the notifier, and the guest
    // test shows 1 as light.
    EXPECT_EQ(vm.themeMode(), 2);
    EXPECT_EQ(settings().viewMode(), QStringLiteral("compact"));
    EXPECT_EQ(settings().themeMode(), QStringLiteral("dark"));
    EXPECT_TRUE(vm.defaultLinksPrivate());
    EXPECT_FALSE(vm.defaultFilesPrivate());
    EXPECT_FALSE(vm.autoSyncEnabled());
    EXPECT_FALSE(settings().autoSyncEnabled());
    EXPECT_GT(userChanged.count(), 0);
    // A signed-in user's changes go to the server; every toggle gave the light haptic first.
    ASSERT_TRUE(env.until([&] { return serverSettings().contains("auto_sync_enabled"); }));
    EXPECT_GT(settingsPushes(), 0);
    // The default of true makes a missing value count as still on, so the wait ends only on a
    // stored false. Auto sync was changed last, so the other values are read after it has arrived.
    ASSERT_TRUE(env.until([&] { return !serverSettings().value("auto_sync_enabled").toBool(true); }));
    EXPECT_EQ(serverSettings().value("theme_mode").toString(), QStringLiteral("dark"));
    EXPECT_EQ(serverSettings().value("view_mode").toString(), QStringLiteral("compact"));
    EXPECT_TRUE(serverSettings().value("default_links_private").toBool());
    // Six setters ran up to here, from setShareBehaviour to setAutoSync, with one haptic for each.
    EXPECT_EQ(platform.haptics, 6);

    // A scale above the range is held at its upper end: 2.0 becomes 1.6, shown as 160%.
    vm.setFontSizeScale(2.0);
    EXPECT_EQ(vm.fontSizeScale(), 1.6);
    EXPECT_EQ(vm.fontSizeLabel(), QStringLiteral("160%"));
}

TEST_F(SettingsViewModelTest, TheGuestsChangesStayOnTheDeviceAndShowNoWorkspaceChoice) {
    signIn(false);
    SettingsViewModel& vm = viewModel();
    EXPECT_FALSE(vm.showsDefaultSaveWorkspace());
    vm.setThemeMode(1);
    vm.setListTextTranslated(true);
    settle();
    EXPECT_EQ(settings().themeMode(), QStringLiteral("light"));
    EXPECT_TRUE(vm.listTextTranslated());
    // A push that must not happen cannot be waited for, so the test allows 200 ms for one to
    // appear before counting.
    QTest::qWait(200);
    EXPECT_EQ(settingsPushes(), 0);
    // Not even an empty settings row may have been made on the server.
    EXPECT_TRUE(env.api.state().settings.isEmpty());
}

TEST_F(SettingsViewModelTest, OnlyTurningTheListLanguageOnStartsAFullSync) {
    signIn(true);
    SettingsViewModel& vm = viewModel();
    EXPECT_FALSE(vm.listTextTranslated());
    // The mode is already off, so applying off again must not start a full sync.
    qmtest::runTask(vm.applyListTextMode(false));
    QTest::qWait(200);
    EXPECT_EQ(fullSyncs(), 0);
    qmtest::runTask(vm.applyListTextMode(true));
    EXPECT_TRUE(env.until([&] { return fullSyncs() == 1; }));
    EXPECT_TRUE(vm.listTextTranslated());
    EXPECT_EQ(prefs().getString(QStringLiteral("list_text_mode")), QStringLiteral("translated"));
    // Turning it off after it was on leaves the count at 1: the one full sync came from turning it
    // on.
    qmtest::runTask(vm.applyListTextMode(false));
    QTest::qWait(200);
    EXPECT_EQ(fullSyncs(), 1);
}

TEST_F(SettingsViewModelTest, TheAiSwitchAsksForConsentAndTurningItOffAlsoStopsPrivateProcessing) {
    signIn(true);
    SettingsViewModel& vm = viewModel();
    AiConsentNotifier& consent = container->aiConsent();
    // Automatic processing starts as off, so the checks after the refusal can tell that the
    // refusal did not turn it on.
    qmtest::runTask(settings().updateAutoProcess(false));

    // Declined: consent is recorded as denied and nothing else changes. The question is the shared consent
    // dialog: a click outside it answers nothing.
    prompter.confirmAnswers = {false};
    qmtest::runTask(vm.applyAiProcessing(true));
    ASSERT_EQ(prompter.confirms.size(), 1);
    EXPECT_FALSE(prompter.confirms.at(0).dismissOnOutsideClick);
    EXPECT_EQ(prompter.confirms.at(0).message, aiConsentRequest(false).message);
    EXPECT_EQ(consent.status(), AiConsentStatus::denied);
    EXPECT_FALSE(settings().autoProcessEnabled());
    EXPECT_FALSE(vm.aiProcessingOn());
    EXPECT_FALSE(vm.processPrivateToggleable());
    // While the switch cannot be toggled, a request through the view model has to leave the
    // setting off.
    vm.setProcessPrivate(true);
    settle();
    EXPECT_FALSE(settings().processPrivateEnabled());

    // Asked again and accepted; with private items sent, the dialog says so.
    qmtest::runTask(settings().updateProcessPrivateEnabled(true));
    prompter.confirmAnswers = {true};
    qmtest::runTask(vm.applyAiProcessing(true));
    ASSERT_EQ(prompter.confirms.size(), 2);
    EXPECT_FALSE(prompter.confirms.at(1).dismissOnOutsideClick);
    EXPECT_EQ(prompter.confirms.at(1).message, aiConsentRequest(true).message);
    // If both texts were equal, the two message comparisons could not tell which form of the
    // dialog was shown.
    EXPECT_NE(aiConsentRequest(true).message, aiConsentRequest(false).message);
    EXPECT_TRUE(vm.aiProcessingOn());
    EXPECT_TRUE(settings().autoProcessEnabled());
    vm.setProcessPrivate(true);
    settle();
    EXPECT_TRUE(settings().processPrivateEnabled());

    // Turning off withdraws the consent and clears both settings, including the private one
    // switched on just above.
    qmtest::runTask(vm.applyAiProcessing(false));
    EXPECT_EQ(consent.status(), AiConsentStatus::denied);
    EXPECT_FALSE(settings().autoProcessEnabled());
    EXPECT_FALSE(settings().processPrivateEnabled());
    EXPECT_EQ(prompter.confirms.size(), 2); // turning off asks nothing
    // The server holds the switches as the screen left them.
    ASSERT_TRUE(env.until([&] { return serverSettings().contains("auto_process_enabled"); }));
    EXPECT_TRUE(env.until([&] {
        // Missing values default to true here, so both switches must be stored on the server as
        // false for the wait to end.
        return !serverSettings().value("auto_process_enabled").toBool(true) &&
               !serverSettings().value("process_private_enabled").toBool(true);
    }));
}

TEST_F(SettingsViewModelTest, LanguageChoicesAreStoredAndSentAndTheOpenScreenIsTranslated) {
    signIn(true);
    SettingsViewModel& vm = viewModel();
    // The later calls choose by position in this list, so its length and both ends are pinned
    // first: 0 is the system's language, 11 is zh_HK.
    ASSERT_EQ(vm.languageLabels().size(), 12);
    EXPECT_EQ(vm.languageLabels().at(0), QStringLiteral("System (device)"));
    EXPECT_EQ(vm.languageLabels().at(11), QStringLiteral("繁體中文（香港）"));

    // Index 11 must arrive as zh_HK in the preference, the notifier and the server's row, and be
    // read back as 11.
    vm.chooseLanguage(11);
    settle();
    EXPECT_EQ(prefs().getString(QStringLiteral("app_language")), QStringLiteral("zh_HK"));
    EXPECT_EQ(settings().language(), QStringLiteral("zh_HK"));
    EXPECT_EQ(vm.languageIndex(), 11);
    EXPECT_TRUE(env.until([&] { return serverSettings().value("language").toString() == QStringLiteral("zh_HK"); }));
    vm.chooseLanguage(0);
    settle();
    // Following the device is stored as the word system; the key is not removed.
    EXPECT_EQ(prefs().getString(QStringLiteral("app_language")), QStringLiteral("system"));
    EXPECT_EQ(settings().language(), QStringLiteral("system"));
    EXPECT_TRUE(env.until([&] { return serverSettings().value("language").toString() == QStringLiteral("system"); }));

    // The application frame loads the new catalogue; every text the screen shows is read again.
    QSignalSpy texts(&vm, &SettingsViewModel::textsChanged);
    // The test loads the catalogue itself, as choosing a language on the view model only stores
    // and sends the choice here.
    L10n::instance().setLocale(QLocale(QStringLiteral("de")));
    // One change of catalogue gives exactly one signal, not one for each text.
    EXPECT_EQ(texts.count(), 1);
    EXPECT_EQ(vm.languageLabels().at(0), QStringLiteral("System (Gerät)"));
    EXPECT_NE(vm.shareBehaviourLabels().at(0), QStringLiteral("Direct add & process"));
}

TEST_F(SettingsViewModelTest, TheDefaultSaveWorkspaceListsTeamsAndKeepsAStaleChoiceStored) {
    env.api.addTeam(kUser, QStringLiteral("Recipes"), QStringLiteral("team-a"));
    // A team without a name appears in the list under its id, team-b.
    env.api.addTeam(kUser, QString(), QStringLiteral("team-b"));
    signIn(true);
    // The user's own sync brings the teams.
    qmtest::runTask(container->syncTrigger().triggerUserSync());
    WorkspaceLists& lists = container->workspaceLists();
    // The lists fill some time after the sync, so the labels are checked only once both teams are
    // there.
    ASSERT_TRUE(env.until([&] { return lists.teams().size() == 2; }));
    SettingsViewModel& vm = viewModel();
    EXPECT_TRUE(vm.showsDefaultSaveWorkspace());
    EXPECT_EQ(vm.defaultSaveWorkspaceLabels(),
              (QStringList{QStringLiteral("My Links"), QStringLiteral("team-b"), QStringLiteral("Recipes")}));

    DefaultSaveWorkspaceNotifier& defaultWorkspace = container->defaultSaveWorkspace();
    // No team has this id. The screen falls back to the first entry, but the stored choice stays,
    // so merely showing the list does not erase it.
    defaultWorkspace.setWorkspaceId(QStringLiteral("gone"));
    EXPECT_EQ(vm.defaultSaveWorkspaceIndex(), 0);
    EXPECT_EQ(prefs().getString(DefaultSaveWorkspaceNotifier::prefsKey(kUser)), QStringLiteral("gone"));

    // Index 2 is Recipes in the labels above, and what gets stored is its id, team-a, not its
    // name.
    vm.chooseDefaultSaveWorkspace(2);
    EXPECT_EQ(vm.defaultSaveWorkspaceIndex(), 2);
    EXPECT_EQ(prefs().getString(DefaultSaveWorkspaceNotifier::prefsKey(kUser)), QStringLiteral("team-a"));
    // Choosing the personal entry removes the key, so no stored value means the personal
    // workspace.
    vm.chooseDefaultSaveWorkspace(0);
    EXPECT_FALSE(prefs().containsKey(DefaultSaveWorkspaceNotifier::prefsKey(kUser)));
}

TEST_F(SettingsViewModelTest, TheSitesPagesUseTheInterfaceLanguageWhenTheSiteHasIt) {
    // A language the site lacks, such as th or zh_HK, falls back to en; spaces and capitals do not
    // matter, so " DE " gives de.
    EXPECT_EQ(SettingsViewModel::siteLanguage(QStringLiteral("th")), QStringLiteral("en"));
    EXPECT_EQ(SettingsViewModel::siteLanguage(QStringLiteral(" DE ")), QStringLiteral("de"));
    EXPECT_EQ(SettingsViewModel::siteLanguage(QStringLiteral("zh_HK")), QStringLiteral("en"));
    // The interface language is set before the view model is first made; nobody is signed in, so
    // viewModel opens the application itself.
    L10n::instance().setLocale(QLocale(QStringLiteral("de")));
    SettingsViewModel& vm = viewModel();
    EXPECT_EQ(vm.releaseNotesAddress(), QStringLiteral("https://site.example/de/journal/release-notes"));
    vm.openReleaseNotes();
    ASSERT_EQ(platform.launched.size(), 1);
    EXPECT_EQ(platform.launched.first(), QUrl(QStringLiteral("https://site.example/de/journal/release-notes")));

    // The desktop share sheet offers copying the text; the person copies it.
    prompter.sheetAnswers = {0};
    qmtest::runTask(vm.applyShareApp({}));
    ASSERT_EQ(prompter.sheets.size(), 1);
    EXPECT_TRUE(platform.clipboard.contains(QStringLiteral("https://site.example/de/apps"))) << platform.clipboard.toStdString();
}

TEST_F(SettingsViewModelTest, OnlyAWebAddressIsOpenedForTheReleaseNotes) {
    // Replaces the address from SetUp before the container exists. The scheme is not a web one, so
    // openReleaseNotes must launch nothing.
    useWebsite(QStringLiteral("javascript:alert(1)//x"));
    SettingsViewModel& vm = viewModel();
    vm.openReleaseNotes();
    EXPECT_TRUE(platform.launched.isEmpty());
}

// The about block's facts count the library's links: a library that cannot be opened shows the error row.
TEST_F(SettingsViewModelTest, WithoutFactsTheAboutBlockShowsItsErrorRow) {
    // A folder where the database file should be.
    ASSERT_TRUE(QDir().mkpath(env.databasePath()));
    // The container is set here so that viewModel does not call open, which would wait on a
    // database that cannot be opened in this test.
    container = &env.container();
    SettingsViewModel& vm = viewModel();
    // The facts are gathered in the background; the state leaves loading whether that succeeds or
    // fails, and the next line tells which.
    ASSERT_TRUE(env.until([&] { return vm.aboutState() != QStringLiteral("loading"); }));
    EXPECT_EQ(vm.aboutState(), QStringLiteral("failed"));
    // Only the fixed beginning is compared, as the rest of the text depends on the underlying
    // error.
    EXPECT_TRUE(vm.aboutErrorText().startsWith(QStringLiteral("Error loading version info: ")));
    // The rest of the screen still answers without the library: the untouched font scale reads
    // 120%.
    EXPECT_EQ(vm.fontSizeLabel(), QStringLiteral("120%"));
}
