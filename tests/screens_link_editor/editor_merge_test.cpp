// A save writes only what the user changed since the form was filled or last saved: a file that media sync
// downloaded, a private flag set on another device and what processing wrote after a first, partly failed
// save all stay as the row has them.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "editor_signed_in_fixture.h"

#include "core/services/app_mode_service.h"
#include "data/processing/processing_queue_service.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/state/sync_trigger_notifier.h"

#include <QJsonObject>

namespace {

using qm::LinkEditorViewModel;
using qm::LinkEntity;
using qmtest::EditorContainerTest;
using qmtest::EditorSignedInTest;
using qmtest::TagWritesFail;

const qm::AppLocalizations& texts() {
    return qm::L10n::instance().current();
}

class EditorSyncMergeTest : public EditorSignedInTest {
protected:
    void SetUp() override {
        EditorSignedInTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        personal = env.api.personalWorkspaceId(user);
    }
    bool sync() { return runToEnd(container().syncTrigger().triggerUserSync()); }
    // Another device changes the server's row.
    void changeOnServer(const QString& id, const QJsonObject& values) {
        env.api.advance(std::chrono::minutes(1));
        QJsonObject row = env.api.link(id);
        for (auto it = values.begin(); it != values.end(); ++it)
            row.insert(it.key(), it.value());
        row.insert("version", row.value("version").toInt(1) + 1);
        row.remove("updated_at");
        env.api.seedLink(row);
        env.api.advance(std::chrono::minutes(1));
    }

