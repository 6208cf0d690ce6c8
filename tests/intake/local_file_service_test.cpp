/*
 * Runs the file service against real files in a temporary folder. Sources are written to src, the
 * service stores its copies below docs, and the tests then look at the returned relative path, the
 * bytes on disk or the error thrown. Both folders sit side by side under one root, which the path
 * escape test relies on. The permission test also lowers the rights of the process, since root
 * could read any file.
 */
#include "platform/file_storage/local_file_service.h"

#include "core/utils/app_logger.h"
#include "platform/file_storage/file_system_error.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using qmtest::runTask;

class LocalFileServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        qm::AppLogger::setConsoleWriter([](const QString&) {});
        docs = qmtest::tempRoot() + QStringLiteral("/docs");
        QDir().mkpath(docs);
        src = qmtest::tempRoot() + QStringLiteral("/src");
        QDir().mkpath(src);
    }
    void TearDown() override { qm::AppLogger::setConsoleWriter(nullptr); }

    // Returns the absolute path of a new source file. The default content is four bytes long, and
    // the file is closed, and so flushed, when the function returns.
    QString write(const QString& name, const QByteArray& bytes = "data") {
        const QString path = src + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // The folder is looked up through the callback, because docs is still unset when the service
    // is built and gets its value in SetUp.
    qm::LocalFileService service{[this] { return docs; }};
    QString docs;
    QString src;
};

// The lower-case form of a random UUID: the third group has to begin with the version digit 4.
const QString kUuid = QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}");

TEST_F(LocalFileServiceTest, ImageKeepsExtensionCaseAndBytes) {
    // The stored name keeps only the extension, with its upper case; the rest of the source name,
    // with its space and non-ASCII letters, gives way to the UUID.
    const QString stored = runTask(service.saveImage(write(QStringLiteral("Holiday Ünïcode.JPG"), "jpeg")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^media/") + kUuid + QStringLiteral("\\.JPG$"))
                    .match(stored)
                    .hasMatch())
        << stored.toStdString();
    QFile copy(docs + QLatin1Char('/') + stored);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("jpeg"));
    EXPECT_EQ(runTask(service.getDocumentSize(stored)), 4);
}

TEST_F(LocalFileServiceTest, DocumentExtensionFromNameElseSource) {
    // The given name decides the extension and the source is the fallback: a.pdf saved as noext
    // gives .pdf, while b.txt saved as notes.md gives .md. A leading dot alone starts no
    // extension, so .hidden gives none.
    struct Case {
        QString source;
        QString name;
        QString extension;
    } cases[] = {
        {QStringLiteral("a.pdf"), QStringLiteral("noext"), QStringLiteral(".pdf")},
        {QStringLiteral("b.txt"), QStringLiteral("notes.md"), QStringLiteral(".md")},
        {QStringLiteral("plain"), QStringLiteral("plain"), QString()},
        {QStringLiteral(".hidden"), QStringLiteral(".hidden"), QString()},
    };
    for (const Case& c : cases) {
        const QString stored = runTask(service.saveDocument(write(c.source), c.name));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^documents/") + kUuid +
                                       QRegularExpression::escape(c.extension) + QLatin1Char('$'))
                        .match(stored)
                        .hasMatch())
            << stored.toStdString();
    }
}

TEST_F(LocalFileServiceTest, MissingOrNonRegularSourceFails) {
    // The second source is the src folder itself: it exists but is not a regular file, and gets
    // the same error as a missing one.
    for (const QString& source : {src + QStringLiteral("/missing.png"), src}) {
        try {
            runTask(service.saveImage(source));
            ADD_FAILURE() << "copied " << source.toStdString();
        } catch (const qm::FileSystemError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Source file does not exist"));
            EXPECT_EQ(error.path(), source);
        }
    }
    EXPECT_THROW(runTask(service.saveDocument(src + QStringLiteral("/gone.pdf"), QStringLiteral("gone.pdf"))),
                 qm::FileSystemError);
    // The media folder may have been created by the failed saves, but it must hold nothing.
    EXPECT_FALSE(QDir(docs + QStringLiteral("/media")).exists() &&
                 !QDir(docs + QStringLiteral("/media")).isEmpty());
}

