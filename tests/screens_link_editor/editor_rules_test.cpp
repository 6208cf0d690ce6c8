// The editor's rules on their own: the default title, what an edit stores, the media a save resolves, the
// privacy session and the duplicate guard.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"

#include "domain/entities/link_entity.h"
#include "platform/file_storage/local_file_service.h"
#include "presentation/view_models/link_editor/link_editor_default_title.h"
#include "presentation/view_models/link_editor/link_editor_duplicate_guard.h"
#include "presentation/view_models/link_editor/link_editor_privacy.h"
#include "presentation/view_models/link_editor/link_editor_save.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>

#include "l10n/l10n.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

using qm::LinkEntity;

// The link comes with its text, category, hash, format and language filled, so a field that a
// merge drops or overwrites shows up in the checks. The edit runs last and can change or reset any
// of these values. It has to be tested first, because calling an empty std::function throws.
LinkEntity storedLink(const std::function<void(LinkEntity::Fields&)>& edit = {}) {
    LinkEntity::Fields f;
    f.id = QStringLiteral("link-1");
    f.userId = QStringLiteral("user-1");
    f.url = QStringLiteral("https://example.com/a");
    f.title = QStringLiteral("Stored title");
    f.description = QStringLiteral("Stored description");
    f.categoryId = QStringLiteral("cat-1");
    f.sourceType = QStringLiteral("manual");
    f.contentHash = QStringLiteral("stored-hash");
    f.contentFormat = QStringLiteral("markdown");
    f.contentLanguage = QStringLiteral("en");
    f.aiProcessingState = QStringLiteral("completed");
    f.createdAt = QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
    f.updatedAt = f.createdAt;
    if (edit)
        edit(f);
    return LinkEntity(f);
}

// The parts are day, month, year and then the time without separators, each padded with zeros: 5
// March 2026 at 09:04:07 becomes 05-03-2026-090407. The small numbers are chosen to show the
// padding.
TEST(EditorDefaultTitle, WritesDayMonthYearAndTimeInLocalTime) {
    const QDateTime local(QDate(2026, 3, 5), QTime(9, 4, 7), Qt::LocalTime);
    EXPECT_EQ(qm::defaultCaptureTitle(local, false), QStringLiteral("Link-05-03-2026-090407"));
    EXPECT_EQ(qm::defaultCaptureTitle(local, true), QStringLiteral("File-05-03-2026-090407"));
    // A UTC time is written in local time.
    EXPECT_EQ(qm::defaultCaptureTitle(local.toUTC(), false), QStringLiteral("Link-05-03-2026-090407"));
    // The locale belongs to a shared instance, so the title is taken between the two switches and
    // English is back before anything else runs. Only the word in front is translated, the date
    // keeps its order.
    qm::L10n::instance().setLocale(QLocale(QStringLiteral("de")));
    const QString german = qm::defaultCaptureTitle(local, true);
    qm::L10n::instance().setLocale(QLocale(QStringLiteral("en")));
    EXPECT_EQ(german, QStringLiteral("Datei-05-03-2026-090407"));
}

// A title of spaces and tabs counts as blank and gets the default. Any other title is trimmed and
// kept, and then neither the time nor the file flag matters.
TEST(EditorDefaultTitle, BlankTitleResolvesToTheDefault) {
    const QDateTime local(QDate(2026, 12, 31), QTime(23, 59, 59), Qt::LocalTime);
    EXPECT_EQ(qm::editorResolvedTitle(QStringLiteral("   \t "), local, false), QStringLiteral("Link-31-12-2026-235959"));
    EXPECT_EQ(qm::editorResolvedTitle(QStringLiteral("  Mine "), local, true), QStringLiteral("Mine"));
}

