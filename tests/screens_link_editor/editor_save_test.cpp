// The editor's save sequence as the application wires it, for a signed-in user over the fake API: add,
// edit, the duplicate guard, consent, privacy by workspace, failures after the row was written and the
// workspace switch.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "editor_signed_in_fixture.h"
#include "held_prompter.h"

#include "core/utils/content_hash_generator.h"
#include "fakes/backend/fake_http_server.h"
#include "presentation/state/link_detail_state.h"
#include "presentation/view_models/link_editor/public_page_title.h"
#include "presentation/providers/add_link_session.h"
#include "presentation/providers/share_settings.h"
#include "presentation/state/link_state_family.h"
#include "presentation/view_models/link_editor/link_editor_default_title.h"
#include "support/run_task.h"
#include "support/wait_for.h"

#include <QCoroSignal>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

using qm::LinkEditorViewModel;
using qm::LinkEntity;
using qmtest::EditorSignedInTest;
using qmtest::TagWritesFail;

using qmtest::HeldPrompter;

// Follows one add from the form to the processed row on the server. The checks run in the order
// things happen: first the row as the save left it, then the wait for processing, then what the
// fake server received.
TEST_F(EditorSignedInTest, AddingALinkStoresItAndLeaves) {
    waitOnline();
    // Has to be set before the save, because the consent question is asked while saveAndSettle
    // runs and the save cannot finish without an answer.
    prompter.confirmAnswers = {true};
    qm::AddLinkSessionNotifier& session = container().addLinkSession();
    const std::optional<QString> activeBefore = activeWorkspaceId();
    ASSERT_TRUE(activeBefore.has_value());
    LinkEditorViewModel& vm = editor();
    // Opening the editor without a prefill still gives the session one, keyed as empty, so the
    // optional can be dereferenced here. It stays set until the link is stored; the check after
    // the save expects it gone.
    EXPECT_EQ(session.state().activePrefill->identityKey(), QStringLiteral("manual:empty"));
    EXPECT_TRUE(session.state().editorOpen);
    QSignalSpy closed(&vm, &LinkEditorViewModel::closeRequested);
    // The blanks around the URL and the description are deliberate: the row must hold both
    // trimmed, and the hash must be that of the trimmed URL.
    vm.editUrl(QStringLiteral(" https://example.com/article "));
    vm.editTitle(QStringLiteral("My article"));
    vm.editDescription(QStringLiteral("  why I keep it  "));
    vm.tagInput()->submit(QStringLiteral("Reading"));
    EXPECT_TRUE(session.state().editorDirty);
    // Lower bound for the creation time, read from the same clock the test environment runs on. It
    // is compared in seconds: a save at 10:00:00.700 is stored as 10:00:00, which in milliseconds
    // would lie before this value.
    const QDateTime savedAt = env.clock.now();
    saveAndSettle(vm);

    ASSERT_EQ(closed.count(), 1);
    ASSERT_EQ(prompter.confirms.size(), 1) << "the consent dialog was asked once";
    const QList<LinkEntity> all = allLinks();
    ASSERT_EQ(all.size(), 1);
    const QString id = all.first().id();
    const LinkEntity saved = *read(id);
    EXPECT_EQ(saved.url(), QStringLiteral("https://example.com/article"));
    EXPECT_EQ(saved.title(), QStringLiteral("My article"));
    EXPECT_EQ(saved.description(), QStringLiteral("why I keep it"));
    // The personal workspace is saved to as the share intake does: by the user's id, which the push to
    // the server may already have replaced by the personal workspace's own.
    const QString personalRow = env.api.personalWorkspaceId(user);
    EXPECT_TRUE(saved.workspaceId() == user || saved.workspaceId() == personalRow)
        << saved.workspaceId().value_or(QStringLiteral("(none)")).toStdString();
    EXPECT_EQ(saved.userId(), user);
    EXPECT_EQ(saved.sourceType(), QStringLiteral("share_intent"));
    EXPECT_EQ(saved.contentHash(), qm::ContentHashGenerator::hashUrl(QStringLiteral("https://example.com/article")));
    EXPECT_FALSE(saved.isPrivate());
    // Written when the save ran (the row keeps whole seconds).
    EXPECT_GE(saved.createdAt().toSecsSinceEpoch(), savedAt.toSecsSinceEpoch());
    EXPECT_LE(saved.createdAt().toSecsSinceEpoch(), env.clock.now().toSecsSinceEpoch());
    ASSERT_EQ(saved.tags().size(), 1);
    EXPECT_EQ(saved.tags().first().name(), QStringLiteral("Reading"));
    // The title was typed with editTitle, so the row carries the lock. That lock is what lets "My
    // article" survive the processing checked at the end.
    EXPECT_TRUE(titleLocked(id));
    EXPECT_EQ(activeWorkspaceId(), activeBefore) << "already in the workspace: no switch";
    // The session is released once the link is saved.
    EXPECT_FALSE(session.state().activePrefill.has_value());

    // Consent given, the new link goes to processing, which brings it to the server first.
    ASSERT_TRUE(env.until([&] { return read(id)->aiProcessingState() == u"completed"; }))
        << read(id)->aiProcessingState().toStdString();
    // Counted after the state has reached "completed", so a request still on its way cannot be
    // missed.
    ASSERT_EQ(processRequestsFor(id).size(), 1);
    // toBool() gives false for an absent key as well, so a first processing may either send the
    // flag as false or leave it out.
    EXPECT_FALSE(processRequestsFor(id).first().value(QStringLiteral("force_reprocess")).toBool());
    EXPECT_EQ(processRequestsFor(id).first().value(QStringLiteral("url")).toString(),
              QStringLiteral("https://example.com/article"));
    EXPECT_TRUE(onServer(id));
    EXPECT_EQ(env.api.link(id).value(QStringLiteral("workspace_id")).toString(), personalRow);
    // The editor leaves the push to processing: the link went to the server once.
    EXPECT_EQ(pushesOf(id), 1);
    // The user's title stays against the processing's.
    EXPECT_EQ(read(id)->title(), QStringLiteral("My article"));
}

