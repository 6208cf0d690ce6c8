// The link editor as the application builds it over its container: the real database, the add-link session
// and share intake, the processing queue and, where a link goes out, the fake backend. Each case is a way a
// save or a share could be lost or written back stale.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"
#include "data/database/daos/links_dao.h"

#include "editor_container_fixture.h"
#include "held_prompter.h"

#include "app/app_container.h"
#include "app/app_database_opener.h"
#include "core/errors/app_exception.h"
#include "core/services/app_mode_service.h"
#include "core/network/processing_api_client.h"
#include "core/storage/preference_store.h"
#include "core/utils/app_logger.h"
#include "core/utils/app_paths.h"
#include "core/utils/content_hash_generator.h"
#include "data/processing/processing_queue_service.h"
#include "domain/entities/user_entity.h"
#include "domain/repositories/link_repository.h"
#include "fakes/backend/fake_processing_config.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "platform/file_storage/local_file_service.h"
#include "platform/share_intent/share_processing_result.h"
#include "presentation/base/platform_actions.h"
#include "presentation/base/prompter.h"
#include "presentation/providers/add_link_session.h"
#include "presentation/providers/ai_consent_notifier.h"
#include "presentation/providers/share_intake_reactions.h"
#include "presentation/helpers/add_link_prefill.h"
#include "presentation/helpers/user_error_text.h"
#include "app/routes/link_editor_factory.h"
#include "presentation/view_models/link_editor/link_editor_view_model.h"
#include "fakes/scripted_prompter.h"
#include "support/container_fixture.h"
#include "support/run_task.h"
#include "support/temp_environment.h"
#include "support/wait_for.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using qm::LinkEditorViewModel;
using qm::LinkEntity;
using qm::PendingAddLinkPrefill;

// Fetched anew on each call, so an expectation is worded in whatever language is current at that
// moment rather than the one the test began with.
const qm::AppLocalizations& texts() {
    return qm::L10n::instance().current();
}

using qmtest::HeldPrompter;

using qmtest::EditorContainerTest;
using qmtest::TagWritesFail;

// --- the file of a saved link --------------------------------------------------------------------------

TEST_F(EditorContainerTest, LeavingAfterAHalfFailedSaveKeepsTheSavedLinksFile) {
    qm::AddLinkSessionNotifier& session = container().addLinkSession();
    // Both rounds share one database and one prompter. The second therefore starts with the first
    // round's link already stored and its messages still in the list.
    for (const bool viaCancel : {true, false}) {
        SCOPED_TRACE(viaCancel ? "Cancel" : "Back");
        // Files of their own content: the second is no duplicate of the first.
        const QString copy = viaCancel ? sharedCopy(QStringLiteral("minutes.pdf"), 2048)
                                       : sharedCopy(QStringLiteral("agenda.pdf"), 3000);
        PendingAddLinkPrefill prefill;
        prefill.attachmentPath = copy;
        prefill.hasAttachment = true;
        prefill.sourceType = QStringLiteral("document_pdf");
        // The second round expects opened too, so closing the first round's editor must have left
        // the session free for another request.
        ASSERT_EQ(session.request(prefill), qm::AddLinkIntakeOutcome::opened);
        LinkEditorViewModel& vm = editor(std::nullopt, prefill);
        vm.tagInput()->submit(QStringLiteral("minutes"));
        {
            // The tag failure is confined to this block. The link row and its file are written
            // while the guard is alive, and the tag step is the part that fails.
            TagWritesFail failing(container());
            saveAndSettle(vm);
        }
        ASSERT_FALSE(prompter.snackBarTexts().isEmpty());
        // Only the start of the message is compared, because the reason that follows it depends on
        // the failure.
        ASSERT_TRUE(prompter.snackBarTexts().last().startsWith(texts().editorSavedTagsFailed(QString())));
        bool saved = false;
        // Searches the whole list, since in the second round it also holds the first round's link.
        // The path must equal the share's copy itself: the save takes that file over instead of
        // making another copy.
        for (const LinkEntity& link : allLinks())
            saved = saved || link.localMediaPath() == copy;
        ASSERT_TRUE(saved);

        // Cancel goes through the view model before the page is closed; Back closes the page
        // without it. Either path could treat the shared file as abandoned, although a saved link
        // now names it.
        if (viaCancel)
            vm.cancel();
        close(vm);
        // Clean-up after closing may run asynchronously. Checking at once could pass before a
        // wrong deletion had happened, so the test gives it 100 ms.
        QTest::qWait(100);
        EXPECT_TRUE(storedFileExists(copy)) << "the saved link still names its file";
    }
}

