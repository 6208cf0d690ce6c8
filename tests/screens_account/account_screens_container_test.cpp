// The account screens over the application's container, the application's own account on the fake hosted
// backend and the fake API: what a signed-in user can always do, whatever logins the account holds.

#include "data/database/app_database.h"

#include "app/database_opener.h"
#include "app/router.h"
#include "app/routes/account_factories.h"
#include "app/server_appearance_listener.h"
#include "app/theme/theme.h"
#include "fakes/scripted_prompter.h"
#include "data/remote/hosted/hosted_auth_client.h"
#include "data/remote/hosted/hosted_client.h"
#include "data/remote/hosted/hosted_errors.h"
#include "presentation/providers/user_settings_notifier.h"
#include "presentation/state/auth_migration_observer.h"
#include "presentation/state/display_preferences.h"
#include "domain/entities/link_entity.h"
#include "domain/entities/user_entity.h"
#include "domain/repositories/link_repository.h"
#include "presentation/view_models/account/auth_view_model.h"
#include "presentation/view_models/account/link_processing_stats_view_model.h"
#include "presentation/view_models/account/linked_methods_view_model.h"
#include "presentation/view_models/account/profile_view_model.h"
#include "presentation/view_models/settings/settings_view_model.h"
#include "presentation/state/auth_actions.h"
#include "refresh_during_sign_out.h"
#include "support/container_fixture.h"
#include "support/run_task.h"

#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using qmtest::runTask;

class AccountScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fx.listening());
        ASSERT_TRUE(fx.useHostedAccount());
        fx.overrides.prompter = &prompter;
        fx.overrides.platformActions = &platform;
        userId = fx.addHostedUser(QStringLiteral("ada@example.com"), QStringLiteral("Ada Lovelace"));
        runTask(fx.container().database()->open());
        fx.container().authMigration().start();
    }

    bool idle() {
        return fx.until([&] { return fx.container().authMigration().isIdle(); });
    }

    std::unique_ptr<qm::ProfileViewModel> profile() {
        return std::unique_ptr<qm::ProfileViewModel>(qm::AccountViewModels::makeProfile(fx.container(), QString()));
    }

    qmtest::ContainerFixture fx;
    // Runs the view model's sign-ins to their end, moving the clock on while they wait on it.
    bool signInsEnded(qm::AuthViewModel& vm) {
        QCoro::Task<void> finished = vm.signInFinished();
        return fx.until([&] { return finished.isReady(); }, 5000);
    }

    // The same for the card of sign-in methods.
    bool cardIdle(qm::LinkedMethodsViewModel& card) {
        QCoro::Task<void> idle = card.idle();
        return fx.until([&] { return idle.isReady(); }, 5000);
    }

    qmtest::ScriptedPrompter prompter;
    qmtest::ScriptedPlatformActions platform;
    QString userId;
};

// Beside an e-mail login, the only Google login cannot be removed from the card; the profile still signs
// the user out (after asking), and a cancelled question leaves the user signed in.
TEST_F(AccountScreensTest, AnAccountWithTwoLoginsSignsOutFromTheProfile) {
    fx.hosted->addIdentity(userId, QStringLiteral("email"));
    ASSERT_TRUE(fx.signInHosted(userId));
    ASSERT_TRUE(idle());
    auto vm = profile();
    ASSERT_TRUE(vm);
    auto* card = qobject_cast<qm::LinkedMethodsViewModel*>(vm->logins());
    ASSERT_TRUE(card);
    ASSERT_TRUE(fx.until([&] { return card->identities().size() == 1; }));

    // The card refuses only the removal of the last Google or Apple login.
    card->signOutIdentity(0);
    runTask(card->idle());
    EXPECT_EQ(fx.container().signedInUserId(), userId);
    EXPECT_EQ(prompter.snackBars.size(), 1);

    prompter.confirmAnswers.push_back(false);
    vm->signOut();
    runTask(vm->actionFinished());
    EXPECT_EQ(fx.container().signedInUserId(), userId);

    prompter.confirmAnswers.push_back(true);
    vm->signOut();
    ASSERT_TRUE(fx.until([&] { return !fx.container().signedInUserId().has_value(); }));
    runTask(vm->actionFinished());
    ASSERT_EQ(prompter.confirms.size(), 2);
    EXPECT_EQ(prompter.confirms.at(1).title, QStringLiteral("Sign Out"));
    EXPECT_EQ(prompter.confirms.at(1).message, QStringLiteral("Are you sure you want to sign out?"));
    EXPECT_FALSE(fx.container().signedInUserId().has_value());
    EXPECT_TRUE(fx.until([&] { return fx.container().router().currentLocation() == QStringLiteral("/"); }));
}

