// The sign-in screen over the application's container, its own account on the fake hosted backend and the
// fake API: one sign-in at a time, the session check after it, cancellations that say nothing, failures that
// say why, and the diagnostics sheet of develop builds.

#include "data/database/app_database.h"

#include "app/database_opener.h"
#include "app/router.h"
#include "app/routes/account_factories.h"
#include "core/config/app_environment.h"
#include "core/errors/app_exception.h"
#include "domain/entities/app_oauth_provider.h"
#include "domain/repositories/auth_repository.h"
#include "data/remote/hosted/hosted_auth_client.h"
#include "data/remote/hosted/hosted_client.h"
#include "fakes/scripted_prompter.h"
#include "presentation/base/snack_bar_queue.h"
#include "presentation/state/auth_migration_observer.h"
#include "presentation/state/last_auth_sign_in_error_notifier.h"
#include "presentation/state/browser_sign_in_handoff.h"
#include "presentation/view_models/account/auth_view_model.h"
#include "presentation/view_models/account/linked_methods_view_model.h"
#include "presentation/view_models/account/profile_view_model.h"
#include "presentation/view_models/account/sign_in_diagnostics.h"
#include "presentation/view_models/account/sign_in_session_check.h"
#include "container_teardown.h"
#include "support/container_fixture.h"
#include "support/fake_clock.h"
#include "support/language_switch.h"
#include "support/run_task.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace std::chrono_literals;
using qmtest::runTask;

qm::UserEntity userNamed(const QString& id, std::optional<QString> email = {}) {
    return qm::UserEntity(qm::UserEntity::Fields{id, std::move(email), {}, {}});
}

class AuthViewModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fx.listening());
        ASSERT_TRUE(fx.useHostedAccount());
        fx.overrides.prompter = &prompter;
        fx.overrides.platformActions = &platform;
        userId = fx.addHostedUser(QStringLiteral("ada@example.com"), QStringLiteral("Ada Lovelace"));
        fx.hosted->setAuthorizeUser(QStringLiteral("google"), userId);
        fx.hosted->setAuthorizeUser(QStringLiteral("apple"), userId);
        // The develop build: the diagnostics sheet exists.
        environment(QString());
        runTask(fx.container().database()->open());
        fx.container().authMigration().start();
        pages.follow(fx.container().router());
        fx.container().router().start();
        ASSERT_TRUE(reaches(QStringLiteral("/")));
    }

    void TearDown() override {
        pages.clear();
        qmtest::endContainer(fx);
    }

    static void environment(const QString& website, const QString& flavour = QStringLiteral("develop")) {
        QString text = QStringLiteral("APP_ENV=") + flavour + QStringLiteral("\nAPP_NAME=Quillmere\n");
        if (!website.isEmpty())
            text += QStringLiteral("APP_WEBSITE_URL=") + website + u'\n';
        qm::AppEnvironment::instance().load(text);
    }

    std::unique_ptr<qm::AuthViewModel> make() {
        return std::unique_ptr<qm::AuthViewModel>(qm::AccountViewModels::makeAuth(fx.container()));
    }

    qm::Router& router() { return fx.container().router(); }
    QString location() { return router().currentLocation(); }
    bool reaches(const QString& where) {
        return fx.until([&] { return location() == where; }, 5000);
    }

    // The browser page the n-th sign-in opened.
    bool opened(int count) {
        return QTest::qWaitFor([&] { return platform.launched.size() == count; }, 5000);
    }
    QString providerOf(int index) const {
        return QUrlQuery(platform.launched.at(index).query()).queryItemValue(QStringLiteral("provider"));
    }
    // The browser comes back to the application with the provider's answer.
    bool approve(int index) {
        return runTask(fx.hostedClient->auth().handleCallback(fx.hosted->approveAuthorize(platform.launched.at(index))));
    }
    bool refuse(int index, const QString& description) {
        return runTask(fx.hostedClient->auth().handleCallback(
            fx.hosted->refuseAuthorize(platform.launched.at(index), QStringLiteral("access_denied"), description)));
    }

    // Runs the view model's sign-ins to their end, moving the clock on while they wait on it.
    bool ended(qm::AuthViewModel& vm) {
        QCoro::Task<void> finished = vm.signInFinished();
        return fx.until([&] { return finished.isReady(); }, 5000);
    }

    qm::LastAuthSignInErrorNotifier& lastError() { return fx.container().lastSignInError(); }

    qmtest::ContainerFixture fx;
    qmtest::ShownPages pages;
    qmtest::ScriptedPrompter prompter;
    qmtest::ScriptedPlatformActions platform;
    QString userId;
};

