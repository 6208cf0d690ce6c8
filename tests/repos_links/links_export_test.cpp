// The links export file: building, its ordered text, reading it back and the guest import.
#include "repos_links_fixture.h"

#include "core/utils/content_hash_generator.h"
#include "data/export/links_export_builder.h"
#include "data/export/links_export_codec.h"
#include "data/export/links_export_codec_exception.h"
#include "data/export/links_export_file_io.h"
#include "data/export/links_import_guest_applier.h"
#include "data/repositories/link_repository_impl.h"
#include "domain/entities/link_entity.h"
#include "domain/entities/user_entity.h"
#include "platform/file_storage/file_system_error.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTimeZone>

namespace qmtest {
namespace {

// The source rows, the import calls and the exported workspace list share this id, so a round trip
// can give the same workspace_id again.
const QString kWorkspace = QStringLiteral("ws-1");
// Fixed, so that two exports can be compared byte for byte. Hour, minute and second are single
// digits, which makes missing zero padding visible: the tests expect 09:05:07 and 090507.
const QDateTime kExportTime(QDate(2025, 3, 1), QTime(9, 5, 7), Qt::UTC);

// EXPECT rather than ASSERT, because a fatal assertion needs a void function. When the file can't
// be opened the test is marked failed and the caller gets empty bytes.
QByteArray readAll(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Replaces what the file held before. The bytes are flushed when the QFile closes at the end of
// the scope, so a reader called afterwards sees them. A failed ASSERT leaves only this helper; the
// calling test goes on.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A document with the given links array, as file text.
QByteArray documentText(const QByteArray& links, const QByteArray& schema = "1.0",
                        const QByteArray& appType = "mobile") {
    // The arguments are pasted in unescaped, so a test can pass broken input; links must bring its
    // own square brackets. The text ends in the closing brace of the document, which the padding
    // in the malformed files test depends on.
    return R"({"schema_version":")" + schema +
           R"(","exported_at":"2025-03-01T09:05:07.000Z","username":null,)"
           R"("user_id":null,"app_type":")" +
           appType + R"(","app_version":"1.0.0","workspaces":[],"links":)" + links + "}";
}

// One link object with the keys the decoder insists on. The url goes in raw, invalid UTF-8
// included, and extra follows the last value directly, so it has to start with a comma.
QByteArray linkText(const QByteArray& url, const QByteArray& extra = {}) {
    return R"({"url":")" + url +
           R"(","title":"T","created_at":"2025-01-01T00:00:00.000Z","updated_at":"2025-01-02T00:00:00.000Z")" +
           extra + "}";
}

// Works with two databases: the fixture's db is the library that is exported, target is the empty
// one that receives the import. Each has its own repository, so exportTo can run on either side
// and the two files can be compared.
class LinksExportTest : public ReposLinksTest {
protected:
    // The base goes first because source is built over the db it opens. The applier refers to the
    // repository in imported, so that has to exist before it.
    void SetUp() override {
        ReposLinksTest::SetUp();
        target = openDatabase(QStringLiteral("empty.db"));
        source = repositoryOver(*db);
        imported = repositoryOver(*target);
        applier = std::make_unique<qm::LinksImportGuestApplier>(*imported);
    }
    // Takes things down against the order of use: the applier before its repository, the
    // repositories before the databases whose DAOs they were given, and the fixture's own db last,
    // in the base class.
    void TearDown() override {
        applier.reset();
        source.reset();
        imported.reset();
        runTask(target->close());
        target.reset();
        ReposLinksTest::TearDown();
    }

    std::unique_ptr<qm::LinkRepositoryImpl> repositoryOver(qm::AppDatabase& database) {
        return std::make_unique<qm::LinkRepositoryImpl>(
            qm::LinkRepositoryImpl::Collaborators{database.linksDao(), database.tagsDao(), clock});
    }