// One form saves twice, and the row changes in between. The second save must write just what the
// user edited onto the current row; writing back the entity the form remembers from its first save
// would undo the summary, flags and remote path.
TEST_F(EditorContainerTest, ASaveAgainAfterAPartialFailureUpdatesTheLinkAsItIsNow) {
    LinkEditorViewModel& vm = editor();
    vm.setFileMode(true);
    qmtest::runTask(vm.fileChosen(pickedFile(QStringLiteral("report.pdf"), 4096), 0));
    vm.editTitle(QStringLiteral("Report"));
    vm.tagInput()->submit(QStringLiteral("work"));
    {
        TagWritesFail failing(container());
        saveAndSettle(vm);
    }
    QList<LinkEntity> saved = allLinks();
    ASSERT_EQ(saved.size(), 1);
    // A copy on purpose: the list it comes from is assigned again after the second save, and a
    // reference into it would then dangle.
    const LinkEntity first = saved.first();
    ASSERT_TRUE(first.localMediaPath());
    // Counted after the first save, so that a second copy of the same file would show up as a
    // higher number at the end.
    const int filesAfterFirst = storedFiles(QStringLiteral("documents"));

    // Meanwhile processing and sync write to the row.
    env.clock.advance(std::chrono::minutes(5));
    LinkEntity::CopyWith meanwhile;
    meanwhile.contentSummary = qm::valueGetter(std::optional<QString>(QStringLiteral("A summary")));
    meanwhile.aiProcessingState = QStringLiteral("completed");
    meanwhile.isFavorite = true;
    meanwhile.isRead = true;
    // The copy is taken apart into its fields so that the remote path can be set as well, then
    // rebuilt as an entity for the update.
    LinkEntity::Fields synced = first.copyWith(meanwhile).fields();
    synced.remoteMediaPath = QStringLiteral("guest/remote/report.pdf");
    // Written through the repository, past the open form, which is not told of it here and has to
    // find the new values when it saves.
    qmtest::runTask(links().updateLink(LinkEntity(synced)));

    vm.editTitle(QStringLiteral("Quarterly report"));
    saveAndSettle(vm);
    saved = allLinks();
    ASSERT_EQ(saved.size(), 1);
    const LinkEntity& now = saved.first();
    EXPECT_EQ(now.id(), first.id());
    EXPECT_EQ(now.title(), QStringLiteral("Quarterly report"));
    EXPECT_EQ(now.contentSummary(), QStringLiteral("A summary"));
    EXPECT_EQ(now.aiProcessingState(), QStringLiteral("completed"));
    EXPECT_TRUE(now.isFavorite());
    EXPECT_TRUE(now.isRead());
    EXPECT_EQ(now.remoteMediaPath(), QStringLiteral("guest/remote/report.pdf"));
    // The clock moved on five minutes between the saves, so a row that was inserted afresh, or
    // stamped again, would show a later creation time.
    EXPECT_EQ(now.createdAt(), first.createdAt());
    EXPECT_EQ(now.localMediaPath(), first.localMediaPath());
    EXPECT_EQ(storedFiles(QStringLiteral("documents")), filesAfterFirst) << "the file is copied once";
    // The tag that could not be written the first time is stored by the second save, and exactly
    // once.
    ASSERT_EQ(now.tags().size(), 1);
    EXPECT_EQ(now.tags().first().name(), QStringLiteral("work"));
}

TEST_F(EditorContainerTest, ReplacingOrRemovingTheFileOfASyncedLinkLetsMediaSyncCatchUp) {
    for (const bool replace : {true, false}) {
        SCOPED_TRACE(replace ? "replace" : "remove");
        const QString id = replace ? QStringLiteral("replaced") : QStringLiteral("removed");
        const QString oldCopy = sharedCopy(QStringLiteral("old.pdf"));
        // Builds a link that has already been synced: no address, a local file, a remote path for
        // that file and a sync time. The remote path is what would make the link look up to date
        // after its local file has changed.
        store(id, [&](LinkEntity::Fields& f) {
            f.url.reset();
            f.sourceType = QStringLiteral("document_pdf");
            f.localMediaPath = oldCopy;
            f.remoteMediaPath = QStringLiteral("guest/") + id + QStringLiteral("/old.pdf");
            f.syncedAt = env.clock.now();
        });
        LinkEditorViewModel& vm = editor(id);
        ASSERT_TRUE(vm.hasAttachment());
        if (replace) {
            qmtest::runTask(vm.fileChosen(pickedFile(QStringLiteral("new.pdf"), 3000), 0));
        } else {
            vm.removeAttachment();
            // Removing the attachment may leave work running, so it is settled before the save
            // starts. The other branch gets the same effect by running its task to the end.
            settle(vm);
        }
        saveAndSettle(vm);
        const LinkEntity after = *read(id);
        // Holds in both rounds: after a replacement the path is a different one, after a removal
        // there is none, and an empty optional differs from a filled one.
        EXPECT_NE(after.localMediaPath(), std::optional<QString>(oldCopy));
        EXPECT_EQ(after.localMediaPath().has_value(), replace);
        EXPECT_FALSE(after.remoteMediaPath()) << "the server's file is of the old one";
        close(vm);
    }
}

