// The sign-in screen: one sign-in at a time, the session check after it, cancellations that say nothing,
// failures that say why, and the diagnostics sheet of develop builds.

#include "core/errors/app_exception.h"
#include "fakes/scripted_prompter.h"
#include "presentation/state/auth_actions.h"
#include "presentation/state/current_user.h"
#include "presentation/state/last_auth_sign_in_error_notifier.h"
#include "presentation/view_models/account/auth_view_model.h"
#include "presentation/view_models/account/sign_in_diagnostics.h"
#include "recording_navigator.h"
#include "scripted_auth_repository.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include "l10n/l10n.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using qmtest::ScriptedAuthRepository;

class AuthViewModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A sign-in that takes 100 ms, after which the application counts the user as signed in.
        repo.google = [this]() -> QCoro::Task<qm::UserEntity> {
            co_await qm::sleepFor(clock, 100ms);
            user.setId(QStringLiteral("user-1"));
            co_return ScriptedAuthRepository::user(QStringLiteral("user-1"));
        };
        repo.apple = repo.google;
    }

    std::unique_ptr<qm::AuthViewModel> make(bool diagnostics = true, QString website = {}) {
        qm::AccountSignIn signIn;
        signIn.auth = &actions;
        signIn.lastError = &lastError;
        signIn.isAuthenticated = [this] { return user.isAuthenticated(); };
        signIn.clock = &clock;
        signIn.navigator = navigator;
        signIn.websiteUrl = std::move(website);
        signIn.diagnostics = [this] {
            qm::SignInDiagnostics facts;
            facts.lastSignInError = lastError.state();
            facts.appEnv = QStringLiteral("develop");
            facts.environmentLabel = QStringLiteral("DEV");
            facts.appName = QStringLiteral("Quillmere");
            facts.apiBaseUrl = QStringLiteral("http://127.0.0.1:1");
            facts.supabaseUrl = QStringLiteral("http://127.0.0.1:2");
            return facts;
        };
        return std::make_unique<qm::AuthViewModel>(prompter, platform, std::move(signIn), diagnostics);
    }

    // Moves the clock on in the session check's steps until the sign-in has ended.
    void finish(qm::AuthViewModel& vm, std::chrono::milliseconds limit = 5s) {
        for (auto spent = 0ms; spent < limit && vm.runningMethod() != QLatin1String("none"); spent += 20ms)
            clock.advance(20ms);
    }

    qmtest::FakeClock clock;
    ScriptedAuthRepository repo;
    qm::LastAuthSignInErrorNotifier lastError;
    qm::AuthActions actions{repo, &lastError};
    qm::CurrentUser user;
    std::shared_ptr<qmtest::RecordingNavigator> navigator = std::make_shared<qmtest::RecordingNavigator>();
    qmtest::ScriptedPrompter prompter;
    qmtest::ScriptedPlatformActions platform;
    qm::TimerHandle clockTimer;
};

TEST_F(AuthViewModelTest, ASignInLeavesTheScreenBackWhereTheUserCameFromOrHome) {
    for (const bool poppable : {true, false}) {
        SCOPED_TRACE(poppable);
        user.setId(std::nullopt);
        navigator->calls.clear();
        navigator->poppable = poppable;
        auto vm = make();
        vm->signInWithGoogle();
        finish(*vm);
        EXPECT_EQ(vm->runningMethod(), QStringLiteral("none"));
        EXPECT_EQ(navigator->calls, QStringList{poppable ? QStringLiteral("pop") : QStringLiteral("go /")});
        EXPECT_TRUE(prompter.snackBars.isEmpty());
    }
}

// A second press of the running provider is ignored; the other provider replaces the running sign-in.
TEST_F(AuthViewModelTest, ASecondPressIsIgnoredAndTheOtherProviderReplacesTheRunningSignIn) {
    auto vm = make();
    vm->signInWithGoogle();
    EXPECT_EQ(vm->runningMethod(), QStringLiteral("google"));
    EXPECT_TRUE(vm->googleBusy());
    EXPECT_FALSE(vm->appleBusy());
    EXPECT_FALSE(vm->canSignIn());

    vm->signInWithGoogle();
    EXPECT_EQ(repo.googleCalls, 1);
    vm->signInWithApple();
    EXPECT_EQ(repo.appleCalls, 1);
    EXPECT_EQ(vm->runningMethod(), QStringLiteral("apple"));

    finish(*vm);
    EXPECT_TRUE(vm->canSignIn());
}

