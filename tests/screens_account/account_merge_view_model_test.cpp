// The merge pages over the application's container, its own account on the fake hosted backend and the fake
// API's account-link tickets: the start and its sign-out, the progress figures, the end states, retry and
// cancel, and where the pages lead on the application's router.

#include "data/database/app_database.h"

#include "app/database_opener.h"
#include "app/router.h"
#include "app/routes/account_factories.h"
#include "core/services/secure_storage_service.h"
#include "data/remote/hosted/hosted_client.h"
#include "domain/entities/app_oauth_provider.h"
#include "fakes/scripted_prompter.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/state/account_merge_controller.h"
#include "presentation/state/auth_migration_observer.h"
#include "presentation/view_models/account/account_merge_view_model.h"
#include "container_teardown.h"
#include "support/container_fixture.h"
#include "support/run_task.h"

#include <QJsonObject>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using qm::AccountMergeViewModel;
using qmtest::FakeApiBackend;
using qmtest::runTask;

// Drives the merge pages' view models against a running container and checks what a user would
// see, what the fake API was asked and where the router ended up. The fixture signs a hosted user
// in and waits for the start page. A test then makes a view model for one page, while the
// container's merge controller holds the ticket and the stage. Controller and pages share that
// state, so a test can start a merge on the controller and read it from the page. A ticket has to
// be initiated before it is executed, and scripted answers are set before the execution that
// consumes them.
const QString kCreateTicket = FakeApiBackend::key("POST", QStringLiteral("/account-link/tickets"));
const QString kExecuteTicket = FakeApiBackend::key("POST", QStringLiteral("/account-link/tickets/{id}/execute"));

// Builds one answer of a ticket that is still being executed. A total of 0 stands for a server
// that has not counted the steps yet, which the page must not turn into a fraction.
QJsonObject running(int done, int total, const QString& phase = QStringLiteral("links")) {
    return QJsonObject{{"status", "running"}, {"phase", phase}, {"done", done}, {"total", total}};
}

class AccountMergeViewModelTest : public ::testing::Test {
protected:
    // The order matters: the overrides are filled in before the first call to fx.container(), and
    // the pages follow the router before it starts, so that its first page is not missed. A failed
    // ASSERT here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(fx.listening());
        ASSERT_TRUE(fx.useHostedAccount());
        fx.overrides.prompter = &prompter;
        fx.overrides.platformActions = &platform;
        userId = fx.addHostedUser(QStringLiteral("ada@example.com"), QStringLiteral("Ada Lovelace"));
        runTask(fx.container().database()->open());
        fx.container().authMigration().start();
        pages.follow(fx.container().router());
        fx.container().router().start();
        ASSERT_TRUE(fx.signInHosted(userId));
        // Signing in sets off the migration observer's own work. Waiting until it is idle keeps
        // that work from mixing with the requests, snack bars and navigations a test counts.
        ASSERT_TRUE(fx.until([&] { return fx.container().authMigration().isIdle(); }));
        ASSERT_TRUE(reaches(QStringLiteral("/")));
    }

    // The shown pages are let go before the container they were built from is ended.
    void TearDown() override {
        pages.clear();
        qmtest::endContainer(fx);
    }

    // The factory returns a bare pointer, and the caller becomes its owner here. Letting go of the
    // result is how a test closes a page.
    std::unique_ptr<AccountMergeViewModel> make(AccountMergeViewModel::Page page,
                                                QString provider = QStringLiteral("apple")) {
        return std::unique_ptr<AccountMergeViewModel>(
            qm::AccountViewModels::makeMerge(fx.container(), page, provider));
    }

    qm::AccountMergeController& merge() { return fx.container().accountMerge(); }
    qm::Router& router() { return fx.container().router(); }
    QString location() { return router().currentLocation(); }
    // Gives the answer back instead of asserting, so that a caller can choose between EXPECT and
    // ASSERT and add the location it got stuck at.
    bool reaches(const QString& where) {
        return fx.until([&] { return location() == where; }, 5000);
    }
    // An ASSERT leaves only the function it stands in. When the wait runs out, the failure is
    // recorded but the calling test goes on to its next line.
    void until(const std::function<bool()>& done) { ASSERT_TRUE(fx.until(done, 10000)); }
    bool signedIn() { return fx.container().signedInUserId().has_value(); }
    // A missing key reads as an empty string here, so a test that must tell a removed key from an
    // empty one asks values().contains() instead.
    QString stored(const QString& key) const { return fx.storage->values().value(key); }

    // Members are destroyed in reverse order, so the prompter and the platform go before fx, whose
    // overrides hold pointers to them. That is why TearDown ends the container explicitly while
    // both still exist.
    qmtest::ContainerFixture fx;
    qmtest::ShownPages pages;
    qmtest::ScriptedPrompter prompter;
    qmtest::ScriptedPlatformActions platform;
    QString userId;
};