// By the time the old file is cleaned up, the link already names the new one. A failure there must
// therefore be reported as a saved link with a leftover, and must not stop the tag step or the
// closing that come after it.
TEST_F(EditorContainerTest, AFailureToRemoveTheReplacedFileIsAPartialSuccessAndTheSaveGoesOn) {
    const QString oldCopy = sharedCopy(QStringLiteral("old.pdf"));
    store(QStringLiteral("doc"), [&](LinkEntity::Fields& f) {
        f.url.reset();
        f.sourceType = QStringLiteral("document_pdf");
        f.localMediaPath = oldCopy;
    });
    // The third argument adjusts the editor's dependencies, which lets the test break a single
    // lookup and leave the rest of the container real.
    LinkEditorViewModel& vm = editor(QStringLiteral("doc"), std::nullopt, [](qm::LinkEditorDeps& d) {
        // Reading which links still name the old file fails.
        d.mediaUsedElsewhere = [](QString, QString) -> QCoro::Task<bool> {
            throw qm::DatabaseException(QStringLiteral("Failed to read links"));
            // Not reached, but needed: a co_return makes the lambda a coroutine. Without it the
            // exception would leave the call itself instead of arriving where the task is awaited.
            co_return false;
        };
    });
    QSignalSpy closed(&vm, &LinkEditorViewModel::closeRequested);
    qmtest::runTask(vm.fileChosen(pickedFile(QStringLiteral("new.pdf"), 3000), 0));
    vm.tagInput()->submit(QStringLiteral("kept"));
    saveAndSettle(vm);
    const LinkEntity after = *read(QStringLiteral("doc"));
    EXPECT_NE(after.localMediaPath(), std::optional<QString>(oldCopy));
    ASSERT_FALSE(prompter.snackBarTexts().isEmpty());
    // A sentence, in the interface's language: never the failure's type name or its English text.
    const QString reason =
        qm::userErrorText(std::make_exception_ptr(qm::DatabaseException(QStringLiteral("Failed to read links"))));
    EXPECT_EQ(prompter.snackBarTexts().last(), texts().editorSavedFileCleanupFailed(reason));
    EXPECT_FALSE(prompter.snackBarTexts().last().contains(QStringLiteral("Exception")));
    EXPECT_FALSE(prompter.snackBarTexts().last().contains(QStringLiteral("Failed to read links")));
    // The opening 14 characters are enough to recognise the general "save failed" wording. All
    // messages so far are joined, so it is caught even if a later one followed it.
    EXPECT_FALSE(prompter.snackBarTexts().join(u'|').contains(texts().editorSaveFailed(QString()).left(14)));
    ASSERT_EQ(after.tags().size(), 1) << "the tag step still ran";
    EXPECT_EQ(closed.size(), 1) << "the save ran to its end";
}

// --- what arrived while the form was open --------------------------------------------------------------

TEST_F(EditorContainerTest, ProcessWithAiKeepsWhatChangedWhileTheFormWasOpen) {
    // Consent is in place before the action, so processing can start without a question to the
    // user first.
    grantConsent();
    store(QStringLiteral("article"));
    LinkEditorViewModel& vm = editor(QStringLiteral("article"));
    ASSERT_TRUE(vm.showAiExtras());
    // A rename and a favourite arrive (another device, the detail page).
    LinkEntity::CopyWith renamed;
    renamed.title = QStringLiteral("Renamed elsewhere");
    renamed.isFavorite = true;
    // Changes the stored row while the form still holds the article as it was when it opened. If
    // the AI action saved the form's own copy, both the title and the favourite would go back.
    qmtest::runTask(links().updateLink(read(QStringLiteral("article"))->copyWith(renamed)));

    vm.processWithAi();
    settle(vm);
    const LinkEntity after = *read(QStringLiteral("article"));
    EXPECT_EQ(after.title(), QStringLiteral("Renamed elsewhere"));
    EXPECT_TRUE(after.isFavorite());
    // Checks that the state is no longer "none" instead of naming one, because the queue may
    // already have moved the link further by the time it is read.
    EXPECT_NE(after.aiProcessingState(), QStringLiteral("none"));
}