// Builds the edits of a form that was opened on this link and saved without a change. Most values
// travel with the initial value they are compared with, so equal pairs mean that the user did
// nothing. The description uses a flag instead of a pair. A test then changes single members to
// play the user's part, and has to leave the initial ones alone.
qm::EditorEdits untouched(const LinkEntity& initial) {
    qm::EditorEdits e;
    e.descriptionUnchanged = true;
    e.contentHash = initial.contentHash();
    e.categoryId = initial.categoryId();
    e.initialCategoryId = initial.categoryId();
    e.description = initial.description();
    e.contentLanguage = initial.contentLanguage();
    e.initialLanguage = initial.contentLanguage();
    e.title = initial.title();
    e.initialTitle = initial.title();
    e.url = initial.url();
    e.initialUrl = initial.url();
    e.isPrivate = initial.isPrivate();
    e.initialIsPrivate = initial.isPrivate();
    e.localMediaPath = initial.localMediaPath();
    e.sourceType = initial.sourceType();
    // This time differs from the link's own 1 January, so a check on updatedAt shows that the save
    // stamped the row.
    e.now = QDateTime(QDate(2026, 2, 2), QTime(10, 0), Qt::UTC);
    return e;
}

// Three versions meet here: the link the form was filled from, the form's values and the row as it
// is now. The form's title equals its initial "Stored title", so the row's "Enriched title" stays.
// Writing the form's values without this comparison would undo what arrived while the form was
// open.
TEST(ApplyEditorEdits, KeepsWhatTheDatabaseHoldsForFieldsTheUserDidNotChange) {
    const LinkEntity initial = storedLink();
    // Enrichment changed the row while the form was open.
    const LinkEntity now = storedLink([](LinkEntity::Fields& f) {
        f.title = QStringLiteral("Enriched title");
        f.url = QStringLiteral("https://example.com/resolved");
        f.categoryId = QStringLiteral("cat-ai");
        f.description = QStringLiteral("Enriched description");
        f.contentLanguage = QStringLiteral("de");
        // Made private elsewhere; its file arrived.
        f.isPrivate = true;
        f.localMediaPath = QStringLiteral("documents/arrived.pdf");
        f.originalFileName = QStringLiteral("arrived.pdf");
        f.sourceType = QStringLiteral("document_pdf");
    });
    // The edits are built from the old link but applied to the current row. Passing the old link
    // for both would hide a lost update.
    const LinkEntity saved = qm::applyEditorEdits(now, untouched(initial));
    EXPECT_TRUE(saved.isPrivate());
    EXPECT_EQ(saved.localMediaPath(), QStringLiteral("documents/arrived.pdf"));
    EXPECT_EQ(saved.originalFileName(), QStringLiteral("arrived.pdf"));
    EXPECT_EQ(saved.sourceType(), QStringLiteral("document_pdf"));
    EXPECT_EQ(saved.title(), QStringLiteral("Enriched title"));
    EXPECT_EQ(saved.url(), QStringLiteral("https://example.com/resolved"));
    EXPECT_EQ(saved.categoryId(), QStringLiteral("cat-ai"));
    EXPECT_EQ(saved.description(), QStringLiteral("Enriched description"));
    EXPECT_EQ(saved.contentLanguage(), QStringLiteral("de"));
    // The row's hash stays as it is although the row's address is a different one by now, since
    // the user did not touch the address.
    EXPECT_EQ(saved.contentHash(), QStringLiteral("stored-hash"));
    EXPECT_EQ(saved.contentFormat(), QStringLiteral("markdown"));
    // The update time is written even when no field was changed.
    EXPECT_EQ(saved.updatedAt(), QDateTime(QDate(2026, 2, 2), QTime(10, 0), Qt::UTC));
}