// The browser tab of a sign-in is closed without an answer: Cancel frees the screen at once, says nothing,
// and that tab's late callback no longer signs anyone in. Pressing the other provider while a browser
// sign-in waits replaces it, and that one completes.
TEST_F(AccountScreensTest, AnAbandonedBrowserSignInIsCancelledOrReplacedByTheOtherProvider) {
    fx.hosted->setAuthorizeUser(QStringLiteral("google"), userId);
    fx.hosted->setAuthorizeUser(QStringLiteral("apple"), userId);
    std::unique_ptr<qm::AuthViewModel> vm(qm::AccountViewModels::makeAuth(fx.container()));
    ASSERT_TRUE(vm);

    vm->signInWithGoogle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return platform.launched.size() == 1; }));
    const QUrl abandoned = platform.launched.at(0);
    EXPECT_EQ(vm->runningMethod(), QStringLiteral("google"));
    // A few seconds of waiting do not end the sign-in by themselves.
    fx.clock.advance(std::chrono::seconds(3));
    QTest::qWait(50);
    EXPECT_FALSE(vm->canSignIn());

    vm->cancelSignIn();
    EXPECT_TRUE(vm->canSignIn());
    EXPECT_EQ(vm->runningMethod(), QStringLiteral("none"));
    ASSERT_TRUE(signInsEnded(*vm));
    EXPECT_TRUE(prompter.snackBars.isEmpty()) << prompter.snackBarTexts().join('|').toStdString();
    EXPECT_FALSE(runTask(fx.hostedClient->auth().handleCallback(fx.hosted->approveAuthorize(abandoned))));
    EXPECT_FALSE(fx.container().signedInUserId().has_value());

    vm->signInWithGoogle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return platform.launched.size() == 2; }));
    const QUrl replaced = platform.launched.at(1);
    vm->signInWithApple();
    ASSERT_TRUE(QTest::qWaitFor([&] { return platform.launched.size() == 3; }));
    EXPECT_EQ(vm->runningMethod(), QStringLiteral("apple"));
    EXPECT_FALSE(runTask(fx.hostedClient->auth().handleCallback(fx.hosted->approveAuthorize(replaced))));
    EXPECT_TRUE(runTask(fx.hostedClient->auth().handleCallback(fx.hosted->approveAuthorize(platform.launched.at(2)))));
    ASSERT_TRUE(signInsEnded(*vm));
    EXPECT_EQ(fx.container().signedInUserId(), userId);
    EXPECT_TRUE(vm->canSignIn());
    EXPECT_TRUE(prompter.snackBars.isEmpty()) << prompter.snackBarTexts().join('|').toStdString();
}

