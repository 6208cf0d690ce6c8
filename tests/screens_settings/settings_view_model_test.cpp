// The settings screen's view model over the real settings state, with a scripted prompter.

#include "account_settings/settings_fakes.h"
#include "core/storage/preference_store.h"
#include "domain/entities/workspace_entity.h"
#include "fakes/fake_link_repository.h"
#include "fakes/fake_workspace_repository.h"
#include "fakes/scripted_prompter.h"
#include "l10n/l10n.h"
#include "presentation/helpers/system_share.h"
#include "presentation/providers/ai_consent_notifier.h"
#include "presentation/providers/share_settings.h"
#include "presentation/providers/user_settings_notifier.h"
#include "presentation/state/current_user.h"
#include "presentation/state/display_preferences.h"
#include "presentation/state/workspace_lists.h"
#include "presentation/view_models/settings/settings_view_model.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include "presentation/helpers/ai_consent_dialog.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace qm;

namespace {

const QString kUser = QStringLiteral("6b1f2a3c-1111-4222-8333-444455556666");

class RecordingShare final : public SystemShare {
public:
    QStringList texts;
    QStringList subjects;
    QCoro::Task<ShareSheetResult> shareText(QString text, QString subject, QRectF) override {
        texts.append(text);
        subjects.append(subject);
        co_return ShareSheetResult::success;
    }
    QCoro::Task<bool> openExternalUrl(QUrl) override { co_return true; }
};

WorkspaceEntity team(const QString& id, std::optional<QString> name) {
    WorkspaceEntity::Fields f;
    f.id = id;
    f.kind = QStringLiteral("team");
    f.name = std::move(name);
    f.ownerId = kUser;
    return WorkspaceEntity(f);
}

class SettingsViewModelTest : public ::testing::Test {
protected:
    void TearDown() override { L10n::instance().setLocale(QLocale(QStringLiteral("en"))); }

    // Signs the user in (none: signed out) and waits for their settings.
    void signIn(std::optional<QString> id) {
        user.setId(std::move(id));
        qmtest::runTask(settings.ready());
        QCoreApplication::processEvents();
    }

    SettingsViewModel& viewModel() {
        if (!m_viewModel) {
            SettingsScreenServices services;
            services.display = &display;
            services.shareBehaviour = &share;
            services.defaultSaveWorkspace = &defaultWorkspace;
            services.consent = &consent;
            services.userSettings = &settings;
            services.workspaces = &lists;
            services.share = &shareSheet;
            services.isGuest = [this] { return user.isGuest(); };
            services.triggerFullSync = [this]() -> QCoro::Task<void> {
                ++fullSyncs;
                co_return;
            };
            services.websiteBase = QStringLiteral("https://site.example");
            m_viewModel = std::make_unique<SettingsViewModel>(prompter, platform, std::move(services));
        }
        return *m_viewModel;
    }

    void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    qmtest::TempPreferences prefs;
    qmtest::FakeUserSettingsRepository repository;
    CurrentUser user;
    qmtest::FakeClock clock;
    UserSettingsNotifier settings{repository, prefs, user, clock};
    DisplayPreferences display{prefs};
    ShareBehaviourNotifier share{prefs};
    DefaultSaveWorkspaceNotifier defaultWorkspace{prefs, [this] { return user.id(); }};
    AiConsentNotifier consent{prefs};
    qmtest::FakeLinkRepository links;
    qmtest::FakeWorkspaceRepository workspaces{kUser};
    WorkspaceLists lists{workspaces, links, user};
    RecordingShare shareSheet;
    qmtest::ScriptedPrompter prompter;
    qmtest::ScriptedPlatformActions platform;
    int fullSyncs = 0;

private:
    std::unique_ptr<SettingsViewModel> m_viewModel;
};

} // namespace

TEST_F(SettingsViewModelTest, EachControlWritesItsSettingAndTheScreenFollows) {
    signIn(kUser);
    SettingsViewModel& vm = viewModel();
    QSignalSpy userChanged(&vm, &SettingsViewModel::userSettingsChanged);

    vm.setShareBehaviour(0);
    EXPECT_EQ(vm.shareBehaviour(), 0);
    EXPECT_EQ(prefs.getInt(QStringLiteral("shareBehaviour")), 0);

    vm.setViewMode(QStringLiteral("compact"));
    vm.setThemeMode(2);
    vm.setDefaultLinksPrivate(true);
    vm.setDefaultFilesPrivate(false);
    vm.setAutoSync(false);
    settle();
    EXPECT_EQ(vm.viewMode(), QStringLiteral("compact"));
    EXPECT_EQ(prefs.getInt(QStringLiteral("viewMode")), 0);
    EXPECT_EQ(vm.themeMode(), 2);
    EXPECT_EQ(settings.viewMode(), QStringLiteral("compact"));
    EXPECT_EQ(settings.themeMode(), QStringLiteral("dark"));
    EXPECT_TRUE(vm.defaultLinksPrivate());
    EXPECT_FALSE(vm.defaultFilesPrivate());
    EXPECT_FALSE(vm.autoSyncEnabled());
    EXPECT_FALSE(settings.autoSyncEnabled());
    EXPECT_GT(userChanged.count(), 0);
    // A signed-in user's changes go to the server; every toggle gave the light haptic first.
    ASSERT_FALSE(repository.pushes.isEmpty());
    EXPECT_FALSE(repository.pushes.last().settings.autoSyncEnabled());
    EXPECT_EQ(platform.haptics, 6);

    vm.setFontSizeScale(2.0);
    EXPECT_EQ(vm.fontSizeScale(), 1.6);
    EXPECT_EQ(vm.fontSizeLabel(), QStringLiteral("160%"));
}

