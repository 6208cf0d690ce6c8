/*
 * Drives the sheet that moves or copies a link to another workspace, from the view model down to
 * the requests a fake server logs. A test brings the container up with ready(), seeds links, then
 * builds the view model with open(); the order matters because open() reads the workspace lists
 * and waits for the link's state. After submit() the outcome is read from the logged calls, the
 * notices handed to the prompter and the view model's own state. A second fixture replaces the
 * recording prompter with a real window, so that the lifetime of a notice can be followed on a
 * fake clock.
 */
#include "team_screens_fixture.h"

#include "domain/entities/link_entity.h"
#include "domain/repositories/link_repository.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/prompt_host.h"
#include "presentation/base/snack_bar_queue.h"
#include "presentation/state/link_detail_state.h"
#include "presentation/state/link_move_copy_controller.h"
#include "presentation/state/link_state_family.h"
#include "presentation/state/workspace_lists.h"
#include "presentation/view_models/team/move_copy_link_view_model.h"
#include "support/language_switch.h"
#include "support/prompt_window.h"

#include <QJsonDocument>
#include <QSignalSpy>

using namespace qmtest;
using namespace qm;

namespace {

// Seeding this hash in two workspaces is what makes a link count as already present in the target;
// a test that wants an open target seeds it once.
const QString kHash = QStringLiteral("hash-shared");

class MoveCopyTest : public TeamScreensTest {
protected:
    // A link stored through the application's repository, and the same row on the server.
    void addLink(const QString& id, const QString& workspaceId, const QString& hash, bool isPrivate = false,
                 const QString& sourceType = QStringLiteral("url")) {
        // The same values go into both stores, so that the local row and the server's row agree.
        // The id also shapes the title: "link-1" becomes "Link link-1".
        LinkEntity::Fields fields;
        fields.id = id;
        fields.userId = kUser;
        fields.workspaceId = workspaceId;
        fields.url = QStringLiteral("https://example.com/") + id;
        fields.title = QStringLiteral("Link ") + id;
        fields.sourceType = sourceType;
        fields.isPrivate = isPrivate;
        fields.contentHash = hash;
        fields.createdAt = clock.now();
        fields.updatedAt = clock.now();
        // The save is run to its end before the server is seeded, so a view model built afterwards
        // finds the row in the repository.
        runTask(container->linkRepository().saveLink(LinkEntity(fields)));
        server.seedLink(QJsonObject{{"id", id},
                                    {"user_id", kUser},
                                    {"workspace_id", workspaceId},
                                    {"url", *fields.url},
                                    {"title", fields.title},
                                    {"source_type", sourceType},
                                    {"is_private", isPrivate},
                                    {"content_hash", hash}});
    }

    // Opens the sheet as seen from the personal workspace, so the link passed in should have been
    // stored there. Privacy and source type are separate arguments and have to repeat what
    // addLink() was given.
    std::unique_ptr<MoveCopyLinkViewModel> open(const QString& linkId, bool copy, bool isPrivate = false,
                                                const QString& sourceType = QStringLiteral("url")) {
        MoveCopyLinkViewModel::Arguments arguments;
        arguments.linkId = linkId;
        arguments.currentWorkspaceId = container->workspaceLists().personalId();
        arguments.copy = copy;
        arguments.isPrivate = isPrivate;
        arguments.sourceType = sourceType;
        auto viewModel = std::make_unique<MoveCopyLinkViewModel>(qm::moveCopyLinkDependencies(*container),
                                                                 navigation(), arguments);
        // Two loads must land before the sheet can be judged: the team list, which supplies the
        // target, and the link itself. The team count is compared exactly, so this helper fits a
        // user with one team. A timeout records a failure and still returns the view model,
        // because a fatal ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(waitUntil([&] {
            return container->workspaceLists().teams().size() == 1 && container->linkState(linkId)->isFound();
        }));
        // A check that finds nothing leaves blockedTargets() empty, just as it was before, so time
        // is given here instead of a condition. Tests that expect a block wait for it themselves.
        QTest::qWait(50); // the duplicate check of the first content
        return viewModel;
    }

    // Connectivity is refreshed here so that a value put into online beforehand reaches the view
    // model. The result of the last wait is dropped on purpose: a missing personal row does not
    // fail the set-up.
    void ready() {
        start();
        refreshConnectivity();
        // The personal row, once the server's refresh stored it.
        waitUntil([&] { return container->workspaceLists().personal().has_value(); }, 2000);
    }

    // When no such request was logged the result is an empty object, so a text read from it is
    // empty and fails the comparison instead of crashing the test.
    QJsonObject lastBody(const char* method, const QString& path) const {
        const auto request = server.lastRequestTo(FakeApiBackend::key(method, path));
        return request ? QJsonDocument::fromJson(request->body).object() : QJsonObject();
    }
};