TEST_F(AccountMergeViewModelTest, TheProviderNamesItsLabelAndAnyOtherIsUnknown) {
    EXPECT_EQ(make(AccountMergeViewModel::Page::info, QStringLiteral("google"))->providerLabel(), QStringLiteral("Google"));
    EXPECT_EQ(make(AccountMergeViewModel::Page::info, QStringLiteral("apple"))->providerLabel(), QStringLiteral("Apple"));
    EXPECT_EQ(make(AccountMergeViewModel::Page::info, QStringLiteral("github"))->providerLabel(), QStringLiteral("Unknown"));
}

TEST_F(AccountMergeViewModelTest, ContinueStartsOneMergeThenSignsOutEvenWhenThePageClosed) {
    auto vm = make(AccountMergeViewModel::Page::info);
    ASSERT_TRUE(vm);
    vm->continueMerge();
    vm->continueMerge(); // a quick second press starts nothing more
    // No event loop has run between the presses and this line, so the request cannot have been
    // answered yet and the page still counts as starting.
    EXPECT_TRUE(vm->starting());
    vm.reset(); // the page goes away while the ticket is requested
    // The sign-out comes last in the sequence, so once it is seen the ticket has been created and
    // its keys stored, and the checks below need no waits of their own.
    until([&] { return !signedIn(); });
    EXPECT_EQ(fx.api.callCount(kCreateTicket), 1);
    // The stage is read from the controller because the view model is gone. The merge has to
    // outlive the page that began it, as the user must now sign in to the other account.
    EXPECT_EQ(merge().state().stage, qm::AccountMergeStage::awaitingSecondarySignIn);
    EXPECT_EQ(stored(qm::SecureStorageKeys::mergePendingLinkProvider), QStringLiteral("apple"));
    EXPECT_FALSE(stored(qm::SecureStorageKeys::mergeTicketId).isEmpty());
    // The hosted session ended too.
    EXPECT_FALSE(fx.hostedClient->currentSession().has_value());
    EXPECT_TRUE(prompter.snackBars.isEmpty()) << prompter.snackBarTexts().join('|').toStdString();
}

TEST_F(AccountMergeViewModelTest, ARefusedStartSaysWhyAndLetsTheUserPressContinueAgain) {
    fx.api.setTicketCreateError(QStringLiteral("merge_disabled"));
    auto vm = make(AccountMergeViewModel::Page::info);
    vm->continueMerge();
    until([&] { return !vm->starting(); });
    // Something that must not happen cannot be waited for. The short pause gives a late sign-out
    // or a second snack bar the chance to show up before the checks.
    QTest::qWait(50);
    EXPECT_TRUE(signedIn());
    ASSERT_EQ(prompter.snackBars.size(), 1);
    EXPECT_TRUE(prompter.snackBars.at(0).isError);
    EXPECT_EQ(prompter.snackBars.at(0).text,
              QStringLiteral("Could not start the merge: Merging accounts is not available right now."));

    // With the error cleared the same view model is used again, which shows that a refusal leaves
    // it ready for another press. The two calls counted below are the refused one and the accepted
    // one.
    fx.api.setTicketCreateError(std::nullopt);
    vm->continueMerge();
    until([&] { return !signedIn(); });
    EXPECT_EQ(fx.api.callCount(kCreateTicket), 2);
}

