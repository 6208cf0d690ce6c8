/*
 * Tests the session state and the sign-in and sign-out actions against a scripted repository, with
 * no server. In the state tests a repository call puts a user, nobody or an error into the
 * authentication stream, and the notifier started on that stream carries it into its flags, its
 * signals and the shared CurrentUser. In the action tests the repository is told beforehand how to
 * answer, and the signals, the last error and the repository's user are read once the work has
 * ended.
 */
#include "switchable_auth_repository.h"

#include "core/errors/app_exception.h"
#include "presentation/state/auth_actions.h"
#include "presentation/state/auth_state_notifier.h"
#include "presentation/state/current_user.h"
#include "presentation/state/last_auth_sign_in_error_notifier.h"

#include "support/run_task.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace qmtest {
namespace {

using qm::kGuestUserId;

// The recorder is connected in SetUp, before a test calls start(), so a transition caused by
// start() itself is caught too.
class AuthStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        QObject::connect(
            &state, &qm::AuthStateNotifier::transitioned,
            [this](const std::optional<qm::UserEntity>& from, const std::optional<qm::UserEntity>& to) {
                // Nobody is written as a dash, so a first sign-in of user-a reads "- > user-a".
                transitions << (from ? from->id() : QStringLiteral("-")) + QStringLiteral(" > ") +
                                   (to ? to->id() : QStringLiteral("-"));
            });
    }

    SwitchableAuthRepository repository;
    qm::CurrentUser currentUser;
    // Declared after the repository and currentUser it is given, because members are built in
    // declaration order.
    qm::AuthStateNotifier state{repository, &currentUser};
    QStringList transitions;
};

TEST_F(AuthStateTest, BeforeTheFirstEventNobodyIsSignedInAndTheStateIsLoading) {
    // Nothing has been put into the stream yet, so start() finds no value to take over; until one
    // comes, the state is loading and guest at once.
    state.start();
    EXPECT_TRUE(state.isLoading());
    EXPECT_FALSE(state.currentUser().has_value());
    EXPECT_TRUE(state.isGuest());
    EXPECT_FALSE(state.isAuthenticated());
    EXPECT_FALSE(currentUser.id().has_value());
}

