// The editor's save sequence over a real database: add, edit, the duplicate guard, consent, privacy by
// workspace, failures after the row was written and the workspace switch.

#include "editor_fixture.h"

#include "core/utils/clock.h"
#include "core/utils/content_hash_generator.h"
#include "presentation/view_models/link_editor/link_editor_default_title.h"
#include "support/run_task.h"
#include "support/wait_for.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

using qmtest::EditorFixture;
using qmtest::kEditorUser;
using qmtest::kTeamWs;

TEST_F(EditorFixture, AddingALinkStoresItAndLeaves) {
    consentAnswers = {true};
    auto vm = makeEditor();
    EXPECT_EQ(session.state().activePrefill->identityKey(), QStringLiteral("manual:empty"));
    EXPECT_TRUE(session.state().editorOpen);
    QSignalSpy closed(vm.get(), &qm::LinkEditorViewModel::closeRequested);
    vm->editUrl(QStringLiteral(" https://example.com/article "));
    vm->editTitle(QStringLiteral("My article"));
    vm->editDescription(QStringLiteral("  why I keep it  "));
    vm->tagInput()->submit(QStringLiteral("Reading"));
    EXPECT_TRUE(session.state().editorDirty);
    saveAndSettle(*vm);

    ASSERT_EQ(closed.count(), 1);
    const QList<qm::LinkEntity> all = allLinks();
    ASSERT_EQ(all.size(), 1);
    const qm::LinkEntity saved = *read(all.first().id());
    EXPECT_EQ(saved.url(), QStringLiteral("https://example.com/article"));
    EXPECT_EQ(saved.title(), QStringLiteral("My article"));
    EXPECT_EQ(saved.description(), QStringLiteral("why I keep it"));
    EXPECT_EQ(saved.contentFormat(), QStringLiteral("plain"));
    // The personal workspace is saved to as the share intake does: by the user's id.
    EXPECT_EQ(saved.workspaceId(), kEditorUser);
    EXPECT_EQ(saved.sourceType(), QStringLiteral("share_intent"));
    EXPECT_EQ(saved.aiProcessingState(), QStringLiteral("pending"));
    EXPECT_EQ(saved.contentHash(), qm::ContentHashGenerator::hashUrl(QStringLiteral("https://example.com/article")));
    EXPECT_FALSE(saved.isPrivate());
    EXPECT_EQ(saved.createdAt().toUTC(), clock.now().toUTC());
    ASSERT_EQ(saved.tags().size(), 1);
    EXPECT_EQ(saved.tags().first().name(), QStringLiteral("Reading"));
    EXPECT_EQ(locked, QStringList{saved.id()});
    EXPECT_EQ(entriesCreated, QStringList{saved.id()});
    EXPECT_TRUE(pushed.isEmpty());
    EXPECT_EQ(invalidated, QStringList{saved.id()});
    EXPECT_TRUE(switchedTo.isEmpty());
    // The session is released once the link is saved.
    EXPECT_FALSE(session.state().activePrefill.has_value());
}

TEST_F(EditorFixture, AnEmptyTitleIsTheTimeTheEditorOpened) {
    auto vm = makeEditor();
    const QString expected = qm::defaultCaptureTitle(clock.now(), false);
    clock.advance(std::chrono::minutes(3));
    vm->editDescription(QStringLiteral("A note without a title"));
    saveAndSettle(*vm);
    const QList<qm::LinkEntity> all = allLinks();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.first().title(), expected);
    // A link without URL and without file has no hash; the guard is skipped and nothing was typed.
    EXPECT_FALSE(all.first().contentHash().has_value());
    EXPECT_TRUE(locked.isEmpty());
}

TEST_F(EditorFixture, DeclinedConsentStillSavesUnprocessed) {
    consentAnswers = {false};
    auto vm = makeEditor();
    vm->editUrl(QStringLiteral("https://example.com/x"));
    saveAndSettle(*vm);
    const QList<qm::LinkEntity> all = allLinks();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.first().aiProcessingState(), QStringLiteral("none"));
    EXPECT_TRUE(entriesCreated.isEmpty());
    EXPECT_EQ(pushed, QStringList{all.first().id()});
}