// The hub's sign-in buttons of a guest: Cancel frees both buttons at once and says nothing, and the abandoned
// tab's late answer signs nobody in; the other provider replaces a waiting sign-in, and that one completes.
TEST_F(AccountScreensTest, TheHubsBrowserSignInIsCancelledOrReplacedByTheOtherProvider) {
    fx.hosted->setAuthorizeUser(QStringLiteral("google"), userId);
    fx.hosted->setAuthorizeUser(QStringLiteral("apple"), userId);
    auto hub = profile();
    ASSERT_TRUE(hub);
    auto* card = qobject_cast<qm::LinkedMethodsViewModel*>(hub->logins());
    ASSERT_TRUE(card);
    ASSERT_TRUE(card->guest());
    EXPECT_FALSE(card->signInWaiting());

    card->signIn(QStringLiteral("google"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return platform.launched.size() == 1; }));
    const QUrl abandoned = platform.launched.at(0);
    fx.clock.advance(std::chrono::seconds(3));
    QTest::qWait(50);
    EXPECT_TRUE(card->googleBusy());
    EXPECT_TRUE(card->signInWaiting());

    card->cancelSignIn();
    EXPECT_FALSE(card->googleBusy());
    EXPECT_FALSE(card->signInWaiting());
    ASSERT_TRUE(cardIdle(*card));
    EXPECT_TRUE(prompter.snackBars.isEmpty()) << prompter.snackBarTexts().join('|').toStdString();
    EXPECT_FALSE(runTask(fx.hostedClient->auth().handleCallback(fx.hosted->approveAuthorize(abandoned))));
    EXPECT_FALSE(fx.container().signedInUserId().has_value());

    card->signIn(QStringLiteral("google"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return platform.launched.size() == 2; }));
    const QUrl replaced = platform.launched.at(1);
    card->signIn(QStringLiteral("apple"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return platform.launched.size() == 3; }));
    EXPECT_FALSE(card->googleBusy());
    EXPECT_TRUE(card->appleBusy());
    EXPECT_FALSE(runTask(fx.hostedClient->auth().handleCallback(fx.hosted->approveAuthorize(replaced))));
    EXPECT_TRUE(runTask(fx.hostedClient->auth().handleCallback(fx.hosted->approveAuthorize(platform.launched.at(2)))));
    ASSERT_TRUE(cardIdle(*card));
    EXPECT_EQ(fx.container().signedInUserId(), userId);
    EXPECT_FALSE(card->appleBusy());
    EXPECT_FALSE(card->signInWaiting());
    EXPECT_TRUE(prompter.snackBars.isEmpty()) << prompter.snackBarTexts().join('|').toStdString();
}

// The settings page the router shows at `address`, built by the route itself.
std::unique_ptr<qm::SettingsViewModel> openSettings(qm::AppContainer& container) {
    QObject* shown = nullptr;
    QObject::connect(&container.router(), &qm::Router::pageRequested, &container.router(),
                     [&shown](qm::Router::Mode, const QUrl&, const QVariantMap& properties, const QString&) {
                         shown = properties.value(QStringLiteral("viewModel")).value<QObject*>();
                     });
    container.router().push(QStringLiteral("/settings"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown != nullptr; }));
    return std::unique_ptr<qm::SettingsViewModel>(qobject_cast<qm::SettingsViewModel*>(shown));
}

// The hub opened by a guest who then signs in: the guest's link becomes the account's in the sign-in's own
// sequence, and the processing figures count it there and then, without the page being opened again.
TEST_F(AccountScreensTest, TheHubsProcessingFiguresFollowTheSignedInUser) {
    qm::LinkEntity::Fields fields;
    fields.id = QStringLiteral("guest-link");
    fields.userId = qm::kGuestUserId;
    fields.workspaceId = qm::kGuestUserId;
    fields.url = QStringLiteral("https://guest.example/first");
    fields.title = QStringLiteral("Saved as a guest");
    fields.sourceType = QStringLiteral("manual");
    fields.createdAt = fx.clock.now().toUTC();
    fields.updatedAt = fields.createdAt;
    fields.aiProcessingState = QStringLiteral("none");
    runTask(fx.container().linkRepository().saveLink(qm::LinkEntity(std::move(fields))));

    auto hub = profile();
    auto* stats = qobject_cast<qm::LinkProcessingStatsViewModel*>(hub->stats());
    ASSERT_TRUE(stats);
    ASSERT_TRUE(fx.until([&] { return !stats->loading() && stats->total() == 1; }));
    EXPECT_FALSE(hub->signedIn());

    ASSERT_TRUE(fx.signInHosted(userId));
    ASSERT_TRUE(idle());
    ASSERT_TRUE(fx.until([&] { return hub->signedIn(); }));
    const auto owner = [&] {
        const std::optional<qm::LinkEntity> link =
            runTask(fx.container().linkRepository().getLinkById(QStringLiteral("guest-link"), userId));
        return link.has_value();
    };
    ASSERT_TRUE(fx.until(owner));
    EXPECT_TRUE(fx.until([&] { return !stats->loading() && stats->total() == 1; }, 3000))
        << "the figures still count " << stats->total();
    EXPECT_EQ(stats->progressText(), QStringLiteral("0 of 1 processed"));
}

