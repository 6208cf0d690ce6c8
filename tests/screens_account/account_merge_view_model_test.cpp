// The merge pages over the application's merge flow and the fake API's account-link tickets: the start and
// its sign-out, the progress figures, the end states, retry and cancel.

#include "core/errors/app_exception.h"
#include "core/services/identity_service.h"
#include "data/remote/mobile_account_link_remote_source_impl.h"
#include "fakes/in_memory_secure_storage.h"
#include "fakes/scripted_prompter.h"
#include "presentation/state/account_merge_controller.h"
#include "presentation/state/auth_actions.h"
#include "presentation/view_models/account/account_merge_view_model.h"
#include "recording_navigator.h"
#include "remote_teams/remote_fixture.h"
#include "scripted_auth_repository.h"

#include <QCoreApplication>
#include <QJsonObject>

namespace {

using namespace std::chrono_literals;
using qm::AccountMergeViewModel;

QJsonObject running(int done, int total, const QString& phase = QStringLiteral("links")) {
    return QJsonObject{{"status", "running"}, {"phase", phase}, {"done", done}, {"total", total}};
}

class AccountMergeViewModelTest : public qmtest::RemoteSourceTest {
protected:
    void SetUp() override {
        RemoteSourceTest::SetUp();
        remote = std::make_unique<qm::MobileAccountLinkRemoteSourceImpl>(*client, clock);
        identities = std::make_unique<qm::IdentityService>(repo);
        merge = std::make_unique<qm::AccountMergeController>(*remote, *storage, *identities, clock, [] {});
        repo->signIn(qmtest::ScriptedAuthRepository::user(QStringLiteral("user-a")));
    }

    std::unique_ptr<AccountMergeViewModel> make(AccountMergeViewModel::Page page,
                                                QString provider = QStringLiteral("apple")) {
        AccountMergeViewModel::Services services;
        services.merge = merge.get();
        services.auth = &actions;
        services.storage = storage;
        services.navigator = navigator;
        return std::make_unique<AccountMergeViewModel>(prompter, platform, std::move(services), page,
                                                       std::move(provider));
    }

    void until(const std::function<bool()>& done) {
        ASSERT_TRUE(qmtest::waitFor([&] {
            if (clock.pendingCount() > 0)
                clock.advance(100ms);
            return done();
        }, 10000));
    }