// The router's own redirect for a signed-in user and the screen's end of the sign-in both take the user
// back: whichever comes first, the user lands once on the page below, never on home.
TEST_F(AuthViewModelTest, ASignInLeavesTheScreenBackWhereTheUserCameFrom) {
    // The settings page opened the sign-in.
    router().go(QStringLiteral("/settings"));
    ASSERT_TRUE(reaches(QStringLiteral("/settings")));
    router().push(QStringLiteral("/auth"));
    ASSERT_TRUE(reaches(QStringLiteral("/auth")));
    auto vm = make();
    ASSERT_TRUE(vm);
    vm->signInWithGoogle();
    ASSERT_TRUE(opened(1));
    ASSERT_TRUE(approve(0));
    ASSERT_TRUE(ended(*vm));
    EXPECT_EQ(vm->runningMethod(), QStringLiteral("none"));
    EXPECT_EQ(fx.container().signedInUserId(), userId);
    EXPECT_TRUE(reaches(QStringLiteral("/settings"))) << location().toStdString();
    EXPECT_FALSE(router().canPop());
    EXPECT_TRUE(prompter.snackBars.isEmpty()) << prompter.snackBarTexts().join('|').toStdString();
}

TEST_F(AuthViewModelTest, ASignInFromTheFirstScreenGoesHome) {
    router().go(QStringLiteral("/auth"));
    ASSERT_TRUE(reaches(QStringLiteral("/auth")));
    auto vm = make();
    vm->signInWithApple();
    ASSERT_TRUE(opened(1));
    EXPECT_EQ(providerOf(0), QStringLiteral("apple"));
    ASSERT_TRUE(approve(0));
    ASSERT_TRUE(ended(*vm));
    EXPECT_EQ(fx.container().signedInUserId(), userId);
    EXPECT_TRUE(reaches(QStringLiteral("/"))) << location().toStdString();
    EXPECT_FALSE(router().canPop());
    EXPECT_TRUE(prompter.snackBars.isEmpty()) << prompter.snackBarTexts().join('|').toStdString();
}

// A second press of the running provider is ignored; the other provider replaces the running sign-in.
TEST_F(AuthViewModelTest, ASecondPressIsIgnoredAndTheOtherProviderReplacesTheRunningSignIn) {
    auto vm = make();
    vm->signInWithGoogle();
    EXPECT_EQ(vm->runningMethod(), QStringLiteral("google"));
    EXPECT_TRUE(vm->googleBusy());
    EXPECT_FALSE(vm->appleBusy());
    EXPECT_FALSE(vm->canSignIn());
    ASSERT_TRUE(opened(1));

    vm->signInWithGoogle();
    QTest::qWait(100);
    EXPECT_EQ(platform.launched.size(), 1);
    vm->signInWithApple();
    ASSERT_TRUE(opened(2));
    EXPECT_EQ(providerOf(1), QStringLiteral("apple"));
    EXPECT_EQ(vm->runningMethod(), QStringLiteral("apple"));

    ASSERT_TRUE(approve(1));
    ASSERT_TRUE(ended(*vm));
    EXPECT_TRUE(vm->canSignIn());
    EXPECT_EQ(fx.container().signedInUserId(), userId);
}

// A wait for the sign-ins to end that began before the other provider replaced the running one lasts until
// the replacing sign-in has ended too: the replacing run joins the list the wait goes through.
TEST_F(AuthViewModelTest, AWaitForTheSignInsOutlastsASignInStartedWhileItWaits) {
    auto vm = make();
    vm->signInWithGoogle();
    ASSERT_TRUE(opened(1));
    // The person switches providers twice before the replaced sign-ins have ended; the wait began between.
    vm->signInWithApple();
    QCoro::Task<void> finished = vm->signInFinished();
    EXPECT_FALSE(finished.isReady());
    vm->signInWithGoogle();
    EXPECT_EQ(vm->runningMethod(), QStringLiteral("google"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return platform.launched.size() >= 2 &&
                   providerOf(platform.launched.size() - 1) == QStringLiteral("google");
        },
        5000));
    // The replaced sign-ins have ended; the wait goes on for the one still open.
    QTest::qWait(200);
    EXPECT_FALSE(finished.isReady());

    ASSERT_TRUE(approve(int(platform.launched.size()) - 1));
    ASSERT_TRUE(fx.until([&] { return finished.isReady(); }, 5000));
    EXPECT_EQ(vm->runningMethod(), QStringLiteral("none"));
    EXPECT_EQ(fx.container().signedInUserId(), userId);
}