// Each row: the events in turn, then who is the current user and whether that is a real account.
TEST_F(AuthStateTest, CurrentUserAndFlagsFollowTheStream) {
    enum class Event { userA, guest, signedOut, failure };
    struct Case {
        const char* name;
        QList<Event> events;
        // Empty means that nobody is signed in; the same value is expected from the notifier and
        // from CurrentUser.
        std::optional<QString> expectedUser;
        bool authenticated;
    };
    const QList<Case> cases = {
        {"a signed-in account", {Event::userA}, QStringLiteral("user-a"), true},
        {"the guest user id counts as guest", {Event::guest}, kGuestUserId, false},
        {"sign-out", {Event::userA, Event::signedOut}, std::nullopt, false},
        {"a failure after a sign-in keeps that user",
         {Event::userA, Event::failure},
         QStringLiteral("user-a"),
         true},
        {"a failure before any user leaves nobody", {Event::failure}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets objects of its own in place of the fixture's, so no user or error of an
        // earlier row reaches the next.
        SwitchableAuthRepository repo;
        qm::CurrentUser current;
        qm::AuthStateNotifier notifier(repo, &current);
        notifier.start();
        // The events come after start(), and no event loop is run before the checks below, so the
        // notifier has to take in each one while the repository call is still running.
        for (const Event event : c.events) {
            switch (event) {
            case Event::userA:
                repo.signInUser(QStringLiteral("user-a"));
                break;
            case Event::guest:
                repo.signInUser(kGuestUserId);
                break;
            case Event::signedOut:
                repo.signOutUser();
                break;
            case Event::failure:
                // An error in the stream replaces no user: after userA it leaves user-a
                // authenticated, and as the first event it still ends loading, with nobody signed
                // in.
                repo.failStream(
                    std::make_exception_ptr(qm::NetworkException(QStringLiteral("stream broke"))));
                break;
            }
        }
        const std::optional<qm::UserEntity> user = notifier.currentUser();
        EXPECT_EQ(user ? std::optional<QString>(user->id()) : std::nullopt, c.expectedUser);
        EXPECT_EQ(notifier.isAuthenticated(), c.authenticated);
        // Guest is the exact opposite of authenticated here, so it holds both for the guest id and
        // for nobody.
        EXPECT_EQ(notifier.isGuest(), !c.authenticated);
        EXPECT_FALSE(notifier.isLoading());
        EXPECT_EQ(current.id(), c.expectedUser);
    }
}

TEST_F(AuthStateTest, TokenRefreshOfTheSameUserChangesNoFlagButIsStillATransition) {
    state.start();
    repository.signInUser(QStringLiteral("user-a"));
    // The spy starts after the first sign-in, so its count covers the second event alone.
    QSignalSpy changed(&state, &qm::AuthStateNotifier::changed);
    repository.signInUser(QStringLiteral("user-a"));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(state.isAuthenticated());
    // Both events give a transition although changed stayed silent for the second, so a listener
    // that must notice a refresh needs transitioned.
    EXPECT_EQ(transitions, QStringList({"- > user-a", "user-a > user-a"}));
}

TEST_F(AuthStateTest, TheStateAtStartIsReplayedWithoutAnEarlierUser) {
    // The stream already holds user-a before start(), which has to deliver it as a step from
    // nobody.
    repository.signInUser(QStringLiteral("user-a"));
    state.start();
    EXPECT_EQ(state.userId(), QStringLiteral("user-a"));
    EXPECT_EQ(transitions, QStringList({"- > user-a"}));
}

class AuthActionsTest : public ::testing::Test {
protected:
    SwitchableAuthRepository repository;
    qm::LastAuthSignInErrorNotifier lastError;
    QStringList order;
    // The callback runs ahead of a sign-out and notes who is signed in at that moment, which makes
    // the order visible: it would note "nobody" if the repository had dropped the user first.
    qm::AuthActions actions{repository, &lastError, [this]() -> QCoro::Task<void> {
                                order << QStringLiteral("before sign-out, signed in: ") +
                                             repository.userId.value_or(QStringLiteral("nobody"));
                                co_return;
                            }};
};

// The screens' sign-in: the last error is cleared when an attempt starts, kept for a real failure, never for
// a cancel, and the outcome is signalled.
TEST_F(AuthActionsTest, SignInAttemptsReportTheirOutcome) {
    struct Case {
        const char* name;
        // Null lets the sign-in succeed.
        std::exception_ptr failure;
        std::optional<QString> expectedError;
        const char* expectedSignal;
    };
    // A cancel is told by its type or by its text: the third row is a plain runtime_error, and its
    // wording alone makes it a cancel, whatever the letter case. The last row has the same type
    // without such a word and counts as a failure.
    const QList<Case> cases = {
        {"success", nullptr, std::nullopt, "signedIn"},
        {"cancelled by the user",
         std::make_exception_ptr(qm::SignInCanceledException(QStringLiteral("Google sign-in was canceled"))),
         std::nullopt, "signInCanceled"},
        {"British spelling of a cancel from elsewhere",
         std::make_exception_ptr(std::runtime_error("The user CANCELLED the flow")), std::nullopt,
         "signInCanceled"},
        {"a failed sign-in keeps its message",
         std::make_exception_ptr(qm::NetworkException(QStringLiteral("Google sign-in is unavailable"))),
         QStringLiteral("Google sign-in is unavailable"), "signInFailed"},
        {"a foreign error keeps its text form", std::make_exception_ptr(std::runtime_error("socket closed")),
         QStringLiteral("socket closed"), "signInFailed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The success row leaves user-a signed in, so each row first returns to nobody.
        repository.signOutUser();
        // An old error is planted so that an empty state afterwards proves that the attempt
        // cleared it.
        lastError.set(QStringLiteral("an earlier failure"));
        repository.signInFailure = c.failure;
        QSignalSpy signedIn(&actions, &qm::AuthActions::signedIn);
        QSignalSpy canceled(&actions, &qm::AuthActions::signInCanceled);
        QSignalSpy failed(&actions, &qm::AuthActions::signInFailed);
        ASSERT_TRUE(actions.startGoogleSignIn(true));
        // qWaitFor keeps the event loop turning until the attempt has ended, for at most 5000 ms.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !actions.isBusy(); }, 5000));
        EXPECT_EQ(lastError.state(), c.expectedError);
        // This takes the first spy with a count, so the sum below is needed to show that no second
        // signal fired.
        const QString fired = signedIn.count()   ? "signedIn"
                              : canceled.count() ? "signInCanceled"
                              : failed.count()   ? "signInFailed"
                                                 : "none";
        EXPECT_EQ(fired, QString::fromLatin1(c.expectedSignal));
        EXPECT_EQ(signedIn.count() + canceled.count() + failed.count(), 1);
        // The signal's first argument carries the same text that lastError keeps.
        if (failed.count()) {
            EXPECT_EQ(failed.first().first().toString(), *c.expectedError);
        }
    }
}

TEST_F(AuthActionsTest, TaskOperationsPassTheRepositoryFailureThroughUnchanged) {
    // The repository gives up this error when it throws it, so the Google sign-in further down
    // succeeds without a reset.
    repository.signInFailure =
        std::make_exception_ptr(qm::SignInCanceledException(QStringLiteral("Apple sign-in was canceled")));
    EXPECT_THROW(runTask(actions.signInWithApple()), qm::SignInCanceledException);
    EXPECT_EQ(lastError.state(), std::nullopt); // only the screens' attempts touch it

    repository.signInAs = QStringLiteral("user-b");
    EXPECT_EQ(runTask(actions.signInWithGoogle()).id(), QStringLiteral("user-b"));
    EXPECT_EQ(runTask(actions.getCurrentUser())->id(), QStringLiteral("user-b"));
}

TEST_F(AuthActionsTest, SignOutPushesFirstWhileTheSessionStillHolds) {
    repository.signInUser(QStringLiteral("user-a"));
    QSignalSpy signedOut(&actions, &qm::AuthActions::signedOut);
    ASSERT_TRUE(actions.startSignOut());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !actions.isBusy(); }, 5000));
    EXPECT_EQ(order, QStringList({"before sign-out, signed in: user-a"}));
    EXPECT_FALSE(repository.userId.has_value());
    EXPECT_EQ(signedOut.count(), 1);
}

TEST_F(AuthActionsTest, AFailedRemoteSignOutIsReportedAfterTheLocalSignOut) {
    repository.signInUser(QStringLiteral("user-a"));
    // Unlike signInFailure, this error stays set after it is thrown, which is why the second
    // sign-out at the end fails too.
    repository.signOutFailure =
        std::make_exception_ptr(qm::NetworkException(QStringLiteral("Failed to sign out from Supabase")));
    QSignalSpy failed(&actions, &qm::AuthActions::signOutFailed);
    ASSERT_TRUE(actions.startSignOut());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !actions.isBusy(); }, 5000));
    // Asserted rather than expected, because the next line reads the first recorded signal.
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.first().first().toString(), QStringLiteral("Failed to sign out from Supabase"));
    // The repository drops its user before it throws, so the local session is gone even though the
    // call failed.
    EXPECT_FALSE(repository.userId.has_value());
    EXPECT_THROW(runTask(actions.signOut()), qm::NetworkException);
}

} // namespace
} // namespace qmtest