TEST_F(EditorFixture, DuplicateDialogAnswersEachStopTheSave) {
    const qm::LinkEntity existing = storeLink(QStringLiteral("old"), [](qm::LinkEntity::Fields& f) {
        f.url = QStringLiteral("https://example.com/dup");
        f.contentHash = qm::ContentHashGenerator::hashUrl(*f.url);
        f.description = QStringLiteral("my words");
        f.contentSummary = QStringLiteral("ai words");
    });
    struct Case {
        int answer;
        bool opensDetail;
        bool reprocessed;
    };
    for (const Case c : {Case{2, false, false}, Case{-1, false, false}, Case{1, true, false}, Case{0, true, true}}) {
        consentAnswers = {true};
        auto vm = makeEditor();
        QSignalSpy closed(vm.get(), &qm::LinkEditorViewModel::closeRequested);
        QSignalSpy opened(vm.get(), &qm::LinkEditorViewModel::openLinkRequested);
        QStringList asked;
        QObject::connect(vm.get(), &qm::LinkEditorViewModel::duplicateDialogRequested,
                         [&, vmp = vm.get(), answer = c.answer](const QString&, const QString& message) {
                             asked.append(message);
                             // Answered later, as a person would.
                             QTimer::singleShot(5, vmp, [vmp, answer] { vmp->answerDuplicate(answer); });
                         });
        vm->editUrl(QStringLiteral("https://EXAMPLE.com/dup"));
        saveAndSettle(*vm);
        ASSERT_EQ(asked.size(), 1) << c.answer;
        EXPECT_TRUE(asked.first().contains(existing.title()));
        EXPECT_EQ(closed.count(), 0) << "the editor stays open";
        EXPECT_FALSE(vm->saving());
        EXPECT_EQ(allLinks().size(), 1) << "nothing new is stored";
        EXPECT_EQ(opened.count(), c.opensDetail ? 1 : 0) << c.answer;
        if (c.opensDetail) {
            EXPECT_EQ(opened.first().first().toString(), QStringLiteral("/link/old"));
        }
        const qm::LinkEntity after = *read(QStringLiteral("old"));
        if (c.reprocessed) {
            EXPECT_EQ(after.aiProcessingState(), QStringLiteral("pending_reprocess"));
            EXPECT_FALSE(after.contentSummary().has_value());
            EXPECT_EQ(after.description(), QStringLiteral("my words"));
            EXPECT_EQ(after.contentHash(), existing.contentHash());
            EXPECT_EQ(processingTriggered, 1);
            EXPECT_TRUE(prompter.snackBarTexts().contains(QStringLiteral("Entry queued for re-processing")));
        } else {
            EXPECT_EQ(after.aiProcessingState(), QStringLiteral("completed"));
        }
    }
}

TEST_F(EditorFixture, EditingOnlyTheTitleKeepsTheRestAndIsNotItsOwnDuplicate) {
    storeLink(QStringLiteral("e1"), [](qm::LinkEntity::Fields& f) { f.description = QStringLiteral("old text"); });
    auto vm = makeEditor(QStringLiteral("e1"));
    ASSERT_TRUE(vm->editedLink().has_value());
    EXPECT_EQ(vm->title(), QStringLiteral("Title of e1"));
    // Enrichment writes while the form is open.
    qm::LinkEntity::Fields enriched = read(QStringLiteral("e1"))->fields();
    enriched.description = QStringLiteral("enriched text");
    qmtest::runTask(links->updateLink(qm::LinkEntity(enriched)));
    bool asked = false;
    QObject::connect(vm.get(), &qm::LinkEditorViewModel::duplicateDialogRequested, [&] { asked = true; });
    vm->editTitle(QStringLiteral("Renamed"));
    saveAndSettle(*vm);
    EXPECT_FALSE(asked);
    const qm::LinkEntity after = *read(QStringLiteral("e1"));
    EXPECT_EQ(after.title(), QStringLiteral("Renamed"));
    EXPECT_EQ(after.description(), QStringLiteral("enriched text"));
    EXPECT_EQ(after.contentHash(), qm::ContentHashGenerator::hashUrl(QStringLiteral("https://example.com/e1")));
    EXPECT_EQ(consentAsked, 0) << "an edit never starts processing";
    EXPECT_EQ(pushed, QStringList{QStringLiteral("e1")});
    EXPECT_EQ(locked, QStringList{QStringLiteral("e1")});
}

TEST_F(EditorFixture, ATeamDefaultWorkspaceSavesNotPrivateAndDecidesProcessingFromThat) {
    teams = {team()};
    defaultSave = kTeamWs;
    linksPrivateByDefault = true;
    consentAnswers = {true};
    auto vm = makeEditor();
    EXPECT_TRUE(vm->teamFlag());
    EXPECT_FALSE(vm->showPrivateSwitch());
    EXPECT_TRUE(vm->privacy().isPrivate()) << "the session keeps the default it was given";
    vm->editUrl(QStringLiteral("https://example.com/team"));
    saveAndSettle(*vm);
    const QList<qm::LinkEntity> all = allLinks();
    ASSERT_EQ(all.size(), 1);
    EXPECT_FALSE(all.first().isPrivate());
    EXPECT_EQ(all.first().workspaceId(), kTeamWs);
    // The stored link is not private, so it is processed.
    EXPECT_EQ(consentAsked, 1);
    EXPECT_EQ(all.first().aiProcessingState(), QStringLiteral("pending"));
    EXPECT_EQ(switchedTo, QStringList{kTeamWs});
}

