// The card of sign-in methods over the application's container, its own account on the fake hosted backend
// and the fake API: the guest's sign-in buttons, linking with the merge offer on a conflict, and signing out
// or removing a login (never the last Google or Apple one).

#include "data/database/app_database.h"

#include "app/database_opener.h"
#include "app/router.h"
#include "app/routes/account_factories.h"
#include "core/errors/app_exception.h"
#include "core/services/identity_service.h"
#include "data/remote/hosted/hosted_auth_client.h"
#include "data/remote/hosted/hosted_client.h"
#include "fakes/scripted_prompter.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/state/auth_actions.h"
#include "presentation/state/auth_migration_observer.h"
#include "presentation/state/current_user.h"
#include "presentation/state/identity_actions.h"
#include "presentation/state/last_auth_sign_in_error_notifier.h"
#include "presentation/state/user_identities.h"
#include "presentation/view_models/account/account_merge_view_model.h"
#include "presentation/view_models/account/linked_methods_view_model.h"
#include "presentation/view_models/account/profile_view_model.h"
#include "scripted_auth_repository.h"
#include "container_teardown.h"
#include "support/container_fixture.h"
#include "support/language_switch.h"
#include "support/run_task.h"
#include "support/wait_for.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using qmtest::runTask;

// Drives the card of logins as the profile page holds it, with the container's own services
// talking to fake servers. SetUp brings the application to its home page; a test then prepares an
// account, signs it in unless it is about a guest, and calls make() for the card. A sign-in or
// link opens an address recorded in platform.launched, approve() plays the browser's return, and
// settle() waits for the action to end before the outcome is read from the card, the prompter, the
// router and the fake's request log. The last test wires the services by hand over a scripted
// repository instead.
const QString kLinkAuthorize = QStringLiteral("/auth/v1/user/identities/authorize");

