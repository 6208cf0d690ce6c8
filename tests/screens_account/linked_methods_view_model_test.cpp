// The card of sign-in methods: the guest's sign-in buttons, linking with the merge offer on a conflict, and
// signing out or removing a login (never the last Google or Apple one).

#include "core/errors/app_exception.h"
#include "core/services/identity_service.h"
#include "fakes/scripted_prompter.h"
#include "presentation/state/auth_actions.h"
#include "presentation/state/current_user.h"
#include "presentation/state/identity_actions.h"
#include "presentation/state/last_auth_sign_in_error_notifier.h"
#include "presentation/state/user_identities.h"
#include "presentation/view_models/account/linked_methods_view_model.h"
#include "recording_navigator.h"
#include "scripted_auth_repository.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/wait_for.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using qmtest::identity;
using qmtest::ScriptedAuthRepository;

class LinkedMethodsTest : public ::testing::Test {
protected:
    void SetUp() override {
        repo->identities = [this]() -> QCoro::Task<QList<qm::AppUserIdentity>> {
            // A copy: GCC 12 moves from a member named in co_return.
            QList<qm::AppUserIdentity> answer = linked;
            co_return answer;
        };
        repo->google = [this]() -> QCoro::Task<qm::UserEntity> {
            co_await qm::sleepFor(clock, 100ms);
            user.setId(QStringLiteral("user-1"));
            co_return ScriptedAuthRepository::user(QStringLiteral("user-1"));
        };
        repo->apple = repo->google;
        repo->link = [this](qm::AppOAuthProvider) -> QCoro::Task<void> {
            co_await qm::sleepFor(clock, 100ms);
            if (linkFailure)
                std::rethrow_exception(linkFailure);
        };
        repo->unlink = [this](qm::AppUserIdentity gone) -> QCoro::Task<void> {
            if (unlinkFailure)
                std::rethrow_exception(unlinkFailure);
            linked.removeIf([&](const qm::AppUserIdentity& i) { return i.id() == gone.id(); });
            co_return;
        };
    }

    std::unique_ptr<qm::LinkedMethodsViewModel> make() {
        qm::LinkedMethodsViewModel::Services services;
        services.signIn.auth = &actions;
        services.signIn.lastError = &lastError;
        services.signIn.isAuthenticated = [this] { return user.isAuthenticated(); };
        services.signIn.clock = &clock;
        services.signIn.navigator = navigator;
        services.identityActions = &identityActions;
        services.identities = &identities;
        services.currentUser = &user;
        return std::make_unique<qm::LinkedMethodsViewModel>(prompter, platform, std::move(services));
    }

    void signInAs(QList<qm::AppUserIdentity> methods) {
        linked = std::move(methods);
        user.setId(QStringLiteral("user-1"));
        ASSERT_TRUE(qmtest::waitFor([&] { return identities.status() == qm::UserIdentities::Status::data; }));
    }

