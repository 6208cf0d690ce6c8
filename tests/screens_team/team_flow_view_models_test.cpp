// The create-team page, the join dialog, the invite page and the workspace switcher.
#include "team_screens_fixture.h"

#include "app/app_backend_services.h"
#include "core/errors/app_exception.h"
#include "core/services/secure_storage_service.h"
#include "data/sync/sync_engine.h"
#include "domain/repositories/sync_repository.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/base/snack_bar_queue.h"
#include "presentation/state/active_workspace.h"
#include "presentation/state/pending_invite.h"
#include "presentation/state/sync_actions.h"
#include "presentation/state/workspace_lists.h"
#include "presentation/view_models/team/create_team_view_model.h"
#include "presentation/view_models/team/invite_acceptance_view_model.h"
#include "presentation/view_models/team/join_team_view_model.h"
#include "presentation/view_models/team/workspace_switcher_view_model.h"
#include "support/language_switch.h"

#include <QSignalSpy>

using namespace qmtest;
using namespace qm;

namespace {

// Invites are written straight into the fake server's state, so a test can give them a limit or an
// expiry of its choice without going through the application.
class TeamFlowTest : public TeamScreensTest {
protected:
    // The count leaves out the personal workspace. The ASSERT returns from this helper alone:
    // after a timeout the failure is recorded and the calling test goes on.
    void waitForTeams(int count) {
        ASSERT_TRUE(waitUntil([&] { return container->workspaceLists().teams().size() == count; }));
    }
    // An invite into user-2's team "Beta" (one member so far).
    QString addBetaInvite(const QString& token = QStringLiteral("tok-Beta_1"), int maxTeamSize = 20,
                          int expiresInDays = 7) {
        // The team belongs to the other user, and the signed-in user is not a member until an
        // accept or addMember() makes them one. The member beta stays empty in tests that do not
        // call this helper.
        beta = server.addTeam(kOther, QStringLiteral("Beta"));
        server.state().workspaces[beta].maxTeamSize = maxTeamSize;
        FakeInvite invite;
        invite.id = QStringLiteral("invite-1");
        invite.token = token;
        invite.teamId = beta;
        invite.role = QStringLiteral("member");
        invite.createdBy = kOther;
        invite.createdAt = server.now();
        // Counted from the server's clock, so a negative number gives an invite that has already
        // run out: -1 means it expired a day ago.
        invite.expiresAt = server.now().addDays(expiresInDays);
        // Invites are keyed by token, which is how a test can reach one later and change it in
        // place.
        server.state().invites.insert(token, invite);
        return token;
    }
    QString beta;
};

// --- create team -------------------------------------------------------------------------------------

TEST_F(TeamFlowTest, CreatingATeamMakesItActiveAndOpensItsSettingsWithTheNudge) {
    start();
    CreateTeamViewModel viewModel(qm::createTeamDependencies(*container), navigation());
    // The outer spaces show that the name is trimmed before it is sent; the server ends up with
    // "Product Team".
    viewModel.submit(QStringLiteral("  Product Team  "));
    ASSERT_TRUE(waitUntil([&] { return !viewModel.isBusy(); }));
    // The form is popped before the settings are pushed, so going back from the settings does not
    // return to it.
    ASSERT_EQ(visited.size(), 2);
    EXPECT_EQ(visited.at(0), QStringLiteral("pop"));
    // The server assigns the new id, so the test learns it from the active workspace. Finding the
    // right name under it proves both the creation and the switch.
    const QString active = container->activeWorkspace().workspaceId();
    EXPECT_EQ(server.state().workspaces.value(active).name, QStringLiteral("Product Team"));
    EXPECT_EQ(visited.at(1),
              QStringLiteral("push ") + teamSettingsLocation(active, QStringLiteral("Product Team"), true));
    // The check above takes its expectation from teamSettingsLocation(). This one pins the text
    // itself: the space as %20 and the nudge as 1.
    EXPECT_TRUE(visited.at(1).endsWith(QStringLiteral("?name=Product%20Team&nudge=1")));
    EXPECT_TRUE(prompter.snackBars.isEmpty());
}

TEST_F(TeamFlowTest, ABlankNameFailsWithTheNoticeAndALongNameIsCut) {
    start();
    CreateTeamViewModel viewModel(qm::createTeamDependencies(*container), navigation());
    viewModel.submit(QStringLiteral("   "));
    ASSERT_TRUE(waitUntil([&] { return !viewModel.isBusy(); }));
    EXPECT_EQ(prompter.snackBarTexts(), QStringList{QStringLiteral("Could not create team. Try again.")});
    // A blank name is refused before a request is made, yet the user sees the same notice as after
    // a server failure.
    EXPECT_EQ(calls("POST", QStringLiteral("/teams")), 0);
    EXPECT_TRUE(visited.isEmpty());

    // A server failure is the same notice; the page stays.
    server.scriptStatuses(FakeApiBackend::key("POST", QStringLiteral("/teams")), {500});
    viewModel.submit(QStringLiteral("Team"));
    ASSERT_TRUE(waitUntil([&] { return !viewModel.isBusy(); }));
    // The prompter keeps earlier notices, so 2 is one for the blank name and one for the 500.
    EXPECT_EQ(prompter.snackBarTexts().size(), 2);
    EXPECT_TRUE(visited.isEmpty());

    // The 70 characters are cut to 64. The second submit() comes while the first is under way and
    // is dropped, not queued, so no team called "twice" appears.
    viewModel.submit(QString(70, QLatin1Char('n')));
    viewModel.submit(QStringLiteral("twice"));
    ASSERT_TRUE(waitUntil([&] { return !viewModel.isBusy(); }));
    QStringList names;
    for (const FakeWorkspace& workspace : server.state().workspaces)
        names << workspace.name;
    EXPECT_TRUE(names.contains(QString(64, QLatin1Char('n'))));
    EXPECT_FALSE(names.contains(QStringLiteral("twice")));
}

// The team was created, then switching to it failed: the press after the notice goes on with that team
// rather than creating a second one.
TEST_F(TeamFlowTest, ARetryAfterAFailedSwitchCreatesNoSecondTeam) {
    start();
    qm::CreateTeamDependencies deps = qm::createTeamDependencies(*container);
    bool failSwitch = true;
    // Keeps the real provider, so the replacement below can hand over to it once its single
    // failure is used up.
    const qm::Provided<qm::ActiveWorkspace> active = deps.activeWorkspace;
    // The flag is captured by reference and therefore has to outlive the lambda. It does: the view
    // model that takes the lambda over is declared later and so destroyed first.
    deps.activeWorkspace = [&failSwitch, active]() -> qm::ActiveWorkspace& {
        // std::exchange returns the old value and stores false, so the first request for the
        // active workspace throws and later ones succeed.
        if (std::exchange(failSwitch, false))
            throw qm::StorageException(QStringLiteral("The active workspace could not be stored"));
        return active();
    };
    CreateTeamViewModel viewModel(std::move(deps), navigation());
    viewModel.submit(QStringLiteral("Product Team"));
    ASSERT_TRUE(waitUntil([&] { return !viewModel.isBusy(); }));
    // The team exists: the notice names the step that failed, not the creation.
    EXPECT_EQ(prompter.snackBarTexts(), QStringList{QStringLiteral("Could not switch workspace. Try again.")});
    EXPECT_TRUE(visited.isEmpty());
    ASSERT_EQ(calls("POST", QStringLiteral("/teams")), 1);

    // The team from the first press is remembered, so what is left to do is the switch; the count
    // of POST requests stays at 1.
    viewModel.submit(QStringLiteral("Product Team"));
    ASSERT_TRUE(waitUntil([&] { return !viewModel.isBusy(); }));
    EXPECT_EQ(calls("POST", QStringLiteral("/teams")), 1);
    // Counts by name in the server's state, in addition to the request log, so that a duplicate
    // would show there as well.
    int named = 0;
    for (const FakeWorkspace& workspace : server.state().workspaces)
        named += workspace.name == QStringLiteral("Product Team") ? 1 : 0;
    EXPECT_EQ(named, 1);
    const QString team = container->activeWorkspace().workspaceId();
    EXPECT_EQ(server.state().workspaces.value(team).name, QStringLiteral("Product Team"));
    ASSERT_EQ(visited.size(), 2);
    EXPECT_EQ(visited.at(1), QStringLiteral("push ") + teamSettingsLocation(team, QStringLiteral("Product Team"), true));
}

// --- join dialog ---------------------------------------------------------------------------------------

TEST_F(TeamFlowTest, TheJoinDialogAcceptsLinksAndTokensAndRefusesTheRest) {
    start();
    // The bare tokens mark the shortest length accepted here: "abcdefgh" with eight characters
    // passes, "abcdefg" with seven is refused. From a link just the token is kept; the query, the
    // fragment and outer spaces are dropped.
    const struct {
        const char* input;
        const char* pushed; // empty: refused
    } rows[] = {
        {"https://quillmere.app/join/abcDEF12?auto=1#x", "/join/abcDEF12"},
        {"  quillmere://join/tok-Beta_1 ", "/join/tok-Beta_1"},
        {"abcdefgh", "/join/abcdefgh"},
        {"abcdefg", ""},
        {"has space", ""},
        {"", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input);
        visited.clear();
        // Built anew for each row, so that the error left by one input cannot affect the next.
        JoinTeamViewModel viewModel(container->screenServices(), container->currentUser(), navigation(),
                                    false);
        QSignalSpy closed(&viewModel, &JoinTeamViewModel::closeRequested);
        viewModel.submit(QString::fromUtf8(row.input));
        // Looks at the first character: an empty string begins with its terminating zero, which
        // marks a row that must be refused.
        if (*row.pushed) {
            EXPECT_EQ(visited, QStringList{QStringLiteral("push ") + QString::fromUtf8(row.pushed)});
            EXPECT_EQ(closed.size(), 1);
            EXPECT_TRUE(viewModel.errorText().isEmpty());
        } else {
            EXPECT_TRUE(visited.isEmpty());
            EXPECT_EQ(closed.size(), 0);
            EXPECT_EQ(viewModel.errorText(), QStringLiteral("Enter a valid invite link or token."));
        }
    }
}

TEST_F(TeamFlowTest, TypingClearsTheErrorAndAScanWithoutTokenKeepsTheDialog) {
    start();
    // The last argument says whether scanning can be offered and comes back through canScan().
    JoinTeamViewModel viewModel(container->screenServices(), container->currentUser(), navigation(), true);
    EXPECT_TRUE(viewModel.canScan());
    // Four characters are too few for a bare token, so this puts up the error that textEdited()
    // must take away.
    viewModel.submit(QStringLiteral("nope"));
    ASSERT_FALSE(viewModel.errorText().isEmpty());
    viewModel.textEdited();
    EXPECT_TRUE(viewModel.errorText().isEmpty());

    QSignalSpy closed(&viewModel, &JoinTeamViewModel::closeRequested);
    // Neither an empty scan nor one holding "/" and "?" may close the dialog, so the valid token
    // that follows still finds it open.
    viewModel.scanned(QString());
    viewModel.scanned(QStringLiteral("a/b?c"));
    EXPECT_EQ(closed.size(), 0);
    viewModel.scanned(QStringLiteral("tok-Beta_1"));
    EXPECT_EQ(closed.size(), 1);
    EXPECT_EQ(visited, QStringList{QStringLiteral("push /join/tok-Beta_1")});

    JoinTeamViewModel withoutCamera(container->screenServices(), container->currentUser(), navigation(), false);
    EXPECT_FALSE(withoutCamera.canScan());
}

// --- invite acceptance ---------------------------------------------------------------------------------

// Joining keeps the workspace new links are saved into: the notice offers the switch to the team.
TEST_F(TeamFlowTest, AcceptingAValidInviteJoinsRunsAFullSyncAndGoesHomeInTheSameWorkspace) {
    const QString token = addBetaInvite();
    start();
    const QString capture = container->activeWorkspace().workspaceId();
    ASSERT_FALSE(capture.isEmpty());
    // Cast down to the concrete class to use park() on it. Another implementation behind the
    // container would give a null pointer, and the ASSERT ends the test before it is used.
    auto* pending = dynamic_cast<PendingInvite*>(&container->pendingInvite());
    ASSERT_NE(pending, nullptr);
    runTask(pending->park(token, true));

    // Loading begins with construction; the test calls nothing else before it waits for the
    // preview.
    InviteAcceptanceViewModel viewModel(qm::inviteAcceptanceDependencies(*container), navigation(), token, true);
    ASSERT_TRUE(waitUntil([&] { return !viewModel.isLoading(); }));
    ASSERT_TRUE(viewModel.hasPreview());
    EXPECT_EQ(viewModel.heading(), QStringLiteral("Join Beta?"));
    EXPECT_EQ(viewModel.description(), QStringLiteral("Bo Member invited you to join Beta on Quillmere."));
    EXPECT_EQ(viewModel.membersText(), QStringLiteral("1 member"));
    // The singular is tried in a second language, as the count has its own wording for 1.
    qm::L10n::instance().setLocale(QLocale(QStringLiteral("de")));
    EXPECT_EQ(viewModel.membersText(), QStringLiteral("1 Mitglied"));
    // The texts further down are compared in English, so the locale is put back here.
    qm::L10n::instance().setLocale(QLocale(QStringLiteral("en")));
    EXPECT_TRUE(viewModel.canAccept());
    // "auto" never joins by itself.
    QTest::qWait(50);
    EXPECT_EQ(calls("POST", QStringLiteral("/invites/{token}/accept")), 0);
    EXPECT_TRUE(viewModel.autoJoinRequested());

    // Two presses must lead to one POST: the second falls while the first is being handled.
    viewModel.accept();
    viewModel.accept();
    ASSERT_TRUE(waitUntil([&] { return !viewModel.isBusy(); }));
    EXPECT_EQ(calls("POST", QStringLiteral("/invites/{token}/accept")), 1);
    EXPECT_TRUE(server.state().workspaces.value(beta).members.contains(kUser));
    // Checked here and again after the sync, because either the join or the sync that follows it
    // could have changed the active workspace.
    EXPECT_NE(container->activeWorkspace().workspaceId(), beta);
    EXPECT_EQ(visited, QStringList{QStringLiteral("go /")});
    EXPECT_EQ(prompter.snackBarTexts(), QStringList{QStringLiteral("You're now a member of the team.")});
    EXPECT_FALSE(runTask(pending->parkedToken()).has_value());
    EXPECT_FALSE(viewModel.isAccepting());
    // The view model stops being busy without waiting for the full sync, so the sync gets its own,
    // longer wait.
    ASSERT_TRUE(waitUntil([&] { return !container->syncActions().isBusy(); }, 15000));
    EXPECT_NE(container->activeWorkspace().workspaceId(), beta);

    // Only the notice's action makes the team the workspace new links go into.
    ASSERT_EQ(prompter.snackBars.size(), 1);
    const qm::SnackBarMessage notice = prompter.snackBars.at(0);
    EXPECT_EQ(notice.actionLabel, QStringLiteral("Switch to Beta"));
    // Shown when the language changes, the notice and its action read in the new one.
    qm::SnackBarQueue shown;
    shown.enqueue(notice);
    {
        // The inner scope ends the life of the language helper, after which the notice is expected
        // in English again.
        InterfaceLanguage language;
        const QList<QVariant> german = expectWordedAgain(shown, {"text", "actionLabel"}, language);
        EXPECT_EQ(german.at(0).toString(), L10n::instance().current().inviteAcceptSuccess());
        EXPECT_EQ(german.at(1).toString(), L10n::instance().current().inviteAcceptSwitchTo(QStringLiteral("Beta")));
    }
    ASSERT_EQ(shown.actionLabel(), QStringLiteral("Switch to Beta"));
    // Runs the switch from the queue, after the page has already gone home; it may finish later,
    // hence the wait.
    shown.triggerAction();
    EXPECT_TRUE(waitUntil([&] { return container->activeWorkspace().workspaceId() == beta; }));
}

// The full sync after an invite brings the new team whole and only what changed elsewhere since the last sync.
TEST_F(TeamFlowTest, AnAcceptedInvitePullsTheNewTeamWholeAndTheOtherWorkspacesSinceTheirCursor) {
    const QString token = addBetaInvite();
    // Each workspace holds a link here after the first sync, so a pull since its cursor builds on it.
    for (const QString& workspace : {personal, team}) {
        server.seedLink(QJsonObject{{"id", "link-in-" + workspace},
                                    {"user_id", kUser},
                                    {"workspace_id", workspace},
                                    {"url", "https://example.test/" + workspace},
                                    {"title", "Saved"}});
    }
    start();
    qm::SyncEngine& engine = container->backend().syncEngine();
    // This first sync sets the cursors. Without it the two old workspaces would be pulled whole as
    // well, and the test could not tell them from the new team.
    runTask(container->syncRepository().triggerDifferentialSync());
    // Waiting for the engine as well as for the trigger keeps a late pull of this first sync from
    // being counted as one caused by the invite.
    runTask(engine.waitUntilIdle());
    // The request log keeps growing, so its present length marks where the pulls that follow the
    // invite begin.
    const int pullsBefore = int(server.requestsTo(FakeApiBackend::key("GET", "/links")).size());
    ASSERT_GT(pullsBefore, 0);

    InviteAcceptanceViewModel viewModel(qm::inviteAcceptanceDependencies(*container), navigation(), token, false);
    ASSERT_TRUE(waitUntil([&] { return viewModel.canAccept(); }, 15000));
    viewModel.accept();
    ASSERT_TRUE(waitUntil([&] { return !visited.isEmpty(); }, 15000));
    ASSERT_TRUE(waitUntil([&] { return !container->syncActions().isBusy(); }, 15000));
    // A run that was going takes the request as its follow-up.
    runTask(engine.waitUntilIdle());
    EXPECT_TRUE(container->syncActions().errorMessage().isEmpty()) << container->syncActions().errorMessage().toStdString();

    // The cursors each workspace's link pulls started after ("" for a pull of everything); delete pulls aside.
    QHash<QString, QStringList> since;
    const QList<FakeLoggedRequest> pulls = server.requestsTo(FakeApiBackend::key("GET", "/links"));
    for (qsizetype i = pullsBefore; i < pulls.size(); ++i) {
        if (pulls[i].queryValueOr(QStringLiteral("is_deleted")).isEmpty())
            since[pulls[i].queryValueOr(QStringLiteral("workspace_id"))] << pulls[i].queryValueOr(QStringLiteral("updated_after"));
    }
    // An empty entry means that updated_after was not sent. One such pull is enough for Beta;
    // contains() is used because a later pull in the same run may already carry a cursor.
    EXPECT_TRUE(since.value(beta).contains(QString())) << "the new team was not pulled whole";
    for (const QString& workspace : {personal, team}) {
        // Without this check a workspace that was not pulled at all would pass the next one, since
        // an empty list holds no empty cursor either.
        ASSERT_TRUE(since.contains(workspace)) << workspace.toStdString();
        EXPECT_FALSE(since.value(workspace).contains(QString())) << workspace.toStdString() << " was pulled whole again";
    }
}

TEST_F(TeamFlowTest, AlreadyAMemberStillLandsHomeInTheSameWorkspace) {
    const QString token = addBetaInvite();
    // The user is a member on the server already while the invite is still valid, so the page
    // offers to join and the accept must end like a first one.
    server.addMember(beta, kUser);
    start();
    const QString capture = container->activeWorkspace().workspaceId();
    InviteAcceptanceViewModel viewModel(qm::inviteAcceptanceDependencies(*container), navigation(), token, false);
    ASSERT_TRUE(waitUntil([&] { return viewModel.hasPreview(); }));
    viewModel.accept();
    ASSERT_TRUE(waitUntil([&] { return !visited.isEmpty(); }));
    EXPECT_EQ(visited, QStringList{QStringLiteral("go /")});
    EXPECT_NE(container->activeWorkspace().workspaceId(), beta);
}

TEST_F(TeamFlowTest, AFullTeamShowsItsStateAndCannotBeAccepted) {
    // A limit of 1 is already reached by the owner, so 1 of 1 places is taken.
    const QString token = addBetaInvite(QStringLiteral("tok-full-1"), 1);
    start();
    InviteAcceptanceViewModel viewModel(qm::inviteAcceptanceDependencies(*container), navigation(), token, true);
    // A full team still has a preview to show, unlike an expired invite, which fails to load.
    ASSERT_TRUE(waitUntil([&] { return viewModel.hasPreview(); }));
    EXPECT_TRUE(viewModel.isFull());
    EXPECT_FALSE(viewModel.canAccept());
    // Called although canAccept() is false, to check the guard inside accept(); the wait gives a
    // wrong request time to be logged.
    viewModel.accept();
    QTest::qWait(50);
    EXPECT_EQ(calls("POST", QStringLiteral("/invites/{token}/accept")), 0);
}

TEST_F(TeamFlowTest, ExpiredMalformedAndUnknownInvitesFailToLoadAndOfferRetry) {
    const QString expired = addBetaInvite(QStringLiteral("tok-old-1"), 20, -1);
    start();
    // The number is how many GET requests the token may cause. The expired and the unknown token
    // look valid and are asked about once; text with "/" or "?" cannot be a token and fails
    // without a request.
    const struct {
        QString token;
        int requests;
    } rows[] = {{expired, 1}, {QStringLiteral("unknown-token"), 1}, {QStringLiteral("../../admin"), 0},
                {QStringLiteral("a?b"), 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.token.toStdString());
        // Taken before the view model is built, because construction already sends the request
        // that is to be counted.
        const int before = calls("GET", QStringLiteral("/invites/{token}"));
        InviteAcceptanceViewModel viewModel(qm::inviteAcceptanceDependencies(*container), navigation(), row.token, false);
        ASSERT_TRUE(waitUntil([&] { return !viewModel.isLoading(); }));
        EXPECT_TRUE(viewModel.loadFailed());
        EXPECT_FALSE(viewModel.hasPreview());
        EXPECT_FALSE(viewModel.canAccept());
        EXPECT_EQ(calls("GET", QStringLiteral("/invites/{token}")) - before, row.requests);
    }

    // Once the server knows the invite again, "Try again" shows it.
    InviteAcceptanceViewModel viewModel(qm::inviteAcceptanceDependencies(*container), navigation(), expired, false);
    ASSERT_TRUE(waitUntil([&] { return viewModel.loadFailed(); }));
    // Changing the stored invite in place keeps its token, so retry() on the same page asks for
    // the same invite and now gets a preview.
    server.state().invites[expired].expiresAt = server.now().addDays(2);
    viewModel.retry();
    ASSERT_TRUE(waitUntil([&] { return viewModel.hasPreview(); }));
    EXPECT_FALSE(viewModel.loadFailed());
}

// A failed invite page is no dead end: Decline forgets the parked invite and goes home, and so does the
// back arrow (a link opened from outside is the only page on the stack).
TEST_F(TeamFlowTest, AFailedInvitePageOffersDeclineAndABackArrowHome) {
    start();
    auto* pending = dynamic_cast<PendingInvite*>(&container->pendingInvite());
    ASSERT_NE(pending, nullptr);
    runTask(pending->park(QStringLiteral("unknown-token"), false));
    InviteAcceptanceViewModel viewModel(qm::inviteAcceptanceDependencies(*container), navigation(), QStringLiteral("unknown-token"), false);
    ASSERT_TRUE(waitUntil([&] { return viewModel.loadFailed(); }));
    viewModel.goHome();
    EXPECT_EQ(visited, QStringList{QStringLiteral("go /")});
    viewModel.decline();
    // The extra parentheses keep the preprocessor from splitting the braced list at its comma.
    EXPECT_EQ(visited, (QStringList{QStringLiteral("go /"), QStringLiteral("go /")}));
    // decline() navigates before it returns, while the parked token may be cleared a little later,
    // hence the wait here and not above.
    EXPECT_TRUE(waitUntil([&] { return !runTask(pending->parkedToken()).has_value(); }));
}

TEST_F(TeamFlowTest, AFailedAcceptKeepsThePageAndTheParkedInvite) {
    const QString token = addBetaInvite();
    start();
    auto* pending = dynamic_cast<PendingInvite*>(&container->pendingInvite());
    runTask(pending->park(token, false));
    InviteAcceptanceViewModel viewModel(qm::inviteAcceptanceDependencies(*container), navigation(), token, false);
    ASSERT_TRUE(waitUntil([&] { return viewModel.hasPreview(); }));
    // Scripted after the preview has loaded and for the accept request alone, so the page is
    // complete when the accept fails.
    server.scriptStatuses(FakeApiBackend::key("POST", QStringLiteral("/invites/{token}/accept")), {500});
    viewModel.accept();
    ASSERT_TRUE(waitUntil([&] { return !viewModel.isBusy(); }));
    EXPECT_EQ(prompter.snackBarTexts(), QStringList{QStringLiteral("Could not accept invite. Try again.")});
    EXPECT_TRUE(visited.isEmpty());
    EXPECT_FALSE(viewModel.isAccepting());
    EXPECT_TRUE(viewModel.canAccept());
    // The token stays parked after the failure, so the invite is not lost if the user leaves the
    // page.
    EXPECT_EQ(runTask(pending->parkedToken()), token);
}

TEST_F(TeamFlowTest, DecliningForgetsTheParkedInviteAndSendsNothing) {
    const QString token = addBetaInvite();
    start();
    auto* pending = dynamic_cast<PendingInvite*>(&container->pendingInvite());
    runTask(pending->park(token, true));
    InviteAcceptanceViewModel viewModel(qm::inviteAcceptanceDependencies(*container), navigation(), token, false);
    ASSERT_TRUE(waitUntil([&] { return viewModel.hasPreview(); }));
    viewModel.decline();
    EXPECT_EQ(visited, QStringList{QStringLiteral("go /")});
    // Waiting for the token to disappear first also gives a wrongly sent accept time to show up in
    // the count below.
    ASSERT_TRUE(waitUntil([&] { return !runTask(pending->parkedToken()).has_value(); }));
    EXPECT_EQ(calls("POST", QStringLiteral("/invites/{token}/accept")), 0);
}

TEST_F(TeamFlowTest, AGuestIsAskedToSignInAndTheInviteIsParked) {
    const QString token = addBetaInvite();
    start(QString());
    InviteAcceptanceViewModel viewModel(qm::inviteAcceptanceDependencies(*container), navigation(), token, true);
    EXPECT_TRUE(viewModel.isGuest());
    // For a guest loading does not even begin: the flag is off right after construction, and no
    // GET for the invite is logged by the end of the test.
    EXPECT_FALSE(viewModel.isLoading());
    EXPECT_FALSE(viewModel.canAccept());
    viewModel.accept();
    // accept() does nothing for a guest, so signIn() is the way on. It parks the token together
    // with the auto-join wish, which was given as true above.
    viewModel.signIn();
    ASSERT_TRUE(waitUntil([&] { return !visited.isEmpty(); }));
    EXPECT_EQ(visited, QStringList{QStringLiteral("push /auth")});
    // Read without a further wait: the token has to be parked by the time the sign-in page is
    // pushed.
    EXPECT_EQ(runTask(container->pendingInvite().parkedToken()), token);
    EXPECT_TRUE(container->pendingInvite().parkedAutoJoin());
    EXPECT_EQ(calls("GET", QStringLiteral("/invites/{token}")), 0);
}

// --- workspace switcher --------------------------------------------------------------------------------

TEST_F(TeamFlowTest, TheSwitcherListsMyLinksAndTheTeamsAndSwitchesWithOneClick) {
    // A local that hides the fixture's member of the same name. No invite is needed here, just a
    // second team the user already belongs to.
    const QString beta = server.addTeam(kOther, QStringLiteral("Beta"));
    server.addMember(beta, kUser);
    start();
    waitForTeams(2);
    WorkspaceSwitcherViewModel viewModel(qm::workspaceSwitcherDependencies(*container), navigation());
    ASSERT_TRUE(waitUntil([&] {
        // Three rows are My Links, Alpha and Beta. The en dash stands for a figure that is not
        // there yet, so the wait goes on until the first row has its entry count.
        const QVariantList rows = viewModel.rows();
        return rows.size() == 3 && rows.at(0).toMap().value("entries") != QStringLiteral("\u2013");
    }));
    const QVariantList rows = viewModel.rows();
    EXPECT_EQ(rows.at(0).toMap().value("label"), QStringLiteral("My Links"));
    EXPECT_EQ(rows.at(0).toMap().value("icon"), QStringLiteral("user"));
    // The personal row keeps the dash here, even after its entry count has arrived; the team row
    // below shows a number.
    EXPECT_EQ(rows.at(0).toMap().value("members"), QStringLiteral("\u2013"));
    EXPECT_TRUE(rows.at(0).toMap().value("selected").toBool());
    EXPECT_EQ(rows.at(1).toMap().value("label"), QStringLiteral("Alpha"));
    EXPECT_EQ(rows.at(1).toMap().value("members"), QStringLiteral("2"));
    EXPECT_EQ(rows.at(2).toMap().value("label"), QStringLiteral("Beta"));
    EXPECT_EQ(viewModel.selectedIndex(), 0);
    EXPECT_FALSE(viewModel.canManageTeam());
    // Called although canManageTeam() is false: with My Links selected it must not navigate.
    viewModel.manageTeam();
    EXPECT_TRUE(visited.isEmpty());

    QSignalSpy finished(&viewModel, &WorkspaceSwitcherViewModel::finished);
    viewModel.select(beta);
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
    // Choosing a row closes the sheet with nothing to follow, while joinTeam() below closes it
    // with a value that tells its opener what comes next.
    EXPECT_EQ(finished.at(0).at(0).toInt(), int(WorkspaceSwitcherViewModel::NoFollowUp));
    EXPECT_EQ(container->activeWorkspace().workspaceId(), beta);
    // The personal row takes index 0 and Alpha index 1, which puts Beta at 2.
    EXPECT_EQ(viewModel.selectedIndex(), 2);
    EXPECT_TRUE(viewModel.canManageTeam());

    viewModel.manageTeam();
    EXPECT_EQ(visited, QStringList{QStringLiteral("push ") + teamSettingsLocation(beta, QStringLiteral("Beta"), false)});
    visited.clear();
    viewModel.createTeam();
    EXPECT_EQ(visited, QStringList{QStringLiteral("push /team/create")});
    viewModel.joinTeam();
    EXPECT_EQ(finished.last().at(0).toInt(), int(WorkspaceSwitcherViewModel::JoinTeamFollowUp));
    // Counted over the whole test, with its select, manage, create and join steps: one haptic in
    // total.
    EXPECT_EQ(platform.haptics, 1);
}

// The account's language can arrive while a team sheet or page is shown (an invite is one way it does): the
// switcher's rows, the invite's preview and a refused input read in the new language at once.
TEST_F(TeamFlowTest, ShownTeamSheetsAndPagesAreWordedAgainWhenTheInterfaceLanguageChanges) {
    const QString token = addBetaInvite();
    start();
    waitForTeams(1);
    WorkspaceSwitcherViewModel switcher(qm::workspaceSwitcherDependencies(*container), navigation());
    ASSERT_TRUE(waitUntil([&] { return switcher.rows().size() == 2; }));
    InviteAcceptanceViewModel invite(qm::inviteAcceptanceDependencies(*container), navigation(), token, false);
    ASSERT_TRUE(waitUntil([&] { return invite.hasPreview(); }));
    JoinTeamViewModel join(container->screenServices(), container->currentUser(), navigation(), false);
    // A refused input is needed first, because the dialog has no error text to reword without one.
    join.submit(QStringLiteral("nope"));
    ASSERT_FALSE(join.errorText().isEmpty());

    InterfaceLanguage language;
    // The helper returns one value for each property named. With "rows" alone, at(0) is the whole
    // list.
    const QVariantList rows = expectWordedAgain(switcher, {"rows"}, language).at(0).toList();
    EXPECT_EQ(rows.at(0).toMap().value("label").toString(), L10n::instance().current().workspaceMyLinks());
    // Back to English between the checks, so that the next one starts from the language its texts
    // were first compared in and sees a real change.
    language.switchTo("en");
    expectWordedAgain(invite, {"heading", "description", "membersText"}, language, "fr");
    language.switchTo("en");
    const QList<QVariant> refused = expectWordedAgain(join, {"errorText"}, language, "es");
    EXPECT_EQ(refused.at(0).toString(), L10n::instance().current().workspaceJoinTeamInvalid());
}

TEST_F(TeamFlowTest, AFailedSwitchKeepsTheSheetOpenWithItsNotice) {
    start();
    waitForTeams(1);
    WorkspaceSwitcherViewModel viewModel(qm::workspaceSwitcherDependencies(*container), navigation());
    QSignalSpy finished(&viewModel, &WorkspaceSwitcherViewModel::finished);
    // The id belongs to no known workspace, so the switch fails; finished must stay silent, as it
    // is what closes the sheet.
    viewModel.select(QStringLiteral("no-such-workspace"));
    ASSERT_TRUE(waitUntil([&] { return !viewModel.isBusy(); }));
    EXPECT_EQ(finished.size(), 0);
    EXPECT_EQ(prompter.snackBarTexts(), QStringList{QStringLiteral("Could not switch workspace. Try again.")});
}

// The rule is a static function of the row, the active workspace and the user id, so the test
// needs neither start() nor a view model.
TEST_F(TeamFlowTest, TheSelectionRuleKeepsMyLinksSelectedForTheUsersOwnId) {
    // Sets just the id and the kind, which are enough to tell the cases below apart.
    const auto workspace = [](const QString& id, const QString& kind) {
        WorkspaceEntity::Fields fields;
        fields.id = id;
        fields.kind = kind;
        return WorkspaceEntity(fields);
    };
    const WorkspaceEntity personalRow = workspace(QStringLiteral("p-1"), WorkspaceEntity::kPersonalKind);
    const WorkspaceEntity ownId = workspace(kUser, WorkspaceEntity::kPersonalKind);
    const WorkspaceEntity teamRow = workspace(QStringLiteral("t-1"), WorkspaceEntity::kTeamKind);
    // nullopt means that no active workspace is known; the personal row is then left unselected.
    EXPECT_FALSE(WorkspaceSwitcherViewModel::isSelected(personalRow, std::nullopt, kUser));
    // The active workspace may carry the user's own id while the row is "p-1". Both stand for My
    // Links, so the row is selected although the ids differ.
    EXPECT_TRUE(WorkspaceSwitcherViewModel::isSelected(personalRow, ownId, kUser));
    EXPECT_TRUE(WorkspaceSwitcherViewModel::isSelected(teamRow, teamRow, kUser));
    EXPECT_FALSE(WorkspaceSwitcherViewModel::isSelected(personalRow, teamRow, kUser));
    // "p-2" is neither the row's id nor the user's own, so sharing the personal kind is not enough
    // to select the row.
    EXPECT_FALSE(WorkspaceSwitcherViewModel::isSelected(personalRow, workspace(QStringLiteral("p-2"),
                                                                               WorkspaceEntity::kPersonalKind),
                                                        kUser));
}

TEST_F(TeamFlowTest, AGuestSwitcherHasNoRowsAndNoActions) {
    start(QString());
    WorkspaceSwitcherViewModel viewModel(qm::workspaceSwitcherDependencies(*container), navigation());
    QSignalSpy finished(&viewModel, &WorkspaceSwitcherViewModel::finished);
    EXPECT_TRUE(viewModel.rows().isEmpty());
    // For a signed-in user these two calls push a page and emit finished; for a guest both must
    // have no effect.
    viewModel.createTeam();
    viewModel.joinTeam();
    EXPECT_TRUE(visited.isEmpty());
    EXPECT_EQ(finished.size(), 0);
}

} // namespace