TEST_F(AuthViewModelTest, ACancelledSignInShowsNothingAndLeavesNoLastError) {
    router().go(QStringLiteral("/auth"));
    ASSERT_TRUE(reaches(QStringLiteral("/auth")));
    // The user closes the browser and presses Cancel here, once and again.
    const QList<std::function<void(qm::AuthViewModel&, int)>> cancels = {
        [](qm::AuthViewModel& vm, int) { vm.cancelSignIn(); },
        [](qm::AuthViewModel& vm, int) { vm.cancelSignIn(); },
    };
    int index = 0;
    for (const auto& cancel : cancels) {
        lastError().set(QStringLiteral("an earlier failure"));
        auto vm = make();
        vm->signInWithGoogle();
        ASSERT_TRUE(opened(index + 1));
        EXPECT_FALSE(lastError().hasError()); // cleared when the attempt started
        cancel(*vm, index);
        ASSERT_TRUE(ended(*vm));
        EXPECT_EQ(vm->runningMethod(), QStringLiteral("none"));
        EXPECT_TRUE(prompter.snackBars.isEmpty()) << prompter.snackBarTexts().join('|').toStdString();
        EXPECT_FALSE(lastError().hasError()) << lastError().text().toStdString();
        EXPECT_FALSE(fx.container().signedInUserId().has_value());
        EXPECT_EQ(location(), QStringLiteral("/auth"));
        ++index;
    }
}

// Declining at the provider's page in the browser is the user's cancellation, whichever provider it was.
TEST_F(AuthViewModelTest, ASignInDeclinedInTheBrowserShowsNothingAndLeavesNoLastError) {
    router().go(QStringLiteral("/auth"));
    ASSERT_TRUE(reaches(QStringLiteral("/auth")));
    const QList<std::function<void(qm::AuthViewModel&)>> providers = {
        [](qm::AuthViewModel& vm) { vm.signInWithGoogle(); },
        [](qm::AuthViewModel& vm) { vm.signInWithApple(); },
    };
    int index = 0;
    for (const auto& start : providers) {
        lastError().set(QStringLiteral("an earlier failure"));
        auto vm = make();
        start(*vm);
        ASSERT_TRUE(opened(index + 1));
        refuse(index, QStringLiteral("The user denied the request"));
        ASSERT_TRUE(ended(*vm));
        EXPECT_EQ(vm->runningMethod(), QStringLiteral("none"));
        EXPECT_TRUE(vm->canSignIn());
        EXPECT_TRUE(prompter.snackBars.isEmpty()) << prompter.snackBarTexts().join('|').toStdString();
        EXPECT_FALSE(lastError().hasError()) << lastError().text().toStdString();
        EXPECT_FALSE(fx.container().signedInUserId().has_value());
        EXPECT_EQ(location(), QStringLiteral("/auth"));
        ++index;
    }
}

TEST_F(AuthViewModelTest, AFailedSignInIsShownInTheErrorColourAndKeptForTheDiagnostics) {
    auto vm = make();
    vm->signInWithApple();
    ASSERT_TRUE(opened(1));
    // The server refuses the code the browser brought back.
    fx.hosted->scriptError(QStringLiteral("/auth/v1/token"), 400, QStringLiteral("bad_code_verifier"),
                           QStringLiteral("code challenge does not match previously saved code verifier"));
    runTask(fx.hostedClient->auth().handleCallback(fx.hosted->approveAuthorize(platform.launched.at(0))));
    ASSERT_TRUE(ended(*vm));
    ASSERT_EQ(prompter.snackBars.size(), 1);
    ASSERT_TRUE(lastError().hasError());
    const QString reason = lastError().text();
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(prompter.snackBars.at(0).text, QStringLiteral("Sign-in failed: ") + reason);
    EXPECT_TRUE(prompter.snackBars.at(0).isError);
    EXPECT_TRUE(vm->canSignIn()); // both buttons usable again, nothing retried
    QTest::qWait(50);
    EXPECT_EQ(platform.launched.size(), 1);
    EXPECT_FALSE(fx.container().signedInUserId().has_value());
    EXPECT_TRUE(vm->diagnosticsText().endsWith(QStringLiteral("Last sign-in error:\n") + reason))
        << vm->diagnosticsText().toStdString();
}