// The row equals the initial link here, so each difference in the result comes from the edits
// alone.
TEST(ApplyEditorEdits, ChangedFieldsOverwriteTheRow) {
    const LinkEntity initial = storedLink();
    qm::EditorEdits e = untouched(initial);
    e.title = QStringLiteral("Mine");
    e.url = QStringLiteral("https://example.com/b");
    e.contentHash = QStringLiteral("new-hash");
    // The hash has no initial value to compare with in these edits, so a new address goes together
    // with this flag.
    e.urlOrFileChanged = true;
    // No value is a change too: it differs from the initial cat-1, so the category is cleared
    // rather than kept.
    e.categoryId = std::nullopt;
    // An empty description is written only because this flag says it was changed. With the flag
    // left true, the stored text would stay.
    e.descriptionUnchanged = false;
    e.description = std::nullopt;
    e.contentLanguage = QStringLiteral("fr");
    e.isPrivate = true;
    const LinkEntity saved = qm::applyEditorEdits(initial, e);
    EXPECT_EQ(saved.title(), QStringLiteral("Mine"));
    EXPECT_EQ(saved.url(), QStringLiteral("https://example.com/b"));
    EXPECT_EQ(saved.contentHash(), QStringLiteral("new-hash"));
    EXPECT_FALSE(saved.categoryId().has_value());
    EXPECT_FALSE(saved.description().has_value());
    EXPECT_EQ(saved.contentLanguage(), QStringLiteral("fr"));
    EXPECT_TRUE(saved.isPrivate());
    // The stored description was not empty: its format stays.
    EXPECT_EQ(saved.contentFormat(), QStringLiteral("markdown"));
}

// An address that is removed must take its hash along, or the link would still carry the hash of
// an address it no longer has.
TEST(ApplyEditorEdits, ClearingTheAddressClearsItsHash) {
    const LinkEntity initial = storedLink();
    qm::EditorEdits e = untouched(initial);
    e.url = std::nullopt;
    e.contentHash = std::nullopt;
    e.urlOrFileChanged = true;
    const LinkEntity saved = qm::applyEditorEdits(initial, e);
    EXPECT_FALSE(saved.url().has_value());
    EXPECT_FALSE(saved.contentHash().has_value());
}

// The format is set to plain only where the link had no text before and now gets some. Compare the
// test of changed fields above, where the link already had a description and its markdown stays
// even though the description is cleared.
TEST(ApplyEditorEdits, ANewDescriptionOnALinkWithoutTextIsPlain) {
    const LinkEntity initial = storedLink([](LinkEntity::Fields& f) {
        f.description.reset();
        f.contentSummary.reset();
        f.contentFormat.reset();
    });
    qm::EditorEdits e = untouched(initial);
    e.descriptionUnchanged = false;
    e.description = QStringLiteral("typed");
    EXPECT_EQ(qm::applyEditorEdits(initial, e).contentFormat(), QStringLiteral("plain"));
    // The second case starts from the same initial link, because applying edits returns a new
    // entity and leaves its input alone. With no text there is nothing to give a format to.
    e.description = std::nullopt;
    EXPECT_FALSE(qm::applyEditorEdits(initial, e).contentFormat().has_value());
}

// The ids are sorted and joined with the character U+0001, so b and a give the same key as a and
// b, and the order in which tags were picked is no change. In the literal, the escape takes
// exactly four digits, so the b after it is a letter of its own.
TEST(EditorTagKey, SortsIdsAndComparesByThem) {
    EXPECT_EQ(qm::editorTagKey({QStringLiteral("b"), QStringLiteral("a")}), QStringLiteral("a\u0001b"));
    EXPECT_EQ(qm::editorTagKey({}), QString());
    EXPECT_FALSE(qm::editorTagsChanged(qm::editorTagKey({QStringLiteral("x"), QStringLiteral("y")}),
                                       qm::editorTagKey({QStringLiteral("y"), QStringLiteral("x")})));
    // No tags give an empty key, which still differs from the key of one tag, so removing the last
    // tag counts as a change.
    EXPECT_TRUE(qm::editorTagsChanged(qm::editorTagKey({QStringLiteral("x")}), qm::editorTagKey({})));
}

