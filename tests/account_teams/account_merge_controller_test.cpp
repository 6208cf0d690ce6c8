/*
 * Exercises the merging of two accounts, from the ticket to the linked sign-in method, against a
 * fake backend and a fake clock. Initiating creates a ticket on the server and stores its id and
 * the provider; executing then asks the server again and again, with growing waits, until it gives
 * a final answer. A pending link is completed after the next sign-in from the stored provider
 * alone, so the store is what connects the steps across a restart. The fixture records the stages
 * and progress at each announcement, and the tests compare these with the requests sent, the waits
 * and the keys left in the store.
 */
#include "account_teams_fixture.h"

#include "app/log_capture.h"

#include "core/errors/app_exception.h"
#include "core/services/identity_service.h"
#include "data/remote/mobile_account_link_remote_source_impl.h"
#include "domain/entities/app_oauth_provider.h"
#include "fakes/in_memory_secure_storage.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/state/account_merge_controller.h"
#include "support/language_switch.h"

#include <QJsonObject>
#include <QLocale>
#include <QSignalSpy>

#include <numeric>

using namespace qm;
using namespace qmtest;
using namespace std::chrono_literals;

namespace {

// Spelled out here and not taken from the controller: values stored before a restart are found
// again only while these keys stay the same.
const QString kTicketKey = QStringLiteral("merge_ticket_id");
const QString kProviderKey = QStringLiteral("merge_pending_link_provider");
const QString kServerFailedText =
    QStringLiteral("The merge failed on the server. Please try again or contact support if this persists.");

// An answer that is not final and so makes the controller poll again. It carries a phase, unlike
// the final answers in these tests.
QJsonObject running(int done = 0, int total = 0) {
    return QJsonObject{{"status", "running"}, {"phase", "links"}, {"done", done}, {"total", total}};
}

// The merge controller over the account-link API of the fake backend ("user-a" signed in), an in-memory
// secure store and a hosted-auth stand-in that records identity links.
class AccountMergeTest : public RemoteSourceTest {
protected:
    void SetUp() override {
        // The base comes first, because the remote source below is built on the client it
        // provides. The controller made at the end needs the remote source and the identity
        // service in turn.
        RemoteSourceTest::SetUp();
        remote = std::make_unique<MobileAccountLinkRemoteSourceImpl>(*client, clock);
        identities = std::make_unique<IdentityService>(auth);
        renew();
    }

    // A fresh controller over an empty store, as after a restart.
    void renew() {
        // The old controller goes before the records are emptied, so nothing it might still
        // announce ends up in the new lists.
        controller.reset();
        storage.setValues({});
        auth->linked.clear();
        auth->linkFailure = nullptr;
        identityReloads = 0;
        stages.clear();
        counts.clear();
        controller = std::make_unique<AccountMergeController>(*remote, storage, *identities, clock,
                                                              [this] { ++identityReloads; });
        // Reads the state at the moment of each announcement, so steps that are soon overwritten
        // are kept too. Progress is noted as "done/total", such as "1/4".
        QObject::connect(controller.get(), &AccountMergeController::changed, [this] {
            stages << nameOf(controller->state().stage);
            counts << QStringLiteral("%1/%2").arg(controller->state().done).arg(controller->state().total);
        });
    }

    // Runs the whole step and returns the ticket id, or an empty string if there is none. A
    // refusal by the server comes out as an exception.
    QString initiate(AppOAuthProvider provider = AppOAuthProvider::google) {
        runTask(controller->initiate(provider));
        return controller->state().ticketId.value_or(QString());
    }

    int executeCalls() const { return calls("POST", QStringLiteral("/account-link/tickets/{id}/execute")); }
    static QString executeKey() { return FakeApiBackend::key("POST", "/account-link/tickets/{id}/execute"); }

    // Starts the execution and returns once it waits between two polls.
    QCoro::Task<void> startWaiting() {
        // The task starts running when it is called and goes on to its first wait. One pending
        // timer on the clock means that the first answer has been handled and the next request is
        // not yet due.
        QCoro::Task<void> task = controller->executeTicket();
        waitUntil([&] { return clock.pendingCount() == 1; });
        return task;
    }