TEST_F(SettingsViewModelTest, TheGuestsChangesStayOnTheDeviceAndShowNoWorkspaceChoice) {
    signIn(std::nullopt);
    SettingsViewModel& vm = viewModel();
    EXPECT_FALSE(vm.showsDefaultSaveWorkspace());
    vm.setThemeMode(1);
    vm.setListTextTranslated(true);
    settle();
    EXPECT_EQ(settings.themeMode(), QStringLiteral("light"));
    EXPECT_TRUE(vm.listTextTranslated());
    EXPECT_TRUE(repository.pushes.isEmpty());
}

TEST_F(SettingsViewModelTest, OnlyTurningTheListLanguageOnStartsAFullSync) {
    signIn(kUser);
    SettingsViewModel& vm = viewModel();
    EXPECT_FALSE(vm.listTextTranslated());
    qmtest::runTask(vm.applyListTextMode(false));
    EXPECT_EQ(fullSyncs, 0);
    qmtest::runTask(vm.applyListTextMode(true));
    EXPECT_EQ(fullSyncs, 1);
    EXPECT_TRUE(vm.listTextTranslated());
    EXPECT_EQ(prefs.getString(QStringLiteral("list_text_mode")), QStringLiteral("translated"));
    qmtest::runTask(vm.applyListTextMode(false));
    EXPECT_EQ(fullSyncs, 1);
}

TEST_F(SettingsViewModelTest, TheAiSwitchAsksForConsentAndTurningItOffAlsoStopsPrivateProcessing) {
    signIn(kUser);
    SettingsViewModel& vm = viewModel();
    qmtest::runTask(settings.updateAutoProcess(false));

    // Declined: consent is recorded as denied and nothing else changes. The question is the shared consent
    // dialog: a click outside it answers nothing.
    prompter.confirmAnswers = {false};
    qmtest::runTask(vm.applyAiProcessing(true));
    ASSERT_EQ(prompter.confirms.size(), 1);
    EXPECT_FALSE(prompter.confirms.at(0).dismissOnOutsideClick);
    EXPECT_EQ(prompter.confirms.at(0).message, aiConsentRequest(false).message);
    EXPECT_EQ(consent.status(), AiConsentStatus::denied);
    EXPECT_FALSE(settings.autoProcessEnabled());
    EXPECT_FALSE(vm.aiProcessingOn());
    EXPECT_FALSE(vm.processPrivateToggleable());
    vm.setProcessPrivate(true);
    settle();
    EXPECT_FALSE(settings.processPrivateEnabled());

    // Asked again and accepted; with private items sent, the dialog says so.
    qmtest::runTask(settings.updateProcessPrivateEnabled(true));
    prompter.confirmAnswers = {true};
    qmtest::runTask(vm.applyAiProcessing(true));
    ASSERT_EQ(prompter.confirms.size(), 2);
    EXPECT_FALSE(prompter.confirms.at(1).dismissOnOutsideClick);
    EXPECT_EQ(prompter.confirms.at(1).message, aiConsentRequest(true).message);
    EXPECT_NE(aiConsentRequest(true).message, aiConsentRequest(false).message);
    EXPECT_TRUE(vm.aiProcessingOn());
    EXPECT_TRUE(settings.autoProcessEnabled());
    vm.setProcessPrivate(true);
    settle();
    EXPECT_TRUE(settings.processPrivateEnabled());

    qmtest::runTask(vm.applyAiProcessing(false));
    EXPECT_EQ(consent.status(), AiConsentStatus::denied);
    EXPECT_FALSE(settings.autoProcessEnabled());
    EXPECT_FALSE(settings.processPrivateEnabled());
    EXPECT_EQ(prompter.confirms.size(), 2); // turning off asks nothing
}