// The account's language can arrive while the failure is shown: the notice on the screen and the failure the
// diagnostics keep read in the new language, and both say so.
TEST_F(AuthViewModelTest, AFailedSignInShownWhenTheLanguageChangesReadsInTheNewOne) {
    auto vm = make();
    vm->signInWithApple();
    ASSERT_TRUE(opened(1));
    fx.hosted->scriptError(QStringLiteral("/auth/v1/token"), 400, QStringLiteral("bad_code_verifier"),
                           QStringLiteral("code challenge does not match previously saved code verifier"));
    runTask(fx.hostedClient->auth().handleCallback(fx.hosted->approveAuthorize(platform.launched.at(0))));
    ASSERT_TRUE(ended(*vm));
    ASSERT_EQ(prompter.snackBars.size(), 1);
    const QString english = lastError().text();
    ASSERT_FALSE(english.isEmpty());
    qm::SnackBarQueue shown;
    shown.enqueue(prompter.snackBars.at(0));
    QSignalSpy kept(&lastError(), &qm::LastAuthSignInErrorNotifier::changed);
    QSignalSpy diagnostics(vm.get(), &qm::AuthViewModel::diagnosticsChanged);

    qmtest::InterfaceLanguage language;
    const QString notice = qmtest::expectWordedAgain(shown, {"text"}, language).at(0).toString();
    const QString german = lastError().text();
    EXPECT_GE(kept.count(), 1);
    EXPECT_GE(diagnostics.count(), 1);
    EXPECT_NE(german, english);
    EXPECT_EQ(notice, qm::L10n::instance().current().authSignInError(german));
    EXPECT_TRUE(vm->diagnosticsText().endsWith(german)) << vm->diagnosticsText().toStdString();
    EXPECT_TRUE(shown.isError());
}

TEST_F(AuthViewModelTest, ASignInKeepsRunningWhenTheScreenClosesButShowsNothing) {
    router().go(QStringLiteral("/auth"));
    ASSERT_TRUE(reaches(QStringLiteral("/auth")));
    auto vm = make();
    vm->signInWithGoogle();
    ASSERT_TRUE(opened(1));
    vm.reset();
    // The sign-in still waits for its browser, and completes.
    EXPECT_TRUE(approve(0));
    ASSERT_TRUE(fx.until([&] { return fx.container().signedInUserId() == userId; }));
    QTest::qWait(100);
    EXPECT_TRUE(prompter.snackBars.isEmpty()) << prompter.snackBarTexts().join('|').toStdString();

    // A failure that ends it after the screen closed shows nothing either.
    runTask(fx.hostedClient->auth().signOut());
    ASSERT_TRUE(fx.until([&] { return !fx.container().signedInUserId().has_value(); }));
    router().go(QStringLiteral("/auth"));
    ASSERT_TRUE(reaches(QStringLiteral("/auth")));
    vm = make();
    vm->signInWithGoogle();
    ASSERT_TRUE(opened(2));
    vm.reset();
    refuse(1, QStringLiteral("Google sign-in is temporarily unavailable."));
    QTest::qWait(100);
    EXPECT_TRUE(prompter.snackBars.isEmpty()) << prompter.snackBarTexts().join('|').toStdString();
    EXPECT_EQ(location(), QStringLiteral("/auth"));
    EXPECT_FALSE(fx.container().signedInUserId().has_value());
}

// No browser on the machine (a server, a container): the screen says so and shows the sign-in's address to
// be opened by hand, while the sign-in waits; the callback that a second start of the program hands over
// completes that same sign-in.
TEST_F(AuthViewModelTest, WithNoBrowserTheScreenShowsTheAddressAndItsCallbackCompletesTheSignIn) {
    router().go(QStringLiteral("/auth"));
    ASSERT_TRUE(reaches(QStringLiteral("/auth")));
    platform.launchSucceeds = false;
    auto vm = make();
    EXPECT_TRUE(vm->signInAddress().isEmpty());
    vm->signInWithGoogle();
    ASSERT_TRUE(opened(1));
    ASSERT_TRUE(fx.until([&] { return !vm->signInAddress().isEmpty(); }, 5000));
    EXPECT_EQ(QUrl(vm->signInAddress()), platform.launched.at(0));
    EXPECT_TRUE(vm->googleBusy());
    EXPECT_TRUE(vm->canCancel());
    // Nothing failed: the sign-in waits for the address to be opened.
    fx.clock.advance(3s);
    QTest::qWait(50);
    EXPECT_TRUE(prompter.snackBars.isEmpty()) << prompter.snackBarTexts().join('|').toStdString();
    EXPECT_FALSE(vm->signInAddress().isEmpty());

    vm->copySignInAddress();
    EXPECT_EQ(platform.clipboard, vm->signInAddress());
    EXPECT_EQ(prompter.snackBarTexts(), QStringList{QStringLiteral("Address copied")});

    ASSERT_TRUE(approve(0));
    ASSERT_TRUE(ended(*vm));
    EXPECT_EQ(fx.container().signedInUserId(), userId);
    EXPECT_TRUE(vm->signInAddress().isEmpty());
    EXPECT_EQ(prompter.snackBars.size(), 1) << prompter.snackBarTexts().join('|').toStdString();
    EXPECT_TRUE(reaches(QStringLiteral("/"))) << location().toStdString();

    // Linking a login is no sign-in: with no browser it fails as before, and nothing is handed over.
    EXPECT_THROW(runTask(fx.container().authRepository()->linkIdentity(qm::AppOAuthProvider::apple)),
                 qm::AppException);
    EXPECT_FALSE(fx.container().browserSignInHandoff().hasAddress());
    EXPECT_EQ(location(), QStringLiteral("/"));
}

