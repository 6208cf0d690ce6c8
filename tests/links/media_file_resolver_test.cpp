/*
 * Checks that stored media paths resolve only into the media and documents folders beneath the
 * app's documents directory, and that refusals and failures give null. The fixture creates both
 * folders on the real file system, and the tests add links and an image there. Coroutines run to
 * their end through runTask, while the captured log tells a refusal (a plain line) from a failed
 * directory lookup (an error line).
 */
#include "core/errors/app_exception.h"
#include "core/utils/app_paths.h"
#include "core/utils/media_file_resolver.h"

#include "log_capture.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace qm;

namespace {

class MediaFileResolverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Expected paths are built from this string, so it must have its links resolved as the
        // resolver's results do. canonicalPath() gives an empty string for a missing directory, so
        // documentsDir() has to exist here.
        documents = QDir(AppPaths::documentsDir()).canonicalPath();
        QDir(documents).mkpath(QStringLiteral("media"));
        QDir(documents).mkpath(QStringLiteral("documents"));
    }
    std::optional<QString> resolve(const QString& stored) {
        return qmtest::runTask(resolver.resolveAbsolutePath(stored));
    }
    QString documents;
    MediaFileResolver resolver;
    // Capturing starts when the fixture is constructed, which is before SetUp() runs.
    linkstest::LogCapture log;
};

} // namespace

TEST_F(MediaFileResolverTest, ResolvesInsideMediaAndDocumentsFolders) {
    // None of these files is created in this test: resolving judges the location and does not need
    // the file.
    EXPECT_EQ(resolve(QStringLiteral("media/ws/photo.jpg")),
              documents + QStringLiteral("/media/ws/photo.jpg"));
    EXPECT_EQ(resolve(QStringLiteral("documents/a.pdf")), documents + QStringLiteral("/documents/a.pdf"));
    const QString absolute = documents + QStringLiteral("/media/b.png");
    EXPECT_EQ(resolve(absolute), absolute);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(MediaFileResolverTest, RefusesPathsLeadingElsewhere) {
    const QString outside = QDir::cleanPath(documents + QStringLiteral("/../outside"));
    QDir().mkpath(outside);
    // The path text stays inside media, but the link leads out, so comparing text alone would
    // accept it. QFile::link() does not overwrite, so a link left by an earlier run would make
    // this assertion fail.
    ASSERT_TRUE(QFile::link(outside, documents + QStringLiteral("/media/escape")));
    // The target is inside the documents directory but in neither of the two permitted folders,
    // which is not enough.
    ASSERT_TRUE(
        QFile::link(documents + QStringLiteral("/quillmere.db"), documents + QStringLiteral("/media/db")));
    // A link to itself has no final target, so it must be refused rather than followed.
    ASSERT_TRUE(
        QFile::link(documents + QStringLiteral("/media/loop"), documents + QStringLiteral("/media/loop")));
    const QString cases[] = {
        QStringLiteral("../outside/x.jpg"),
        QStringLiteral("media/../quillmere.db"),
        QStringLiteral("media\\..\\..\\x"),
        QStringLiteral("quillmere.db"),
        QStringLiteral("media"),
        QStringLiteral("/etc/passwd"),
        documents + QStringLiteral("/quillmere.db"),
        documents + QStringLiteral("/media/../quillmere.db"),
        QStringLiteral("media/escape/secret.txt"),
        QStringLiteral("media/db"),
        QStringLiteral("media/loop/x.jpg"),
    };
    for (const auto& stored : cases) {
        SCOPED_TRACE(stored.toStdString());
        EXPECT_EQ(resolve(stored), std::nullopt);
        EXPECT_EQ(qmtest::runTask(resolver.resolve(stored)).has_value(), false);
    }
    // Both calls in the loop log one line per path, so 11 cases give 22 lines.
    EXPECT_EQ(log.lines.size(), 2 * std::size(cases));
    EXPECT_FALSE(log.lines.front().isError);
}

TEST_F(MediaFileResolverTest, LooksUpTheDocumentsDirectoryOnce) {
    int lookups = 0;
    // Two paths go through one resolver and the lookup runs once, so the second call must reuse
    // the first answer.
    MediaFileResolver counting([&] {
        ++lookups;
        return documents;
    });
    qmtest::runTask(counting.resolve(QStringLiteral("media/a.jpg")));
    qmtest::runTask(counting.resolve(QStringLiteral("media/b.jpg")));
    EXPECT_EQ(lookups, 1);
}

TEST_F(MediaFileResolverTest, LookupFailureIsLoggedAndGivesNull) {
    // A StorageException from the lookup ends as null plus one error line, unlike a refused path,
    // whose line is not an error.
    MediaFileResolver failing(
        []() -> QString { throw StorageException(QStringLiteral("No application data location")); });
    EXPECT_EQ(qmtest::runTask(failing.resolve(QStringLiteral("media/a.jpg"))).has_value(), false);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(log.lines[0].isError);
    EXPECT_EQ(log.lines[0].message, QStringLiteral("Media path resolve failed"));
    EXPECT_EQ(log.lines[0].tag, QStringLiteral("MediaFileResolver"));
    EXPECT_EQ(log.lines[0].feature, QStringLiteral("media_download"));

    // Programming errors are not swallowed. (Awaited inside a coroutine: runTask does not rethrow.)
    MediaFileResolver broken([]() -> QString { throw std::logic_error("bug"); });
    // The resolver is passed as a parameter, which is copied into the coroutine frame; a capture
    // would live in the lambda object instead.
    const auto throwsLogicError = [](MediaFileResolver* resolver) -> QCoro::Task<bool> {
        try {
            co_await resolver->resolve(QStringLiteral("media/a.jpg"));
        } catch (const std::logic_error&) {
            co_return true;
        }
        co_return false;
    };
    EXPECT_TRUE(qmtest::runTask(throwsLogicError(&broken)));
}

TEST_F(MediaFileResolverTest, ResolvedMediaExistsAndDecodesSmall) {
    // A permitted path without a file still resolves; exists() is what reports the absence.
    const auto missing = qmtest::runTask(resolver.resolve(QStringLiteral("media/missing.png")));
    ASSERT_TRUE(missing);
    EXPECT_FALSE(qmtest::runTask(missing->exists()));

    QImage tall(1000, 2000, QImage::Format_RGB32);
    tall.fill(Qt::gray);
    ASSERT_TRUE(tall.save(documents + QStringLiteral("/media/tall.png")));
    const auto media = qmtest::runTask(resolver.resolve(QStringLiteral("media/tall.png")));
    ASSERT_TRUE(media);
    EXPECT_TRUE(qmtest::runTask(media->exists()));
    // With one argument the ratio is kept: 2000 pixels shrink to 540 in height, and 1000 * 540 /
    // 2000 gives a width of 270.
    EXPECT_EQ(media->imageProvider(540).load().size(), QSize(270, 540));
    // With both arguments the picture gets exactly 80 by 100 pixels, and the 1:2 ratio is given
    // up.
    EXPECT_EQ(media->imageProvider(100, 80).load().size(), QSize(80, 100));
    EXPECT_EQ(media->imageProvider(540).url, QUrl::fromLocalFile(media->filePath()));
}
