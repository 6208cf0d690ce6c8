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

    QString write(const QString& name, const QByteArray& bytes = "data") {
        const QString path = src + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    qm::LocalFileService service{[this] { return docs; }};
    QString docs;
    QString src;
};

const QString kUuid = QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}");

TEST_F(LocalFileServiceTest, ImageKeepsExtensionCaseAndBytes) {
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
    EXPECT_FALSE(QDir(docs + QStringLiteral("/media")).exists() &&
                 !QDir(docs + QStringLiteral("/media")).isEmpty());
}

TEST_F(LocalFileServiceTest, UnreadableSourceLeavesNoCopy) {
    const QString path = write(QStringLiteral("locked.png"));
    QFile::setPermissions(path, QFileDevice::Permissions());
    if (QFile(path).open(QIODevice::ReadOnly))
        GTEST_SKIP() << "running with rights that read any file";
    EXPECT_THROW(runTask(service.saveImage(path)), qm::FileSystemError);
    EXPECT_TRUE(QDir(docs + QStringLiteral("/media")).entryList(QDir::Files).isEmpty());
}

TEST_F(LocalFileServiceTest, DeletedFileHasNoSizeAndIsNotFound) {
    const QString stored =
        runTask(service.saveDocument(write(QStringLiteral("d.pdf")), QStringLiteral("d.pdf")));
    runTask(service.deleteDocument(stored));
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
    for (const QString& stored : {outside, QStringLiteral("media/../../src/secret.txt"),
                                  QStringLiteral("media/link.txt"), QStringLiteral("quillmere.db")}) {
        EXPECT_EQ(runTask(service.getDocumentPath(stored)), std::nullopt) << stored.toStdString();
        EXPECT_EQ(runTask(service.getDocumentSize(stored)), 0) << stored.toStdString();
        EXPECT_THROW(runTask(service.getFile(stored)), qm::FileSystemError) << stored.toStdString();
        runTask(service.deleteFile(stored));
    }
    EXPECT_TRUE(QFileInfo::exists(outside));
    // An absolute path inside the media folder is used as it is.
    const QString stored = runTask(service.saveImage(write(QStringLiteral("ok.png"))));
    const QString absolute = QFileInfo(docs + QLatin1Char('/') + stored).canonicalFilePath();
    EXPECT_EQ(runTask(service.getDocumentPath(absolute)), absolute);
}

} // namespace