// The wait for a sign-in with no browser ends after about 90 seconds without an answer; the person at the
// terminal may still be opening the address. The page keeps saying why it stopped, with the address, until
// the person acts; the callback handed over later still signs in, and the sentence and address go with it.
TEST_F(AuthViewModelTest, WithNoBrowserTheEndOfTheWaitStaysSaidUntilThePersonActs) {
    const struct {
        const char* name;
        std::function<void(qm::AuthViewModel&)> act; // none: the late callback arrives
    } cases[] = {
        {"a late callback", {}},
        {"cancel", [](qm::AuthViewModel& vm) { vm.cancelSignIn(); }},
        {"another sign-in", [](qm::AuthViewModel& vm) { vm.signInWithApple(); }},
    };
    platform.launchSucceeds = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        router().go(QStringLiteral("/auth"));
        ASSERT_TRUE(reaches(QStringLiteral("/auth")));
        prompter.snackBars.clear();
        auto vm = make();
        const int index = int(platform.launched.size());
        vm->signInWithGoogle();
        ASSERT_TRUE(opened(index + 1));
        ASSERT_TRUE(fx.until([&] { return !vm->signInAddress().isEmpty(); }, 5000));
        const QString address = vm->signInAddress();
        EXPECT_TRUE(vm->signInNotice().isEmpty()) << "still waiting";

        // About 90 seconds pass without an answer.
        {
            QCoro::Task<void> finished = vm->signInFinished();
            for (int step = 0; step < 30 && !finished.isReady(); ++step) {
                fx.clock.advance(5s);
                QTest::qWait(20);
            }
            ASSERT_TRUE(fx.until([&] { return finished.isReady(); }, 5000)) << "the wait ran out";
        }
        EXPECT_EQ(vm->signInNotice(), QStringLiteral("Sign-in failed: Google sign-in did not complete"));
        EXPECT_EQ(vm->signInAddress(), address);
        EXPECT_TRUE(vm->canCancel());
        EXPECT_TRUE(vm->canSignIn());
        fx.clock.advance(60s);
        QTest::qWait(50);
        EXPECT_FALSE(vm->signInNotice().isEmpty()) << "it stays";
        EXPECT_EQ(vm->signInAddress(), address);
        EXPECT_TRUE(prompter.snackBars.isEmpty()) << prompter.snackBarTexts().join('|').toStdString();
        EXPECT_TRUE(lastError().hasError()) << "the diagnostics keep it";

        if (!c.act) {
            ASSERT_TRUE(approve(index)) << "the late callback still signs in";
            EXPECT_TRUE(fx.until([&] { return fx.container().signedInUserId() == userId; }, 5000));
            EXPECT_TRUE(vm->signInNotice().isEmpty());
            EXPECT_TRUE(vm->signInAddress().isEmpty());
            vm.reset();
            runTask(fx.container().authRepository()->signOut());
            ASSERT_TRUE(fx.until([&] { return !fx.container().signedInUserId().has_value(); }));
            continue;
        }
        c.act(*vm);
        EXPECT_TRUE(vm->signInNotice().isEmpty());
        EXPECT_NE(vm->signInAddress(), address);
        vm->cancelSignIn();
        ASSERT_TRUE(ended(*vm));
        EXPECT_FALSE(approve(index)) << "the flow given up signs no one in";
        EXPECT_FALSE(fx.container().signedInUserId().has_value());
    }
}