// An account nobody has chosen settings for yet: signing in as it keeps the theme, list view and language the
// person just chose on this device, and the account's settings take them on. An account's own record still
// brings what its user chose.
TEST_F(AccountScreensTest, ANewAccountKeepsTheAppearanceChosenOnThisDevice) {
    qm::AppContainer& container = fx.container();
    qm::UserSettingsNotifier& settings = container.userSettings();
    qm::DisplayPreferences& display = container.displayPreferences();
    // The listener the application window installs.
    qm::ServerAppearanceListener listener(settings, display);
    ASSERT_TRUE(fx.until([&] { return settings.value().has_value(); }));
    ASSERT_FALSE(container.signedInUserId().has_value());

    std::unique_ptr<qm::SettingsViewModel> page = openSettings(container);
    ASSERT_TRUE(page);
    page->setThemeMode(int(qm::ThemeMode::Dark));
    page->setViewMode(QStringLiteral("compact"));
    page->chooseLanguage(int(qm::selectableLanguages().indexOf(qm::AppLanguage::de)));
    ASSERT_TRUE(fx.until([&] {
        return settings.value() && settings.value()->themeMode() == QStringLiteral("dark") &&
               settings.value()->language() == QStringLiteral("de");
    }));
    ASSERT_EQ(display.themeMode(), qm::ThemeMode::Dark);

    ASSERT_TRUE(fx.signInHosted(userId));
    ASSERT_TRUE(idle());
    ASSERT_TRUE(fx.until([&] { return settings.value() && settings.value()->userId() == userId; }));
    QTest::qWait(20);
    EXPECT_EQ(display.themeMode(), qm::ThemeMode::Dark);
    EXPECT_EQ(display.viewMode(), qm::ViewMode::compact);
    EXPECT_EQ(display.language(), qm::AppLanguage::de);
    EXPECT_EQ(settings.value()->themeMode(), QStringLiteral("dark"));
    EXPECT_EQ(settings.value()->viewMode(), QStringLiteral("compact"));

    // The account's user chooses light on another device: that choice is applied here.
    fx.hosted->setSettingsRow(QJsonObject{{"user_id", userId},
                                          {"theme_mode", "light"},
                                          {"view_mode", "compact"},
                                          {"language", "de"},
                                          {"updated_at", fx.clock.now().toUTC().toString(Qt::ISODateWithMs)}});
    EXPECT_TRUE(fx.until([&] { return display.themeMode() == qm::ThemeMode::Light; }));
}