TEST_F(EditorContainerTest, EditingANewerLinkWithTheAddressOfAnOlderOneIsNoDuplicate) {
    store(QStringLiteral("older"), [](LinkEntity::Fields& f) { f.url = QStringLiteral("https://example.com/same"); });
    // The hour gives the two links different times, so that "older" and "newer" are well defined
    // when a lookup by address finds both.
    env.clock.advance(std::chrono::hours(1));
    store(QStringLiteral("newer"), [](LinkEntity::Fields& f) { f.url = QStringLiteral("https://example.com/same"); });
    LinkEditorViewModel& vm = editor(QStringLiteral("newer"));
    QSignalSpy asked(&vm, &LinkEditorViewModel::duplicateDialogRequested);
    // Answers at once if the dialog is requested, so a wrong request shows up as a count of one
    // rather than a save that waits for an answer. The last expectation shows that answer 2 leaves
    // the link as it was.
    QObject::connect(&vm, &LinkEditorViewModel::duplicateDialogRequested, &vm, [&vm] { vm.answerDuplicate(2); });
    vm.editTitle(QStringLiteral("My copy"));
    saveAndSettle(vm);
    EXPECT_EQ(asked.size(), 0);
    EXPECT_EQ(read(QStringLiteral("newer"))->title(), QStringLiteral("My copy"));

    // Changing the address to one another link holds is still caught.
    LinkEditorViewModel& other = editor(QStringLiteral("newer"));
    QSignalSpy askedAgain(&other, &LinkEditorViewModel::duplicateDialogRequested);
    QObject::connect(&other, &LinkEditorViewModel::duplicateDialogRequested, &other, [&other] { other.answerDuplicate(2); });
    store(QStringLiteral("third"));
    other.editUrl(QStringLiteral("https://example.com/third"));
    saveAndSettle(other);
    EXPECT_EQ(askedAgain.size(), 1);
    // The address from before the edit is still stored, so the save was given up and did not write
    // the duplicate.
    EXPECT_EQ(read(QStringLiteral("newer"))->url(), QStringLiteral("https://example.com/same"));
}

// --- the user's own text -------------------------------------------------------------------------------

TEST_F(EditorContainerTest, TheUsersOwnTextIsNeverReplacedByProcessing) {
    grantConsent();
    qm::AppModeService& mode = container().appModeService();
    // The mode settles on its own time, so the test waits for online before it saves a link that
    // it expects to be processed.
    ASSERT_TRUE(env.until([&] { return mode.currentMode() == qm::AppMode::online; }));
    LinkEditorViewModel& vm = editor();
    vm.editUrl(QStringLiteral("https://example.com/page"));
    vm.editDescription(QStringLiteral("My own note about this page"));
    saveAndSettle(vm);
    ASSERT_EQ(allLinks().size(), 1);
    const QString id = allLinks().first().id();
    // The mark is set by the save itself and is checked before the wait for processing, which has
    // to respect it.
    EXPECT_TRUE(userTextMark(id));
    ASSERT_TRUE(env.until([&] { return read(id)->aiProcessingState() == u"completed"; }))
        << read(id)->aiProcessingState().toStdString();
    const LinkEntity after = *read(id);
    EXPECT_EQ(after.description(), QStringLiteral("My own note about this page"));
    // Processing did run and filled in the summary. What the mark protects is the description, not
    // the whole link.
    EXPECT_EQ(after.contentSummary(), QStringLiteral("Summary."));

    // A link whose text came from nobody gets the processing's description, as before.
    LinkEditorViewModel& plain = editor();
    plain.editUrl(QStringLiteral("https://example.com/other"));
    saveAndSettle(plain);
    QString otherId;
    // Two links exist now; the one whose id is not the first link's is the new one, whatever order
    // the list has.
    for (const LinkEntity& link : allLinks())
        otherId = link.id() != id ? link.id() : otherId;
    ASSERT_TRUE(env.until([&] { return read(otherId)->aiProcessingState() == u"completed"; }));
    EXPECT_EQ(read(otherId)->description(), QStringLiteral("A page about something."));
}