TEST_F(EditorSignedInTest, AnEmptyTitleIsTheTimeTheEditorOpened) {
    LinkEditorViewModel& vm = editor();
    // Taken before the clock moves on. With the editor opened at 10:00 and saved at 10:03, the
    // title has to be the one for 10:00; a title made up at save time would be built from the
    // later time.
    const QString expected = qm::defaultCaptureTitle(env.clock.now(), false);
    env.clock.advance(std::chrono::minutes(3));
    vm.editDescription(QStringLiteral("A note without a title"));
    saveAndSettle(vm);
    const QList<LinkEntity> all = allLinks();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.first().title(), expected);
    // A link without URL and without file has no hash; the guard is skipped and nothing was typed.
    EXPECT_FALSE(all.first().contentHash().has_value());
    EXPECT_FALSE(titleLocked(all.first().id()));
}

// Declining turns off the processing, not the save: the row is stored with state "none" and still
// reaches the server through the ordinary push.
TEST_F(EditorSignedInTest, DeclinedConsentStillSavesUnprocessed) {
    waitOnline();
    prompter.confirmAnswers = {false};
    LinkEditorViewModel& vm = editor();
    vm.editUrl(QStringLiteral("https://example.com/x"));
    saveAndSettle(vm);
    ASSERT_EQ(prompter.confirms.size(), 1);
    const QList<LinkEntity> all = allLinks();
    ASSERT_EQ(all.size(), 1);
    const QString id = all.first().id();
    EXPECT_EQ(all.first().aiProcessingState(), QStringLiteral("none"));
    // Not processed, the link is pushed to the server as it is.
    ASSERT_TRUE(env.until([&] { return onServer(id); }, 10000));
    EXPECT_EQ(env.api.link(id).value(QStringLiteral("url")).toString(), QStringLiteral("https://example.com/x"));
    // The absence of a request cannot be waited for, so a late one gets 50 ms to show up after the
    // push before the list is checked.
    QTest::qWait(50);
    EXPECT_TRUE(processRequestsFor(id).isEmpty());
    EXPECT_EQ(read(id)->aiProcessingState(), QStringLiteral("none"));
}