    // Moves the clock on until every action the card started has ended.
    void settle(qm::LinkedMethodsViewModel& vm) {
        QCoro::Task<void> idle = vm.idle();
        for (int i = 0; i < 500 && !idle.isReady(); ++i) {
            clock.advance(20ms);
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(idle.isReady());
    }

    qmtest::FakeClock clock;
    std::shared_ptr<ScriptedAuthRepository> repo = std::make_shared<ScriptedAuthRepository>();
    qm::LastAuthSignInErrorNotifier lastError;
    qm::AuthActions actions{*repo, &lastError};
    qm::CurrentUser user;
    qm::IdentityService service{repo};
    qm::UserIdentities identities{service, user};
    qm::IdentityActions identityActions{service, identities};
    std::shared_ptr<qmtest::RecordingNavigator> navigator = std::make_shared<qmtest::RecordingNavigator>();
    qmtest::ScriptedPrompter prompter;
    qmtest::ScriptedPlatformActions platform;
    QList<qm::AppUserIdentity> linked;
    std::exception_ptr linkFailure;
    std::exception_ptr unlinkFailure;
};

TEST_F(LinkedMethodsTest, AGuestSignsInWithOneProviderWhileTheOtherStaysUsable) {
    auto vm = make();
    EXPECT_TRUE(vm->guest());
    vm->signIn(QStringLiteral("google"));
    EXPECT_TRUE(vm->googleBusy());
    EXPECT_FALSE(vm->appleBusy());
    vm->signIn(QStringLiteral("google")); // the pressed button has no action while busy
    EXPECT_EQ(repo->googleCalls, 1);
    settle(*vm);
    EXPECT_FALSE(vm->googleBusy());
    EXPECT_FALSE(vm->guest());
    EXPECT_TRUE(navigator->calls.isEmpty()); // no navigation: the card rebuilds for the account
    EXPECT_TRUE(prompter.snackBars.isEmpty());
}

TEST_F(LinkedMethodsTest, AGuestsFailedSignInIsShownAndACancelIsNot) {
    repo->apple = []() -> QCoro::Task<qm::UserEntity> {
        throw qm::SignInCanceledException(QStringLiteral("Apple sign-in was canceled"));
        co_return ScriptedAuthRepository::user(QStringLiteral("never"));
    };
    repo->google = []() -> QCoro::Task<qm::UserEntity> {
        throw qm::NetworkException(QStringLiteral("Google sign-in is temporarily unavailable."));
        co_return ScriptedAuthRepository::user(QStringLiteral("never"));
    };
    auto vm = make();
    vm->signIn(QStringLiteral("apple"));
    settle(*vm);
    EXPECT_TRUE(prompter.snackBars.isEmpty());
    vm->signIn(QStringLiteral("google"));
    settle(*vm);
    ASSERT_EQ(prompter.snackBars.size(), 1);
    EXPECT_TRUE(prompter.snackBars.at(0).isError);
    EXPECT_EQ(prompter.snackBars.at(0).text,
              QStringLiteral("Sign-in failed: Google sign-in is temporarily unavailable."));
    EXPECT_EQ(lastError.text(), QStringLiteral("Google sign-in is temporarily unavailable."));
}

TEST_F(LinkedMethodsTest, OnlyGoogleAndAppleLoginsAreListedWithTheirAddresses) {
    signInAs({identity("i1", "google", "ada@gmail.example"), identity("i2", "email", "ada@example.com"),
              identity("i3", "apple"), identity("i4", "github", "ada@github.example")});
    auto vm = make();
    const QVariantList rows = vm->identities();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).toMap().value("label").toString(), QStringLiteral("Sign-Out Google"));
    EXPECT_EQ(rows.at(0).toMap().value("email").toString(), QStringLiteral("ada@gmail.example"));
    EXPECT_EQ(rows.at(1).toMap().value("label").toString(), QStringLiteral("Sign-Out Apple"));
    EXPECT_TRUE(rows.at(1).toMap().value("email").toString().isEmpty());
}

TEST_F(LinkedMethodsTest, ALinkReportsTheConnectedProviderAndAFailureInTheErrorColour) {
    signInAs({identity("i1", "email", "ada@example.com")});
    auto vm = make();
    vm->link(QStringLiteral("apple"));
    EXPECT_TRUE(vm->appleBusy());
    EXPECT_FALSE(vm->googleBusy()); // the other link button stays usable
    settle(*vm);
    EXPECT_FALSE(vm->appleBusy());
    EXPECT_EQ(prompter.snackBarTexts(), QStringList{QStringLiteral("Apple connected")});

    prompter.snackBars.clear();
    linkFailure = std::make_exception_ptr(qm::NetworkException(QStringLiteral("Failed to link identity")));
    vm->link(QStringLiteral("google"));
    settle(*vm);
    ASSERT_EQ(prompter.snackBars.size(), 1);
    EXPECT_TRUE(prompter.snackBars.at(0).isError);
    EXPECT_EQ(prompter.snackBars.at(0).text,
              QStringLiteral("Failed to connect: NetworkException: Failed to link identity"));
}

// A provider already linked to the account is not offered for linking again.
TEST_F(LinkedMethodsTest, OnlyAProviderNotLinkedYetIsOfferedForLinking) {
    signInAs({identity("i1", "google", "ada@gmail.example")});
    auto vm = make();
    EXPECT_FALSE(vm->canLinkGoogle());
    EXPECT_TRUE(vm->canLinkApple());
    vm->link(QStringLiteral("google"));
    EXPECT_FALSE(vm->googleBusy());
    settle(*vm);
    EXPECT_TRUE(prompter.snackBars.isEmpty());
}

TEST_F(LinkedMethodsTest, ALoginOfAnotherAccountOffersTheMergeAndOnlyMergeLeadsOn) {
    signInAs({identity("i1", "google")});
    linkFailure = std::make_exception_ptr(
        qm::AccountConflictException(QStringLiteral("already linked"), QStringLiteral("apple")));
    auto vm = make();
    for (const bool merge : {false, true}) {
        prompter.confirmAnswers.push_back(merge);
        vm->link(QStringLiteral("apple"));
        settle(*vm);
    }
    ASSERT_EQ(prompter.confirms.size(), 2);
    const qm::ConfirmRequest& asked = prompter.confirms.at(0);
    EXPECT_EQ(asked.title, QStringLiteral("Account already exists"));
    EXPECT_TRUE(asked.message.startsWith(
        QStringLiteral("Your Apple account is already linked to a separate Quillmere profile.")));
    EXPECT_EQ(asked.confirmLabel, QStringLiteral("Merge accounts"));
    EXPECT_EQ(asked.cancelLabel, QStringLiteral("Cancel"));
    EXPECT_EQ(navigator->calls, QStringList{QStringLiteral("push /profile/account-link apple")});
    EXPECT_TRUE(prompter.snackBars.isEmpty());
}