    // What the export controller does: the user's links, once, into a document written to `path`.
    void exportTo(qm::LinkRepository& links, const QString& path) {
        // A watch keeps delivering, so only its first value is taken as the snapshot to export.
        const QList<qm::LinkEntity> all = runTask(qm::firstValue(links.watchAllLinks(qm::kGuestUserId, {})));
        // Private links are included, otherwise link b of the round trip would be missing from the
        // file. Apart from the links everything is constant, so a difference between two exported
        // files can only come from the links.
        const qm::LinksExportDocument document = qm::LinksExportBuilder::build(
            {.appType = qm::LinksExportAppType::mobile,
             .appVersion = QStringLiteral("1.2.3"),
             .exportedAt = kExportTime,
             .includePrivate = true,
             .links = all,
             .workspaces = {qm::LinksExportWorkspaceRef(kWorkspace, QStringLiteral("My Links"))}});
        // A failure to encode or write comes out of runTask as an exception, which the failed
        // export test catches.
        runTask(io.writeFile(path, document));
    }

    // Takes the database as an argument, unlike the fixture's count, which reads db only. The
    // query must give a single number.
    qint64 countIn(qm::AppDatabase& database, const QString& sql) {
        return qm::readInteger(runTask(database.select(sql)).scalar());
    }

    QString path(const QString& name) const { return tempRoot() + QLatin1Char('/') + name; }

    std::unique_ptr<qm::AppDatabase> target;
    std::unique_ptr<qm::LinkRepositoryImpl> source;
    std::unique_ptr<qm::LinkRepositoryImpl> imported;
    std::unique_ptr<qm::LinksImportGuestApplier> applier;
    qm::LinksExportFileIoNative io;
};