TEST_F(EditorSignedInTest, DuplicateDialogAnswersEachStopTheSave) {
    waitOnline();
    grantConsent();
    // The row the typed URL will collide with. It starts out completed, with a summary and a
    // description, so that the passes below can tell an untouched row from a re-processed one.
    const LinkEntity existing = store(QStringLiteral("old"), [](LinkEntity::Fields& f) {
        f.url = QStringLiteral("https://example.com/dup");
        f.contentHash = qm::ContentHashGenerator::hashUrl(*f.url);
        f.description = QStringLiteral("my words");
        f.contentSummary = QStringLiteral("ai words");
        f.aiProcessingState = QStringLiteral("completed");
    });
    // One answer to the duplicate dialog and its effect: whether the existing link's page is asked
    // for, and whether that link is queued again. Answers 2 and -1 do neither, 1 opens the page, 0
    // does both.
    struct Case {
        int answer;
        bool opensDetail;
        bool reprocessed;
    };
    // Answer 0 has to come last, because it changes the shared row. Run earlier, it would leave
    // one processing request and a new summary behind, and the passes that expect no request and
    // "ai words" would fail.
    for (const Case c : {Case{2, false, false}, Case{-1, false, false}, Case{1, true, false}, Case{0, true, true}}) {
        SCOPED_TRACE(c.answer);
        LinkEditorViewModel& vm = editor();
        QSignalSpy closed(&vm, &LinkEditorViewModel::closeRequested);
        QSignalSpy opened(&vm, &LinkEditorViewModel::openLinkRequested);
        QStringList asked;
        // The timer fires after this handler has returned, so the inner lambda copies the pointer
        // and the answer instead of referring to the handler's own variables. The view model is
        // also the timer's context, so no answer is delivered to one already destroyed.
        QObject::connect(&vm, &LinkEditorViewModel::duplicateDialogRequested, &vm,
                         [&, vmp = &vm, answer = c.answer](const QString&, const QString& message) {
                             asked.append(message);
                             // Answered later, as a person would.
                             QTimer::singleShot(5, vmp, [vmp, answer] { vmp->answerDuplicate(answer); });
                         });
        // Typed with the host in capitals while the stored URL has it in lower case; the guard
        // must still see the same link.
        vm.editUrl(QStringLiteral("https://EXAMPLE.com/dup"));
        saveAndSettle(vm);
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked.first().contains(existing.title()));
        EXPECT_EQ(closed.count(), 0) << "the editor stays open";
        EXPECT_FALSE(vm.saving());
        EXPECT_EQ(allLinks().size(), 1) << "nothing new is stored";
        EXPECT_EQ(opened.count(), c.opensDetail ? 1 : 0);
        if (c.opensDetail) {
            // The outer first() is the first emission the spy recorded, the inner one that
            // emission's first argument, the route of the existing link.
            EXPECT_EQ(opened.first().first().toString(), QStringLiteral("/link/old"));
        }
        if (c.reprocessed) {
            EXPECT_TRUE(prompter.snackBarTexts().contains(QStringLiteral("Entry queued for re-processing")));
            // The queue took the link again as a forced re-process of the row as it was marked: the old
            // summary gone, the user's text and the hash kept.
            ASSERT_TRUE(env.until([&] { return processRequestsFor(QStringLiteral("old")).size() == 1; }, 10000));
            const QJsonObject sent = processRequestsFor(QStringLiteral("old")).first();
            EXPECT_TRUE(sent.value(QStringLiteral("force_reprocess")).toBool());
            EXPECT_EQ(sent.value(QStringLiteral("url")).toString(), QStringLiteral("https://example.com/dup"));
            ASSERT_TRUE(env.until([&] { return read(QStringLiteral("old"))->aiProcessingState() == u"completed"; }));
            const LinkEntity after = *read(QStringLiteral("old"));
            EXPECT_EQ(after.contentSummary(), QStringLiteral("Summary.")) << "the old summary was let go";
            EXPECT_EQ(after.contentHash(), existing.contentHash());
        } else {
            EXPECT_TRUE(processRequestsFor(QStringLiteral("old")).isEmpty());
            const LinkEntity after = *read(QStringLiteral("old"));
            EXPECT_EQ(after.aiProcessingState(), QStringLiteral("completed"));
            EXPECT_EQ(after.contentSummary(), QStringLiteral("ai words"));
            EXPECT_EQ(after.description(), QStringLiteral("my words"));
        }
        // None of the answers closes the editor, so the pass closes its own before the next one
        // opens another.
        close(vm);
    }
}