TEST_F(AuthViewModelTest, ACancelledSignInShowsNothingAndLeavesNoLastError) {
    lastError.set(QStringLiteral("an earlier failure"));
    const QList<std::function<void()>> cancels = {
        [] { throw qm::SignInCanceledException(QStringLiteral("Google sign-in was canceled")); },
        [] { throw qm::NetworkException(QStringLiteral("The user cancelled the browser")); },
    };
    for (const auto& cancel : cancels) {
        repo.google = [cancel]() -> QCoro::Task<qm::UserEntity> {
            cancel();
            co_return ScriptedAuthRepository::user(QStringLiteral("never"));
        };
        auto vm = make();
        vm->signInWithGoogle();
        finish(*vm);
        EXPECT_EQ(vm->runningMethod(), QStringLiteral("none"));
        EXPECT_TRUE(prompter.snackBars.isEmpty());
        EXPECT_FALSE(lastError.hasError()); // cleared when the attempt started
        EXPECT_TRUE(navigator->calls.isEmpty());
    }
}

TEST_F(AuthViewModelTest, AFailedSignInIsShownInTheErrorColourAndKeptForTheDiagnostics) {
    repo.apple = []() -> QCoro::Task<qm::UserEntity> {
        throw qm::NetworkException(QStringLiteral("Apple Sign-In did not return an identity token"));
        co_return ScriptedAuthRepository::user(QStringLiteral("never"));
    };
    auto vm = make();
    vm->signInWithApple();
    finish(*vm);
    ASSERT_EQ(prompter.snackBars.size(), 1);
    EXPECT_EQ(prompter.snackBars.at(0).text,
              QStringLiteral("Sign-in failed: Apple Sign-In did not return an identity token"));
    EXPECT_TRUE(prompter.snackBars.at(0).isError);
    EXPECT_EQ(lastError.text(), QStringLiteral("Apple Sign-In did not return an identity token"));
    EXPECT_TRUE(vm->canSignIn()); // both buttons usable again, nothing retried
    EXPECT_EQ(repo.appleCalls, 1);
    EXPECT_TRUE(vm->diagnosticsText().endsWith(
        QStringLiteral("Last sign-in error:\nApple Sign-In did not return an identity token")));
}

TEST_F(AuthViewModelTest, AnAppSessionThatNeverBecomesReadyFailsAfterBothWaitingStages) {
    // The account reports a real user, but the application never counts anyone as signed in.
    repo.google = []() -> QCoro::Task<qm::UserEntity> { co_return ScriptedAuthRepository::user(QStringLiteral("u")); };
    repo.currentUserAnswer = [] { return ScriptedAuthRepository::user(QStringLiteral("u")); };
    auto vm = make();
    vm->signInWithGoogle();
    clock.advance(2480ms); // 75 + 49 rounds of 20 ms
    EXPECT_EQ(vm->runningMethod(), QStringLiteral("google"));
    clock.advance(20ms);
    EXPECT_EQ(vm->runningMethod(), QStringLiteral("none"));
    ASSERT_EQ(prompter.snackBarTexts(),
              QStringList{QStringLiteral("Sign-in failed: Sign-in succeeded but the app session is not ready. "
                                         "Please try again.")});
}

TEST_F(AuthViewModelTest, AGuestOrNoUserFromTheAccountSkipsTheSecondWaitingStage) {
    repo.google = []() -> QCoro::Task<qm::UserEntity> { co_return ScriptedAuthRepository::user(QStringLiteral("u")); };
    for (const auto& answer : QList<std::optional<qm::UserEntity>>{
             ScriptedAuthRepository::user(qm::kGuestUserId), std::nullopt}) {
        prompter.snackBars.clear();
        repo.currentUserAnswer = [answer] { return answer; };
        auto vm = make();
        vm->signInWithGoogle();
        clock.advance(1500ms); // 75 rounds of 20 ms, then the final look at once
        EXPECT_EQ(vm->runningMethod(), QStringLiteral("none"));
        EXPECT_EQ(prompter.snackBars.size(), 1);
    }
}