class LinkedMethodsTest : public ::testing::Test {
protected:
    // The order matters: the overrides are set before the first fx.container() call, so the
    // container is built with the scripted prompter and platform, and the pages are followed
    // before the router starts, so that its first page is already owned by the test. A failed
    // ASSERT here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(fx.listening());
        ASSERT_TRUE(fx.useHostedAccount());
        fx.overrides.prompter = &prompter;
        fx.overrides.platformActions = &platform;
        runTask(fx.container().database()->open());
        fx.container().authMigration().start();
        pages.follow(fx.container().router());
        fx.container().router().start();
        ASSERT_TRUE(reaches(QStringLiteral("/")));
    }

    // The page view models go first because they follow services of the container, which
    // endContainer disposes of.
    void TearDown() override {
        pages.clear();
        qmtest::endContainer(fx);
    }

    // A user of the hosted backend holding exactly these logins (provider, address the provider reports).
    QString accountWith(const QList<std::pair<QString, QString>>& logins) {
        // The list needs at least one entry: the user is created with the first provider, and the
        // API fake gets the same id so that both backends know the account.
        const QString id = fx.hosted->addUser(QStringLiteral("ada@example.com"), logins.at(0).first);
        fx.api.addUser(id, QStringLiteral("ada@example.com"), QStringLiteral("Ada Lovelace"));
        // The first login is made with the user; its address is set like the others'.
        QJsonObject user = fx.hosted->user(id);
        Q_UNUSED(user);
        // Starts at 1 because addUser has already made login 0; starting at 0 would give the
        // account its first provider twice.
        for (qsizetype i = 1; i < logins.size(); ++i)
            fx.hosted->addIdentityWithEmail(id, logins.at(i).first, logins.at(i).second);
        return id;
    }
    // Being signed in is not enough: the migration observer reacts to the new session, and a test
    // that went on before it is idle would mix that work with the card's own.
    bool signInAs(const QString& id) {
        return fx.signInHosted(id) && fx.until([&] { return fx.container().authMigration().isIdle(); });
    }

    // The card as the profile page holds it.
    qm::LinkedMethodsViewModel* make() {
        // The card is reached through the profile view model kept in the fixture. Another make()
        // replaces that profile, so a card pointer from an earlier call must not be used
        // afterwards. The result is null if no profile was made or its logins are of another type.
        profile.reset(qm::AccountViewModels::makeProfile(fx.container(), QString()));
        return profile ? qobject_cast<qm::LinkedMethodsViewModel*>(profile->logins()) : nullptr;
    }
    // Waits for the end of loading and for the row count together, so that an empty list still
    // being loaded does not pass for zero rows. A wrong count shows up as a timeout after 5000 ms.
    bool listed(qm::LinkedMethodsViewModel& vm, int rows) {
        return fx.until([&] { return !vm.loading() && vm.identities().size() == rows; }, 5000);
    }

    // Runs every action the card started to its end, moving the clock on while they wait on it.
    bool settle(qm::LinkedMethodsViewModel& vm) {
        // The task is taken once and then polled; it covers work already running, so settle() has
        // to be called after the action it is meant to wait for.
        QCoro::Task<void> idle = vm.idle();
        return fx.until([&] { return idle.isReady(); }, 5000);
    }

    // The count is the total of launches since the test began, so a second sign-in waits for 2,
    // not 1. It waits on the event loop alone, without fx.until, which would move the clock on
    // under a sign-in that is still waiting for the browser.
    bool opened(int count) {
        return QTest::qWaitFor([&] { return platform.launched.size() == count; }, 5000);
    }
    // The browser comes back to the application with the provider's answer.
    bool approve(int index) {
        // Turns the recorded launch address into the callback address the provider would send
        // back, and feeds it to the auth client. The index counts launches from 0 in the order
        // they were opened.
        return runTask(fx.hostedClient->auth().handleCallback(fx.hosted->approveAuthorize(platform.launched.at(index))));
    }
    bool refuse(int index, const QString& description) {
        return runTask(fx.hostedClient->auth().handleCallback(
            fx.hosted->refuseAuthorize(platform.launched.at(index), QStringLiteral("access_denied"), description)));
    }

    // Reads the id from the server's side, in the order the logins were added. Qt's JSON types
    // answer a missing key or index with an undefined value, so a wrong index yields an empty
    // string instead of a crash.
    QString identityId(const QString& userId, int index) const {
        return fx.hosted->user(userId)
            .value(QStringLiteral("identities"))
            .toArray()
            .at(index)
            .toObject()
            .value(QStringLiteral("identity_id"))
            .toString();
    }
    // Counts logins of every provider, e-mail included, so it can be higher than the number of
    // rows on the card, which lists Google and Apple alone.
    int identityCount(const QString& userId) const {
        return int(fx.hosted->user(userId).value(QStringLiteral("identities")).toArray().size());
    }
    // Counts removal requests for any login, whether or not the server granted them. Beside a
    // check for one exact id it proves that no other login was touched.
    int deletions() const {
        int count = 0;
        for (const qmtest::FakeHostedRequest& request : fx.hosted->requests())
            if (request.method == QLatin1String("DELETE") && request.path.startsWith(QStringLiteral("/auth/v1/user/identities/")))
                ++count;
        return count;
    }

    qm::Router& router() { return fx.container().router(); }
    QString location() { return router().currentLocation(); }
    // Navigation may finish after the action that asked for it, so the location is polled instead
    // of compared at once.
    bool reaches(const QString& where) {
        return fx.until([&] { return location() == where; }, 5000);
    }
    bool signedIn() { return fx.container().signedInUserId().has_value(); }

    // Members are destroyed in reverse order, after TearDown has run. The prompter and platform,
    // whose addresses the overrides hold, are therefore still alive while TearDown disposes of the
    // container.
    qmtest::ContainerFixture fx;
    qmtest::ShownPages pages;
    qmtest::ScriptedPrompter prompter;
    qmtest::ScriptedPlatformActions platform;
    std::unique_ptr<qm::ProfileViewModel> profile;
};