TEST_F(EditorContainerTest, TextTypedIntoAnEditIsTheUsersAndProcessWithAiKeepsIt) {
    store(QStringLiteral("noted"));
    LinkEditorViewModel& vm = editor(QStringLiteral("noted"));
    vm.editDescription(QStringLiteral("Read the second half"));
    saveAndSettle(vm);
    EXPECT_TRUE(userTextMark(QStringLiteral("noted")));
    // Granted after the first save, so the mark checked above comes from the typed text and not
    // from the AI action.
    grantConsent();
    // A second form on the same link, which starts from the stored row. Nothing is typed into it,
    // so the action cannot take the mark from an edit of its own.
    LinkEditorViewModel& again = editor(QStringLiteral("noted"));
    again.processWithAi();
    settle(again);
    EXPECT_TRUE(userTextMark(QStringLiteral("noted"))) << "the AI action leaves the mark alone";
}

// --- a re-process the user asks for --------------------------------------------------------------------

TEST_F(EditorContainerTest, AReprocessTheUserAsksForForgetsTheFailuresOfTheSession) {
    grantConsent();
    store(QStringLiteral("failing"), [](LinkEntity::Fields& f) { f.aiProcessingState = QStringLiteral("failed"); });
    const std::shared_ptr<qm::ProcessingQueueService> queue = container().processingQueueService();
    ASSERT_TRUE(queue);
    // Brings the detector to its limit by recording as many failures as its own threshold. The
    // assertion inside ends the lambda and not the test, as fatal assertions return from the
    // function they stand in.
    const auto failFiveTimes = [&] {
        for (int i = 0; i < qm::LoopDetector::kThreshold; ++i)
            queue->loopDetector().recordFailure(QStringLiteral("failing"));
        ASSERT_TRUE(queue->loopDetector().hasReachedLimit(QStringLiteral("failing")));
    };

    // The AI action of the edit page.
    failFiveTimes();
    LinkEditorViewModel& vm = editor(QStringLiteral("failing"));
    vm.processWithAi();
    settle(vm);
    // Clearing the count is what matters here: a link at its limit would otherwise stay held back
    // although the user asked for it again.
    EXPECT_FALSE(queue->loopDetector().hasReachedLimit(QStringLiteral("failing")));
    EXPECT_EQ(prompter.snackBarTexts().last(), texts().editorProcessAiStarted());
    EXPECT_TRUE(env.until([&] { return read(QStringLiteral("failing"))->aiProcessingState() == u"completed"; }))
        << "the queue took the link";

    // Re-process from the duplicate dialog of a new link with the same address.
    failFiveTimes();
    LinkEditorViewModel& add = editor();
    // Answer 0 is the choice to process the existing link again. It is connected before the save,
    // which would otherwise wait for the dialog.
    QObject::connect(&add, &LinkEditorViewModel::duplicateDialogRequested, &add, [&add] { add.answerDuplicate(0); });
    add.editUrl(QStringLiteral("https://example.com/failing"));
    saveAndSettle(add);
    EXPECT_FALSE(queue->loopDetector().hasReachedLimit(QStringLiteral("failing")));
    EXPECT_EQ(prompter.snackBarTexts().last(), texts().detailReProcessSuccess());
    // The new entry is dropped in favour of the existing link, so no second row appears.
    EXPECT_EQ(allLinks().size(), 1);
}

// --- what a new entry needs ----------------------------------------------------------------------------

TEST_F(EditorContainerTest, AnEmptyAddFormIsRefused) {
    for (const bool fileMode : {false, true}) {
        SCOPED_TRACE(fileMode);
        LinkEditorViewModel& vm = editor();
        vm.setFileMode(fileMode);
        // Spaces and line breaks alone count as nothing entered, in the title as well as in the
        // description. In file mode no file is chosen either.
        vm.editTitle(QStringLiteral("   "));
        vm.editDescription(QStringLiteral(" \n "));
        QSignalSpy closed(&vm, &LinkEditorViewModel::closeRequested);
        saveAndSettle(vm);
        EXPECT_EQ(prompter.snackBarTexts().last(), texts().editorNothingToSave());
        EXPECT_TRUE(allLinks().isEmpty());
        // The refused form stays open, so the user can go on with it.
        EXPECT_EQ(closed.size(), 0);
        close(vm);
    }
    // Some text alone is enough.
    LinkEditorViewModel& text = editor();
    text.editDescription(QStringLiteral("Buy milk"));
    saveAndSettle(text);
    EXPECT_EQ(allLinks().size(), 1);
}