// The twin is in the local repository too, so the block appears before any move request is sent.
TEST_F(MoveCopyTest, TheTeamIsPreselectedAndBlockedWhenItHoldsTheSameContent) {
    ready();
    addLink(QStringLiteral("link-1"), personal, kHash);
    addLink(QStringLiteral("link-2"), team, kHash);
    auto viewModel = open(QStringLiteral("link-1"), false);
    ASSERT_TRUE(waitUntil([&] { return viewModel->blockedTargets().contains(team); }));
    // The map leads from a workspace id to the id of the link already there, not just to a flag,
    // so the sheet can point to that link.
    EXPECT_EQ(viewModel->blockedTargets().value(team), QStringLiteral("link-2"));
    // The current workspace is never offered.
    const QVariantList choices = viewModel->choices();
    // The user has two workspaces, personal and the team. Leaving out the current one gives 2 - 1
    // = 1 choice, which stays in the list as disabled.
    ASSERT_EQ(choices.size(), 1);
    EXPECT_EQ(choices.at(0).toMap().value("id"), team);
    EXPECT_TRUE(choices.at(0).toMap().value("disabled").toBool());
    // A blocked team remains the preselection, which lets blockedNote() name it.
    EXPECT_EQ(viewModel->preferredTarget(), team);
    EXPECT_EQ(viewModel->blockedNote(), QStringLiteral("This link is already in Alpha."));
    EXPECT_FALSE(viewModel->canSubmit());
    // Called although canSubmit() is false, to show that submit() has its own guard and does not
    // rely on a disabled button. The short wait gives a wrongly sent request time to reach the
    // log.
    viewModel->submit();
    QTest::qWait(50);
    EXPECT_EQ(calls("POST", QStringLiteral("/links/{id}/move")), 0);
}

TEST_F(MoveCopyTest, AShownSheetIsWordedAgainWhenTheInterfaceLanguageChanges) {
    ready();
    addLink(QStringLiteral("link-1"), personal, kHash);
    // The twin is needed so that blockedNote has wording to compare; the other three properties do
    // not depend on it.
    addLink(QStringLiteral("link-2"), team, kHash);
    auto viewModel = open(QStringLiteral("link-1"), true);
    ASSERT_TRUE(waitUntil([&] { return viewModel->blockedTargets().contains(team); }));
    InterfaceLanguage language;
    expectWordedAgain(*viewModel, {"title", "buttonLabel", "blockedNote", "choices"}, language);
}