TEST(EditorFileTexts, ExtensionLabelAndSize) {
    EXPECT_EQ(qm::editorExtensionLabel(QStringLiteral("media/a.b/photo.JpG")), QStringLiteral("JPG"));
    EXPECT_EQ(qm::editorExtensionLabel(QStringLiteral("docs.d/README")), QString());
    EXPECT_EQ(qm::editorFormatFileSize(1023), QStringLiteral("1023 B"));
    EXPECT_EQ(qm::editorFormatFileSize(1536), QStringLiteral("1.5 KB"));
    EXPECT_EQ(qm::editorFormatFileSize(10485760), QStringLiteral("10.0 MB"));
}

// The calls build on each other, so their order matters. The first default sets the flag, an
// attached file may change it and shows a note, and once the user has moved the switch neither of
// them changes it any more.
TEST(LinkEditorPrivacySession, FollowsTheUserBeforeAnyDefault) {
    qm::LinkEditorPrivacySession session;
    session.applyNewEntryDefault(true);
    EXPECT_TRUE(session.isPrivate());
    session.applyNewEntryDefault(false); // only the first default counts
    EXPECT_TRUE(session.isPrivate());
    // The file turns off a flag that came from the default, and the note tells the user about it.
    session.onFileAttached(false);
    EXPECT_FALSE(session.isPrivate());
    EXPECT_TRUE(session.showAttachmentNote());
    session.onSwitchChanged(true);
    EXPECT_TRUE(session.userTouched());
    EXPECT_FALSE(session.showAttachmentNote());
    session.onFileAttached(false); // the user's choice stays, no note
    EXPECT_TRUE(session.isPrivate());
    EXPECT_FALSE(session.showAttachmentNote());
    session.onAttachmentRemoved();
    EXPECT_TRUE(session.isPrivate());

    // Moving the switch counts even when it ends at off: the default of true that comes later is
    // ignored.
    qm::LinkEditorPrivacySession touchedFirst;
    touchedFirst.onSwitchChanged(false);
    touchedFirst.applyNewEntryDefault(true);
    EXPECT_FALSE(touchedFirst.isPrivate());
}