    std::shared_ptr<qmtest::ScriptedAuthRepository> repo = std::make_shared<qmtest::ScriptedAuthRepository>();
    qm::AuthActions actions{*repo};
    std::shared_ptr<qmtest::InMemorySecureStorage> storage = std::make_shared<qmtest::InMemorySecureStorage>();
    std::unique_ptr<qm::MobileAccountLinkRemoteSourceImpl> remote;
    std::unique_ptr<qm::IdentityService> identities;
    std::unique_ptr<qm::AccountMergeController> merge;
    std::shared_ptr<qmtest::RecordingNavigator> navigator = std::make_shared<qmtest::RecordingNavigator>();
    qmtest::ScriptedPrompter prompter;
    qmtest::ScriptedPlatformActions platform;
};

TEST_F(AccountMergeViewModelTest, TheProviderNamesItsLabelAndAnyOtherIsUnknown) {
    EXPECT_EQ(make(AccountMergeViewModel::Page::info, QStringLiteral("google"))->providerLabel(), QStringLiteral("Google"));
    EXPECT_EQ(make(AccountMergeViewModel::Page::info, QStringLiteral("apple"))->providerLabel(), QStringLiteral("Apple"));
    EXPECT_EQ(make(AccountMergeViewModel::Page::info, QStringLiteral("github"))->providerLabel(), QStringLiteral("Unknown"));
}

TEST_F(AccountMergeViewModelTest, ContinueStartsOneMergeThenSignsOutEvenWhenThePageClosed) {
    auto vm = make(AccountMergeViewModel::Page::info);
    vm->continueMerge();
    vm->continueMerge(); // a quick second press starts nothing more
    EXPECT_TRUE(vm->starting());
    vm.reset(); // the page goes away while the ticket is requested
    until([&] { return repo->signOutCalls == 1; });
    EXPECT_EQ(calls("POST", QStringLiteral("/account-link/tickets")), 1);
    EXPECT_EQ(merge->state().stage, qm::AccountMergeStage::awaitingSecondarySignIn);
    EXPECT_EQ(storage->values().value(QStringLiteral("merge_pending_link_provider")), QStringLiteral("apple"));
    EXPECT_TRUE(prompter.snackBars.isEmpty());
}

TEST_F(AccountMergeViewModelTest, ARefusedStartSaysWhyAndLetsTheUserPressContinueAgain) {
    api.setTicketCreateError(QStringLiteral("merge_disabled"));
    auto vm = make(AccountMergeViewModel::Page::info);
    vm->continueMerge();
    until([&] { return !vm->starting(); });
    EXPECT_EQ(repo->signOutCalls, 0);
    ASSERT_EQ(prompter.snackBars.size(), 1);
    EXPECT_TRUE(prompter.snackBars.at(0).isError);
    EXPECT_TRUE(prompter.snackBars.at(0).text.startsWith(QStringLiteral("Could not start the merge: MergeDisabledException")));

    api.setTicketCreateError(std::nullopt);
    vm->continueMerge();
    until([&] { return repo->signOutCalls == 1; });
}

TEST_F(AccountMergeViewModelTest, TheProgressShowsStepsAndAFractionOnlyWithATotal) {
    qmtest::runTask(merge->initiate(qm::AppOAuthProvider::apple));
    api.scriptTicketExecution({running(0, 0), running(3, 8, QStringLiteral("moving links")), running(3, 8)});
    auto vm = make(AccountMergeViewModel::Page::progress);
    (void)merge->executeTicket();
    until([&] { return vm->stage() == QStringLiteral("executing"); });
    EXPECT_FALSE(vm->backAllowed());
    EXPECT_EQ(vm->fraction(), -1.0);
    EXPECT_TRUE(vm->stepText().isEmpty());
    until([&] { return vm->total() == 8; });
    EXPECT_EQ(vm->stepText(), QStringLiteral("Step 3 of 8"));
    EXPECT_DOUBLE_EQ(vm->fraction(), 0.375);
    EXPECT_EQ(vm->phase(), QStringLiteral("moving links"));
    (void)merge->cancel();
}

TEST_F(AccountMergeViewModelTest, AMergeDoneShowsThePendingHintOnlyWhenAProviderWaitedToBeLinked) {
    for (const bool pending : {true, false}) {
        SCOPED_TRACE(pending);
        storage->setValues(pending ? QMap<QString, QString>{{QStringLiteral("merge_pending_link_provider"),
                                                             QStringLiteral("apple")}}
                                   : QMap<QString, QString>{});
        auto vm = make(AccountMergeViewModel::Page::progress);
        qmtest::runTask(vm->stepFinished());
        EXPECT_EQ(vm->pendingLinkHint(), pending);
    }
    qmtest::runTask(merge->initiate(qm::AppOAuthProvider::apple));
    auto vm = make(AccountMergeViewModel::Page::progress);
    (void)merge->executeTicket();
    until([&] { return vm->stage() == QStringLiteral("done"); });
    EXPECT_TRUE(vm->backAllowed());
    vm->finish();
    EXPECT_EQ(navigator->calls, QStringList{QStringLiteral("go /profile")});
}

TEST_F(AccountMergeViewModelTest, AFailedMergeIsRetriedWithTheSameTicket) {
    qmtest::runTask(merge->initiate(qm::AppOAuthProvider::google));
    api.scriptTicketExecution({QJsonObject{{"status", "failed"}, {"error_message", "Team limit reached"}}});
    auto vm = make(AccountMergeViewModel::Page::progress);
    (void)merge->executeTicket();
    until([&] { return vm->stage() == QStringLiteral("failed"); });
    EXPECT_EQ(vm->errorMessage(), QStringLiteral("Team limit reached"));

    api.scriptTicketExecution({QJsonObject{{"status", "merged"}, {"done", 1}, {"total", 1}}});
    vm->retry();
    until([&] { return vm->stage() == QStringLiteral("done"); });
    EXPECT_EQ(calls("POST", QStringLiteral("/account-link/tickets/{id}/execute")), 2);
}

TEST_F(AccountMergeViewModelTest, TryAgainWithoutATicketShowsTheFailedViewWithAMessage) {
    auto vm = make(AccountMergeViewModel::Page::progress);
    vm->retry();
    EXPECT_EQ(vm->stage(), QStringLiteral("failed"));
    EXPECT_EQ(vm->errorMessage(),
              QStringLiteral("There is no merge to try again. Start the merge again from your profile."));
    EXPECT_EQ(calls("POST", QStringLiteral("/account-link/tickets/{id}/execute")), 0);
}

TEST_F(AccountMergeViewModelTest, AMergeRunningPastItsDeadlineEndsAsFailed) {
    qmtest::runTask(merge->initiate(qm::AppOAuthProvider::google));
    api.scriptTicketExecution({running(1, 4)});
    auto vm = make(AccountMergeViewModel::Page::progress);
    (void)merge->executeTicket();
    until([&] { return vm->stage() == QStringLiteral("executing") && clock.pendingCount() > 0; });
    ASSERT_TRUE(qmtest::waitFor([&] {
        if (clock.pendingCount() > 0)
            clock.advance(5s);
        return vm->stage() == QStringLiteral("failed");
    }, 20000));
    EXPECT_FALSE(vm->errorMessage().isEmpty());
    EXPECT_TRUE(vm->backAllowed());
}

TEST_F(AccountMergeViewModelTest, CancelStopsTheMergeAndTheProgressPageGoesToTheProfile) {
    qmtest::runTask(merge->initiate(qm::AppOAuthProvider::google));
    api.scriptTicketExecution({QJsonObject{{"status", "failed"}}});
    auto vm = make(AccountMergeViewModel::Page::progress);
    (void)merge->executeTicket();
    until([&] { return vm->stage() == QStringLiteral("failed"); });
    vm->stopMerge();
    EXPECT_EQ(navigator->calls, QStringList{QStringLiteral("go /profile")});
    until([&] { return merge->state().stage == qm::AccountMergeStage::cancelled; });
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator->calls, QStringList{QStringLiteral("go /profile")}) << "one navigation only";
    EXPECT_TRUE(storage->values().isEmpty());
}

TEST_F(AccountMergeViewModelTest, ATicketThatExpiredOnTheServerLeavesForTheProfile) {
    qmtest::runTask(merge->initiate(qm::AppOAuthProvider::google));
    api.scriptTicketExecution({QJsonObject{{"status", "expired"}}});
    auto vm = make(AccountMergeViewModel::Page::progress);
    (void)merge->executeTicket();
    until([&] { return navigator->calls.size() == 1; });
    EXPECT_EQ(navigator->calls, QStringList{QStringLiteral("go /profile")});
}

TEST_F(AccountMergeViewModelTest, TheWaitingPageGoesBackOrToTheProfile) {
    auto vm = make(AccountMergeViewModel::Page::confirm);
    vm->back();
    navigator->poppable = true;
    vm->back();
    EXPECT_EQ(navigator->calls, (QStringList{QStringLiteral("go /profile"), QStringLiteral("pop")}));
}

} // namespace