TEST_F(EditorSignedInTest, EditingOnlyTheTitleKeepsTheRestAndIsNotItsOwnDuplicate) {
    waitOnline();
    store(QStringLiteral("e1"), [](LinkEntity::Fields& f) {
        f.description = QStringLiteral("old text");
        f.aiProcessingState = QStringLiteral("completed");
    });
    // The detail page holds the link's state while the edit page is open over it.
    const std::shared_ptr<qm::LinkState> detail = container().linkStates().acquire(QStringLiteral("e1"));
    // The page's state has to be loaded before the edit. The last check dereferences its link and
    // waits for the new title to arrive there, which shows an update and not a first load.
    ASSERT_TRUE(env.until([&] { return detail->detail().link().has_value(); }, 5000));
    LinkEditorViewModel& vm = editor(QStringLiteral("e1"));
    ASSERT_TRUE(vm.editedLink().has_value());
    // The lambda given to store sets no title, so this is the one the fixture derives from the id.
    EXPECT_EQ(vm.title(), QStringLiteral("Title of e1"));
    // Enrichment writes while the form is open.
    LinkEntity::Fields enriched = read(QStringLiteral("e1"))->fields();
    // Changes the row behind the open form, which was opened while the row still held "old text".
    // A save that wrote back the whole form would restore that text, so the save may write just
    // what the user changed.
    enriched.description = QStringLiteral("enriched text");
    qmtest::runTask(links().updateLink(LinkEntity(enriched)));
    bool asked = false;
    QObject::connect(&vm, &LinkEditorViewModel::duplicateDialogRequested, &vm, [&] { asked = true; });
    vm.editTitle(QStringLiteral("Renamed"));
    saveAndSettle(vm);
    EXPECT_FALSE(asked);
    const LinkEntity after = *read(QStringLiteral("e1"));
    EXPECT_EQ(after.title(), QStringLiteral("Renamed"));
    EXPECT_EQ(after.description(), QStringLiteral("enriched text"));
    EXPECT_EQ(after.contentHash(), qm::ContentHashGenerator::hashUrl(QStringLiteral("https://example.com/e1")));
    EXPECT_EQ(after.aiProcessingState(), QStringLiteral("completed"));
    EXPECT_TRUE(prompter.confirms.isEmpty()) << "an edit never asks for processing";
    EXPECT_TRUE(processRequestsFor(QStringLiteral("e1")).isEmpty());
    EXPECT_TRUE(titleLocked(QStringLiteral("e1")));
    // The edit is pushed to the server, and the page under the editor shows it.
    ASSERT_TRUE(env.until([&] { return onServer(QStringLiteral("e1")); }, 10000));
    EXPECT_EQ(env.api.link(QStringLiteral("e1")).value(QStringLiteral("title")).toString(), QStringLiteral("Renamed"));
    EXPECT_TRUE(env.until([&] { return detail->detail().link()->title() == u"Renamed"; }, 5000));
}

TEST_F(EditorSignedInTest, ATeamDefaultWorkspaceSavesNotPrivateAndDecidesProcessingFromThat) {
    waitOnline();
    const QString team = joinTeam();
    // Set before the editor opens, so that its session starts out private. The team workspace then
    // overrules this at save time: isPrivate() is true on the form and false on the stored row.
    privacyDefaults(true, false);
    container().defaultSaveWorkspace().setWorkspaceId(team);
    prompter.confirmAnswers = {true};
    LinkEditorViewModel& vm = editor();
    EXPECT_TRUE(vm.teamFlag());
    EXPECT_FALSE(vm.showPrivateSwitch());
    EXPECT_TRUE(vm.privacy().isPrivate()) << "the session keeps the default it was given";
    vm.editUrl(QStringLiteral("https://example.com/team"));
    saveAndSettle(vm);
    const QList<LinkEntity> all = allLinks();
    ASSERT_EQ(all.size(), 1);
    const QString id = all.first().id();
    EXPECT_FALSE(all.first().isPrivate());
    EXPECT_EQ(all.first().workspaceId(), team);
    // The stored link is not private, so it is processed.
    EXPECT_EQ(prompter.confirms.size(), 1);
    EXPECT_TRUE(env.until([&] { return processRequestsFor(id).size() == 1; }, 10000));
    EXPECT_EQ(activeWorkspaceId(), team);
}