TEST_F(AccountMergeViewModelTest, TheProgressShowsStepsAndAFractionOnlyWithATotal) {
    // Initiating on the controller creates the ticket without the sign-out that the info page
    // adds, so the test can go straight on to the execution.
    runTask(merge().initiate(qm::AppOAuthProvider::apple));
    // The first answer has no total, giving a fraction of -1 and no step text. The next two both
    // report 3 of 8, that is 3 / 8 = 0.375. Their phases differ, but "moving links" and the
    // default "links" lead to the same sentence, so the checks hold whichever of the two was read
    // last.
    fx.api.scriptTicketExecution({running(0, 0), running(3, 8, QStringLiteral("moving links")), running(3, 8)});
    auto vm = make(AccountMergeViewModel::Page::progress);
    (void)merge().executeTicket();
    until([&] { return vm->stage() == QStringLiteral("executing"); });
    EXPECT_FALSE(vm->backAllowed());
    EXPECT_EQ(vm->fraction(), -1.0);
    EXPECT_TRUE(vm->stepText().isEmpty());
    until([&] { return vm->total() == 8; });
    EXPECT_EQ(vm->stepText(), QStringLiteral("Step 3 of 8"));
    EXPECT_DOUBLE_EQ(vm->fraction(), 0.375);
    EXPECT_EQ(vm->phase(), QStringLiteral("Moving links…")); // the server's label is not shown
    (void)merge().cancel();
}

TEST_F(AccountMergeViewModelTest, AMergeDoneShowsThePendingHintOnlyWhenAProviderWaitedToBeLinked) {
    // The stored provider alone decides the hint, so no merge is run in this loop. Each round
    // makes a new view model after the key is written or removed, and lets its pending step finish
    // before the hint is read.
    for (const bool pending : {true, false}) {
        SCOPED_TRACE(pending);
        if (pending)
            runTask(fx.storage->write(qm::SecureStorageKeys::mergePendingLinkProvider, QStringLiteral("apple")));
        else
            runTask(fx.storage->remove(qm::SecureStorageKeys::mergePendingLinkProvider));
        auto vm = make(AccountMergeViewModel::Page::progress);
        runTask(vm->stepFinished());
        EXPECT_EQ(vm->pendingLinkHint(), pending);
    }
    // No execution is scripted here, so the fake's own default answers carry the ticket through to
    // done.
    runTask(merge().initiate(qm::AppOAuthProvider::apple));
    auto vm = make(AccountMergeViewModel::Page::progress);
    (void)merge().executeTicket();
    until([&] { return vm->stage() == QStringLiteral("done"); });
    EXPECT_TRUE(vm->backAllowed());
    vm->finish();
    EXPECT_TRUE(reaches(QStringLiteral("/profile"))) << location().toStdString();
    // Finishing must leave no merge page underneath the profile that the user could go back to.
    EXPECT_FALSE(router().canPop());
}

TEST_F(AccountMergeViewModelTest, AFailedMergeIsRetriedWithTheSameTicket) {
    runTask(merge().initiate(qm::AppOAuthProvider::google));
    const QString ticket = stored(qm::SecureStorageKeys::mergeTicketId);
    ASSERT_FALSE(ticket.isEmpty());
    // The server's error text is given so that the check below can show it is not passed on: the
    // page uses its own sentence.
    fx.api.scriptTicketExecution({QJsonObject{{"status", "failed"}, {"error_message", "Team limit reached"}}});
    auto vm = make(AccountMergeViewModel::Page::progress);
    (void)merge().executeTicket();
    until([&] { return vm->stage() == QStringLiteral("failed"); });
    EXPECT_EQ(vm->errorMessage(), QStringLiteral("The merge failed on the server. Please try again or contact "
                                                 "support if this persists."));

    fx.api.scriptTicketExecution({QJsonObject{{"status", "merged"}, {"done", 1}, {"total", 1}}});
    vm->retry();
    until([&] { return vm->stage() == QStringLiteral("done"); });
    // Both executions must name the stored ticket in their path, and the count of created tickets
    // stays at 1: a retry runs the existing ticket again and does not ask for a new one.
    const QList<qmtest::FakeLoggedRequest> executions = fx.api.requestsTo(kExecuteTicket);
    ASSERT_EQ(executions.size(), 2);
    EXPECT_EQ(executions.at(0).path, executions.at(1).path);
    EXPECT_TRUE(executions.at(1).path.contains(ticket)) << executions.at(1).path.toStdString();
    EXPECT_EQ(fx.api.callCount(kCreateTicket), 1);
}