TEST_F(LinkedMethodsTest, AGuestSignsInWithOneProviderWhileTheOtherStaysUsable) {
    const QString userId = accountWith({{QStringLiteral("google"), QString()}});
    // Decides which account the fake hosted backend signs in when a Google authorization is
    // approved.
    fx.hosted->setAuthorizeUser(QStringLiteral("google"), userId);
    auto* vm = make();
    ASSERT_TRUE(vm);
    EXPECT_TRUE(vm->guest());
    // Created after SetUp's first page, so it counts only navigations the sign-in itself would
    // cause.
    QSignalSpy navigations(&router(), &qm::Router::pageRequested);
    vm->signIn(QStringLiteral("google"));
    EXPECT_TRUE(vm->googleBusy());
    EXPECT_FALSE(vm->appleBusy());
    ASSERT_TRUE(opened(1));
    vm->signIn(QStringLiteral("google")); // the pressed button has no action while busy
    // Gives a second launch time to appear; checking the count at once would pass even if the
    // repeated press had started one.
    QTest::qWait(100);
    EXPECT_EQ(platform.launched.size(), 1);
    EXPECT_TRUE(vm->googleBusy());
    ASSERT_TRUE(approve(0));
    ASSERT_TRUE(settle(*vm));
    EXPECT_FALSE(vm->googleBusy());
    EXPECT_FALSE(vm->guest());
    EXPECT_EQ(fx.container().signedInUserId(), userId);
    QTest::qWait(50);
    EXPECT_EQ(navigations.size(), 0); // no navigation: the card rebuilds for the account
    EXPECT_EQ(location(), QStringLiteral("/"));
    EXPECT_TRUE(prompter.snackBars.isEmpty()) << prompter.snackBarTexts().join('|').toStdString();
}

TEST_F(LinkedMethodsTest, AGuestsFailedSignInIsShownAndACancelIsNot) {
    auto* vm = make();
    vm->signIn(QStringLiteral("apple"));
    ASSERT_TRUE(opened(1));
    // No callback is ever delivered for this launch, so settle() can succeed only because the
    // cancel itself ends the sign-in.
    vm->cancelSignIn();
    ASSERT_TRUE(settle(*vm));
    EXPECT_TRUE(prompter.snackBars.isEmpty()) << prompter.snackBarTexts().join('|').toStdString();
    EXPECT_FALSE(fx.container().lastSignInError().hasError());

    vm->signIn(QStringLiteral("google"));
    // The cancelled Apple launch stays in the list, so the Google one is the second launch and has
    // index 1 below.
    ASSERT_TRUE(opened(2));
    // The server refuses the code the browser brought back.
    fx.hosted->scriptError(QStringLiteral("/auth/v1/token"), 400, QStringLiteral("bad_code_verifier"),
                           QStringLiteral("code challenge does not match previously saved code verifier"));
    // The result is not asserted, since the token request is scripted to fail; what counts is the
    // single error message that reaches the person.
    runTask(fx.hostedClient->auth().handleCallback(fx.hosted->approveAuthorize(platform.launched.at(1))));
    ASSERT_TRUE(settle(*vm));
    ASSERT_EQ(prompter.snackBars.size(), 1);
    EXPECT_TRUE(prompter.snackBars.at(0).isError);
    const QString reason = fx.container().lastSignInError().text();
    EXPECT_FALSE(reason.isEmpty());
    // The message is built from the container's last sign-in error, so the expected text is taken
    // from there and not spelled out twice.
    EXPECT_EQ(prompter.snackBars.at(0).text, QStringLiteral("Sign-in failed: ") + reason);
    EXPECT_TRUE(vm->guest());
    EXPECT_FALSE(vm->googleBusy());
}