TEST_F(EditorSignedInTest, APrivateLinkIsNeverOfferedForProcessing) {
    waitOnline();
    LinkEditorViewModel& vm = editor();
    vm.setPrivate(true);
    vm.editUrl(QStringLiteral("https://example.com/secret"));
    saveAndSettle(vm);
    EXPECT_TRUE(prompter.confirms.isEmpty());
    ASSERT_EQ(allLinks().size(), 1);
    const LinkEntity saved = allLinks().first();
    EXPECT_TRUE(saved.isPrivate());
    EXPECT_EQ(saved.aiProcessingState(), QStringLiteral("none"));
    // Private keeps a link from processing, not from the server. Waiting for the push first means
    // the empty request list is checked on a link that has already been synced.
    ASSERT_TRUE(env.until([&] { return onServer(saved.id()); }, 10000));
    EXPECT_TRUE(processRequestsFor(saved.id()).isEmpty());
}

TEST_F(EditorSignedInTest, ChoosingAWorkspaceSwitchesToItAfterTheSave) {
    const QString team = joinTeam();
    LinkEditorViewModel& vm = editor();
    // Joining a team does not by itself make the editor save to it; the flag turns with the choice
    // below.
    EXPECT_FALSE(vm.teamFlag());
    vm.chooseWorkspace(team);
    EXPECT_TRUE(vm.teamFlag());
    EXPECT_FALSE(vm.showPrivateSwitch());
    vm.editUrl(QStringLiteral("https://example.com/t"));
    saveAndSettle(vm);
    EXPECT_EQ(activeWorkspaceId(), team);
    ASSERT_EQ(allLinks().size(), 1);
    EXPECT_EQ(allLinks().first().workspaceId(), team);
}

TEST_F(EditorSignedInTest, AFailureAfterTheRowWasWrittenSaysSoAndASecondSaveUpdatesIt) {
    LinkEditorViewModel& vm = editor();
    QSignalSpy closed(&vm, &LinkEditorViewModel::closeRequested);
    bool asked = false;
    QObject::connect(&vm, &LinkEditorViewModel::duplicateDialogRequested, &vm, [&] { asked = true; });
    vm.editUrl(QStringLiteral("https://example.com/tagged"));
    vm.tagInput()->submit(QStringLiteral("Later"));
    {
        // The block limits the failing tag writes to the first save, so that the second one, after
        // it, can go through.
        TagWritesFail failing(container());
        saveAndSettle(vm);
    }
    EXPECT_EQ(closed.count(), 0);
    ASSERT_EQ(allLinks().size(), 1);
    ASSERT_FALSE(prompter.snackBars.isEmpty());
    EXPECT_TRUE(prompter.snackBars.last().text.startsWith(QStringLiteral("Link saved, but")));
    EXPECT_FALSE(prompter.snackBars.last().text.contains(QStringLiteral("Exception")));
    EXPECT_FALSE(vm.saving());
    // The row is written before its tags, so the failed save leaves a link without any. This is
    // the state the second save has to complete.
    EXPECT_TRUE(read(allLinks().first().id())->tags().isEmpty());

    // The editor must remember the row it wrote. Otherwise the same URL would meet its own hash in
    // the guard, or a second row would appear. The spy spans both saves, so a count of 1 means
    // that just this one closed the editor.
    saveAndSettle(vm);
    EXPECT_FALSE(asked) << "the link this editor saved is not its own duplicate";
    EXPECT_EQ(closed.count(), 1);
    const QList<LinkEntity> all = allLinks();
    ASSERT_EQ(all.size(), 1);
    ASSERT_EQ(read(all.first().id())->tags().size(), 1);
    EXPECT_EQ(read(all.first().id())->tags().first().name(), QStringLiteral("Later"));
}