TEST_F(MoveCopyTest, AMoveIsSentOnceAndTheAnswerLandsLocally) {
    ready();
    addLink(QStringLiteral("link-1"), personal, kHash);
    auto viewModel = open(QStringLiteral("link-1"), false);
    // The hash was seeded once, in the personal workspace, so nothing blocks the team.
    EXPECT_TRUE(viewModel->blockedTargets().isEmpty());
    EXPECT_EQ(viewModel->closedLabel(), QStringLiteral("Alpha"));
    ASSERT_TRUE(viewModel->canSubmit());
    QSignalSpy finished(viewModel.get(), &MoveCopyLinkViewModel::finished);
    // The answer is held back for 100 ms so that the second submit() falls while the first is
    // still under way. It must be dropped, which the count of one POST below confirms.
    server.setStickyFault(FakeApiBackend::key("POST", QStringLiteral("/links/{id}/move")),
                          FakeFault::delayed(std::chrono::milliseconds(100)));
    viewModel->submit();
    viewModel->submit();
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
    // The signal's argument tells whether the action was carried out: true here, false after
    // cancel().
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_EQ(calls("POST", QStringLiteral("/links/{id}/move")), 1);
    EXPECT_EQ(lastBody("POST", QStringLiteral("/links/{id}/move")).value("target_workspace_id").toString(), team);
    EXPECT_EQ(prompter.snackBarTexts(), QStringList{QStringLiteral("Link moved to Alpha.")});
    // Read back through the repository, to show that the move reached local storage and not just
    // the notice.
    const auto stored = runTask(container->linkRepository().getLinkById(QStringLiteral("link-1"), kUser));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->workspaceId(), team);
    // The controller starts clean for the next sheet.
    EXPECT_TRUE(container->linkMoveCopy().lastLinkIdText().isEmpty());
}

// The notice names the team as its members typed it, in whatever language the rest of the notice follows
// to: a team may well be called like a word of the catalogue ("Support" is one).
TEST_F(MoveCopyTest, TheMovedNoticeFollowsALanguageChangeAndKeepsTheTeamsName) {
    // Renamed before ready(), so the first load of the workspace lists already brings the new
    // name.
    server.state().workspaces[team].name = QStringLiteral("Support");
    ready();
    addLink(QStringLiteral("link-1"), personal, kHash);
    auto viewModel = open(QStringLiteral("link-1"), false);
    QSignalSpy finished(viewModel.get(), &MoveCopyLinkViewModel::finished);
    viewModel->submit();
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
    ASSERT_EQ(prompter.snackBars.size(), 1);
    // Shown by the window's queue, as the application's prompt host does.
    qmtest::FakeClock queueClock;
    SnackBarQueue queue;
    // This clock is not advanced, so the notice cannot time out between two language changes.
    // Being declared before the queue, it also outlives it.
    queue.setClock(queueClock);
    queue.enqueue(prompter.snackBars.first());
    EXPECT_EQ(queue.text(), QStringLiteral("Link moved to Support."));
    InterfaceLanguage language;
    // Ending on "en" checks the way back to the first language as well.
    for (const char* locale : {"fr", "de", "zh", "en"}) {
        SCOPED_TRACE(locale);
        language.switchTo(locale);
        EXPECT_EQ(queue.text(), L10n::instance().current().moveCopySuccessMove(QStringLiteral("Support")));
        EXPECT_TRUE(queue.text().contains(QStringLiteral("Support"))) << queue.text().toStdString();
    }
}

TEST_F(MoveCopyTest, OfflineTheButtonIsDisabledAndNothingIsSent) {
    // Must be set before ready(), whose connectivity refresh passes it on.
    online = false;
    ready();
    addLink(QStringLiteral("link-1"), personal, kHash);
    auto viewModel = open(QStringLiteral("link-1"), true);
    EXPECT_FALSE(viewModel->isOnline());
    EXPECT_FALSE(viewModel->canSubmit());
    viewModel->submit();
    QTest::qWait(50);
    EXPECT_EQ(calls("POST", QStringLiteral("/links/{id}/copy")), 0);

    online = true;
    refreshConnectivity();
    // The same view model recovers without being rebuilt. No wait stands before this check, so the
    // change has to be visible as soon as refreshConnectivity() returns.
    EXPECT_TRUE(viewModel->canSubmit());
}