    QString personal;
};

TEST_F(EditorSyncMergeTest, AnEditSavedWhileTheLinksFileIsDownloadedKeepsTheFile) {
    const QString remote = personal + QStringLiteral("/doc-1/report.pdf");
    env.api.seedLink(QJsonObject{{"id", "doc-1"},
                                 {"user_id", user},
                                 {"workspace_id", personal},
                                 {"title", "Report"},
                                 {"source_type", "document_pdf"},
                                 {"remote_media_path", remote},
                                 {"ai_processing_state", "none"}});
    // The file is not on the server yet: the row arrives without it.
    ASSERT_TRUE(sync());
    ASSERT_TRUE(read(QStringLiteral("doc-1")));
    ASSERT_FALSE(read(QStringLiteral("doc-1"))->localMediaPath());
    LinkEditorViewModel& vm = editor(QStringLiteral("doc-1"));
    ASSERT_TRUE(vm.fileMode());
    ASSERT_FALSE(vm.hasAttachment());

    // Media sync stores the file while the form is open.
    env.api.seedMedia(remote, QByteArray("%PDF-1.4 quarterly numbers"), user, QStringLiteral("application/pdf"));
    ASSERT_TRUE(sync());
    const LinkEntity arrived = *read(QStringLiteral("doc-1"));
    ASSERT_TRUE(arrived.localMediaPath()) << "the download reached the row";
    ASSERT_TRUE(storedFileExists(*arrived.localMediaPath()));

    vm.editTitle(QStringLiteral("Quarterly report"));
    saveAndSettle(vm);
    const LinkEntity after = *read(QStringLiteral("doc-1"));
    EXPECT_EQ(after.title(), QStringLiteral("Quarterly report"));
    EXPECT_EQ(after.localMediaPath(), arrived.localMediaPath());
    EXPECT_EQ(after.originalFileName(), arrived.originalFileName());
    EXPECT_EQ(after.remoteMediaPath(), remote);
    EXPECT_EQ(after.sourceType(), QStringLiteral("document_pdf"));
    EXPECT_TRUE(storedFileExists(*arrived.localMediaPath())) << "the downloaded file stays";
    // Every device keeps the file's reference.
    ASSERT_TRUE(sync());
    EXPECT_EQ(env.api.link(QStringLiteral("doc-1")).value("title").toString(), QStringLiteral("Quarterly report"));
    EXPECT_EQ(env.api.link(QStringLiteral("doc-1")).value("remote_media_path").toString(), remote);
}

TEST_F(EditorSyncMergeTest, AnEditKeepsAPrivateFlagSetOnAnotherDeviceAndWritesOneTheUserSets) {
    for (const QString& id : {QStringLiteral("made-private"), QStringLiteral("switched")})
        env.api.seedLink(QJsonObject{{"id", id},
                                     {"user_id", user},
                                     {"workspace_id", personal},
                                     {"url", QStringLiteral("https://example.com/") + id},
                                     {"title", "Article"},
                                     {"is_private", false},
                                     {"ai_processing_state", "none"}});
    ASSERT_TRUE(sync());
    LinkEditorViewModel& renamed = editor(QStringLiteral("made-private"));
    LinkEditorViewModel& switched = editor(QStringLiteral("switched"));
    ASSERT_FALSE(renamed.isPrivate());

    // Another device makes the first link private while its form is open.
    changeOnServer(QStringLiteral("made-private"), {{"is_private", true}});
    ASSERT_TRUE(sync());
    ASSERT_TRUE(read(QStringLiteral("made-private"))->isPrivate());

    // A title change leaves the flag as the row has it.
    renamed.editTitle(QStringLiteral("Renamed"));
    saveAndSettle(renamed);
    EXPECT_EQ(read(QStringLiteral("made-private"))->title(), QStringLiteral("Renamed"));
    EXPECT_TRUE(read(QStringLiteral("made-private"))->isPrivate()) << "still kept out of AI processing";
    ASSERT_TRUE(sync());
    EXPECT_TRUE(env.api.link(QStringLiteral("made-private")).value("is_private").toBool());
    // The user's own switch is written.
    switched.setPrivate(true);
    saveAndSettle(switched);
    EXPECT_TRUE(read(QStringLiteral("switched"))->isPrivate());
}

TEST_F(EditorContainerTest, ASaveAgainAfterAPartialFailureKeepsWhatProcessingWroteMeanwhile) {
    grantConsent();
    qm::AppModeService& mode = container().appModeService();
    ASSERT_TRUE(env.until([&] { return mode.currentMode() == qm::AppMode::online; }));
    LinkEditorViewModel& vm = editor();
    vm.editUrl(QStringLiteral("https://example.com/article"));
    vm.tagInput()->submit(QStringLiteral("reading"));
    {
        TagWritesFail failing(container());
        saveAndSettle(vm);
    }
    ASSERT_FALSE(prompter.snackBarTexts().isEmpty());
    ASSERT_TRUE(prompter.snackBarTexts().last().startsWith(texts().editorSavedTagsFailed(QString())));
    ASSERT_EQ(allLinks().size(), 1);
    const QString id = allLinks().first().id();

    // Processing runs meanwhile: the fake service answers with a description, a summary, a format and the
    // language.
    const std::shared_ptr<qm::ProcessingQueueService> queue = container().processingQueueService();
    ASSERT_TRUE(queue);
    (void)queue->triggerIfIdle();
    ASSERT_TRUE(env.until([&] { return read(id)->aiProcessingState() == u"completed"; }))
        << read(id)->aiProcessingState().toStdString();
    const LinkEntity processed = *read(id);
    ASSERT_EQ(processed.description(), QStringLiteral("A page about something."));
    ASSERT_EQ(processed.contentLanguage(), QStringLiteral("en"));

    // Saved again untouched: the tags go in, and nothing processing wrote is undone.
    saveAndSettle(vm);
    const LinkEntity after = *read(id);
    EXPECT_EQ(after.title(), processed.title());
    EXPECT_EQ(after.description(), QStringLiteral("A page about something."));
    EXPECT_EQ(after.contentSummary(), QStringLiteral("Summary."));
    EXPECT_EQ(after.contentFormat(), processed.contentFormat());
    EXPECT_EQ(after.contentLanguage(), QStringLiteral("en"));
    EXPECT_EQ(after.url(), QStringLiteral("https://example.com/article"));
    ASSERT_EQ(after.tags().size(), 1);
    EXPECT_EQ(after.tags().first().name(), QStringLiteral("reading"));
}

TEST_F(EditorContainerTest, ASaveAgainWritesWhatTheUserChangedSinceTheFirstSave) {
    LinkEditorViewModel& vm = editor();
    vm.editUrl(QStringLiteral("https://example.com/notes"));
    vm.editTitle(QStringLiteral("Notes"));
    vm.tagInput()->submit(QStringLiteral("later"));
    {
        TagWritesFail failing(container());
        saveAndSettle(vm);
    }
    ASSERT_EQ(allLinks().size(), 1);
    const QString id = allLinks().first().id();
    // Meanwhile a rename arrives; the user then writes a description and picks a language.
    LinkEntity::CopyWith renamed;
    renamed.title = QStringLiteral("Renamed elsewhere");
    qmtest::runTask(links().updateLink(read(id)->copyWith(renamed)));
    vm.editDescription(QStringLiteral("Read before Friday"));
    vm.setContentLanguage(QStringLiteral("fr"));
    saveAndSettle(vm);
    const LinkEntity after = *read(id);
    EXPECT_EQ(after.title(), QStringLiteral("Renamed elsewhere"));
    EXPECT_EQ(after.description(), QStringLiteral("Read before Friday"));
    EXPECT_EQ(after.contentLanguage(), QStringLiteral("fr"));
    EXPECT_EQ(after.tags().size(), 1);
}

} // namespace