// The other provider pressed while a sign-in waits replaces it; a wait for the card's actions that began
// before lasts until the replacing sign-in has ended too.
TEST_F(LinkedMethodsTest, AWaitForTheCardOutlastsASignInStartedWhileItWaits) {
    const QString userId = accountWith({{QStringLiteral("google"), QString()}});
    fx.hosted->setAuthorizeUser(QStringLiteral("google"), userId);
    auto* vm = make();
    ASSERT_TRUE(vm);
    vm->signIn(QStringLiteral("google"));
    ASSERT_TRUE(opened(1));
    // The person switches providers twice before the replaced sign-ins have ended; the wait began between.
    vm->signIn(QStringLiteral("apple"));
    // Taken while the Apple sign-in is pending and before the second Google one starts: this is
    // the wait that has to stretch over work begun after it.
    QCoro::Task<void> idle = vm->idle();
    EXPECT_FALSE(idle.isReady());
    vm->signIn(QStringLiteral("google"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // How many launches the quick switches cause is left open: Apple may or may not get as
            // far as the browser, giving Google, Apple, Google or just Google, Google. The size
            // check is needed because the first launch was Google too and would satisfy the
            // provider check on its own.
            return platform.launched.size() >= 2 &&
                   QUrlQuery(platform.launched.last().query()).queryItemValue(QStringLiteral("provider")) ==
                       QStringLiteral("google");
        },
        5000));
    // Leaves the replaced sign-ins time to end. Their end must neither complete the wait nor clear
    // the busy state of the Google sign-in that took over.
    QTest::qWait(200);
    EXPECT_FALSE(idle.isReady());
    EXPECT_TRUE(vm->googleBusy());
    EXPECT_FALSE(vm->appleBusy());

    // The newest launch belongs to the sign-in still waiting; with three launches that is index 2.
    ASSERT_TRUE(approve(int(platform.launched.size()) - 1));
    // Polls the task taken earlier. Calling settle() here would take a new one and prove nothing
    // about the wait that began before.
    ASSERT_TRUE(fx.until([&] { return idle.isReady(); }, 5000));
    EXPECT_FALSE(vm->googleBusy());
    EXPECT_EQ(fx.container().signedInUserId(), userId);
}