// The flag passes through unchanged except for a team link whose source is not a file, where it is
// turned off. The source decides what counts as a file: image and document_pdf keep the flag in a
// team, manual and share_intent lose it. The last row shows that a file does not turn the flag on
// by itself.
TEST(LinkEditorPrivacy, ATeamLinkIsNeverPrivateButATeamFileMayBe) {
    struct Case {
        bool isPrivate;
        bool team;
        const char* source;
        bool expected;
    };
    const Case cases[] = {
        {true, true, "manual", false},       {true, true, "share_intent", false}, {true, true, "image", true},
        {true, true, "document_pdf", true},  {true, false, "manual", true},       {false, false, "image", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qm::LinkEditorPrivacy::nextIsPrivate(c.isPrivate, c.team, QString::fromLatin1(c.source)), c.expected)
            << c.source << " team=" << c.team;
}

// The picked files and the app's documents lie in separate folders, so a file found under docs
// must have been copied there.
class ResolveEditorMediaTest : public ::testing::Test {
protected:
    void SetUp() override {
        docs = qmtest::tempRoot() + QStringLiteral("/documents");
        QDir().mkpath(docs);
        source = qmtest::tempRoot() + QStringLiteral("/picked");
        QDir().mkpath(source);
    }
    // Makes a real file, because resolving copies it from disk. The QFile closes as it goes out of
    // scope on return, so the bytes are written before anyone reads them.
    QString pick(const QString& name) {
        const QString path = source + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("bytes");
        return path;
    }
    // The input and the file service live in this call, and runTask has to finish the task before
    // they go. A failure inside the task comes out here as an exception, which the test of the
    // missing file relies on.
    qm::EditorMediaDraft resolve(qm::EditorMediaInput input) {
        qm::LocalFileService files([this] { return docs; });
        return qmtest::runTask(qm::resolveEditorMedia(input, files));
    }
    QString docs;
    QString source;
};

// The extension picks both the folder and the source type, whatever its case: photo.JPG goes to
// media/ as an image. An extension without a type of its own, such as zip, is still copied to
// documents/ but counts as manual.
TEST_F(ResolveEditorMediaTest, APickedFileIsCopiedAndGivesTheSourceType) {
    struct Case {
        const char* name;
        const char* folder;
        const char* sourceType;
    };
    const Case cases[] = {{"photo.JPG", "media/", "image"},
                          {"paper.pdf", "documents/", "document_pdf"},
                          {"notes.txt", "documents/", "document_text"},
                          {"notes.markdown", "documents/", "document_markdown"},
                          {"notes.md", "documents/", "document_markdown"},
                          {"archive.zip", "documents/", "manual"}};
    for (const Case& c : cases) {
        for (const bool editMode : {false, true}) {
            qm::EditorMediaInput input;
            input.pickedPath = pick(QString::fromLatin1(c.name));
            input.fileMode = true;
            input.editMode = editMode;
            // None of the cases expects this value, so the check shows that the picked file
            // replaces it, in add mode and in edit mode alike.
            input.sourceType = QStringLiteral("share_intent");
            const qm::EditorMediaDraft draft = resolve(input);
            // The checks below read the path's value, so the test has to stop here when there is
            // none.
            ASSERT_TRUE(draft.localMediaPath.has_value()) << c.name;
            EXPECT_TRUE(draft.localMediaPath->startsWith(QString::fromLatin1(c.folder))) << c.name;
            // The stored path is relative to the documents folder, for example media/ and a name,
            // so the folder is put in front to find the file.
            EXPECT_TRUE(QFile::exists(docs + QLatin1Char('/') + *draft.localMediaPath)) << c.name;
            EXPECT_EQ(draft.sourceType, QString::fromLatin1(c.sourceType)) << c.name << " edit=" << editMode;
        }
    }
}

// In link mode neither a picked file nor an attachment reaches the draft, and the image type falls
// back to manual, since a link without a file must not claim to be one.
TEST_F(ResolveEditorMediaTest, LinkModeIgnoresFilesAndRemovedDocumentsBecomeManual) {
    qm::EditorMediaInput linkMode;
    linkMode.pickedPath = pick(QStringLiteral("kept.png"));
    linkMode.fileMode = false;
    linkMode.sourceType = QStringLiteral("image");
    linkMode.attachmentPath = QStringLiteral("media/x.png");
    const qm::EditorMediaDraft ignored = resolve(linkMode);
    EXPECT_FALSE(ignored.localMediaPath.has_value());
    EXPECT_EQ(ignored.sourceType, QStringLiteral("manual"));

    qm::EditorMediaInput removed;
    removed.editMode = true;
    removed.fileMode = true;
    // A stored path without an attachment path means that the user removed the file: the draft
    // then has no path and the document type becomes manual.
    removed.storedMediaPath = QStringLiteral("documents/a.pdf");
    removed.sourceType = QStringLiteral("document_pdf");
    const qm::EditorMediaDraft cleared = resolve(removed);
    EXPECT_FALSE(cleared.localMediaPath.has_value());
    EXPECT_EQ(cleared.sourceType, QStringLiteral("manual"));

    // Only the attachment path differs from the removed case, so it alone decides that the file
    // and its type are kept.
    qm::EditorMediaInput kept = removed;
    kept.attachmentPath = QStringLiteral("documents/a.pdf");
    const qm::EditorMediaDraft held = resolve(kept);
    EXPECT_EQ(held.localMediaPath, QStringLiteral("documents/a.pdf"));
    EXPECT_EQ(held.sourceType, QStringLiteral("document_pdf"));
}

// The path is put together without pick(), so no file exists there. The save must fail with an
// exception instead of going on and storing a link without its file.
TEST_F(ResolveEditorMediaTest, AMissingPickedFileFailsTheSave) {
    qm::EditorMediaInput input;
    input.pickedPath = source + QStringLiteral("/gone.png");
    input.fileMode = true;
    input.sourceType = QStringLiteral("manual");
    EXPECT_ANY_THROW(resolve(input));
}

// The text is the type's name, a dot and the value's name, and it is not translated.
TEST(DuplicateActionText, NamesTheValue) {
    EXPECT_EQ(qm::duplicateActionText(qm::DuplicateAction::viewExisting), QStringLiteral("DuplicateAction.viewExisting"));
    EXPECT_EQ(qm::duplicateActionText(qm::DuplicateAction::reprocess), QStringLiteral("DuplicateAction.reprocess"));
    EXPECT_EQ(qm::duplicateActionText(qm::DuplicateAction::cancel), QStringLiteral("DuplicateAction.cancel"));
}

// Each field that has to be cleared is filled first, as an empty one would pass the check without
// being cleared. The state asks for new processing, while the description and the hash stay.
TEST(ReprocessedCopy, ClearsOnlyWhatEnrichmentWrote) {
    const LinkEntity found = storedLink([](LinkEntity::Fields& f) {
        f.contentSummary = QStringLiteral("summary");
        f.aiTags = QStringLiteral("a,b");
        f.aiModelUsed = QStringLiteral("model");
        f.rawInformation = QStringLiteral("{}");
        f.aiProcessingError = QStringLiteral("boom");
        f.aiProcessedAt = f.createdAt;
    });
    const QDateTime now(QDate(2026, 3, 1), QTime(1, 2), Qt::UTC);
    const LinkEntity copy = qm::reprocessedCopy(found, now);
    EXPECT_EQ(copy.aiProcessingState(), QStringLiteral("pending_reprocess"));
    EXPECT_EQ(copy.updatedAt(), now);
    // The optionals are tested together, so a single one that still holds a value makes the whole
    // expression true and the check fail.
    EXPECT_FALSE(copy.contentSummary() || copy.aiTags() || copy.aiModelUsed() || copy.rawInformation() ||
                 copy.aiProcessingError() || copy.aiProcessedAt());
    EXPECT_EQ(copy.description(), QStringLiteral("Stored description"));
    EXPECT_EQ(copy.contentHash(), QStringLiteral("stored-hash"));
}

} // namespace