// Root reads past any permission (and past an immutable mark, which only stops writes): while it lives, the
// whole process acts with an ordinary user's rights, as the application runs, and root's come back after.
class OrdinaryUserRights {
public:
    // The group has to change first, since a process that has given up the root user may no longer
    // change its group. The checks stop at the first failure, and an ordinary user skips both
    // calls.
    OrdinaryUserRights() : m_dropped(::geteuid() == 0 && ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0) {}
    ~OrdinaryUserRights() {
        if (m_dropped) {
            // The reverse order: the root user comes back first, which gives the right to restore
            // the group.
            EXPECT_EQ(::seteuid(0), 0);
            EXPECT_EQ(::setegid(0), 0);
        }
    }
    // A copy would restore the rights a second time, and too early if it died first.
    OrdinaryUserRights(const OrdinaryUserRights&) = delete;
    OrdinaryUserRights& operator=(const OrdinaryUserRights&) = delete;

    static constexpr unsigned kNobody = 65534;

private:
    bool m_dropped;
};

TEST_F(LocalFileServiceTest, UnreadableSourceLeavesNoCopy) {
    const QString path = write(QStringLiteral("locked.png"));
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
    // The media folder takes the copy whoever runs it, so only the source stops it.
    const QString media = docs + QStringLiteral("/media");
    ASSERT_TRUE(QDir().mkpath(media));
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(media).constData(), OrdinaryUserRights::kNobody,
                          OrdinaryUserRights::kNobody),
                  0);
        // The test's private folder lets the user pass through to the source.
        ASSERT_TRUE(QFile::setPermissions(qmtest::tempRoot(), QFile::permissions(qmtest::tempRoot()) |
                                                                  QFileDevice::ExeOther));
    }
    // Taken only after the folders are prepared, because the chown above needs root. It lasts to
    // the end of the test, so the save below runs with the lowered rights.
    const OrdinaryUserRights rights;
    // Separates the two failures: if the file could not even be seen, the save could fail as a
    // missing source instead of reaching the copy step.
    ASSERT_TRUE(QFileInfo(path).isFile()) << "the source is out of the user's sight";
    ASSERT_FALSE(QFile(path).open(QIODevice::ReadOnly)) << "the source is readable here";
    try {
        runTask(service.saveImage(path));
        ADD_FAILURE() << "copied an unreadable file";
    } catch (const qm::FileSystemError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Copy failed"));
        EXPECT_EQ(error.path(), path);
    }
    // Hidden files are listed too, so a partial copy under a dotted name would also show.
    EXPECT_TRUE(QDir(media).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(LocalFileServiceTest, DeletedFileHasNoSizeAndIsNotFound) {
    const QString stored =
        runTask(service.saveDocument(write(QStringLiteral("d.pdf")), QStringLiteral("d.pdf")));
    runTask(service.deleteDocument(stored));
    // A missing file counts as size 0, while getFile throws for the same path.
    EXPECT_EQ(runTask(service.getDocumentSize(stored)), 0);
    try {
        runTask(service.getFile(stored));
        ADD_FAILURE();
    } catch (const qm::FileSystemError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("File not found"));
    }
    runTask(service.deleteFile(stored)); // silent
}

TEST_F(LocalFileServiceTest, PathsOutsideTheMediaFoldersAreRefused) {
    const QString outside = write(QStringLiteral("secret.txt"));
    QDir().mkpath(docs + QStringLiteral("/media"));
    QFile::link(outside, docs + QStringLiteral("/media/link.txt"));
    // Four ways out: an absolute path, a climb with dots, a link inside media that points outside,
    // and a file in docs but in neither storage folder. The climb from docs/media goes up two
    // levels to the root and down to src/secret.txt, the very file written above.
    for (const QString& stored : {outside, QStringLiteral("media/../../src/secret.txt"),
                                  QStringLiteral("media/link.txt"), QStringLiteral("quillmere.db")}) {
        EXPECT_EQ(runTask(service.getDocumentPath(stored)), std::nullopt) << stored.toStdString();
        EXPECT_EQ(runTask(service.getDocumentSize(stored)), 0) << stored.toStdString();
        EXPECT_THROW(runTask(service.getFile(stored)), qm::FileSystemError) << stored.toStdString();
        // Refusing a delete is silent, so only the check after the loop shows that the outside
        // file survived.
        runTask(service.deleteFile(stored));
    }
    EXPECT_TRUE(QFileInfo::exists(outside));
    // An absolute path inside the media folder is used as it is.
    const QString stored = runTask(service.saveImage(write(QStringLiteral("ok.png"))));
    // The canonical form has any links in the temporary folder's own path resolved, so the stored
    // path can be compared exactly.
    const QString absolute = QFileInfo(docs + QLatin1Char('/') + stored).canonicalFilePath();
    EXPECT_EQ(runTask(service.getDocumentPath(absolute)), absolute);
}

} // namespace