// Cancel takes the address away and ends the sign-in that waited on it; the next attempt shows its own.
TEST_F(AuthViewModelTest, CancellingASignInWithNoBrowserTakesItsAddressAway) {
    router().go(QStringLiteral("/auth"));
    ASSERT_TRUE(reaches(QStringLiteral("/auth")));
    platform.launchSucceeds = false;
    auto vm = make();
    vm->signInWithApple();
    ASSERT_TRUE(fx.until([&] { return !vm->signInAddress().isEmpty(); }, 5000));
    const QString first = vm->signInAddress();
    vm->cancelSignIn();
    EXPECT_TRUE(vm->signInAddress().isEmpty());
    EXPECT_FALSE(vm->canCancel());
    ASSERT_TRUE(ended(*vm));
    EXPECT_TRUE(prompter.snackBars.isEmpty()) << prompter.snackBarTexts().join('|').toStdString();
    // The cancelled flow's callback no longer signs anyone in.
    EXPECT_FALSE(approve(0));
    EXPECT_FALSE(fx.container().signedInUserId().has_value());

    vm->signInWithGoogle();
    ASSERT_TRUE(fx.until([&] { return !vm->signInAddress().isEmpty(); }, 5000));
    EXPECT_NE(vm->signInAddress(), first);
    EXPECT_EQ(QUrl(vm->signInAddress()), platform.launched.at(1));
    vm->cancelSignIn();
    ASSERT_TRUE(ended(*vm));
}

// The account hub's sign-in buttons start the same sign-in: with no browser, its address comes up on the
// sign-in page, and the callback completes the hub's sign-in.
TEST_F(AuthViewModelTest, ASignInFromTheAccountHubWithNoBrowserShowsItsAddressOnTheSignInPage) {
    router().go(QStringLiteral("/account"));
    ASSERT_TRUE(reaches(QStringLiteral("/account")));
    platform.launchSucceeds = false;
    std::unique_ptr<qm::ProfileViewModel> hub(qm::AccountViewModels::makeProfile(fx.container(), QString()));
    auto* logins = qobject_cast<qm::LinkedMethodsViewModel*>(hub->logins());
    ASSERT_TRUE(logins);
    logins->signIn(QStringLiteral("google"));
    ASSERT_TRUE(opened(1));
    ASSERT_TRUE(reaches(QStringLiteral("/auth")));
    EXPECT_TRUE(router().canPop());
    auto page = make();
    EXPECT_EQ(QUrl(page->signInAddress()), platform.launched.at(0));
    EXPECT_TRUE(page->canCancel());
    EXPECT_TRUE(logins->signInWaiting());

    ASSERT_TRUE(approve(0));
    ASSERT_TRUE(fx.until([&] { return !logins->signInWaiting(); }, 5000));
    EXPECT_EQ(fx.container().signedInUserId(), userId);
    EXPECT_TRUE(page->signInAddress().isEmpty());
    EXPECT_TRUE(prompter.snackBars.isEmpty()) << prompter.snackBarTexts().join('|').toStdString();
    EXPECT_TRUE(fx.until([&] { return location() != QStringLiteral("/auth"); }, 5000));
}

TEST_F(AuthViewModelTest, ContinueAsGuestGoesHome) {
    router().go(QStringLiteral("/auth"));
    ASSERT_TRUE(reaches(QStringLiteral("/auth")));
    auto vm = make();
    vm->continueAsGuest();
    EXPECT_TRUE(reaches(QStringLiteral("/"))) << location().toStdString();
    EXPECT_FALSE(fx.container().signedInUserId().has_value());
}

TEST_F(AuthViewModelTest, ThePolicyLinksOpenTheWebSitesPagesAndAreHiddenWithoutASite) {
    auto none = make();
    EXPECT_FALSE(none->legalLinksVisible());
    none->openPrivacyPolicy();
    EXPECT_TRUE(platform.launched.isEmpty());

    environment(QStringLiteral("https://quillmere.example/"));
    auto site = make();
    EXPECT_TRUE(site->legalLinksVisible());
    site->openPrivacyPolicy();
    site->openTermsOfService();
    EXPECT_EQ(platform.launched, (QList<QUrl>{QUrl(QStringLiteral("https://quillmere.example/privacy")),
                                              QUrl(QStringLiteral("https://quillmere.example/terms"))}));

    // A site address that is not a web address opens nothing.
    platform.launched.clear();
    environment(QStringLiteral("file:///etc"));
    auto bad = make();
    bad->openPrivacyPolicy();
    EXPECT_TRUE(platform.launched.isEmpty());
}

TEST_F(AuthViewModelTest, TheDiagnosticsCopyPutsTheTextOnTheClipboardAndSaysSo) {
    auto vm = make();
    EXPECT_TRUE(vm->diagnosticsAvailable());
    EXPECT_TRUE(vm->diagnosticsText().contains(QStringLiteral("User: not signed in")))
        << vm->diagnosticsText().toStdString();
    vm->copyDiagnostics();
    EXPECT_EQ(platform.clipboard, vm->diagnosticsText());
    EXPECT_EQ(prompter.snackBarTexts(), QStringList{QStringLiteral("Diagnostics copied to clipboard")});
    // Said in the interface language.
    qm::L10n::instance().setLocale(QLocale(QStringLiteral("de")));
    vm->copyDiagnostics();
    qm::L10n::instance().setLocale(QLocale(QStringLiteral("en")));
    EXPECT_EQ(prompter.snackBarTexts().last(), QStringLiteral("Diagnose in die Zwischenablage kopiert"));

    environment(QString(), QStringLiteral("production"));
    auto production = make();
    EXPECT_FALSE(production->diagnosticsAvailable());
    EXPECT_TRUE(production->diagnosticsText().isEmpty());
}

