#include "core/utils/link_share_profile.h"
#include "core/utils/link_share_subject.h"
#include "core/utils/media_file_resolver.h"
#include "platform/file_storage/local_file_service.h"
#include "presentation/helpers/link_outbound_share_service.h"
#include "presentation/helpers/outbound_share_platform.h"
#include "presentation/helpers/system_share.h"

#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qm;

namespace {

// Keeps the text of each call and replies with whatever the test put in answer beforehand. The
// text is recorded even when the reply is unavailable, so a recorded text does not mean a
// successful share.
class RecordingTextShare final : public SystemShare {
public:
    QCoro::Task<ShareSheetResult> shareText(QString text, QString, QRectF) override {
        texts << text;
        co_return answer;
    }
    QCoro::Task<bool> openExternalUrl(QUrl) override { co_return true; }
    QStringList texts;
    ShareSheetResult answer = ShareSheetResult::success;
};

// Looks at the files during the call, since the service may delete them later. A call adds one
// caption but one entry per file to shared, contents and folderPermissions, so those three stay in
// step with each other, not with captions.
class RecordingFilePlatform final : public OutboundSharePlatform {
public:
    QCoro::Task<ShareSheetResult> shareFiles(QList<SharedFile> files, QString text) override {
        shared << files;
        captions << text;
        // What the receiving program finds while the share is open.
        for (const SharedFile& file : files) {
            QFile f(file.path);
            // A file that cannot be opened adds an empty array instead of being skipped, which
            // keeps the indexes of contents equal to those of shared.
            contents << (f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
            // The inner path() yields the folder that holds the file, so these are the permissions
            // of the folder and not of the file.
            folderPermissions << QFileInfo(QFileInfo(file.path).path()).permissions();
        }
        co_return answer;
    }
    QCoro::Task<void> saveFile(QByteArray bytes, QString suggestedName) override {
        // Throws before anything is recorded, so saved lists only the calls that completed. The
        // exception reaches the caller when it awaits the task.
        if (failSave)
            throw std::runtime_error("disk full");
        saved << qMakePair(bytes, suggestedName);
        co_return; // also what a cancelled dialog looks like
    }
    QList<SharedFile> shared;
    QList<QByteArray> contents;
    QList<QFileDevice::Permissions> folderPermissions;
    QStringList captions;
    QList<QPair<QByteArray, QString>> saved;
    // Dismissed is the default, so the file share tests that expect true also show that closing
    // the sheet counts as shared.
    ShareSheetResult answer = ShareSheetResult::dismissed;
    bool failSave = false;
};

// Members are destroyed in reverse order of declaration. The service is given pointers to the
// clock, recorders and resolver and a lambda that reads tmpDir, so it has to stay declared last to
// be destroyed before them.
class LinkOutboundShareTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(docsDir.isValid());
        ASSERT_TRUE(tmpDir.isValid());
        // Opening a file for writing does not create missing folders, so writeStored depends on
        // these two being made first.
        QDir(docsDir.path()).mkpath(QStringLiteral("media"));
        QDir(docsDir.path()).mkpath(QStringLiteral("documents"));
    }