    // Declared in the order of dependence, so that destruction runs the other way and the
    // controller goes before the objects it was given.
    std::shared_ptr<IdentityAuthRepository> auth = std::make_shared<IdentityAuthRepository>();
    InMemorySecureStorage storage;
    std::unique_ptr<MobileAccountLinkRemoteSourceImpl> remote;
    std::unique_ptr<IdentityService> identities;
    std::unique_ptr<AccountMergeController> controller;
    int identityReloads = 0;
    QStringList stages;
    QStringList counts;
};

// Both keys are needed later: the ticket id to execute the merge, the provider to link the sign-in
// method after the next sign-in.
TEST_F(AccountMergeTest, InitiateRemembersTheTicketAndTheProviderForTheNextSignIn) {
    const QString ticket = initiate(AppOAuthProvider::apple);

    EXPECT_FALSE(ticket.isEmpty());
    EXPECT_EQ(stages, QStringList({"initiate", "awaitingSecondarySignIn"}));
    EXPECT_EQ(storage.values(), (QMap<QString, QString>{{kTicketKey, ticket}, {kProviderKey, "apple"}}));
    EXPECT_EQ(api.lastRequestTo(FakeApiBackend::key("POST", "/account-link/tickets"))
                  ->json()
                  .toObject()["provider"],
              "apple");
}

// A refusal is reported twice, as a typed exception for the caller and as a failed stage with a
// readable sentence for the screen. Nothing is stored, so no later sign-in finds a link to
// complete.
TEST_F(AccountMergeTest, InitiateRecordsARefusalAndRethrowsIt) {
    const struct {
        const char* code;
        const char* type;
    } cases[] = {{"merge_disabled", "MergeDisabledException"},
                 {"merge_already_in_flight", "MergeAlreadyInFlightException"},
                 {"recent_auth_required", "RecentAuthRequiredException"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        api.setTicketCreateError(QString::fromLatin1(c.code));
        try {
            runTask(controller->initiate(AppOAuthProvider::google));
            ADD_FAILURE() << "no failure";
        } catch (const AppException& e) {
            EXPECT_EQ(e.typeName(), c.type);
        }
        EXPECT_EQ(controller->state().stage, AccountMergeStage::failed);
        EXPECT_EQ(controller->state().errorMessage,
                  c.code == QStringLiteral("merge_disabled")
                      ? QStringLiteral("Merging accounts is not available right now.")
                  : c.code == QStringLiteral("merge_already_in_flight")
                      ? QStringLiteral("An account merge is already in progress.")
                      : QStringLiteral("For your security, please sign in again, then try once more."));
        EXPECT_FALSE(controller->state().ticketId.has_value());
        EXPECT_TRUE(storage.values().isEmpty());
    }
}

// The first request goes out at once and gets 1/4, the second after 600 ms gets 2/4, the third
// after another second is merged: three requests with two waits between them. The
// unfamiliar-looking "copying" counts as still running.
TEST_F(AccountMergeTest, ExecutionPollsWithBackOffUntilMerged) {
    initiate();
    api.scriptTicketExecution({running(1, 4), QJsonObject{{"status", "copying"}, {"done", 2}, {"total", 4}},
                               QJsonObject{{"status", "merged"}, {"done", 4}, {"total", 4}}});
    // Drops what initiating announced, so that the first stage below is that of the execution.
    stages.clear();
    counts.clear();

    drive(controller->executeTicket());

    EXPECT_EQ(waits, (std::vector<qint64>{600, 1000})) << "at once, after 600 ms, after a further 1 s";
    EXPECT_EQ(executeCalls(), 3);
    EXPECT_EQ(stages.first(), "executing");
    EXPECT_EQ(stages.last(), "done");
    EXPECT_TRUE(counts.contains("1/4"));
    EXPECT_TRUE(counts.contains("2/4"));
    EXPECT_EQ(counts.last(), "4/4");
    EXPECT_FALSE(controller->state().phase.has_value()) << "the last answer had no phase";
    EXPECT_EQ(storage.values(), (QMap<QString, QString>{{kProviderKey, "google"}}))
        << "the ticket is forgotten, the provider to link stays";
}

// A failed merge keeps both keys so that it can be tried again, while an expired or cancelled
// ticket is of no further use and both are removed. Only the failure has a sentence to show.
TEST_F(AccountMergeTest, FinalAnswersEndThePoll) {
    const struct {
        const char* name;
        QJsonObject answer;
        AccountMergeStage stage;
        std::optional<QString> error;
        bool keysKept;
    } cases[] = {
        // The server's words reach the log, not the screen.
        {"failed with a message",
         {{"status", "failed"}, {"error_message", "Quota exceeded"}},
         AccountMergeStage::failed,
         kServerFailedText,
         true},
        {"failed without a message",
         {{"status", "failed"}},
         AccountMergeStage::failed,
         kServerFailedText,
         true},
        {"expired", {{"status", "expired"}}, AccountMergeStage::cancelled, std::nullopt, false},
        {"cancelled", {{"status", "cancelled"}}, AccountMergeStage::cancelled, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        initiate();
        // One unfinished answer comes first, so each case ends from within the poll, after a
        // single wait of 600 ms.
        api.scriptTicketExecution({running(), c.answer});
        waits.clear();
        qmtest::LogCapture log;
        drive(controller->executeTicket());
        EXPECT_EQ(waits, std::vector<qint64>{600});
        EXPECT_EQ(controller->state().stage, c.stage);
        EXPECT_EQ(controller->state().errorMessage, c.error);
        EXPECT_EQ(storage.values().size(), c.keysKept ? 2 : 0);
        // Empty for the answers without a message, for which there is nothing to look for in the
        // log.
        const QString serverWords = c.answer.value("error_message").toString();
        if (!serverWords.isEmpty())
            EXPECT_TRUE(log.contains(serverWords)) << log.lines().join('\n').toStdString();
    }
}

// The waits grow to 5 s and stay within ten minutes in total. The first four add up to 6.6 s; with
// waits of 5 s from there on, 118 more fit, which gives 596.6 s, and one more would pass 600 s.
TEST_F(AccountMergeTest, AMergeThatNeverEndsFailsAtTheDeadline) {
    initiate();
    // The one scripted answer serves every poll, so the merge never reaches a final status.
    api.scriptTicketExecution({running(3, 9)});

    drive(controller->executeTicket());

    EXPECT_EQ(controller->state().stage, AccountMergeStage::failed);
    EXPECT_EQ(controller->state().errorMessage, "The account merge did not finish in time");
    const qint64 waited = std::accumulate(waits.begin(), waits.end(), qint64(0));
    EXPECT_LE(waited, 10 * 60 * 1000);
    EXPECT_GT(waited + 5000, 10 * 60 * 1000) << "no earlier than the last wait that still fits";
    EXPECT_EQ(std::vector<qint64>(waits.begin(), waits.begin() + 6),
              (std::vector<qint64>{600, 1000, 2000, 3000, 5000, 5000}));
    // One request more than waits, because the first goes out without waiting and each wait is
    // followed by a request.
    EXPECT_EQ(executeCalls(), int(waits.size()) + 1);
    EXPECT_EQ(clock.pendingCount(), 0);
    EXPECT_EQ(storage.values().size(), 2) << "the ticket can still be retried";
    EXPECT_EQ(controller->state().done, 3);
}

// The fallbacks of a failed merge are the catalogue's, in the interface language.
TEST_F(AccountMergeTest, AFailedMergeWithoutServerMessageSaysSoInTheInterfaceLanguage) {
    // Set before the merge runs, so the failure is worded in German from the start.
    qm::L10n::instance().setLocale(QLocale(QStringLiteral("de")));
    initiate();
    api.scriptTicketExecution({running(), QJsonObject{{"status", "failed"}}});
    drive(controller->executeTicket());
    // The message is copied out before the language goes back to English, because a failure on
    // show is worded again at each change of language.
    const std::optional<QString> message = controller->state().errorMessage;
    const QString expected = qm::L10n::instance().current().accountMergeFailedOnServer();
    // The interface language is shared by the whole process, and other tests compare English
    // sentences.
    qm::L10n::instance().setLocale(QLocale(QStringLiteral("en")));
    EXPECT_EQ(controller->state().stage, AccountMergeStage::failed);
    EXPECT_EQ(message, expected);
    // Without this check the test would also pass if the German catalogue returned the English
    // sentence.
    EXPECT_NE(expected, kServerFailedText);
}

// The account's language can arrive while the failed merge is shown: its sentence reads in the new language.
TEST_F(AccountMergeTest, AShownFailureIsWordedAgainWhenTheInterfaceLanguageChanges) {
    // The controller has to keep the failure itself and not only its sentence, or it could not
    // word it again in another language.
    initiate();
    api.scriptTicketExecution({running(1, 2)});
    // The first request passes and brings 1/2, the second fails with 500. The failure thus has
    // progress before it, which must outlive the rewording.
    api.scriptFaults(executeKey(),
                     {FakeFault::pass(), FakeFault::envelope(500, "internal", "Merge worker crashed")});
    drive(controller->executeTicket());
    ASSERT_EQ(controller->state().stage, AccountMergeStage::failed);
    const QString english = controller->state().errorMessage.value_or(QString());
    QSignalSpy changed(controller.get(), &qm::AccountMergeController::changed);
    qmtest::InterfaceLanguage language;
    language.switchTo("de");
    EXPECT_GE(changed.count(), 1);
    const QString german = controller->state().errorMessage.value_or(QString());
    EXPECT_NE(german, english);
    // The number of the error is still in the German sentence, so it was made from the same
    // failure and not replaced by a general one.
    EXPECT_TRUE(german.contains(QStringLiteral("500"))) << german.toStdString();
    EXPECT_EQ(controller->state().stage, AccountMergeStage::failed);
    EXPECT_EQ(controller->state().done, 1);

    // Once the merge runs again, a later change of language brings the old failure back nowhere.
    api.scriptTicketExecution({QJsonObject{{"status", "merged"}, {"done", 2}, {"total", 2}}});
    drive(controller->executeTicket());
    ASSERT_EQ(controller->state().stage, AccountMergeStage::done);
    // A failure kept beyond the successful run would be worded again here and put its message back
    // beside the finished merge.
    language.switchTo("fr");
    EXPECT_EQ(controller->state().stage, AccountMergeStage::done);
    EXPECT_FALSE(controller->state().errorMessage.has_value());
}

// A server error during the poll ends the run but not the ticket: both keys stay, and a second
// execution carries on with the same one.
TEST_F(AccountMergeTest, AServerErrorFailsThePollAndTryAgainResumesIt) {
    initiate();
    api.scriptTicketExecution({running(1, 2), QJsonObject{{"status", "merged"}, {"done", 2}, {"total", 2}}});
    api.scriptFaults(executeKey(),
                     {FakeFault::pass(), FakeFault::envelope(500, "internal", "Merge worker crashed")});

    drive(controller->executeTicket());
    EXPECT_EQ(controller->state().stage, AccountMergeStage::failed);
    EXPECT_EQ(controller->state().errorMessage,
              "The server could not complete the request (error 500). Please try again later.");
    EXPECT_EQ(controller->state().done, 1) << "the last progress stays";
    EXPECT_EQ(storage.values().size(), 2);
    // Counted before the retry, which must ask at once and needs just one request to learn that
    // the merge is done.
    const int sent = executeCalls();

    drive(controller->executeTicket());
    EXPECT_EQ(controller->state().stage, AccountMergeStage::done);
    EXPECT_EQ(executeCalls(), sent + 1);
}

// Without a ticket the call is a mistake of the caller, not a failed merge. It throws before the
// stage changes, so nothing is announced and no request is sent.
TEST_F(AccountMergeTest, ExecuteWithoutATicketThrowsAndChangesNothing) {
    try {
        runTask(controller->executeTicket());
        ADD_FAILURE() << "no failure";
    } catch (const ProgrammingError& e) {
        EXPECT_STREQ(e.what(), "AccountMergeController.executeTicket: no ticket id");
    }
    EXPECT_TRUE(stages.isEmpty());
    EXPECT_EQ(controller->state().stage, AccountMergeStage::idle);
    EXPECT_EQ(api.totalRequestCount(), 0);
}

// Both ways must wake the waiting loop and end it, but they differ in what they leave. Disposing
// is silent and keeps both keys for a later start; cancelling announces its stage and forgets
// them.
TEST_F(AccountMergeTest, InterruptingAWaitEndsTheLoopWithoutAnotherRequest) {
    const struct {
        const char* name;
        std::function<void(AccountMergeController&)> interrupt;
        QStringList stagesAfter;
        int keysAfter;
    } cases[] = {
        {"dispose", [](AccountMergeController& c) { c.dispose(); }, {}, 2},
        {"cancel", [](AccountMergeController& c) { runTask(c.cancel()); }, {"cancelled"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        initiate();
        api.scriptTicketExecution({running(1, 5)});
        QCoro::Task<void> task = startWaiting();
        // Only the stages announced by the interruption itself should be compared below.
        stages.clear();
        const int sent = executeCalls();

        c.interrupt(*controller);
        waitUntil([&] { return task.isReady(); });
        // Far longer than the 5 s the waits grow to, so a timer that had survived would fire here.
        // The short real wait after it gives a request time to go out.
        clock.advance(60s);
        QTest::qWait(20);

        EXPECT_EQ(executeCalls(), sent);
        EXPECT_EQ(clock.pendingCount(), 0);
        EXPECT_EQ(stages, c.stagesAfter);
        EXPECT_EQ(storage.values().size(), c.keysAfter);
    }
}

// The user's decision counts even if the server refuses to delete the ticket: the call does not
// throw, the stage is cancelled and the store is emptied.
TEST_F(AccountMergeTest, CancelForgetsTheTicketEvenWhenTheServerRefuses) {
    const QString ticket = initiate();
    api.scriptFaults(FakeApiBackend::key("DELETE", "/account-link/tickets/{id}"),
                     {FakeFault::envelope(403, "forbidden", "Not your ticket")});

    runTask(controller->cancel());

    EXPECT_EQ(calls("DELETE", QStringLiteral("/account-link/tickets/{id}")), 1);
    EXPECT_EQ(controller->state().stage, AccountMergeStage::cancelled);
    EXPECT_EQ(controller->state().ticketId, ticket) << "other fields stay";
    EXPECT_TRUE(storage.values().isEmpty());
}

// Two loops on one ticket would double the requests and announce their progress side by side, so a
// new execution ends the one that waits.
TEST_F(AccountMergeTest, ASecondExecutionSupersedesTheWaitingOne) {
    initiate();
    api.scriptTicketExecution({running()});
    QCoro::Task<void> first = startWaiting();

    QCoro::Task<void> second = controller->executeTicket();
    EXPECT_TRUE(first.isReady()) << "the superseded loop ends at once";
    // Two requests so far, one from each execution, and a single timer: the one of the first loop
    // is gone.
    waitUntil([&] { return executeCalls() == 2 && clock.pendingCount() == 1; });
    EXPECT_EQ(controller->state().stage, AccountMergeStage::executing);

    api.scriptTicketExecution({QJsonObject{{"status", "merged"}}});
    // The second loop starts its waits afresh, so 600 ms are enough to bring its next request.
    clock.advance(600ms);
    waitUntil([&] { return second.isReady(); });
    EXPECT_EQ(executeCalls(), 3) << "one loop polls, not two";
    EXPECT_EQ(controller->state().stage, AccountMergeStage::done);
}

// Only a link that succeeds removes both keys and reloads the identities, once. A refused link and
// a provider the app does not know leave the store as it was; the unknown one does not even
// announce a stage.
TEST_F(AccountMergeTest, APendingLinkIsCompletedAfterTheNextSignIn) {
    const struct {
        const char* name;
        std::optional<QString> stored;
        std::exception_ptr linkFailure;
        QStringList linked;
        QStringList stages;
        int reloads;
        bool keysKept;
    } cases[] = {
        {"nothing pending", std::nullopt, nullptr, {}, {}, 0, false},
        {"github", "github", nullptr, {"github"}, {"completingLink", "done"}, 1, false},
        {"unknown provider", "twitter", nullptr, {}, {}, 0, true},
        {"link refused",
         "google",
         std::make_exception_ptr(AccountConflictException("Already linked elsewhere", "google")),
         {"google"},
         {"completingLink", "failed"},
         0,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new controller and an empty store for each case, since stages, links and reloads are
        // compared as totals.
        renew();
        if (c.stored)
            storage.setValues({{kTicketKey, "ticket-1"}, {kProviderKey, *c.stored}});
        auth->linkFailure = c.linkFailure;

        runTask(controller->completePendingLinkIfNeeded());

        EXPECT_EQ(auth->linked, c.linked);
        EXPECT_EQ(stages, c.stages);
        EXPECT_EQ(identityReloads, c.reloads);
        EXPECT_EQ(storage.values().isEmpty(), !c.keysKept);
        if (c.linkFailure) {
            EXPECT_EQ(controller->state().errorMessage,
                      "This sign-in method already belongs to another account.");
        }
    }
}

// A store that cannot be read is not the same as nothing pending. The exception reaches the
// caller, and no stage is announced because it is not known whether there is a link to complete.
TEST_F(AccountMergeTest, AnUnreadableStoreReachesThePostSignInSequence) {
    storage.failures().failNext("read", std::make_exception_ptr(SecureStorageException("locked")));
    EXPECT_THROW(runTask(controller->completePendingLinkIfNeeded()), SecureStorageException);
    EXPECT_TRUE(stages.isEmpty());
}

} // namespace