TEST_F(LinkedMethodsTest, OnlyGoogleAndAppleLoginsAreListedWithTheirAddresses) {
    // Four logins give two rows: e-mail and GitHub are left out, and Google and Apple keep their
    // order. Google shows the address the user was created with, while Apple was added with an
    // empty one and shows none.
    const QString userId = accountWith({{QStringLiteral("google"), QString()},
                                        {QStringLiteral("email"), QStringLiteral("ada@example.com")},
                                        {QStringLiteral("apple"), QString()},
                                        {QStringLiteral("github"), QStringLiteral("ada@github.example")}});
    ASSERT_TRUE(signInAs(userId));
    auto* vm = make();
    ASSERT_TRUE(listed(*vm, 2));
    const QVariantList rows = vm->identities();
    EXPECT_EQ(rows.at(0).toMap().value("label").toString(), QStringLiteral("Sign-Out Google"));
    EXPECT_EQ(rows.at(0).toMap().value("email").toString(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(rows.at(1).toMap().value("label").toString(), QStringLiteral("Sign-Out Apple"));
    EXPECT_TRUE(rows.at(1).toMap().value("email").toString().isEmpty());
    // Either login may go, because the other Google or Apple one would remain.
    for (const QVariant& row : rows)
        EXPECT_TRUE(row.toMap().value("removable").toBool());
}

TEST_F(LinkedMethodsTest, ALinkReportsTheConnectedProviderAndAFailureInTheErrorColour) {
    const QString userId = accountWith({{QStringLiteral("email"), QString()}});
    ASSERT_TRUE(signInAs(userId));
    auto* vm = make();
    // An e-mail login alone gives no rows although the user is signed in, so both providers are
    // free to be linked.
    ASSERT_TRUE(listed(*vm, 0));
    vm->link(QStringLiteral("apple"));
    EXPECT_TRUE(vm->appleBusy());
    EXPECT_FALSE(vm->googleBusy()); // the other link button stays usable
    ASSERT_TRUE(opened(1));
    ASSERT_TRUE(approve(0));
    ASSERT_TRUE(settle(*vm));
    EXPECT_FALSE(vm->appleBusy());
    EXPECT_EQ(prompter.snackBarTexts(), QStringList{QStringLiteral("Apple connected")});
    // The e-mail login the account began with and the new Apple one.
    EXPECT_EQ(identityCount(userId), 2);

    prompter.snackBars.clear();
    // The failure is scripted on the request that asks for the provider's address, so the link
    // ends before a browser opens. That is why the launch count below is still 1, from the Apple
    // link.
    fx.hosted->scriptError(kLinkAuthorize, 500, QStringLiteral("unexpected_failure"),
                           QStringLiteral("Failed to link identity"));
    vm->link(QStringLiteral("google"));
    ASSERT_TRUE(settle(*vm));
    ASSERT_EQ(prompter.snackBars.size(), 1);
    EXPECT_TRUE(prompter.snackBars.at(0).isError);
    // The wording follows from the status 500; the server's own description is not shown to the
    // person.
    EXPECT_EQ(prompter.snackBars.at(0).text,
              QStringLiteral("Failed to connect: The server could not complete the request (error 500). Please try "
                             "again later."));
    EXPECT_EQ(identityCount(userId), 2);
    EXPECT_EQ(platform.launched.size(), 1);
}

// A provider already linked to the account is not offered for linking again.
TEST_F(LinkedMethodsTest, OnlyAProviderNotLinkedYetIsOfferedForLinking) {
    const QString userId = accountWith({{QStringLiteral("google"), QString()}});
    ASSERT_TRUE(signInAs(userId));
    auto* vm = make();
    ASSERT_TRUE(listed(*vm, 1));
    EXPECT_FALSE(vm->canLinkGoogle());
    EXPECT_TRUE(vm->canLinkApple());
    // Calls the action directly, as if a button existed for it. The card must ignore it: no busy
    // state, no request and no message.
    vm->link(QStringLiteral("google"));
    EXPECT_FALSE(vm->googleBusy());
    ASSERT_TRUE(settle(*vm));
    QTest::qWait(50);
    EXPECT_EQ(fx.hosted->requestCount(QStringLiteral("GET"), kLinkAuthorize), 0);
    EXPECT_TRUE(prompter.snackBars.isEmpty());
}

TEST_F(LinkedMethodsTest, ALoginOfAnotherAccountOffersTheMergeAndOnlyMergeLeadsOn) {
    const QString userId = accountWith({{QStringLiteral("google"), QString()}});
    ASSERT_TRUE(signInAs(userId));
    auto* vm = make();
    ASSERT_TRUE(listed(*vm, 1));
    // Runs the same conflict twice on one card, first declined and then accepted, so the second
    // round also shows that a declined offer leaves the card usable. The error is scripted afresh
    // in each round, before the link is pressed.
    for (const bool merge : {false, true}) {
        // The server says the provider's login belongs to another account.
        fx.hosted->scriptError(kLinkAuthorize, 422, QStringLiteral("identity_already_exists"),
                               QStringLiteral("Identity is already linked to another user"));
        prompter.confirmAnswers.push_back(merge);
        vm->link(QStringLiteral("apple"));
        ASSERT_TRUE(settle(*vm));
        if (!merge) {
            // Waits a little so that a navigation wrongly started by the declined offer would show
            // in the location.
            QTest::qWait(50);
            EXPECT_EQ(location(), QStringLiteral("/"));
        }
    }
    ASSERT_EQ(prompter.confirms.size(), 2);
    const qm::ConfirmRequest& asked = prompter.confirms.at(0);
    EXPECT_EQ(asked.title, QStringLiteral("Account already exists"));
    EXPECT_TRUE(asked.message.startsWith(
        QStringLiteral("Your Apple account is already linked to a separate Quillmere profile.")))
        << asked.message.toStdString();
    EXPECT_EQ(asked.confirmLabel, QStringLiteral("Merge accounts"));
    EXPECT_EQ(asked.cancelLabel, QStringLiteral("Cancel"));
    EXPECT_TRUE(reaches(QStringLiteral("/profile/account-link"))) << location().toStdString();
    // The merge page lies on top of the page before it, so the person can go back.
    EXPECT_TRUE(router().canPop());
    // The merge page the router shows, built by its route from the navigation's provider.
    auto* page = qobject_cast<qm::AccountMergeViewModel*>(pages.last());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->providerLabel(), QStringLiteral("Apple"));
    EXPECT_TRUE(prompter.snackBars.isEmpty()) << prompter.snackBarTexts().join('|').toStdString();
    // Accepting the offer only opens the merge page; nothing has been linked to the account yet.
    EXPECT_EQ(identityCount(userId), 1);
}

TEST_F(LinkedMethodsTest, TheOnlyLoginSignsOutAfterAskingAndGoesHome) {
    const QString userId = accountWith({{QStringLiteral("google"), QString()}});
    ASSERT_TRUE(signInAs(userId));
    // SetUp leaves the application at the home page, where a return home could not be seen, so the
    // test moves away first.
    router().go(QStringLiteral("/settings"));
    ASSERT_TRUE(reaches(QStringLiteral("/settings")));
    auto* vm = make();
    ASSERT_TRUE(listed(*vm, 1));
    // The declined round comes first: the user stays signed in and no logout is sent, so the
    // single logout counted later belongs to the second round.
    prompter.confirmAnswers.push_back(false);
    vm->signOutIdentity(0);
    ASSERT_TRUE(settle(*vm));
    EXPECT_TRUE(signedIn());
    EXPECT_EQ(fx.hosted->requestCount(QStringLiteral("POST"), QStringLiteral("/auth/v1/logout")), 0);

    prompter.confirmAnswers.push_back(true);
    vm->signOutIdentity(0);
    ASSERT_TRUE(settle(*vm));
    ASSERT_EQ(prompter.confirms.size(), 2);
    EXPECT_EQ(prompter.confirms.at(1).title, QStringLiteral("Sign Out"));
    EXPECT_EQ(prompter.confirms.at(1).message, QStringLiteral("Are you sure you want to sign out?"));
    EXPECT_FALSE(signedIn());
    EXPECT_EQ(fx.hosted->requestCount(QStringLiteral("POST"), QStringLiteral("/auth/v1/logout")), 1);
    // The account's sole login is signed out, not removed: one logout, no deletion, and the server
    // still holds the login for the next sign-in.
    EXPECT_EQ(deletions(), 0);
    EXPECT_EQ(identityCount(userId), 1);
    EXPECT_TRUE(reaches(QStringLiteral("/"))) << location().toStdString();
}

TEST_F(LinkedMethodsTest, OneOfTwoLoginsIsRemovedAfterAskingAndTheListReloads) {
    const QString userId = accountWith({{QStringLiteral("google"), QString()}, {QStringLiteral("apple"), QString()}});
    ASSERT_TRUE(signInAs(userId));
    // Read before the removal, because afterwards index 0 would name the Apple login.
    const QString google = identityId(userId, 0);
    auto* vm = make();
    ASSERT_TRUE(listed(*vm, 2));
    prompter.confirmAnswers.push_back(true);
    vm->signOutIdentity(0);
    ASSERT_TRUE(settle(*vm));
    ASSERT_EQ(prompter.confirms.size(), 1);
    EXPECT_EQ(prompter.confirms.at(0).title, QStringLiteral("Remove sign-in method?"));
    EXPECT_EQ(prompter.confirms.at(0).message, QStringLiteral("Remove Google (ada@example.com) from your account?"));
    EXPECT_TRUE(prompter.confirms.at(0).destructive);
    EXPECT_EQ(fx.hosted->requestCount(QStringLiteral("DELETE"), QStringLiteral("/auth/v1/user/identities/") + google), 1);
    EXPECT_EQ(deletions(), 1);
    EXPECT_EQ(identityCount(userId), 1);
    EXPECT_EQ(prompter.snackBarTexts(), QStringList{QStringLiteral("Google (ada@example.com) removed")});
    // The row count drops from 2 to 1 only once the list has been loaded again, so the rows are
    // read after this wait.
    ASSERT_TRUE(listed(*vm, 1));
    // Apple is now the account's only login of any kind, so its row offers signing out again. With
    // an e-mail login beside it the row would carry the bare provider name and no action, as the
    // test of the last login shows.
    EXPECT_EQ(vm->identities().at(0).toMap().value("label").toString(), QStringLiteral("Sign-Out Apple"));
    EXPECT_TRUE(signedIn());
}

TEST_F(LinkedMethodsTest, AFailedRemovalIsShownAndTheLoginStays) {
    const QString userId = accountWith({{QStringLiteral("google"), QString()}, {QStringLiteral("apple"), QString()}});
    ASSERT_TRUE(signInAs(userId));
    // The error is bound to the path of the Apple login, index 1, the same row that is pressed
    // below. Removing the Google login would not meet it.
    fx.hosted->scriptError(QStringLiteral("/auth/v1/user/identities/") + identityId(userId, 1), 500,
                           QStringLiteral("unexpected_failure"), QStringLiteral("Failed to unlink identity"));
    auto* vm = make();
    ASSERT_TRUE(listed(*vm, 2));
    prompter.confirmAnswers.push_back(true);
    vm->signOutIdentity(1);
    ASSERT_TRUE(settle(*vm));
    ASSERT_EQ(prompter.snackBars.size(), 1);
    EXPECT_TRUE(prompter.snackBars.at(0).isError);
    EXPECT_EQ(prompter.snackBars.at(0).text,
              QStringLiteral("Failed to remove: The server could not complete the request (error 500). Please try "
                             "again later."));
    // A refused removal leaves the rows as they were; the failure is told in a message and not in
    // the list.
    EXPECT_EQ(vm->identities().size(), 2);
    EXPECT_EQ(identityCount(userId), 2);
}

TEST_F(LinkedMethodsTest, TheLastGoogleOrAppleLoginIsNeverRemovedAndTheUserIsToldWhy) {
    // An e-mail login beside it does not count: this application offers only Google and Apple.
    const QString userId =
        accountWith({{QStringLiteral("google"), QString()}, {QStringLiteral("email"), QStringLiteral("ada@example.com")}});
    ASSERT_TRUE(signInAs(userId));
    auto* vm = make();
    ASSERT_TRUE(listed(*vm, 1));
    // The card shows the login with no action: nothing it offers would be refused.
    const QVariantMap row = vm->identities().at(0).toMap();
    // The account has two logins but one row. Signing out is offered when the login is the
    // account's only one, removal when another Google or Apple login remains; here neither holds,
    // so the row has no action.
    EXPECT_FALSE(row.value("removable").toBool());
    EXPECT_EQ(row.value("label").toString(), QStringLiteral("Google"));
    // A press that reaches it all the same (the list changed under it) is refused with the reason.
    vm->signOutIdentity(0);
    ASSERT_TRUE(settle(*vm));
    // The refusal comes before any question, so the person is not asked to confirm something that
    // cannot happen.
    EXPECT_TRUE(prompter.confirms.isEmpty());
    // Leaves time for a stray request to reach the server before the counts are read.
    QTest::qWait(50);
    EXPECT_EQ(deletions(), 0);
    EXPECT_TRUE(signedIn());
    EXPECT_EQ(fx.hosted->requestCount(QStringLiteral("POST"), QStringLiteral("/auth/v1/logout")), 0);
    ASSERT_EQ(prompter.snackBars.size(), 1);
    EXPECT_EQ(prompter.snackBars.at(0).text,
              QStringLiteral("Google is the last Google or Apple sign-in of this account and cannot be removed. "
                             "Link another one first."));
}

TEST_F(LinkedMethodsTest, TheListedLoginsAreWordedAgainWhenTheInterfaceLanguageChanges) {
    const QString userId = accountWith({{QStringLiteral("google"), QString()},
                                        {QStringLiteral("email"), QStringLiteral("ada@example.com")},
                                        {QStringLiteral("apple"), QString()}});
    ASSERT_TRUE(signInAs(userId));
    auto* vm = make();
    ASSERT_TRUE(listed(*vm, 2));
    qmtest::InterfaceLanguage language;
    // The helper returns the values of the properties it was given, in a list; the first is the
    // card's rows.
    const QVariantList rows = qmtest::expectWordedAgain(*vm, {"identities"}, language).at(0).toList();
    ASSERT_EQ(rows.size(), 2);
    // The expected label comes from the texts of the language in force now, so the check holds
    // whichever language the helper switched to.
    EXPECT_EQ(rows.at(0).toMap().value("label").toString(), qm::L10n::instance().current().profileSignOutGoogle());
}

// The application's own account lists the logins from its session and never fails to: the error row and
// its retry are shown here over an account whose list fails once.
TEST(LinkedMethodsListFailure, AFailedListShowsTheErrorRowAndRetryLoadsAgain) {
    // Shared because the identity service takes it as a shared pointer, while AuthActions works on
    // the same object by reference.
    auto repo = std::make_shared<qmtest::ScriptedAuthRepository>();
    // Captured by reference, so changing it later alters what the next call of the scripted list
    // does.
    bool fail = true;
    repo->identities = [&]() -> QCoro::Task<QList<qm::AppUserIdentity>> {
        // The lambda is a coroutine because of its co_return, so the exception is kept in the task
        // and reaches whoever awaits the list, as a failed request would.
        if (fail)
            throw qm::NetworkException(QStringLiteral("offline"));
        co_return QList<qm::AppUserIdentity>{qmtest::identity(QStringLiteral("i1"), QStringLiteral("google"))};
    };
    // From here each object is built on those above it and the view model comes last. Locals are
    // destroyed in reverse, so the view model goes before the services it points to; keep this
    // order when adding one.
    qm::LastAuthSignInErrorNotifier lastError;
    qm::AuthActions actions{*repo, &lastError};
    qm::CurrentUser user;
    qm::IdentityService service{repo};
    qm::UserIdentities identities{service, user};
    qm::IdentityActions identityActions{service, identities};
    qmtest::ScriptedPrompter prompter;
    qmtest::ScriptedPlatformActions platform;
    qm::LinkedMethodsViewModel::Services services;
    services.signIn.auth = &actions;
    services.signIn.lastError = &lastError;
    services.signIn.isAuthenticated = [&user] { return user.isAuthenticated(); };
    services.identityActions = &identityActions;
    services.identities = &identities;
    services.currentUser = &user;
    // The user is set before the view model is made, so the card starts out for a signed-in
    // account and loads its logins.
    user.setId(QStringLiteral("user-1"));
    qm::LinkedMethodsViewModel vm(prompter, platform, std::move(services));
    ASSERT_TRUE(qmtest::waitFor([&] { return vm.loadFailed(); }));
    // The flag has to change before retry(), or the new attempt would fail like the first.
    fail = false;
    vm.retry();
    // Both conditions are needed: the failure may be cleared as soon as the retry starts, while
    // the rows arrive only when loading has ended.
    ASSERT_TRUE(qmtest::waitFor([&] { return !vm.loadFailed() && !vm.loading(); }));
    EXPECT_EQ(vm.identities().size(), 1);
}

} // namespace