TEST_F(AuthViewModelTest, AUserSignedInDuringTheSecondStageCompletesTheSignIn) {
    repo.google = [this]() -> QCoro::Task<qm::UserEntity> {
        // The session arrives 1.8 s after the account answered.
        clockTimer = clock.schedule(1800ms, [this] { user.setId(QStringLiteral("late")); });
        co_return ScriptedAuthRepository::user(QStringLiteral("late"));
    };
    repo.currentUserAnswer = [] { return ScriptedAuthRepository::user(QStringLiteral("late")); };
    auto vm = make();
    vm->signInWithGoogle();
    finish(*vm);
    EXPECT_TRUE(prompter.snackBars.isEmpty());
    EXPECT_EQ(navigator->calls, QStringList{QStringLiteral("go /")});
}

TEST_F(AuthViewModelTest, ASignInKeepsRunningWhenTheScreenClosesButShowsNothing) {
    repo.google = [this]() -> QCoro::Task<qm::UserEntity> {
        co_await qm::sleepFor(clock, 100ms);
        throw qm::NetworkException(QStringLiteral("Google sign-in is temporarily unavailable."));
    };
    auto vm = make();
    vm->signInWithGoogle();
    vm.reset();
    clock.advance(200ms);
    EXPECT_EQ(repo.googleCalls, 1);
    EXPECT_TRUE(prompter.snackBars.isEmpty());
    EXPECT_TRUE(navigator->calls.isEmpty());
}

TEST_F(AuthViewModelTest, ContinueAsGuestGoesHome) {
    auto vm = make();
    vm->continueAsGuest();
    EXPECT_EQ(navigator->calls, QStringList{QStringLiteral("go /")});
}

TEST_F(AuthViewModelTest, ThePolicyLinksOpenTheWebSitesPagesAndAreHiddenWithoutASite) {
    auto none = make(true, {});
    EXPECT_FALSE(none->legalLinksVisible());
    none->openPrivacyPolicy();
    EXPECT_TRUE(platform.launched.isEmpty());

    auto site = make(true, QStringLiteral("https://quillmere.example/"));
    EXPECT_TRUE(site->legalLinksVisible());
    site->openPrivacyPolicy();
    site->openTermsOfService();
    EXPECT_EQ(platform.launched, (QList<QUrl>{QUrl(QStringLiteral("https://quillmere.example/privacy")),
                                              QUrl(QStringLiteral("https://quillmere.example/terms"))}));

    // A site address that is not a web address opens nothing.
    platform.launched.clear();
    auto bad = make(true, QStringLiteral("file:///etc"));
    bad->openPrivacyPolicy();
    EXPECT_TRUE(platform.launched.isEmpty());
}

TEST_F(AuthViewModelTest, TheDiagnosticsCopyPutsTheTextOnTheClipboardAndSaysSo) {
    auto vm = make();
    vm->copyDiagnostics();
    EXPECT_EQ(platform.clipboard, vm->diagnosticsText());
    EXPECT_EQ(prompter.snackBarTexts(), QStringList{QStringLiteral("Diagnostics copied to clipboard")});

    auto production = make(false);
    EXPECT_TRUE(production->diagnosticsText().isEmpty());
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

    facts.user = ScriptedAuthRepository::user(qm::kGuestUserId);
    facts.supabaseUrl = QStringLiteral("::not a url");
    facts.hasSession = true;
    facts.lastSignInError = QString();
    EXPECT_EQ(facts.text(), QStringLiteral("Environment: develop (DEV)\nApp: Quillmere\nLink service: http://127.0.0.1:8080\n"
                                           "Sign-in server: invalid address\nUser: guest\nSession: active\n"
                                           "Access expires: unknown"));

    facts.user = ScriptedAuthRepository::user(QStringLiteral("u-1"), QStringLiteral("ada@example.com"));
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