TEST_F(MoveCopyTest, APrivateLinkAsksBeforeItGoesToATeam) {
    ready();
    addLink(QStringLiteral("link-1"), personal, kHash, true);
    auto viewModel = open(QStringLiteral("link-1"), true, true);
    EXPECT_TRUE(viewModel->showPrivateWarning());
    // Supplies the answer to the next question. The first press is refused and must send nothing;
    // the second, further down, is agreed to.
    prompter.confirmAnswers = {false};
    viewModel->submit();
    // A refusal sends no request that could be waited for, so the end of the busy state marks the
    // end of the attempt.
    ASSERT_TRUE(waitUntil([&] { return !viewModel->isBusy(); }));
    ASSERT_EQ(prompter.confirms.size(), 1);
    EXPECT_EQ(prompter.confirms.at(0).message,
              QStringLiteral("This link is private \u2014 copying it to Alpha will make it visible to all team "
                             "members. Continue?"));
    EXPECT_EQ(calls("POST", QStringLiteral("/links/{id}/copy")), 0);

    QSignalSpy finished(viewModel.get(), &MoveCopyLinkViewModel::finished);
    prompter.confirmAnswers = {true};
    viewModel->submit();
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
    EXPECT_EQ(calls("POST", QStringLiteral("/links/{id}/copy")), 1);
    // toBool(true) yields true for a missing field, so this passes only if preserve_private was
    // really sent as false: the agreed copy is no longer private.
    EXPECT_FALSE(lastBody("POST", QStringLiteral("/links/{id}/copy")).value("preserve_private").toBool(true));
    EXPECT_EQ(prompter.snackBarTexts().last(), QStringLiteral("Link copied to Alpha."));
}

TEST_F(MoveCopyTest, AFileIsNotAskedAboutAndSendsItsKeepOutOfAiChoice) {
    ready();
    addLink(QStringLiteral("file-1"), personal, kHash, true, QStringLiteral("image"));
    auto viewModel = open(QStringLiteral("file-1"), true, true, QStringLiteral("image"));
    EXPECT_TRUE(viewModel->isFileCapture());
    EXPECT_FALSE(viewModel->showPrivateWarning());
    // For a file the private flag does not lead to a question; it shows up as this choice, which
    // is on here.
    EXPECT_TRUE(viewModel->keepOutOfAi());
    // Turned away from its initial value, so that the false in the request body can be told from
    // the link's own flag, which is true.
    viewModel->setKeepOutOfAi(false);
    QSignalSpy finished(viewModel.get(), &MoveCopyLinkViewModel::finished);
    viewModel->submit();
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
    EXPECT_TRUE(prompter.confirms.isEmpty());
    EXPECT_FALSE(lastBody("POST", QStringLiteral("/links/{id}/copy")).value("preserve_private").toBool(true));
}

TEST_F(MoveCopyTest, TheServersAlreadyThereAnswerBlocksTheTargetAndOffersTheExistingLink) {
    ready();
    addLink(QStringLiteral("link-1"), personal, kHash);
    // The team holds the same content on the server only.
    server.seedLink(QJsonObject{{"id", "remote-twin"},
                                {"user_id", kOther},
                                {"workspace_id", team},
                                {"url", "https://example.com/twin"},
                                {"title", "Twin"},
                                {"content_hash", kHash}});
    // The twin was not saved through the repository, so the target looks open and submit() goes
    // through; the block arrives with the server's answer.
    auto viewModel = open(QStringLiteral("link-1"), false);
    QSignalSpy finished(viewModel.get(), &MoveCopyLinkViewModel::finished);
    viewModel->submit();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->isBusy(); }));
    EXPECT_EQ(finished.size(), 0);
    EXPECT_EQ(viewModel->blockedTargets().value(team), QStringLiteral("remote-twin"));
    EXPECT_FALSE(viewModel->canSubmit());
    ASSERT_EQ(prompter.snackBars.size(), 1);
    EXPECT_EQ(prompter.snackBars.at(0).text, QStringLiteral("This link is already in Alpha."));
    EXPECT_EQ(prompter.snackBars.at(0).actionLabel, QStringLiteral("View existing"));
    // Runs the notice's own callback. The sheet did not know "remote-twin" beforehand, so the
    // pushed path shows that the id was taken from the answer.
    prompter.snackBars.at(0).action();
    EXPECT_EQ(visited, QStringList{QStringLiteral("push /link/remote-twin")});
}