// The user signs out, and a request of the account is refused while the sign-out is under way, its refresh
// with it: the user asked to leave, so no notice says that the server signed them out.
TEST_F(AccountScreensTest, ARefreshRefusedDuringTheUsersOwnSignOutRaisesNoNotice) {
    ASSERT_TRUE(fx.signInHosted(userId));
    ASSERT_TRUE(idle());
    const std::shared_ptr<int> refreshes = qmtest::refreshBeforeAnswering(fx, QStringLiteral("/auth/v1/logout"));

    runTask(fx.container().authActions().signOut());
    ASSERT_TRUE(idle());

    ASSERT_GE(*refreshes, 1);
    EXPECT_FALSE(fx.container().signedInUserId().has_value());
    EXPECT_FALSE(fx.hostedClient->auth().currentSession());
    EXPECT_TRUE(prompter.snackBarTexts().isEmpty()) << prompter.snackBarTexts().join('|').toStdString();

    // The next session that the server refuses while the user goes on working is announced as ever.
    ASSERT_TRUE(fx.signInHosted(userId));
    ASSERT_TRUE(idle());
    fx.hosted->revokeUserTokens(userId);
    EXPECT_THROW(runTask(fx.hostedClient->auth().refreshSession()), qm::AuthException);
    ASSERT_TRUE(idle());
    EXPECT_FALSE(fx.container().signedInUserId().has_value());
    EXPECT_EQ(prompter.snackBarTexts(),
              QStringList{QStringLiteral("You were signed out \u2014 sign in again to see your links")});
}

// The server refuses the session's refresh: the user is told, in a notice that stays until closed, and the
// device keeps the theme, text size and language it shows, now and at the next start.
TEST_F(AccountScreensTest, ARejectedSessionSaysSoAndKeepsTheDevicesDisplayPreferences) {
    ASSERT_TRUE(fx.signInHosted(userId));
    ASSERT_TRUE(idle());
    qm::AppContainer& container = fx.container();
    qm::UserSettingsNotifier& settings = container.userSettings();
    qm::DisplayPreferences& display = container.displayPreferences();
    // The listener the application window installs.
    qm::ServerAppearanceListener listener(settings, display);
    ASSERT_TRUE(fx.until([&] { return settings.value().has_value(); }));

    std::unique_ptr<qm::SettingsViewModel> page = openSettings(container);
    ASSERT_TRUE(page);
    page->setThemeMode(int(qm::ThemeMode::Dark));
    page->setFontSizeScale(1.4);
    page->chooseLanguage(int(qm::selectableLanguages().indexOf(qm::AppLanguage::de)));
    ASSERT_TRUE(fx.until([&] {
        return settings.value() && settings.value()->themeMode() == QStringLiteral("dark") &&
               settings.value()->language() == QStringLiteral("de");
    }));

    fx.hosted->revokeUserTokens(userId);
    try {
        runTask(fx.hostedClient->auth().refreshSession());
    } catch (...) {
    }
    ASSERT_TRUE(idle());
    ASSERT_FALSE(container.signedInUserId().has_value());
    ASSERT_TRUE(fx.until([&] { return !prompter.snackBars.isEmpty(); }));
    const qm::SnackBarMessage notice = prompter.snackBars.last();
    EXPECT_EQ(notice.text, QStringLiteral("You were signed out \u2014 sign in again to see your links"));
    // The guest's settings have come in by now.
    ASSERT_TRUE(fx.until([&] { return settings.value() && settings.value()->userId() != userId; }));
    QTest::qWait(20);

    EXPECT_EQ(display.themeMode(), qm::ThemeMode::Dark);
    EXPECT_DOUBLE_EQ(display.fontSizeScale(), 1.4);
    EXPECT_EQ(display.language(), qm::AppLanguage::de);
    const qm::DisplayPreferences nextStart(container.preferences());
    EXPECT_EQ(nextStart.themeMode(), qm::ThemeMode::Dark);
    EXPECT_DOUBLE_EQ(nextStart.fontSizeScale(), 1.4);
    EXPECT_EQ(nextStart.language(), qm::AppLanguage::de);

    // The user's own sign-out says nothing.
    prompter.snackBars.clear();
    ASSERT_TRUE(fx.signInHosted(userId));
    ASSERT_TRUE(idle());
    runTask(fx.hostedClient->auth().signOut());
    ASSERT_TRUE(idle());
    EXPECT_TRUE(prompter.snackBars.isEmpty()) << prompter.snackBarTexts().join('|').toStdString();
}

} // namespace