TEST_F(SettingsViewModelTest, LanguageChoicesAreStoredAndSentAndTheOpenScreenIsTranslated) {
    signIn(kUser);
    SettingsViewModel& vm = viewModel();
    ASSERT_EQ(vm.languageLabels().size(), 12);
    EXPECT_EQ(vm.languageLabels().at(0), QStringLiteral("System (device)"));
    EXPECT_EQ(vm.languageLabels().at(11), QStringLiteral("繁體中文（香港）"));

    vm.chooseLanguage(11);
    settle();
    EXPECT_EQ(prefs.getString(QStringLiteral("app_language")), QStringLiteral("zh_HK"));
    EXPECT_EQ(settings.language(), QStringLiteral("zh_HK"));
    EXPECT_EQ(vm.languageIndex(), 11);
    vm.chooseLanguage(0);
    settle();
    EXPECT_EQ(prefs.getString(QStringLiteral("app_language")), QStringLiteral("system"));
    EXPECT_EQ(settings.language(), QStringLiteral("system"));

    // The application frame loads the new catalogue; every text the screen shows is read again.
    QSignalSpy texts(&vm, &SettingsViewModel::textsChanged);
    L10n::instance().setLocale(QLocale(QStringLiteral("de")));
    EXPECT_EQ(texts.count(), 1);
    EXPECT_EQ(vm.languageLabels().at(0), QStringLiteral("System (Gerät)"));
    EXPECT_NE(vm.shareBehaviourLabels().at(0), QStringLiteral("Direct add & process"));
}

TEST_F(SettingsViewModelTest, TheDefaultSaveWorkspaceListsTeamsAndKeepsAStaleChoiceStored) {
    workspaces.seedWorkspace(team(QStringLiteral("team-a"), QStringLiteral("Recipes")));
    workspaces.seedWorkspace(team(QStringLiteral("team-b"), std::nullopt));
    signIn(kUser);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lists.teams().size() == 2; }));
    SettingsViewModel& vm = viewModel();
    EXPECT_TRUE(vm.showsDefaultSaveWorkspace());
    EXPECT_EQ(vm.defaultSaveWorkspaceLabels(),
              (QStringList{QStringLiteral("My Links"), QStringLiteral("team-b"), QStringLiteral("Recipes")}));

    defaultWorkspace.setWorkspaceId(QStringLiteral("gone"));
    EXPECT_EQ(vm.defaultSaveWorkspaceIndex(), 0);
    EXPECT_EQ(prefs.getString(DefaultSaveWorkspaceNotifier::prefsKey(kUser)), QStringLiteral("gone"));

    vm.chooseDefaultSaveWorkspace(2);
    EXPECT_EQ(vm.defaultSaveWorkspaceIndex(), 2);
    EXPECT_EQ(prefs.getString(DefaultSaveWorkspaceNotifier::prefsKey(kUser)), QStringLiteral("team-a"));
    vm.chooseDefaultSaveWorkspace(0);
    EXPECT_FALSE(prefs.containsKey(DefaultSaveWorkspaceNotifier::prefsKey(kUser)));
}

TEST_F(SettingsViewModelTest, TheSitesPagesUseTheInterfaceLanguageWhenTheSiteHasIt) {
    EXPECT_EQ(SettingsViewModel::siteLanguage(QStringLiteral("th")), QStringLiteral("en"));
    EXPECT_EQ(SettingsViewModel::siteLanguage(QStringLiteral(" DE ")), QStringLiteral("de"));
    EXPECT_EQ(SettingsViewModel::siteLanguage(QStringLiteral("zh_HK")), QStringLiteral("en"));
    L10n::instance().setLocale(QLocale(QStringLiteral("de")));
    SettingsViewModel& vm = viewModel();
    EXPECT_EQ(vm.releaseNotesAddress(), QStringLiteral("https://site.example/de/journal/release-notes"));
    vm.openReleaseNotes();
    ASSERT_EQ(platform.launched.size(), 1);
    EXPECT_EQ(platform.launched.first(), QUrl(QStringLiteral("https://site.example/de/journal/release-notes")));

    qmtest::runTask(vm.applyShareApp({}));
    ASSERT_EQ(shareSheet.texts.size(), 1);
    EXPECT_TRUE(shareSheet.texts.first().contains(QStringLiteral("https://site.example/de/apps")));
}

TEST_F(SettingsViewModelTest, OnlyAWebAddressIsOpenedForTheReleaseNotes) {
    SettingsScreenServices services;
    services.websiteBase = QStringLiteral("javascript:alert(1)//x");
    SettingsViewModel vm(prompter, platform, std::move(services));
    vm.openReleaseNotes();
    EXPECT_TRUE(platform.launched.isEmpty());
}

TEST_F(SettingsViewModelTest, WithoutFactsTheAboutBlockShowsItsErrorRow) {
    SettingsViewModel& vm = viewModel();
    EXPECT_EQ(vm.aboutState(), QStringLiteral("failed"));
    EXPECT_TRUE(vm.aboutErrorText().startsWith(QStringLiteral("Error loading version info: ")));
    EXPECT_EQ(vm.fontSizeLabel(), QStringLiteral("120%"));
}