TEST_F(EditorFixture, APrivateLinkIsNeverOfferedForProcessing) {
    auto vm = makeEditor();
    vm->setPrivate(true);
    vm->editUrl(QStringLiteral("https://example.com/secret"));
    saveAndSettle(*vm);
    EXPECT_EQ(consentAsked, 0);
    ASSERT_EQ(allLinks().size(), 1);
    EXPECT_TRUE(allLinks().first().isPrivate());
    EXPECT_EQ(allLinks().first().aiProcessingState(), QStringLiteral("none"));
}

TEST_F(EditorFixture, ChoosingAWorkspaceSwitchesToItAfterTheSave) {
    teams = {team()};
    auto vm = makeEditor();
    EXPECT_FALSE(vm->teamFlag());
    vm->chooseWorkspace(kTeamWs);
    EXPECT_TRUE(vm->teamFlag());
    EXPECT_FALSE(vm->showPrivateSwitch());
    vm->editUrl(QStringLiteral("https://example.com/t"));
    saveAndSettle(*vm);
    EXPECT_EQ(switchedTo, QStringList{kTeamWs});
    EXPECT_EQ(allLinks().first().workspaceId(), kTeamWs);
}

TEST_F(EditorFixture, AFailureAfterTheRowWasWrittenSaysSoAndASecondSaveUpdatesIt) {
    tagFailuresLeft = 1;
    auto vm = makeEditor();
    QSignalSpy closed(vm.get(), &qm::LinkEditorViewModel::closeRequested);
    bool asked = false;
    QObject::connect(vm.get(), &qm::LinkEditorViewModel::duplicateDialogRequested, [&] { asked = true; });
    vm->editUrl(QStringLiteral("https://example.com/tagged"));
    vm->tagInput()->submit(QStringLiteral("Later"));
    saveAndSettle(*vm);
    EXPECT_EQ(closed.count(), 0);
    ASSERT_EQ(allLinks().size(), 1);
    ASSERT_FALSE(prompter.snackBars.isEmpty());
    EXPECT_TRUE(prompter.snackBars.last().text.startsWith(QStringLiteral("Link saved, but")));
    EXPECT_FALSE(prompter.snackBars.last().text.contains(QStringLiteral("Exception")));
    EXPECT_FALSE(vm->saving());

    saveAndSettle(*vm);
    EXPECT_FALSE(asked) << "the link this editor saved is not its own duplicate";
    EXPECT_EQ(closed.count(), 1);
    const QList<qm::LinkEntity> all = allLinks();
    ASSERT_EQ(all.size(), 1);
    ASSERT_EQ(read(all.first().id())->tags().size(), 1);
}

TEST_F(EditorFixture, AFailedWorkspaceSwitchSaysTheLinkWasSaved) {
    teams = {team()};
    switchFails = true;
    auto vm = makeEditor();
    vm->chooseWorkspace(kTeamWs);
    vm->editUrl(QStringLiteral("https://example.com/team-link"));
    saveAndSettle(*vm);
    EXPECT_EQ(allLinks().size(), 1);
    ASSERT_FALSE(prompter.snackBars.isEmpty());
    EXPECT_FALSE(prompter.snackBars.last().text.contains(QStringLiteral("Exception")));
}

TEST_F(EditorFixture, OnlyTypingSetsTheTitleLock) {
    fetchedTitle = QStringLiteral("Fetched page");
    qm::PendingAddLinkPrefill prefill;
    prefill.url = QStringLiteral("https://example.com/p");
    prefill.title = QStringLiteral("EXAMPLE.com");
    auto vm = makeEditor(std::nullopt, prefill);
    // A title equal to the host is replaced by the page's title; neither counts as the user's.
    EXPECT_EQ(vm->title(), QStringLiteral("Fetched page"));
    EXPECT_FALSE(vm->titleSetByUser());
    EXPECT_FALSE(session.state().editorDirty);
    vm->editTitle(QStringLiteral("Fetched page")); // the same text (a cursor move) changes nothing
    EXPECT_FALSE(vm->titleSetByUser());
    saveAndSettle(*vm);
    EXPECT_TRUE(locked.isEmpty());
}

TEST_F(EditorFixture, AnEditorGoneDuringConsentEndsQuietly) {
    auto vm = makeEditor();
    vm->editUrl(QStringLiteral("https://example.com/gone"));
    bool released = false;
    bool started = false;
    // Consent that never answers before the editor closes.
    auto slow = std::make_unique<qm::LinkEditorViewModel>(
        [&] {
            qm::LinkEditorDeps x = deps();
            x.ensureAiConsent = [&]() -> QCoro::Task<bool> {
                started = true;
                co_await qm::sleepFor(qm::Clock::system(), std::chrono::milliseconds(30));
                released = true;
                co_return true;
            };
            return x;
        }(),
        std::nullopt, std::nullopt, prompter, platform);
    slow->editUrl(QStringLiteral("https://example.com/slow"));
    slow->save();
    ASSERT_TRUE(qmtest::waitFor([&] { return started; }));
    slow.reset();
    EXPECT_TRUE(qmtest::waitFor([&] { return released; }));
    QTest::qWait(20);
    EXPECT_TRUE(allLinks().isEmpty());
}

} // namespace