    // The relative path is the same form that a subject carries in localMediaPath. A failed
    // assertion here leaves only this helper, and the test goes on. The file is closed, and so
    // flushed, when f goes out of scope.
    void writeStored(const QString& relative, const QByteArray& bytes) {
        QFile f(QDir(docsDir.path()).filePath(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Blocks until the service's coroutine has finished, so callers can check the recorders
    // directly afterwards.
    bool share(const LinkShareSubject& link, LinkShareOutboundMode mode) {
        LinkShareExportSectionTitles titles{QStringLiteral("Link"), QStringLiteral("Summary"),
                                            QStringLiteral("Content"), QStringLiteral("Related links")};
        return qmtest::runTask(service.share(link, mode, titles));
    }

    QTemporaryDir docsDir;
    QTemporaryDir tmpDir;
    qmtest::FakeClock clock;
    RecordingTextShare textShare;
    RecordingFilePlatform files;
    LocalFileService localFiles{[this] { return docsDir.path(); }};
    MediaFileResolver resolver{[this] { return docsDir.path(); }};
    LinkOutboundShareService service{
        localFiles, {&textShare, &files, &resolver, [this] { return tmpDir.path(); }, &clock}};
};

// The source type is fixed, so the image and document tests also use a website subject; what they
// exercise is chosen by the mode passed to share().
LinkShareSubject link(QString id, QString title, std::optional<QString> url,
                      std::optional<QString> media = std::nullopt) {
    LinkShareSubject l;
    l.id = std::move(id);
    l.title = std::move(title);
    l.url = std::move(url);
    l.localMediaPath = std::move(media);
    l.sourceType = QStringLiteral("website");
    return l;
}

} // namespace

TEST(LinkOutboundShareNames, GeneratedFileNameKeepsASafeEightCharacterPrefix) {
    // Characters are filtered before the cut to eight. "../../etc/passwd" first becomes
    // "etcpasswd" and then "etcpassw", whereas cutting first would leave only "et". Letters
    // outside ASCII are dropped, so the prefix can be empty, which leaves two underscores in a
    // row.
    struct Case {
        QString id;
        QString expected;
    } cases[] = {
        {QStringLiteral("3f2a-9c_1-77aa-bb"), QStringLiteral("quillmere_share_3f2a-9c__1700.md")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("quillmere_share_etcpassw_1700.md")},
        {QStringLiteral("ab"), QStringLiteral("quillmere_share_ab_1700.md")},
        {QStringLiteral("äöü/ß"), QStringLiteral("quillmere_share__1700.md")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinkOutboundShareService::generatedFileName(c.id, 1700, QStringLiteral("md")), c.expected)
            << c.id.toStdString();
}

TEST(LinkOutboundShareNames, MimeTypesFollowTheLowerCasedExtension) {
    EXPECT_EQ(LinkOutboundShareService::documentMimeType(QStringLiteral("documents/a.MD")), "text/markdown");
    EXPECT_EQ(LinkOutboundShareService::documentMimeType(QStringLiteral("documents/a.markdown")),
              "text/markdown");
    EXPECT_EQ(LinkOutboundShareService::documentMimeType(QStringLiteral("documents/a.PDF")),
              "application/pdf");
    EXPECT_EQ(LinkOutboundShareService::documentMimeType(QStringLiteral("documents/a.docx")),
              "application/octet-stream");
    // The dot belongs to the folder name, so this path has no extension and gets the general type.
    EXPECT_EQ(LinkOutboundShareService::documentMimeType(QStringLiteral("documents.d/noext")),
              "application/octet-stream");
    EXPECT_EQ(LinkOutboundShareService::imageMimeType(QStringLiteral("media/a.JPEG")), "image/jpeg");
    EXPECT_EQ(LinkOutboundShareService::imageMimeType(QStringLiteral("media/a.heic")), "image/heic");
    // An image extension without an entry of its own falls back to the wildcard type, not to the
    // octet-stream used for documents.
    EXPECT_EQ(LinkOutboundShareService::imageMimeType(QStringLiteral("media/a.bmp")), "image/*");
}

TEST_F(LinkOutboundShareTest, TextShareNeedsTitleOrUrlAndTreatsDismissAsShared) {
    // A blank title and no url leave nothing to send, so the call must fail before the text sheet
    // is reached.
    EXPECT_FALSE(share(link("l1", "  ", std::nullopt), LinkShareOutboundMode::linkWithTitle));
    EXPECT_TRUE(textShare.texts.isEmpty());

    // A dismissed sheet is not an error and returns true; of the replies tried here, only
    // unavailable returns false.
    textShare.answer = ShareSheetResult::dismissed;
    EXPECT_TRUE(share(link("l1", "Page", QStringLiteral("https://example.com")),
                      LinkShareOutboundMode::linkWithTitle));
    ASSERT_EQ(textShare.texts.size(), 1);
    EXPECT_TRUE(textShare.texts[0].contains(QStringLiteral("https://example.com")));

    textShare.answer = ShareSheetResult::unavailable;
    EXPECT_FALSE(share(link("l1", "Page", QStringLiteral("https://example.com")),
                       LinkShareOutboundMode::linkWithTitle));
}

TEST_F(LinkOutboundShareTest, ExportsAreWrittenToAPrivateFolderThatIsRemovedAfterTheShare) {
    // The slash is dropped from the id before the cut, so the file name below carries "id-withs",
    // its first eight remaining characters.
    const auto subject = link("id-with/slash-long", "Über", QStringLiteral("https://example.com/ü"));
    ASSERT_TRUE(share(subject, LinkShareOutboundMode::exportHtml));
    ASSERT_TRUE(share(subject, LinkShareOutboundMode::exportMarkdown));
    ASSERT_EQ(files.shared.size(), 2);
    // Read after both shares, so the expected name matches only because the fake clock stands
    // still in between.
    const qint64 ms = clock.now().toMSecsSinceEpoch();
    const QFileInfo html(files.shared[0].path);
    EXPECT_EQ(html.fileName(), QStringLiteral("quillmere_share_id-withs_%1.html").arg(ms));
    // A folder of its own inside the temporary directory, readable by the user alone.
    EXPECT_EQ(QFileInfo(html.path()).path(), QFileInfo(tmpDir.path()).filePath());
    EXPECT_NE(html.path(), QFileInfo(tmpDir.path()).filePath());
    // Uses the permissions recorded during each share, as the first folder is gone by now. The
    // mask keeps only group and other bits, and the result must be empty; the owner's bits are not
    // checked.
    for (const QFileDevice::Permissions permissions : files.folderPermissions)
        EXPECT_EQ(permissions & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                 QFileDevice::WriteOther | QFileDevice::ExeGroup | QFileDevice::ExeOther),
                  QFileDevice::Permissions());
    EXPECT_EQ(files.shared[0].mimeType, "text/html");
    EXPECT_EQ(files.shared[1].mimeType, "text/markdown");
    EXPECT_TRUE(QString::fromUtf8(files.contents[1]).contains(QStringLiteral("Über")));
    // A pasted clipboard may still read the latest file; the next share removes the earlier folder, and
    // nothing of either is left once the service ends.
    EXPECT_FALSE(QFileInfo::exists(html.path()));
    EXPECT_TRUE(QFile::exists(files.shared[1].path));
    {
        // A second service in its own scope lets the test observe what its destructor removes
        // while the fixture's service is still alive.
        LinkOutboundShareService another(localFiles, {&textShare, &files, &resolver,
                                                      [this] { return tmpDir.path(); }, &clock});
        LinkShareExportSectionTitles titles{QStringLiteral("Link"), QStringLiteral("Summary"),
                                            QStringLiteral("Content"), QStringLiteral("Related links")};
        ASSERT_TRUE(qmtest::runTask(another.share(subject, LinkShareOutboundMode::exportHtml, titles)));
        // Index 2 because this service reports to the same recorder that already holds the two
        // earlier exports.
        EXPECT_TRUE(QFile::exists(files.shared[2].path));
    }
    // Checks the folder and not just the file, so an empty folder left behind would fail too.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(files.shared[2].path).path()));
}

TEST_F(LinkOutboundShareTest, ImageGoesWithItsTrimmedTitleAsCaptionOrNone) {
    writeStored(QStringLiteral("media/p.PNG"), "png");
    ASSERT_TRUE(share(link("l1", "  Sunset ", std::nullopt, QStringLiteral("media/p.PNG")),
                      LinkShareOutboundMode::shareLocalImageWithCaption));
    ASSERT_TRUE(share(link("l1", "", std::nullopt, QStringLiteral("media/p.PNG")),
                      LinkShareOutboundMode::shareLocalImageWithCaption));
    // The extra parentheses stop the macro from splitting the braced list at its comma. The empty
    // title gives an empty caption.
    ASSERT_EQ(files.captions, (QStringList{QStringLiteral("Sunset"), QString()}));
    EXPECT_EQ(files.shared[0].mimeType, "image/png");
    // A stored image is shared from its own place in storage, not through a copy in the export
    // folder.
    EXPECT_EQ(files.shared[0].path, QDir(docsDir.path()).filePath(QStringLiteral("media/p.PNG")));
}

TEST_F(LinkOutboundShareTest, MissingOrEscapingFilesGiveFalseWithoutOpeningTheSheet) {
    // No path, a path to a file that is not there, a path climbing out of storage and an absolute
    // path must all end in the same plain false. The absolute one may exist on the machine, so its
    // absence cannot be what the refusal relies on.
    struct Case {
        std::optional<QString> media;
        LinkShareOutboundMode mode;
    } cases[] = {
        {std::nullopt, LinkShareOutboundMode::shareLocalImageWithCaption},
        {QStringLiteral("media/gone.png"), LinkShareOutboundMode::shareLocalImageWithCaption},
        {QStringLiteral("documents/deleted.pdf"), LinkShareOutboundMode::shareLocalDocumentFile},
        {QStringLiteral("../outside.pdf"), LinkShareOutboundMode::shareLocalDocumentFile},
        {QStringLiteral("/etc/hostname"), LinkShareOutboundMode::downloadLocalFile},
        {std::nullopt, LinkShareOutboundMode::downloadLocalFile},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(share(link("l1", "T", std::nullopt, c.media), c.mode))
            << c.media.value_or("none").toStdString();
    // Nothing clears the recorders between rows, so checking once after the loop covers every
    // case.
    EXPECT_TRUE(files.shared.isEmpty());
    EXPECT_TRUE(files.saved.isEmpty());
}

TEST_F(LinkOutboundShareTest, DocumentSharedWithItsMimeType) {
    writeStored(QStringLiteral("documents/notes.MD"), "# notes");
    ASSERT_TRUE(share(link("l1", "Notes", std::nullopt, QStringLiteral("documents/notes.MD")),
                      LinkShareOutboundMode::shareLocalDocumentFile));
    ASSERT_EQ(files.shared.size(), 1);
    EXPECT_EQ(files.shared[0].mimeType, "text/markdown");
}

TEST_F(LinkOutboundShareTest, DownloadHandsTheBytesAndSuggestedNameAndFailureIsFalse) {
    writeStored(QStringLiteral("documents/report.pdf"), "%PDF-1.7");
    const auto subject = link("l1", "Quarterly report", std::nullopt, QStringLiteral("documents/report.pdf"));
    ASSERT_TRUE(share(subject, LinkShareOutboundMode::downloadLocalFile));
    ASSERT_EQ(files.saved.size(), 1);
    EXPECT_EQ(files.saved[0].first, QByteArray("%PDF-1.7"));
    // The expected name comes from the same helper, so this checks only that the service passes
    // path and title through it; the exact names are pinned in the profile tests.
    EXPECT_EQ(files.saved[0].second, suggestedDownloadFileName(subject.localMediaPath, subject.title));

    // The platform now throws, and the service has to turn that into false instead of letting the
    // exception reach the caller.
    files.failSave = true;
    EXPECT_FALSE(share(subject, LinkShareOutboundMode::downloadLocalFile));
}

TEST(DesktopOutboundSharePlatformTest, DownloadNeverReplacesAnExistingFile) {
    // Every test runs with its own temporary HOME and XDG folders.
    DesktopOutboundSharePlatform platform;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Stops before any file is written unless the download folder lies under the temporary root,
    // so a wrong environment cannot touch the user's own downloads.
    ASSERT_TRUE(folder.startsWith(qmtest::tempRoot())) << folder.toStdString();
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile existing(QDir(folder).filePath(QStringLiteral("a.txt")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old");
    // Closing flushes the old content to disk before the platform looks at the folder.
    existing.close();
    // The leading "../" must be dropped, so the target is "a.txt" in the download folder. That
    // name is taken, so the new bytes go to "a (2).txt", numbered from 2.
    qmtest::runTask(platform.saveFile("new", QStringLiteral("../a.txt")));
    QFile kept(QDir(folder).filePath(QStringLiteral("a.txt")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old"));
    QFile numbered(QDir(folder).filePath(QStringLiteral("a (2).txt")));
    ASSERT_TRUE(numbered.open(QIODevice::ReadOnly));
    EXPECT_EQ(numbered.readAll(), QByteArray("new"));
}
