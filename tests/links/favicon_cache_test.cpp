/*
 * Exercises the on-disk favicon cache: a domain and a size are hashed into a file name, writing
 * stores the bytes under it, and reading returns them while the file is fresh. Age is the
 * difference between the clock given to the read and the modification time of the file, so the
 * tests control both. An unusable folder must lead to an empty result and not to an exception.
 */
#include "core/utils/app_paths.h"
#include "core/utils/favicon_cache.h"

#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace qm;
using namespace std::chrono_literals;

namespace {
// Must return void for the ASSERT macros. A failure in here leaves the helper but not the calling
// test.
void setModified(const QString& path, const QDateTime& time) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}
} // namespace

TEST(FaviconCacheFileName, IsAHashOfDomainAndSizeThatKeepsEveryDomainApart) {
    const QString name = faviconCacheFileName(QStringLiteral("example.com"), 32);
    // 64 hexadecimal digits of the hash plus the four characters of ".png".
    EXPECT_EQ(name.size(), 64 + 4);
    EXPECT_TRUE(name.endsWith(QStringLiteral(".png")));
    EXPECT_EQ(name, faviconCacheFileName(QStringLiteral("example.com"), 32));
    EXPECT_NE(name, faviconCacheFileName(QStringLiteral("example.com"), 64));
    // Domains that differ only in characters a file name cannot hold still get files of their own.
    EXPECT_NE(faviconCacheFileName(QStringLiteral("a:b"), 32), faviconCacheFileName(QStringLiteral("a/b"), 32));
    EXPECT_NE(faviconCacheFileName(QStringLiteral("a_b"), 32), faviconCacheFileName(QStringLiteral("a/b"), 32));
    EXPECT_NE(faviconCacheFileName(QStringLiteral("\u4f8b\u3048.jp"), 32),
              faviconCacheFileName(QStringLiteral("\u4f8b\u5b50.jp"), 32));
    // Nothing of a hostile domain reaches the path.
    const QString hostile = faviconCacheFileName(QStringLiteral("../../etc/passwd"), 16);
    EXPECT_FALSE(hostile.contains(QLatin1Char('/')));
    EXPECT_FALSE(hostile.contains(QStringLiteral("..")));
}

TEST(FaviconCache, WritesReadsAndKeepsSizesApart) {
    // The write takes no clock and the file gets its time from the system, so the fake clock
    // starts at the real time to make the files count as fresh.
    qmtest::FakeClock clock(QDateTime::currentDateTimeUtc());
    qmtest::runTask(faviconCacheWrite(QStringLiteral("example.com"), 32, "small"));
    qmtest::runTask(faviconCacheWrite(QStringLiteral("example.com"), 64, "large"));
    EXPECT_EQ(qmtest::runTask(faviconCacheRead(QStringLiteral("example.com"), 32, &clock)),
              QByteArray("small"));
    EXPECT_EQ(qmtest::runTask(faviconCacheRead(QStringLiteral("example.com"), 64, &clock)),
              QByteArray("large"));
    qmtest::runTask(faviconCacheWrite(QStringLiteral("example.com"), 32, "newer"));
    EXPECT_EQ(qmtest::runTask(faviconCacheRead(QStringLiteral("example.com"), 32, &clock)),
              QByteArray("newer"));
    // Three writes leave two files: the second write for size 32 replaced the first one.
    EXPECT_EQ(QDir(faviconCacheDir()).entryList(QDir::Files).size(), 2);
}

TEST(FaviconCache, FreshForSevenDaysThenStaleButKept) {
    qmtest::FakeClock clock;
    qmtest::runTask(faviconCacheWrite(QStringLiteral("example.com"), 32, "icon"));
    const QString path = faviconCacheDir() + u'/' + faviconCacheFileName(QStringLiteral("example.com"), 32);
    const QDateTime now = clock.now();
    struct Case {
        std::chrono::seconds age;
        bool fresh;
    };
    // The limit belongs to the fresh side: an age of 604800 seconds is still served, 604801 is
    // not.
    for (const Case& c :
         {Case{6 * 24h, true}, Case{7 * 24h, true}, Case{7 * 24h + 1s, false}, Case{8 * 24h, false}}) {
        SCOPED_TRACE(c.age.count());
        setModified(path, now.addSecs(-c.age.count()));
        const auto read = qmtest::runTask(faviconCacheRead(QStringLiteral("example.com"), 32, &clock));
        EXPECT_EQ(read.has_value(), c.fresh);
    }
    // Reading a stale icon gives nothing but must not delete the file.
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST(FaviconCache, EmptyBytesWriteNothing) {
    qmtest::runTask(faviconCacheWrite(QStringLiteral("example.com"), 32, {}));
    EXPECT_FALSE(QFileInfo::exists(faviconCacheDir() + QStringLiteral("/example.com_32.png")));
}

TEST(FaviconCache, FolderIsPrivateAndCreatedByARead) {
    const QString dir = AppPaths::cacheDir() + QStringLiteral("/qm_favicons");
    // The folder must not exist yet, or the check below would not show that the read created it.
    ASSERT_FALSE(QFileInfo::exists(dir));
    EXPECT_EQ(qmtest::runTask(faviconCacheRead(QStringLiteral("example.com"), 32)), std::nullopt);
    EXPECT_TRUE(QFileInfo(dir).isDir());
    // Masks out the permissions that must be off; an empty result means that none of them is set.
    EXPECT_EQ(QFile::permissions(dir) &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              QFileDevice::Permissions());
    EXPECT_TRUE(dir.startsWith(qmtest::tempRoot()));
}

TEST(FaviconCache, UnusableFolderIsSwallowed) {
    // A file where the folder should be: reads give null and writes do nothing, without throwing.
    QFile blocker(AppPaths::cacheDir() + QStringLiteral("/qm_favicons"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A cache failure must not reach the caller, for whom it is the same as an icon that was not
    // found.
    EXPECT_NO_THROW(qmtest::runTask(faviconCacheWrite(QStringLiteral("example.com"), 32, "icon")));
    EXPECT_EQ(qmtest::runTask(faviconCacheRead(QStringLiteral("example.com"), 32)), std::nullopt);
}
