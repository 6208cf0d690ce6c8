/*
 * Checks which web addresses, mail addresses and local files the platform actions pass on and
 * which they turn down. Every test drives a ScriptedPlatformActions and reads its `launched` list,
 * so a refusal has to show twice: as a false answer and as an entry that is missing. The local
 * file test sets `roots` before its first call, since the answers there depend on it.
 */
#include "presentation/base/platform_actions.h"

#include "fakes/scripted_prompter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qm;

namespace {

TEST(PlatformActionsTest, OnlyWebAddressesWithAHostReachTheBrowser) {
    struct Case {
        const char* address;
        bool opened;
    };
    const Case cases[] = {
        {"https://example.com/a?b=1", true},
        {"  HTTP://Example.com  ", true},
        {"http://", false},
        {"https:///path-only", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@example.com", false},
        {"ftp://example.com", false},
        {"example.com", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        qmtest::ScriptedPlatformActions platform;
        EXPECT_EQ(platform.openWebUrl(QString::fromUtf8(c.address)), c.opened);
        EXPECT_EQ(platform.launched.size(), c.opened ? 1 : 0);
    }
}

TEST(PlatformActionsTest, TheMailProgramGetsOnlyMailtoAddresses) {
    qmtest::ScriptedPlatformActions platform;
    EXPECT_TRUE(platform.openMailto(QUrl("mailto:?subject=Hi&body=There")));
    EXPECT_FALSE(platform.openMailto(QUrl("https://example.com")));
    EXPECT_FALSE(platform.openMailto(QUrl("file:///tmp/x")));
    EXPECT_EQ(platform.launched.size(), 1);
}

TEST(PlatformActionsTest, TheSystemViewerOpensOnlyTheApplicationsOwnFiles) {
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    QDir(base.path()).mkpath("media");
    QDir(base.path()).mkpath("elsewhere");
    const QString inside = base.filePath("media/photo.jpg");
    const QString outside = base.filePath("elsewhere/secret.txt");
    // Both files must exist, so that the refusal of the outside one comes from its place and not
    // from its absence.
    for (const QString& file : {inside, outside}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A link inside the media folder that points out of it.
    ASSERT_TRUE(QFile::link(outside, base.filePath("media/link.txt")));

    qmtest::ScriptedPlatformActions platform;
    platform.roots = {base.filePath("media")};
    EXPECT_TRUE(platform.openLocalFile(inside));
    EXPECT_FALSE(platform.openLocalFile(outside));
    // As text this path starts with the media folder, so a plain prefix comparison would let it
    // through.
    EXPECT_FALSE(platform.openLocalFile(base.filePath("media/../elsewhere/secret.txt")));
    EXPECT_FALSE(platform.openLocalFile(base.filePath("media/link.txt")));
    EXPECT_FALSE(platform.openLocalFile(base.filePath("media/missing.jpg")));
    EXPECT_FALSE(platform.openLocalFile(base.filePath("media"))); // the folder itself is not a file in it
    // Fatal, because the next line reads element 0.
    ASSERT_EQ(platform.launched.size(), 1);
    EXPECT_TRUE(platform.launched[0].isLocalFile());
}

} // namespace