#include "presentation/view_models/link_editor/link_editor_prefill.h"

namespace {

// The form of the value decides what is accepted: a prefill wrapped by prefillToVariant comes back
// with its attachment, while a plain map gives only its address and loses the file.
TEST(EditorRouteExtra, AValueTravelsWholeAMapNeverCarriesAFile) {
    qm::PendingAddLinkPrefill shared;
    shared.url = QStringLiteral("https://example.com");
    shared.attachmentPath = QStringLiteral("media/a.png");
    shared.hasAttachment = true;
    const auto back = qm::prefillFromVariant(qm::prefillToVariant(shared));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->attachmentPath, QStringLiteral("media/a.png"));
    EXPECT_TRUE(back->hasAttachment);

    // The map names a file and even sets hasAttachment, yet both are dropped, so whoever passes a
    // map cannot attach a file by its path.
    const auto fromQml = qm::prefillFromVariant(QVariantMap{{QStringLiteral("url"), QStringLiteral("https://x.test")},
                                                            {QStringLiteral("attachmentPath"), QStringLiteral("media/b.png")},
                                                            {QStringLiteral("hasAttachment"), true}});
    ASSERT_TRUE(fromQml.has_value());
    EXPECT_EQ(fromQml->url, QStringLiteral("https://x.test"));
    EXPECT_FALSE(fromQml->attachmentPath.has_value());
    EXPECT_FALSE(fromQml->hasAttachment);
    // An invalid variant gives no prefill at all, which a caller can tell apart from an empty one.
    EXPECT_FALSE(qm::prefillFromVariant(QVariant()).has_value());
}

} // namespace