TEST_F(LinkedMethodsTest, TheOnlyLoginSignsOutAfterAskingAndGoesHome) {
    signInAs({identity("i1", "google", "ada@gmail.example")});
    repo->signIn(ScriptedAuthRepository::user(QStringLiteral("user-1")));
    auto vm = make();
    prompter.confirmAnswers.push_back(false);
    vm->signOutIdentity(0);
    settle(*vm);
    EXPECT_EQ(repo->signOutCalls, 0);

    prompter.confirmAnswers.push_back(true);
    vm->signOutIdentity(0);
    settle(*vm);
    ASSERT_EQ(prompter.confirms.size(), 2);
    EXPECT_EQ(prompter.confirms.at(1).title, QStringLiteral("Sign Out"));
    EXPECT_EQ(prompter.confirms.at(1).message, QStringLiteral("Are you sure you want to sign out?"));
    EXPECT_EQ(repo->signOutCalls, 1);
    EXPECT_TRUE(repo->unlinkedIds.isEmpty());
    EXPECT_EQ(navigator->calls, QStringList{QStringLiteral("go /")});
}

TEST_F(LinkedMethodsTest, OneOfTwoLoginsIsRemovedAfterAskingAndTheListReloads) {
    signInAs({identity("i1", "google", "ada@gmail.example"), identity("i2", "apple")});
    auto vm = make();
    prompter.confirmAnswers.push_back(true);
    vm->signOutIdentity(0);
    settle(*vm);
    ASSERT_EQ(prompter.confirms.size(), 1);
    EXPECT_EQ(prompter.confirms.at(0).title, QStringLiteral("Remove sign-in method?"));
    EXPECT_EQ(prompter.confirms.at(0).message, QStringLiteral("Remove Google (ada@gmail.example) from your account?"));
    EXPECT_TRUE(prompter.confirms.at(0).destructive);
    EXPECT_EQ(repo->unlinkedIds, QStringList{QStringLiteral("i1")});
    EXPECT_EQ(prompter.snackBarTexts(), QStringList{QStringLiteral("Google (ada@gmail.example) removed")});
    ASSERT_TRUE(qmtest::waitFor([&] { return vm->identities().size() == 1; }));
}

TEST_F(LinkedMethodsTest, AFailedRemovalIsShownAndTheLoginStays) {
    signInAs({identity("i1", "google"), identity("i2", "apple")});
    unlinkFailure = std::make_exception_ptr(qm::NetworkException(QStringLiteral("Failed to unlink identity")));
    auto vm = make();
    prompter.confirmAnswers.push_back(true);
    vm->signOutIdentity(1);
    settle(*vm);
    ASSERT_EQ(prompter.snackBars.size(), 1);
    EXPECT_TRUE(prompter.snackBars.at(0).isError);
    EXPECT_EQ(prompter.snackBars.at(0).text, QStringLiteral("Failed to remove: NetworkException: Failed to unlink identity"));
    EXPECT_EQ(vm->identities().size(), 2);
}

TEST_F(LinkedMethodsTest, TheLastGoogleOrAppleLoginIsNeverRemovedAndTheUserIsToldWhy) {
    // An e-mail login beside it does not count: this application offers only Google and Apple.
    signInAs({identity("i1", "google", "ada@gmail.example"), identity("i2", "email", "ada@example.com")});
    auto vm = make();
    vm->signOutIdentity(0);
    settle(*vm);
    EXPECT_TRUE(prompter.confirms.isEmpty());
    EXPECT_TRUE(repo->unlinkedIds.isEmpty());
    EXPECT_EQ(repo->signOutCalls, 0);
    ASSERT_EQ(prompter.snackBars.size(), 1);
    EXPECT_EQ(prompter.snackBars.at(0).text,
              QStringLiteral("Google is the last Google or Apple sign-in of this account and cannot be removed. "
                             "Link another one first."));
}

TEST_F(LinkedMethodsTest, AFailedListShowsTheErrorRowAndRetryLoadsAgain) {
    bool fail = true;
    repo->identities = [&]() -> QCoro::Task<QList<qm::AppUserIdentity>> {
        if (fail)
            throw qm::NetworkException(QStringLiteral("offline"));
        co_return QList<qm::AppUserIdentity>{identity("i1", "google")};
    };
    user.setId(QStringLiteral("user-1"));
    auto vm = make();
    ASSERT_TRUE(qmtest::waitFor([&] { return vm->loadFailed(); }));
    fail = false;
    vm->retry();
    ASSERT_TRUE(qmtest::waitFor([&] { return !vm->loadFailed() && !vm->loading(); }));
    EXPECT_EQ(vm->identities().size(), 1);
}

} // namespace