TEST_F(EditorContainerTest, AFileThatCannotBeStoredIsRefusedWithAMessage) {
    // The folder's name ends in .pdf, so the extension alone would let it through. It has to be
    // recognised as a folder and not a file.
    const QString folder = qmtest::tempRoot() + QStringLiteral("/a-folder.pdf");
    QDir().mkpath(folder);
    struct Case {
        const char* name;
        QString path;
        QString message;
    };
    // Each case breaks one rule. The size case is a single byte over kMaxFileBytes, the smallest
    // size that must be refused, which also pins the limit as inclusive.
    const QList<Case> cases{
        {"empty file", pickedFile(QStringLiteral("empty.pdf"), 0), texts().editorFileEmpty()},
        {"folder", folder, texts().editorFileUnsupported()},
        {"unsupported kind", pickedFile(QStringLiteral("archive.zip"), 100), texts().editorFileUnsupported()},
        {"too large", pickedFile(QStringLiteral("huge.pdf"), LinkEditorViewModel::kMaxFileBytes + 1),
         texts().editorFileTooLarge()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkEditorViewModel& vm = editor();
        vm.setFileMode(true);
        // The prompter keeps its messages across the cases. Comparing with the count from before
        // shows that this drop produced exactly one, not that an older one is still last.
        const qsizetype before = prompter.snackBarTexts().size();
        vm.dropFile(QUrl::fromLocalFile(c.path));
        settle(vm);
        ASSERT_EQ(prompter.snackBarTexts().size(), before + 1);
        EXPECT_EQ(prompter.snackBarTexts().last(), c.message);
        EXPECT_FALSE(vm.hasAttachment());
        close(vm);
    }
}

// --- the file's own name ------------------------------------------------------------------------------

TEST_F(EditorContainerTest, APickedFileIsShownAndStoredByItsOwnName) {
    LinkEditorViewModel& vm = editor();
    vm.setFileMode(true);
    vm.dropFile(QUrl::fromLocalFile(pickedFile(QStringLiteral("Quarterly report.pdf"), 2048)));
    settle(vm);
    EXPECT_EQ(vm.fileName(), QStringLiteral("Quarterly report.pdf"));
    saveAndSettle(vm);
    ASSERT_EQ(allLinks().size(), 1);
    const LinkEntity saved = allLinks().first();
    ASSERT_TRUE(saved.localMediaPath().has_value());
    EXPECT_FALSE(saved.localMediaPath()->contains(QStringLiteral("Quarterly"))) << "the copy has a name of its own";
    EXPECT_EQ(saved.originalFileName(), QStringLiteral("Quarterly report.pdf"));
    close(vm);

    // The edit form shows the name again, and a save that leaves the file keeps it.
    LinkEditorViewModel& edit = editor(saved.id());
    EXPECT_EQ(edit.fileName(), QStringLiteral("Quarterly report.pdf"));
    // The same form is saved three times below without being reopened, so each save has to start
    // from what the one before it left behind.
    edit.editTitle(QStringLiteral("Renamed"));
    saveAndSettle(edit);
    EXPECT_EQ(read(saved.id())->originalFileName(), QStringLiteral("Quarterly report.pdf"));
    // A new file brings its own name; a removed file takes its name along.
    edit.dropFile(QUrl::fromLocalFile(pickedFile(QStringLiteral("Second draft.md"), 100)));
    settle(edit);
    saveAndSettle(edit);
    EXPECT_EQ(read(saved.id())->originalFileName(), QStringLiteral("Second draft.md"));
    EXPECT_EQ(edit.fileName(), QStringLiteral("Second draft.md"));
    edit.removeAttachment();
    settle(edit);
    saveAndSettle(edit);
    EXPECT_FALSE(read(saved.id())->localMediaPath().has_value());
    EXPECT_FALSE(read(saved.id())->originalFileName().has_value());
}

TEST_F(EditorContainerTest, ASharedFileIsShownAndStoredByTheNameItWasSharedUnder) {
    qm::ShareOpenPrefillDialog shared;
    shared.title = QStringLiteral("Scan 12.pdf");
    shared.localPath = sharedCopy(QStringLiteral("Scan 12.pdf"));
    shared.sourceType = QStringLiteral("document_pdf");
    shared.fileName = QStringLiteral("Scan 12.pdf");
    const PendingAddLinkPrefill prefill = qm::prefillFromShare(shared);
    ASSERT_EQ(container().addLinkSession().request(prefill), qm::AddLinkIntakeOutcome::opened);
    LinkEditorViewModel& vm = editor(std::nullopt, prefill);
    EXPECT_EQ(vm.fileName(), QStringLiteral("Scan 12.pdf"));
    // The title the user gives the link is not the file's name.
    vm.editTitle(QStringLiteral("Tax papers"));
    saveAndSettle(vm);
    ASSERT_EQ(allLinks().size(), 1);
    // The link takes over the shared copy at its own path; it is not copied a second time as a
    // picked file is.
    EXPECT_EQ(allLinks().first().localMediaPath(), shared.localPath);
    EXPECT_EQ(allLinks().first().originalFileName(), QStringLiteral("Scan 12.pdf"));
}

TEST_F(EditorContainerTest, AFileKnownOnlyByItsStoredNameIsShownByTheTitleAndItsExtension) {
    struct Case {
        const char* name;
        QString stored;
        QString title;
        QString shown;
    };
    // The generated name gives way to the title plus extension: "Minutes of May" becomes "Minutes
    // of May.pdf". The extension is compared without regard to case, so "notes.MD" does not turn
    // into "notes.MD.md". A stored name that was not generated wins over the title, without its
    // folder.
    const QList<Case> cases{
        {"generated name", sharedCopy(QStringLiteral("minutes.pdf")), QStringLiteral("Minutes of May"),
         QStringLiteral("Minutes of May.pdf")},
        {"title already ends with it", sharedCopy(QStringLiteral("notes.md")), QStringLiteral("notes.MD"),
         QStringLiteral("notes.MD")},
        {"a name of the user's own", QStringLiteral("documents/agenda.txt"), QStringLiteral("Agenda"),
         QStringLiteral("agenda.txt")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("old-file-%1").arg(++n);
        store(id, [&](LinkEntity::Fields& f) {
            f.url.reset();
            f.sourceType = QStringLiteral("document_pdf");
            f.localMediaPath = c.stored;
            f.title = c.title;
        });
        LinkEditorViewModel& vm = editor(id);
        EXPECT_EQ(vm.fileName(), c.shown);
        // Saving the form does not store the shown form as if it were the file's own name.
        vm.editTitle(c.title + QStringLiteral(" (edited)"));
        saveAndSettle(vm);
        // The shown name is derived from the title. Had it been stored, it would stay behind as a
        // false original name after this rename.
        EXPECT_FALSE(read(id)->originalFileName().has_value());
        close(vm);
    }
}

// --- shares that wait for an editor --------------------------------------------------------------------

class EditorShareTest : public EditorContainerTest {
protected:
    // The base set-up comes first because the steps after it use env. The held prompter and the
    // cleared consent are in place before the share intake is fetched from the container.
    void SetUp() override {
        EditorContainerTest::SetUp();
        // The consent dialog stays open until a case answers it.
        env.overrides.prompter = &held;
        // Consent not asked yet: a new link's save asks for it.
        env.preferences->remove(qm::AiConsentNotifier::kPrefsKey);
        qm::ShareIntakeReactions& reactions = container().shareIntake();
        // The router's stack as the root shows it: the add editor opens as a page over whatever is open.
        qm::ShareIntakeEditorHost host;
        // Read at the moment it is asked for, so a case moves the user to another page just by
        // assigning the member.
        host.currentLocation = [this] { return location; };
        // Records the request and nothing more: neither the location nor the editor changes, so a
        // case has to play the router's part itself.
        host.popTop = [this] { popped = true; };
        // Keeps the identity key of the prefill instead of opening a page. The key is "url:" plus
        // the address, or "media:" plus the path for a file without an address.
        host.openEditor = [this](const PendingAddLinkPrefill& prefill) { opened.append(prefill.identityKey()); };
        reactions.setEditorHost(host);
        QObject::connect(&reactions, &qm::ShareIntakeReactions::snackRequested, &reactions,
                         [this](const QString& text) { notices.append(text); });
    }
    // Hands a share straight to the intake. Without a path it is an address alone; with an empty
    // url and a path it is a file.
    void share(const QString& url, std::optional<QString> localPath = std::nullopt) {
        qm::ShareOpenPrefillDialog result;
        result.url = url;
        result.localPath = localPath;
        container().shareIntake().onShareResult(result);
    }

    HeldPrompter held;
    QString location = QStringLiteral("/");
    bool popped = false;
    QStringList opened;
    QStringList notices;
};

TEST_F(EditorShareTest, AShareWaitingBehindAnEditWithChangesOpensWhenTheEditCloses) {
    store(QStringLiteral("edited"));
    location = QStringLiteral("/link/edited/edit");
    LinkEditorViewModel& vm = editor(QStringLiteral("edited"));
    vm.editTitle(QStringLiteral("Typing"));
    share(QStringLiteral("https://example.com/waiting"));
    // Comparing the whole list shows that the user was told once and not repeatedly.
    EXPECT_EQ(notices, QStringList{texts().shareAddLinkBusySnackbar()});
    saveAndSettle(vm);
    close(vm);
    // The location changes after the close, as it does when the page goes away. The waiting share
    // must therefore open once the edit page is gone, which is why the test polls instead of
    // checking immediately.
    location = QStringLiteral("/link/edited");
    ASSERT_TRUE(qmtest::waitFor([&] { return !opened.isEmpty(); }, 3000));
    EXPECT_EQ(opened, QStringList{QStringLiteral("url:https://example.com/waiting")});
}

TEST_F(EditorShareTest, AShareWaitsForASaveThatAsksForConsent) {
    PendingAddLinkPrefill first;
    first.url = QStringLiteral("https://example.com/first");
    ASSERT_EQ(container().addLinkSession().request(first), qm::AddLinkIntakeOutcome::opened);
    location = QStringLiteral("/link/new");
    // The editor gets the held prompter as well, so its consent question stays open until the test
    // answers it.
    LinkEditorViewModel& vm = editor(std::nullopt, first, {}, &held);
    // The page goes as soon as the editor asks to close, as the router does.
    QObject::connect(&vm, &LinkEditorViewModel::closeRequested, &vm, [this] { location = QStringLiteral("/"); });
    // Untouched, the user presses Save; the consent dialog is open.
    vm.save();
    // Once the question is showing, the save is known to be under way and unfinished, which is the
    // moment the second share has to arrive in.
    ASSERT_TRUE(qmtest::waitFor([&] { return !held.confirms.isEmpty(); }, 5000));
    share(QStringLiteral("https://example.com/second"));
    QTest::qWait(50);
    EXPECT_FALSE(popped) << "the saving editor is not replaced";
    EXPECT_EQ(notices, QStringList{texts().shareAddLinkBusySnackbar()});
    // Refusing consent does not cancel the save: the first link is stored all the same, and the
    // second share gets its turn after the editor has closed.
    held.answer(false);
    settle(vm);
    ASSERT_EQ(allLinks().size(), 1);
    EXPECT_EQ(allLinks().first().url(), QStringLiteral("https://example.com/first"));
    close(vm);
    ASSERT_TRUE(qmtest::waitFor([&] { return opened.contains(QStringLiteral("url:https://example.com/second")); }, 3000));
}

TEST_F(EditorShareTest, AShareWhileTheEditorIsUnderAnotherPageWaitsAndIsNeverDropped) {
    PendingAddLinkPrefill first;
    first.url = QStringLiteral("https://example.com/first");
    ASSERT_EQ(container().addLinkSession().request(first), qm::AddLinkIntakeOutcome::opened);
    LinkEditorViewModel& vm = editor(std::nullopt, first);
    // "View existing" opened a detail page over the untouched editor.
    location = QStringLiteral("/link/older");
    const QString copy = sharedCopy(QStringLiteral("scan.pdf"));
    share(QString(), copy);
    // Gives a wrong pop or a deletion of the waiting file time to happen before its absence is
    // checked.
    QTest::qWait(100);
    EXPECT_FALSE(popped) << "the page the user looks at stays";
    EXPECT_EQ(notices, QStringList{texts().shareAddLinkBusySnackbar()});
    EXPECT_TRUE(storedFileExists(copy));

    // Back on the editor, the user leaves it; the share opens.
    location = QStringLiteral("/link/new");
    vm.cancel();
    close(vm);
    location = QStringLiteral("/");
    ASSERT_TRUE(qmtest::waitFor([&] { return opened.contains(QStringLiteral("media:") + copy); }, 3000));
    // The file has to outlive the cancelled editor too: the opened share still needs it.
    EXPECT_TRUE(storedFileExists(copy));
}

TEST_F(EditorShareTest, TheSameShareTwiceKeepsOneCopyOfItsFile) {
    PendingAddLinkPrefill first;
    first.url = QStringLiteral("https://example.com/doc");
    first.attachmentPath = sharedCopy(QStringLiteral("doc.pdf"));
    first.hasAttachment = true;
    ASSERT_EQ(container().addLinkSession().request(first), qm::AddLinkIntakeOutcome::opened);
    // The same name shared again yields a copy with a path of its own, so one can be deleted
    // without touching the other.
    const QString secondCopy = sharedCopy(QStringLiteral("doc.pdf"));
    share(QStringLiteral("https://example.com/doc"), secondCopy);
    // The repeated share has the same address as the pending one and opens nothing new, so its
    // copy would belong to nobody. The first copy must stay, because the pending prefill names it.
    ASSERT_TRUE(qmtest::waitFor([&] { return !storedFileExists(secondCopy); }, 3000));
    EXPECT_TRUE(storedFileExists(*first.attachmentPath));
}

} // namespace