TEST_F(EditorSignedInTest, AFailedWorkspaceSwitchSaysTheLinkWasSaved) {
    const QString team = joinTeam();
    LinkEditorViewModel& vm = editor();
    // The choice has to be made while the user is still a member; the form then keeps pointing at
    // a team that is gone by the time of the save.
    vm.chooseWorkspace(team);
    // While the form is open the user leaves the team on another device; a sync takes it off this one.
    env.api.removeMember(team, user);
    ASSERT_TRUE(runToEnd(container().syncTrigger().triggerUserSync()));
    vm.editUrl(QStringLiteral("https://example.com/team-link"));
    saveAndSettle(vm);
    // The switch follows the write, so its failure leaves the stored link in place.
    EXPECT_EQ(allLinks().size(), 1);
    ASSERT_FALSE(prompter.snackBars.isEmpty());
    EXPECT_TRUE(prompter.snackBars.last().text.startsWith(QStringLiteral("Link saved, but")))
        << prompter.snackBars.last().text.toStdString();
    EXPECT_FALSE(prompter.snackBars.last().text.contains(QStringLiteral("Exception")));
    EXPECT_NE(activeWorkspaceId(), team);
}

TEST_F(EditorSignedInTest, OnlyTypingSetsTheTitleLock) {
    // A page server on this machine stands in for the web site; the title download is told to allow it.
    qmtest::FakeHttpServer site;
    ASSERT_TRUE(site.listen());
    site.route(QStringLiteral("GET"), QStringLiteral("/p"), qmtest::FakeHttpServer::Auth::None,
               [](const qmtest::FakeHttpRequest&) {
                   return qmtest::FakeHttpResponse::raw(
                       200, QByteArrayLiteral("<html><head><title>Fetched page</title></head><body></body></html>"),
                       "text/html; charset=utf-8");
               });
    qm::PendingAddLinkPrefill prefill;
    prefill.url = site.url(QStringLiteral("/p")).toString();
    // The same text as the host of the prefilled URL, so it counts as a placeholder and the editor
    // goes on to fetch the page's own title.
    prefill.title = QStringLiteral("127.0.0.1");
    LinkEditorViewModel& vm = editor(std::nullopt, prefill, [](qm::LinkEditorDeps& deps) {
        deps.fetchTitle = [](QString url) {
            qm::PublicTitleFetchOptions options;
            // Lets through just the address the local page server is reached at. The host is taken
            // by value, so the coroutine keeps its own copy.
            options.hostAllowed = [](QString host) -> QCoro::Task<bool> { co_return host == u"127.0.0.1"; };
            return qm::fetchPublicPageTitle(url, options);
        };
    });
    // A title equal to the host is replaced by the page's title; neither counts as the user's.
    EXPECT_TRUE(env.until([&] { return vm.title() == u"Fetched page"; }, 5000)) << vm.title().toStdString();
    EXPECT_FALSE(vm.titleSetByUser());
    EXPECT_FALSE(container().addLinkSession().state().editorDirty);
    vm.editTitle(QStringLiteral("Fetched page")); // the same text (a cursor move) changes nothing
    EXPECT_FALSE(vm.titleSetByUser());
    saveAndSettle(vm);
    ASSERT_EQ(allLinks().size(), 1);
    EXPECT_EQ(allLinks().first().title(), QStringLiteral("Fetched page"));
    EXPECT_FALSE(titleLocked(allLinks().first().id()));
}

TEST_F(EditorSignedInTest, AnEditorGoneDuringConsentEndsQuietly) {
    HeldPrompter held;
    env.overrides.prompter = &held;
    LinkEditorViewModel& vm = editor();
    vm.editUrl(QStringLiteral("https://example.com/gone"));
    // Not saveAndSettle, which would wait for a save that cannot end while the dialog is
    // unanswered.
    vm.save();
    // The consent dialog is open when the editor closes.
    ASSERT_TRUE(qmtest::waitFor([&] { return !held.confirms.isEmpty(); }));
    close(vm);
    // Answered with yes, the answer that would let the save go on. The save resumes with its
    // editor gone and must stop there, without storing a row or showing a message.
    held.answer(true);
    QTest::qWait(50);
    EXPECT_TRUE(allLinks().isEmpty());
    EXPECT_TRUE(held.snackBars.isEmpty());
}

} // namespace