// The sheet reads the text again when the view model says the diagnostics changed.
TEST_F(AuthViewModelTest, TheDiagnosticsSheetIsWordedAgainWhenTheInterfaceLanguageChanges) {
    auto vm = make();
    const QString english = vm->diagnosticsText();
    ASSERT_TRUE(english.contains(QStringLiteral("User: not signed in"))) << english.toStdString();
    QSignalSpy reread(vm.get(), &qm::AuthViewModel::diagnosticsChanged);
    qmtest::InterfaceLanguage language;
    language.switchTo("de");
    EXPECT_GE(reread.count(), 1);
    EXPECT_NE(vm->diagnosticsText(), english);
    EXPECT_FALSE(vm->diagnosticsText().contains(QStringLiteral("not signed in"))) << vm->diagnosticsText().toStdString();
}

// A failure kept as the way to word it reads in the new language in the diagnostics; one kept as the words it
// came with stays as it was, and a later attempt's words replace the way to word the earlier one.
TEST_F(AuthViewModelTest, TheLastSignInErrorKeptAsItsWordingFollowsTheInterfaceLanguage) {
    auto vm = make();
    lastError().setWorded([] { return qm::L10n::instance().current().authErrorGoogleUnavailable(); });
    const QString english = lastError().text();
    ASSERT_TRUE(vm->diagnosticsText().contains(english)) << vm->diagnosticsText().toStdString();
    QSignalSpy changed(&lastError(), &qm::LastAuthSignInErrorNotifier::changed);
    qmtest::InterfaceLanguage language;
    language.switchTo("de");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(lastError().text(), qm::L10n::instance().current().authErrorGoogleUnavailable());
    EXPECT_NE(lastError().text(), english);
    EXPECT_TRUE(vm->diagnosticsText().contains(lastError().text())) << vm->diagnosticsText().toStdString();

    lastError().set(QStringLiteral("the server said no"));
    language.switchTo("fr");
    EXPECT_EQ(lastError().text(), QStringLiteral("the server said no"));
    lastError().clear();
    language.switchTo("es");
    EXPECT_FALSE(lastError().hasError());
}

// The wait after a browser sign-in, until the application counts the user as signed in.
class SessionCheckTest : public ::testing::Test {
protected:
    QCoro::Task<void> start() {
        qm::SignInSessionCheck check;
        check.isAuthenticated = [this] { return authenticated; };
        check.getCurrentUser = [this]() -> QCoro::Task<std::optional<qm::UserEntity>> {
            // A copy: QCoro's task would move from the member.
            std::optional<qm::UserEntity> answer = accountUser;
            co_return answer;
        };
        check.clock = &clock;
        return check.run();
    }

    static QString failureOf(QCoro::Task<void>& task) {
        try {
            runTask(std::move(task));
        } catch (const qm::AppException& e) {
            return e.message();
        }
        return {};
    }

    qmtest::FakeClock clock;
    bool authenticated = false;
    std::optional<qm::UserEntity> accountUser;
};

TEST_F(SessionCheckTest, AnAppSessionThatNeverBecomesReadyFailsAfterBothWaitingStages) {
    // The account reports a real user, but the application never counts anyone as signed in.
    accountUser = userNamed(QStringLiteral("u"));
    QCoro::Task<void> task = start();
    clock.advance(2480ms); // 75 + 49 rounds of 20 ms
    QCoreApplication::processEvents();
    EXPECT_FALSE(task.isReady());
    clock.advance(20ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return task.isReady(); }, 1000));
    EXPECT_EQ(failureOf(task),
              QStringLiteral("Sign-in succeeded but the app session is not ready. Please try again."));
    EXPECT_EQ(qm::sessionNotReadyMessage(),
              QStringLiteral("Sign-in succeeded but the app session is not ready. Please try again."));
    // The sign-in screens show it after their own words, in the interface language.
    qm::L10n::instance().setLocale(QLocale(QStringLiteral("de")));
    const QString german = qm::sessionNotReadyMessage();
    qm::L10n::instance().setLocale(QLocale(QStringLiteral("en")));
    EXPECT_EQ(german, QStringLiteral("Die Anmeldung war erfolgreich, aber die Sitzung der App ist noch nicht bereit. "
                                     "Bitte versuchen Sie es erneut."));
}