// Five links go in and three reach the file: a, b and c. The library is exported twice to show
// that the output is stable, then imported into the empty database and exported from there. Equal
// bytes at the end mean that URLs, titles, flags, dates, hashes, workspace and order all survived
// the trip.
TEST_F(LinksExportTest, ALibraryExportedAndImportedAsGuestExportsToTheSameBytes) {
    const QString guest = qm::kGuestUserId;
    // The hashes a share stores: an import computes them again from the URLs.
    const auto hashOf = [](const char* url) { return *qm::ContentHashGenerator::hashUrl(QString::fromUtf8(url)); };
    // The stored URL has spaces around it while the hash is that of the trimmed URL. The export
    // writes the trimmed form, so the hash computed on import comes out the same.
    insertLink(QStringLiteral("a"), guest, kWorkspace, 40, [&](qm::LinksCompanion& row) {
        row.url = QStringLiteral("  https://example.test/spaced  ");
        row.contentHash = hashOf("https://example.test/spaced");
        row.isFavorite = true;
    });
    // Quotes and non-ASCII letters have to survive JSON escaping and UTF-8, and the private flag
    // has to come back as true.
    insertLink(QStringLiteral("b"), guest, kWorkspace, 30, [&](qm::LinksCompanion& row) {
        row.title = QStringLiteral("Ünïcode \"quoted\" title");
        row.contentHash = hashOf("https://example.test/b");
        row.isPrivate = true;
    });
    // With an age of 20 seconds and a created_at of 11:59:40 in the expected text, the fixture's
    // clock stands at 12:00:00. This is the youngest link that is exported, so it leads the list.
    insertLink(QStringLiteral("c"), guest, kWorkspace, 20,
               [&](qm::LinksCompanion& row) { row.contentHash = hashOf("https://example.test/c"); });
    // A URL of spaces only is left out by the export. It is younger than c, so it would come first
    // in the file if it were kept.
    insertLink(QStringLiteral("blank"), guest, kWorkspace, 10, [](qm::LinksCompanion& row) {
        row.url = QStringLiteral("   ");
        row.contentHash = QStringLiteral("hash-blank");
    });
    // The youngest row of all, but deleted, so it must not appear in the file either.
    insertLink(QStringLiteral("gone"), guest, kWorkspace, 5,
               [](qm::LinksCompanion& row) { row.isDeleted = true; });
    // Gives the source library a tag and a tagged link, so that the zero counts in the target
    // further down mean something.
    insertTag(QStringLiteral("t1"), guest, kWorkspace, QStringLiteral("news"));
    tagLink(QStringLiteral("a"), QStringLiteral("t1"));

    exportTo(*source, path(QStringLiteral("first.json")));
    exportTo(*source, path(QStringLiteral("again.json")));
    const QByteArray first = readAll(path(QStringLiteral("first.json")));
    EXPECT_EQ(first, readAll(path(QStringLiteral("again.json"))));
    // The file's key order, and its newest link first.
    EXPECT_TRUE(first.startsWith(
        R"({"schema_version":"1.0","exported_at":"2025-03-01T09:05:07.000Z","username":null,"user_id":null,)"
        R"("app_type":"mobile","app_version":"1.2.3","workspaces":[{"id":"ws-1","name":"My Links"}],"links":[)"
        R"({"url":"https://example.test/c","title":"Title of c","is_private":false,"is_favorite":false,)"
        R"("created_at":"2026-01-15T11:59:40.000Z","updated_at":"2026-01-15T11:59:40.000Z",)"
        R"("content_hash":")" + hashOf("https://example.test/c").toUtf8() + R"(","workspace_id":"ws-1"},)"))
        << first.toStdString();

    const qm::LinksImportSummary summary =
        runTask(applier->apply(runTask(io.readFile(path(QStringLiteral("first.json")))), kWorkspace, guest));
    EXPECT_EQ(summary.imported(), 3);
    EXPECT_EQ(summary.skipped(), 0);
    exportTo(*imported, path(QStringLiteral("round-trip.json")));
    EXPECT_EQ(readAll(path(QStringLiteral("round-trip.json"))), first);

    // The file carries links only: nothing else of the library is made in the empty one.
    EXPECT_EQ(countIn(*target, QStringLiteral("SELECT COUNT(*) FROM tags")), 0);
    EXPECT_EQ(countIn(*target, QStringLiteral("SELECT COUNT(*) FROM link_tags")), 0);
    EXPECT_EQ(countIn(*target, QStringLiteral("SELECT COUNT(*) FROM categories")), 0);
    // These columns have no key in the file, so the import sets them itself: a manual link, not
    // yet processed and unread.
    EXPECT_EQ(countIn(*target, QStringLiteral("SELECT COUNT(*) FROM links WHERE source_type = 'manual' AND "
                                              "ai_processing_state = 'none' AND is_read = 0")),
              3);

    // A second run finds every link by its content hash.
    const qm::LinksImportSummary again =
        runTask(applier->apply(runTask(io.readFile(path(QStringLiteral("first.json")))), kWorkspace, guest));
    EXPECT_EQ(again.imported(), 0);
    EXPECT_EQ(again.skipped(), 3);
}

// Each case writes its bytes to a file, reads it and applies the result as a guest. An expected
// error must come as a LinksExportCodecException; any other exception fails the test.
TEST_F(LinksExportTest, MalformedFilesGiveTheirOwnResultAndStoreNothingWrong) {
    const qint64 limit = qm::LinksExportCodec::kMaxBytes;
    // Grows the text to exactly size bytes with spaces before the closing brace, where JSON
    // ignores them, so only the length changes. A text of 300 bytes padded to 1000 gets 700 spaces
    // at index 299. The size must not be below that of the text.
    const auto padded = [](QByteArray text, qint64 size) {
        text.insert(text.size() - 1, QByteArray(size - text.size(), ' '));
        return text;
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        // Compared as the start of the message, so a case may leave out details that follow.
        QString error; // empty: the file imports
        int imported = 0;
        int skipped = 0;
    };
    const QByteArray one = linkText("https://example.test/one");
    // The limit itself is still allowed, one byte more is not. Schema 1.7 is read like 1.0, while
    // 2.0 is refused. A link with a script or file URL is skipped and counted, and the links
    // beside it are still imported; a missing title or a hash of the wrong type refuses the whole
    // file.
    const Case cases[] = {
        {"not JSON", "{\"schema_version\": ", QStringLiteral("Invalid JSON")},
        {"a list at the top", "[" + documentText("[]") + "]",
         QStringLiteral("Export root must be a JSON object")},
        {"schema 2.0", documentText("[" + one + "]", "2.0"),
         QStringLiteral("Unsupported schema_version: 2.0")},
        {"schema 1.7", documentText("[" + one + "]", "1.7"), {}, 1},
        {"unknown app", documentText("[]", "1.0", "desktop"), QStringLiteral("Unsupported app_type")},
        {"not UTF-8", documentText("[" + linkText("https://example.test/\xff\xfe") + "]"),
         QStringLiteral("Export file is not UTF-8 text")},
        {"byte order mark", "\xEF\xBB\xBF" + documentText("[" + one + "]"), {}, 1},
        {"exactly the limit", padded(documentText("[" + one + "]"), limit), {}, 1},
        {"one byte above the limit", padded(documentText("[" + one + "]"), limit + 1),
         QStringLiteral("Import payload exceeds size limit (10485760 bytes)")},
        {"script and file URLs",
         documentText("[" + linkText("javascript:alert(1)") + "," + linkText("file:///etc/passwd") + "," +
                      linkText(" JAVASCRIPT:alert(2)") + "," + one + "]"),
         {},
         1,
         3},
        {"a link without title",
         documentText(R"([{"url":"https://x.test","created_at":"2025-01-01T00:00:00Z",)"
                      R"("updated_at":"2025-01-01T00:00:00Z"}])"),
         QStringLiteral("Link missing title")},
        {"a wrongly typed hash", documentText("[" + linkText("https://x.test", R"(,"content_hash":5)") + "]"),
         QStringLiteral("Invalid content_hash")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same URL is used in several cases. Without the delete it would be found by its hash
        // from an earlier case and counted as skipped instead of imported.
        runTask(target->execute(QStringLiteral("DELETE FROM links")));
        const QString file = path(QStringLiteral("import.json"));
        writeAll(file, c.bytes);
        try {
            const qm::LinksExportDocument document = runTask(io.readFile(file));
            const qm::LinksImportSummary summary =
                runTask(applier->apply(document, kWorkspace, qm::kGuestUserId));
            // Reached only when neither reading nor applying threw, so a case that expects an
            // error fails here.
            EXPECT_TRUE(c.error.isEmpty()) << "imported, expected " << c.error.toStdString();
            EXPECT_EQ(summary.imported(), c.imported);
            EXPECT_EQ(summary.skipped(), c.skipped);
        } catch (const qm::LinksExportCodecException& error) {
            EXPECT_FALSE(c.error.isEmpty()) << error.toString().toStdString();
            EXPECT_TRUE(error.message().startsWith(c.error)) << error.message().toStdString();
            EXPECT_TRUE(error.toString().startsWith(QStringLiteral("LinksExportCodecException: ")));
        }
        // Checked after both outcomes. Cases with an error keep the default of 0 imported, so this
        // also shows that a refused file stored no link.
        EXPECT_EQ(countIn(*target, QStringLiteral("SELECT COUNT(*) FROM links")), c.imported);
        EXPECT_EQ(
            countIn(*target, QStringLiteral("SELECT COUNT(*) FROM links WHERE url NOT LIKE 'https://%'")), 0);
    }
}

// The string "true" and the number 1 are read as false and the link is still imported, whereas a
// content_hash of the wrong type refuses the file.
TEST_F(LinksExportTest, OnlyJsonTrueMakesALinkPrivateOrFavourite) {
    const QByteArray text = documentText(
        "[" + linkText("https://example.test/a", R"(,"is_private":"true","is_favorite":1)") + "," +
        linkText("https://example.test/b", R"(,"is_private":true,"is_favorite":true)") + "]");
    const qm::LinksExportDocument document = qm::LinksExportCodec::decodeJson(text);
    runTask(applier->apply(document, kWorkspace, qm::kGuestUserId));
    EXPECT_EQ(
        countIn(*target, QStringLiteral("SELECT COUNT(*) FROM links WHERE url = 'https://example.test/a' AND "
                                        "is_private = 0 AND is_favorite = 0")),
        1);
    EXPECT_EQ(
        countIn(*target, QStringLiteral("SELECT COUNT(*) FROM links WHERE url = 'https://example.test/b' AND "
                                        "is_private = 1 AND is_favorite = 1")),
        1);
}

TEST_F(LinksExportTest, GuestImportSkipsTheSecondCopyOfAUrlAndTitlesBlankOnesWithTheirUrl) {
    // The title is present but holds only spaces. That passes the decoder, which refuses a missing
    // title, and leaves the replacement to the import.
    const QByteArray blankTitle =
        R"({"url":"https://example.test/x","title":"   ",)"
        R"("created_at":"2025-01-01T00:00:00Z","updated_at":"2025-01-01T00:00:00Z"})";
    const qm::LinksExportDocument document =
        qm::LinksExportCodec::decodeJson(documentText("[" + blankTitle + "," + blankTitle + "]"));
    // The first copy is stored with a hash computed from its URL, as the file carries none. The
    // second has the same URL and is skipped, although both come from one document.
    const qm::LinksImportSummary summary = runTask(applier->apply(document, kWorkspace, qm::kGuestUserId));
    EXPECT_EQ(summary.imported(), 1);
    EXPECT_EQ(summary.skipped(), 1);
    EXPECT_EQ(
        countIn(*target, QStringLiteral("SELECT COUNT(*) FROM links WHERE title = 'https://example.test/x' "
                                        "AND content_hash IS NOT NULL AND workspace_id = 'ws-1'")),
        1);
}

// Goes through three failures: a document above the limit over an existing file, the same document
// into a missing folder, and a small document into that folder.
TEST_F(LinksExportTest, AFailedExportLeavesTheEarlierFileAndNoTemporaryFile) {
    const QString dir = path(QStringLiteral("out"));
    QDir().mkpath(dir);
    const QString file = dir + QStringLiteral("/links.json");
    writeAll(file, "earlier");
    // The title alone takes up the whole limit, one byte for each letter, so the JSON around it
    // pushes the document over.
    insertLink(QStringLiteral("huge"), qm::kGuestUserId, kWorkspace, 0, [](qm::LinksCompanion& row) {
        row.title = QString(int(qm::LinksExportCodec::kMaxBytes), QLatin1Char('a'));
    });
    try {
        exportTo(*source, file);
        FAIL() << "an export above the limit must fail";
    } catch (const qm::LinksExportCodecException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Import payload exceeds size limit (10485760 bytes)"));
    }
    EXPECT_EQ(readAll(file), QByteArray("earlier"));
    // Hidden files are listed too, so a leftover temporary file with a leading dot would also be
    // found.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("links.json")});

    // The huge link is still stored, and the size error wins over the missing folder: the document
    // is encoded before the file system can report anything.
    EXPECT_THROW(exportTo(*source, path(QStringLiteral("missing-folder/links.json"))),
                 qm::LinksExportCodecException);
    // With no links left the document fits, so now the missing folder is what fails, with its own
    // exception type.
    runTask(db->execute(QStringLiteral("DELETE FROM links")));
    EXPECT_THROW(exportTo(*source, path(QStringLiteral("missing-folder/links.json"))), qm::FileSystemError);
}

// A date no export can write (a row from before the sync refused such dates) costs that link only: the
// export leaves it out, counts it and writes the rest.
TEST_F(LinksExportTest, ALinkWithADateOutsideTheYearsZeroTo9999IsLeftOutAndCounted) {
    QList<qm::LinkEntity> all;
    for (const char* url : {"https://example.com/fine", "https://example.com/far-future"}) {
        qm::LinkEntity::Fields fields;
        fields.id = QString::fromLatin1(url).section(QLatin1Char('/'), -1);
        fields.userId = qm::kGuestUserId;
        fields.workspaceId = kWorkspace;
        fields.url = QString::fromLatin1(url);
        fields.title = QStringLiteral("T");
        fields.createdAt = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
        fields.updatedAt = fields.createdAt;
        // Only updatedAt moves to the year 12000 while createdAt stays valid, so a single bad date
        // is enough to leave the link out.
        if (QByteArray(url).endsWith("future"))
            fields.updatedAt = QDateTime(QDate(12000, 1, 1), QTime(0, 0), Qt::UTC);
        all.append(qm::LinkEntity(fields));
    }
    const qm::LinksExportDocument document = qm::LinksExportBuilder::build(
        {.appType = qm::LinksExportAppType::mobile, .appVersion = QStringLiteral("1.2.3"),
         .exportedAt = kExportTime, .includePrivate = true, .links = all, .workspaces = {}});
    EXPECT_EQ(document.skippedLinks(), 1);
    ASSERT_EQ(document.links().size(), 1);
    EXPECT_EQ(document.links().first().url(), QStringLiteral("https://example.com/fine"));
    const QString file = path(QStringLiteral("partial.json"));
    // Encoding would meet the bad date if the builder had let it through; reading the file back
    // shows that the remaining link was written.
    runTask(io.writeFile(file, document));
    EXPECT_EQ(qm::LinksExportCodec::decodeJson(readAll(file)).links().size(), 1);
}

TEST(LinksExportCodecTest, WorkspaceReferencesAndLinksAreReadTolerantlyWhereTheFormatAllows) {
    // The number 5 is no link object. It is dropped and the link after it is still read.
    const QByteArray text = documentText("[5," + linkText("https://example.test/a") + "]");
    QByteArray withRefs = text;
    // The search text has to match what documentText writes, or nothing is replaced. Of the three
    // entries only the first counts: its number 5 becomes the id "5" and its null name an empty
    // one. The entry without an id and the plain string are dropped.
    withRefs.replace(R"("workspaces":[])", R"("workspaces":[{"id":5,"name":null},{"name":"no id"},"text"])");
    const qm::LinksExportDocument document = qm::LinksExportCodec::decodeJson(withRefs);
    ASSERT_EQ(document.workspaces().size(), 1);
    EXPECT_EQ(document.workspaces()[0], qm::LinksExportWorkspaceRef(QStringLiteral("5"), QString()));
    ASSERT_EQ(document.links().size(), 1);
    EXPECT_EQ(document.links()[0].createdAt(), QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_FALSE(document.links()[0].contentHash());
}

TEST(LinksExportCodecTest, TheBuilderLeavesOutBlankAndPrivateLinksAndEmptyOptionalKeys) {
    const auto link = [](const char* id, const char* url, bool isPrivate) {
        qm::LinkEntity::Fields fields;
        fields.id = QString::fromLatin1(id);
        fields.url = QString::fromLatin1(url);
        fields.title = QStringLiteral("T");
        fields.isPrivate = isPrivate;
        // Hash and workspace are set to empty strings here, and the expected text has neither key.
        fields.contentHash = QString();
        fields.workspaceId = QString();
        fields.createdAt = kExportTime;
        fields.updatedAt = kExportTime;
        return qm::LinkEntity(fields);
    };
    // appType and includePrivate are not given, so this also pins their defaults: mobile, and
    // private links left out. Link a stays with its URL trimmed, b is blank and c is private.
    const qm::LinksExportDocument document = qm::LinksExportBuilder::build(
        {.appVersion = QStringLiteral("1"),
         .exportedAt = kExportTime,
         .links = {link("a", " https://example.test/a ", false), link("b", "  ", false),
                   link("c", "https://example.test/c", true)}});
    EXPECT_EQ(
        qm::LinksExportCodec::encodeJson(document),
        QByteArray(R"({"schema_version":"1.0","exported_at":"2025-03-01T09:05:07.000Z","username":null,)"
                   R"("user_id":null,"app_type":"mobile","app_version":"1","workspaces":[],"links":[)"
                   R"({"url":"https://example.test/a","title":"T","is_private":false,"is_favorite":false,)"
                   R"("created_at":"2025-03-01T09:05:07.000Z","updated_at":"2025-03-01T09:05:07.000Z"}]})"));
    EXPECT_EQ(qm::LinksExportCodec::encode(document).value(QStringLiteral("links")).toArray().size(), 1);
}

TEST(LinksExportCodecTest, TheStandardFileNameIsTheUtcTimeWhateverTheLocalZone) {
    // The same instant on a Tokyo clock, nine hours ahead, reads 18:05:07. The file name must
    // still say 090507Z.
    const QDateTime elsewhere = kExportTime.toTimeZone(QTimeZone(QByteArrayLiteral("Asia/Tokyo")));
    EXPECT_EQ(qm::LinksExportFileIoBase::standardFileName(elsewhere),
              QStringLiteral("quillmere-links-export-20250301T090507Z.json"));
}

} // namespace
} // namespace qmtest