TEST_F(MoveCopyTest, AnyOtherFailureKeepsTheSheetWithItsNotice) {
    ready();
    addLink(QStringLiteral("link-1"), personal, kHash);
    auto viewModel = open(QStringLiteral("link-1"), true);
    // A plain 500 names no existing link, unlike the already-there answer, so it has to end in the
    // general notice.
    server.scriptStatuses(FakeApiBackend::key("POST", QStringLiteral("/links/{id}/copy")), {500});
    QSignalSpy finished(viewModel.get(), &MoveCopyLinkViewModel::finished);
    viewModel->submit();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->isBusy(); }));
    EXPECT_EQ(finished.size(), 0);
    EXPECT_EQ(prompter.snackBarTexts(), QStringList{QStringLiteral("Could not complete the action. Try again.")});
    // The target stays unblocked after such a failure, so the user can press again at once.
    EXPECT_TRUE(viewModel->canSubmit());
    // Cancel closes without a result.
    viewModel->cancel();
    // Checked without a wait: cancel() has to emit before it returns.
    ASSERT_EQ(finished.size(), 1);
    EXPECT_FALSE(finished.at(0).at(0).toBool());
}

// The sheet in the application's window, with its own prompter: notices go to the window's queue, whose
// hide timers run on the test's clock.
class MoveCopyWindowTest : public MoveCopyTest {
protected:
    // The prompter override is cleared after the base set-up and before the test calls ready(), so
    // the container is started without the recording prompter. If the window is not ready, the
    // ASSERT leaves this method before the base set-up runs.
    void SetUp() override {
        ASSERT_TRUE(window.ready());
        MoveCopyTest::SetUp();
        overrides.prompter = nullptr;
        window.host()->snackBars()->setClock(clock);
    }

    // As a member of the derived class it is destroyed before the base fixture's clock, on which
    // its queue runs.
    PromptWindow window;
};

// A person who reads the sheet before the notice keeps the way to the link already there: the notice stays
// until it is closed or its action is taken.
TEST_F(MoveCopyWindowTest, TheAlreadyThereNoticeStaysUntilItIsClosed) {
    ready();
    addLink(QStringLiteral("link-1"), personal, kHash);
    server.seedLink(QJsonObject{{"id", "remote-twin"},
                                {"user_id", kOther},
                                {"workspace_id", team},
                                {"url", "https://example.com/twin"},
                                {"title", "Twin"},
                                {"content_hash", kHash}});
    auto viewModel = open(QStringLiteral("link-1"), false);
    viewModel->submit();
    ASSERT_TRUE(waitUntil([&] { return !viewModel->isBusy(); }));
    SnackBarQueue& notices = *window.host()->snackBars();
    ASSERT_TRUE(notices.isShowing());
    EXPECT_EQ(notices.text(), QStringLiteral("This link is already in Alpha."));
    EXPECT_EQ(notices.actionLabel(), QStringLiteral("View existing"));

    // No real time passes: the window's queue was given this clock, so a hide timer shorter than
    // two minutes would run out here.
    clock.advance(std::chrono::minutes(2));
    ASSERT_TRUE(notices.isShowing()) << "gone without being closed";
    EXPECT_EQ(notices.text(), QStringLiteral("This link is already in Alpha."));
    notices.triggerAction();
    EXPECT_EQ(visited, QStringList{QStringLiteral("push /link/remote-twin")});
    // Taking the action closes the notice too, with no separate dismissal.
    EXPECT_FALSE(notices.isShowing());
}

} // namespace