TEST_F(SessionCheckTest, AGuestOrNoUserFromTheAccountSkipsTheSecondWaitingStage) {
    for (const auto& answer : QList<std::optional<qm::UserEntity>>{userNamed(qm::kGuestUserId), std::nullopt}) {
        accountUser = answer;
        QCoro::Task<void> task = start();
        clock.advance(1500ms); // 75 rounds of 20 ms, then the final look at once
        ASSERT_TRUE(QTest::qWaitFor([&] { return task.isReady(); }, 1000));
        EXPECT_FALSE(failureOf(task).isEmpty());
    }
}

TEST_F(SessionCheckTest, AUserSignedInDuringTheSecondStageCompletesTheSignIn) {
    accountUser = userNamed(QStringLiteral("late"));
    // The session arrives 1.8 s after the account answered.
    const qm::TimerHandle late = clock.schedule(1800ms, [this] { authenticated = true; });
    QCoro::Task<void> task = start();
    for (auto spent = 0ms; spent < 5s && !task.isReady(); spent += 20ms)
        clock.advance(20ms);
    ASSERT_TRUE(task.isReady());
    EXPECT_TRUE(failureOf(task).isEmpty());
}

TEST(SignInDiagnosticsText, HoldsOneLinePerFactAndNeverMoreThanTheFacts) {
    qm::SignInDiagnostics facts;
    facts.appEnv = QStringLiteral("develop");
    facts.environmentLabel = QStringLiteral("DEV");
    facts.appName = QStringLiteral("Quillmere");
    facts.apiBaseUrl = QStringLiteral("http://127.0.0.1:8080");
    facts.supabaseUrl = QStringLiteral("http://auth.example:54321/");
    EXPECT_EQ(facts.text(), QStringLiteral("Environment: develop (DEV)\nApp: Quillmere\nLink service: http://127.0.0.1:8080\n"
                                           "Sign-in server: auth.example\nUser: not signed in\nSession: none"));

    facts.user = userNamed(qm::kGuestUserId);
    facts.supabaseUrl = QStringLiteral("::not a url");
    facts.hasSession = true;
    facts.lastSignInError = QString();
    EXPECT_EQ(facts.text(), QStringLiteral("Environment: develop (DEV)\nApp: Quillmere\nLink service: http://127.0.0.1:8080\n"
                                           "Sign-in server: invalid address\nUser: guest\nSession: active\n"
                                           "Access expires: unknown"));

    facts.user = userNamed(QStringLiteral("u-1"), QStringLiteral("ada@example.com"));
    facts.sessionExpiresAt = QDateTime(QDate(2026, 1, 15), QTime(13, 0), Qt::UTC);
    facts.lastSignInError = QStringLiteral("boom");
    const QString text = facts.text();
    EXPECT_TRUE(text.contains(QStringLiteral("\nUser: u-1\nEmail: ada@example.com\nSession: active\n"
                                             "Access expires: 2026-01-15T13:00:00.000Z\nLast sign-in error:\nboom")))
        << qPrintable(text);
    EXPECT_FALSE(text.contains(QStringLiteral("token"), Qt::CaseInsensitive));

    // Every label follows the interface language; nothing internal ("null", the sign-in service's maker) shows.
    qm::L10n::instance().setLocale(QLocale(QStringLiteral("de")));
    facts.user.reset();
    const QString german = facts.text();
    qm::L10n::instance().setLocale(QLocale(QStringLiteral("en")));
    EXPECT_TRUE(german.contains(QStringLiteral("Benutzer: nicht angemeldet"))) << qPrintable(german);
    EXPECT_TRUE(german.contains(QStringLiteral("Anmeldeserver: ")));
    for (const char* internal : {"null", "Supabase", "User:", "Session:"})
        EXPECT_FALSE(german.contains(QLatin1String(internal))) << internal;
}

TEST(SignInDiagnosticsText, TheSheetExistsOnlyInTheDevelopFlavour) {
    EXPECT_TRUE(qm::SignInDiagnostics::sheetAvailableFor(QStringLiteral("develop")));
    EXPECT_FALSE(qm::SignInDiagnostics::sheetAvailableFor(QStringLiteral("production")));
    EXPECT_FALSE(qm::SignInDiagnostics::sheetAvailableFor(QStringLiteral("staging")));
    EXPECT_FALSE(qm::SignInDiagnostics::sheetAvailableFor(QString()));
}

} // namespace