// Every way the start of a merge fails is a sentence of the catalogue after the page's own words.
TEST_F(AccountMergeViewModelTest, EveryRefusedStartReadsInTheInterfaceLanguage) {
    // The language belongs to the one shared L10n instance, so it is set before the catalogue is
    // taken and outlasts this test unless it is put back at the end.
    qm::L10n::instance().setLocale(QLocale(QStringLiteral("de")));
    const qm::AppLocalizations& german = qm::L10n::instance().current();
    // The first three cases are refused with an error code. The last has no code but an HTTP
    // status, so its reason is the general server sentence with 503 filled in.
    const struct {
        std::optional<QString> code;
        std::optional<int> status;
        QString reason;
    } cases[] = {
        {QStringLiteral("merge_disabled"), {}, german.errorMergeDisabled()},
        {QStringLiteral("merge_already_in_flight"), {}, german.errorMergeBusy()},
        {QStringLiteral("recent_auth_required"), {}, german.errorRecentSignIn()},
        {{}, 503, german.errorServerStatus(QStringLiteral("503"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        // Emptied for each case because the whole list is compared below, which also proves that
        // exactly one message was shown.
        prompter.snackBars.clear();
        // In the last case the code is empty, which clears the error left by the case before, so
        // that the scripted 503 is what the request meets.
        fx.api.setTicketCreateError(c.code);
        if (c.status)
            fx.api.scriptFaults(kCreateTicket, {qmtest::FakeFault::status(*c.status)});
        auto vm = make(AccountMergeViewModel::Page::info);
        vm->continueMerge();
        until([&] { return !vm->starting(); });
        EXPECT_EQ(prompter.snackBarTexts(), QStringList{german.accountLinkInfoStartFailed(c.reason)});
        EXPECT_TRUE(signedIn());
    }
    fx.api.setTicketCreateError(std::nullopt);
    // Later tests compare with English sentences and would fail if German were still set.
    qm::L10n::instance().setLocale(QLocale(QStringLiteral("en")));
}

// The progress names the running step with a sentence of the catalogue, whatever words the server uses.
TEST(AccountMergePhase, TheServersStepReadsAsASentenceOfTheCatalogue) {
    // The pairs show that a keyword inside the server's text is enough: "links" and "Moving links
    // into your library" give one sentence, and "copy_tags" is recognised by its tags. An empty
    // phase stays empty, while "finalize" gets the general sentence about combining accounts.
    const struct {
        const char* server;
        const char* shown;
    } cases[] = {
        {"", ""},
        {"links", "Moving links…"},
        {"Moving links into your library", "Moving links…"},
        {"copy_tags", "Moving tags…"},
        {"categories", "Moving categories…"},
        {"media_objects", "Moving files…"},
        {"team_memberships", "Moving teams and memberships…"},
        {"finalize", "Combining your accounts…"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AccountMergeViewModel::phaseSentence(QString::fromUtf8(c.server)), QString::fromUtf8(c.shown))
            << c.server;
}

TEST_F(AccountMergeViewModelTest, TryAgainWithoutATicketShowsTheFailedViewWithAMessage) {
    auto vm = make(AccountMergeViewModel::Page::progress);
    vm->retry();
    // Checked without a wait: with no ticket stored, retry() must fail at once and not pass
    // through an executing stage.
    EXPECT_EQ(vm->stage(), QStringLiteral("failed"));
    EXPECT_EQ(vm->errorMessage(),
              QStringLiteral("There is no merge to try again. Start the merge again from your profile."));
    // Leaves time for a request that was wrongly sent to reach the fake before the calls are
    // counted.
    QTest::qWait(50);
    EXPECT_EQ(fx.api.callCount(kExecuteTicket), 0);
}

TEST_F(AccountMergeViewModelTest, AMergeRunningPastItsDeadlineEndsAsFailed) {
    runTask(merge().initiate(qm::AppOAuthProvider::google));
    fx.api.scriptTicketExecution({running(1, 4)});
    auto vm = make(AccountMergeViewModel::Page::progress);
    (void)merge().executeTicket();
    // Waits until something is pending on the fake clock as well. Advancing it earlier would move
    // the time on with no wait there to wake.
    until([&] { return vm->stage() == QStringLiteral("executing") && fx.clock.pendingCount() > 0; });
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The clock moves 5 seconds at a time, and only while something waits on it. In between,
        // qWaitFor runs the event loop so that requests can be answered, and the deadline passes
        // in fake time well within the 20 real seconds allowed.
        if (fx.clock.pendingCount() > 0)
            fx.clock.advance(5s);
        return vm->stage() == QStringLiteral("failed");
    }, 20000));
    EXPECT_FALSE(vm->errorMessage().isEmpty());
    EXPECT_TRUE(vm->backAllowed());
}

TEST_F(AccountMergeViewModelTest, CancelStopsTheMergeAndTheProgressPageGoesToTheProfile) {
    runTask(merge().initiate(qm::AppOAuthProvider::google));
    ASSERT_FALSE(stored(qm::SecureStorageKeys::mergeTicketId).isEmpty());
    fx.api.scriptTicketExecution({QJsonObject{{"status", "failed"}}});
    auto vm = make(AccountMergeViewModel::Page::progress);
    (void)merge().executeTicket();
    until([&] { return vm->stage() == QStringLiteral("failed"); });
    // The spy is set up after the merge has failed, so it counts only what stopping the merge
    // causes.
    QSignalSpy navigations(&router(), &qm::Router::pageRequested);
    vm->stopMerge();
    EXPECT_TRUE(reaches(QStringLiteral("/profile"))) << location().toStdString();
    // The page may reach the profile before the cancelling has finished, so the stage is waited
    // for separately before the stored keys are checked.
    until([&] { return merge().state().stage == qm::AccountMergeStage::cancelled; });
    QTest::qWait(50);
    // The press itself and the change to the cancelled stage could each lead to the profile.
    // Together they must produce a single page request.
    EXPECT_EQ(navigations.size(), 1) << "one navigation only";
    EXPECT_EQ(location(), QStringLiteral("/profile"));
    // The merge's keys are gone; the account's session stays.
    for (const QString& key : {qm::SecureStorageKeys::mergeTicketId, qm::SecureStorageKeys::mergePendingLinkProvider})
        EXPECT_FALSE(fx.storage->values().contains(key)) << key.toStdString();
    EXPECT_TRUE(signedIn());
}

TEST_F(AccountMergeViewModelTest, ATicketThatExpiredOnTheServerLeavesForTheProfile) {
    runTask(merge().initiate(qm::AppOAuthProvider::google));
    fx.api.scriptTicketExecution({QJsonObject{{"status", "expired"}}});
    auto vm = make(AccountMergeViewModel::Page::progress);
    // Set up before the execution starts, because the page leaves by itself as soon as the expired
    // answer is read, with no press to wait for. The view model is not called again but has to
    // stay alive to react.
    QSignalSpy navigations(&router(), &qm::Router::pageRequested);
    (void)merge().executeTicket();
    EXPECT_TRUE(reaches(QStringLiteral("/profile"))) << location().toStdString();
    QTest::qWait(50);
    EXPECT_EQ(navigations.size(), 1);
}

TEST_F(AccountMergeViewModelTest, TheWaitingPageGoesBackOrToTheProfile) {
    auto vm = make(AccountMergeViewModel::Page::confirm);
    // Nothing to go back to: the profile.
    vm->back();
    ASSERT_TRUE(reaches(QStringLiteral("/profile"))) << location().toStdString();
    EXPECT_FALSE(router().canPop());
    // Opened over another page: back to it.
    router().go(QStringLiteral("/settings"));
    ASSERT_TRUE(reaches(QStringLiteral("/settings")));
    // go() left the settings as the sole page, and push() lays the profile over it. Going back
    // therefore has one page to return to, and afterwards canPop() is false again.
    router().push(QStringLiteral("/profile"));
    ASSERT_TRUE(reaches(QStringLiteral("/profile")));
    // The page's view model is made with the page it belongs to, the one on top.
    auto over = make(AccountMergeViewModel::Page::confirm);
    over->back();
    EXPECT_TRUE(reaches(QStringLiteral("/settings"))) << location().toStdString();
    EXPECT_FALSE(router().canPop());
}

} // namespace
