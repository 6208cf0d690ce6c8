/*
 * Checks the store that hands over a share left in a group's JSON defaults file. Each test writes
 * that file through the shared writer, takes the share, and then looks at both the result and what
 * remains on disk. A successful take removes the share and keeps other entries; a refused take
 * must leave the file's bytes as they were. The refusal cases damage the file or its surroundings
 * between the write and the take.
 */
#include "host/pending_share_store.h"

#include "pending_share_writer.h"
#include "support/temp_environment.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>

#include <gtest/gtest.h>

using qm::host::JsonPendingShareStore;
using qm::host::PendingShare;

namespace {

const QString kGroup = QStringLiteral("group.app.quillmere");

// Gives an empty array when the file cannot be opened, so a caller that compares two reads must
// also check that the content is not empty.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class PendingShareStoreTest : public ::testing::Test {
protected:
    QString base() const { return qmtest::tempRoot() + QStringLiteral("/config"); }
    // Each call builds a new store on the same folder, so nothing but the files connects one store
    // to the next.
    JsonPendingShareStore store() const {
        return JsonPendingShareStore(base(), std::chrono::milliseconds(0));
    }
    QString file() const { return qmtest::pendingShareFile(base(), kGroup); }
    void write(const char* json) const { qmtest::writePendingShareFile(base(), kGroup, QByteArray(json)); }
};

TEST_F(PendingShareStoreTest, TakesThePendingShareOnceAndRemovesIt) {
    write(R"({"QuillmerePendingShare": {"type": "url", "url": "https://a.example", "message": "Hello"}})");
    auto s = store();
    const std::optional<PendingShare> share = s.take(kGroup);
    ASSERT_TRUE(share.has_value());
    EXPECT_EQ(share->type, QStringLiteral("url"));
    EXPECT_EQ(share->url, QStringLiteral("https://a.example"));
    EXPECT_EQ(share->message, QStringLiteral("Hello"));
    EXPECT_EQ(share->path, std::nullopt);
    // The share was the sole entry, so the whole file goes; compare the test below in which other
    // entries keep it alive.
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_FALSE(s.take(kGroup).has_value());
}

// Texts that a settings (INI) file cuts, splits into lists or rewrites arrive exactly as written.
TEST_F(PendingShareStoreTest, KeepsEveryTextExactly) {
    write(R"({"QuillmerePendingShare": {
        "type": "file",
        "path": "C:\\Users\\me\\a;b, c.txt",
        "url": "https://a.example/p;x=1?q=a;b&r=1,2#frag",
        "message": "  one, two; \"three\" = 4 # not a comment\n\\n\\\\ \u00e9\u20ac\ud83d\ude00  "
    }})");
    // The expected message adds that last character as UTF-8 bytes, since C++ does not allow
    // surrogate escapes in a string literal.
    const std::optional<PendingShare> share = store().take(kGroup);
    ASSERT_TRUE(share.has_value());
    EXPECT_EQ(share->type, QStringLiteral("file"));
    EXPECT_EQ(share->path, QStringLiteral("C:\\Users\\me\\a;b, c.txt"));
    EXPECT_EQ(share->url, QStringLiteral("https://a.example/p;x=1?q=a;b&r=1,2#frag"));
    EXPECT_EQ(share->message,
              QStringLiteral("  one, two; \"three\" = 4 # not a comment\n\\n\\\\ \u00e9\u20ac") +
                  QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("  "));
}

TEST_F(PendingShareStoreTest, OtherDefaultsOfTheGroupStayAndStayPrivate) {
    write(R"({"extension/lastShare": "a;b, c", "count": 3,
              "QuillmerePendingShare": {"url": "https://a.example"}})");
    auto s = store();
    ASSERT_TRUE(s.take(kGroup).has_value());
    ASSERT_TRUE(QFile::exists(file()));
    // Masks out the owner's read and write bits, which Qt reports under both User and Owner; what
    // is left would be access for the group or others, or execute rights, and must be empty.
    EXPECT_EQ(QFile::permissions(file()) &
                  ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
              QFile::Permissions());
    const QJsonObject rest = QJsonDocument::fromJson(readAll(file())).object();
    EXPECT_EQ(rest, (QJsonObject{{"extension/lastShare", "a;b, c"}, {"count", 3}}));
    EXPECT_FALSE(s.take(kGroup).has_value());
}

// A list, a number and null each become an absent field, while the valid url still makes the take
// succeed.
TEST_F(PendingShareStoreTest, ValuesThatAreNotTextCountAsAbsent) {
    write(R"({"QuillmerePendingShare": {"url": "https://a.example", "message": ["a", "b"], "path": 42,
              "type": null}})");
    const auto share = store().take(kGroup);
    ASSERT_TRUE(share.has_value());
    EXPECT_EQ(share->message, std::nullopt);
    EXPECT_EQ(share->path, std::nullopt);
    EXPECT_EQ(share->type, std::nullopt);
    EXPECT_EQ(share->url, QStringLiteral("https://a.example"));
}

// spoil runs after a correct handoff has been written, so each case differs from a working one by
// its JSON or by this one change.
struct RefusalCase {
    const char* name;
    const char* json;
    std::function<void(const QString& folder, const QString& file)> spoil;
};

class PendingShareRefusal : public PendingShareStoreTest,
                            public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PendingShareRefusal, LeavesTheHandoffUntouched) {
    write(GetParam().json);
    const QString folder = base() + QLatin1Char('/') + kGroup;
    GetParam().spoil(folder, file());
    // Creating the lock object takes no lock; only the lock_held case locks it, and it then stays
    // locked until the test ends, throughout the take.
    QLockFile holder(folder + QStringLiteral("/") + JsonPendingShareStore::lockFileName(kGroup));
    if (std::string(GetParam().name) == "lock_held") {
        ASSERT_TRUE(holder.tryLock(0));
    }
    // Read after the spoiling, so the comparison below covers what the take did and not the damage
    // itself.
    const QByteArray before = readAll(file());
    EXPECT_FALSE(store().take(kGroup).has_value());
    EXPECT_EQ(readAll(file()), before);
    // Guards against a hollow success, in which both reads failed and two empty arrays compared
    // equal.
    EXPECT_FALSE(before.isEmpty());
}

const auto kPrivateFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
const char* const kShare = R"({"QuillmerePendingShare": {"url": "https://a.example"}})";
const auto kUnspoiled = [](const QString&, const QString&) {};

// The first four cases hold a readable share and fail through the lock, the permissions or the
// link; the last four fail through their content. In not_json just the final brace is missing.
INSTANTIATE_TEST_SUITE_P(
    Cases, PendingShareRefusal,
    ::testing::Values(
        RefusalCase{"lock_held", kShare, kUnspoiled},
        RefusalCase{"folder_open_to_others", kShare,
                    [](const QString& folder, const QString&) {
                        QFile::setPermissions(folder, kPrivateFolder | QFile::ReadOther | QFile::ExeOther);
                    }},
        RefusalCase{"file_open_to_the_group", kShare,
                    [](const QString&, const QString& file) {
                        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
                    }},
        RefusalCase{"file_is_a_link", kShare,
                    [](const QString& folder, const QString& file) {
                        // The content stays reachable through the link, so a refusal here is due
                        // to the link and not to a missing file.
                        const QString real = folder + QStringLiteral("/real.json");
                        QFile::rename(file, real);
                        QFile::link(real, file);
                    }},
        RefusalCase{"not_json", R"({"QuillmerePendingShare": {"url": "https://a.example"})", kUnspoiled},
        RefusalCase{"not_an_object", R"([{"QuillmerePendingShare": {"url": "https://a.example"}}])",
                    kUnspoiled},
        RefusalCase{"share_not_an_object", R"({"QuillmerePendingShare": "https://a.example"})", kUnspoiled},
        RefusalCase{"no_share", R"({"other": "1"})", kUnspoiled}),
    [](const auto& info) { return std::string(info.param.name); });

// An unusable name gives an empty path. Names with a slash or a leading dot are refused, so a
// group cannot lead out of the base folder; dots inside, as in kGroup, are fine.
TEST_F(PendingShareStoreTest, GroupMustBeAPlainFolderName) {
    const auto s = store();
    for (const QString& group : {QStringLiteral("../config"), QStringLiteral("a/b"),
                                 QStringLiteral(".hidden"), QString(), QStringLiteral("..")})
        EXPECT_TRUE(s.folderFor(group).isEmpty()) << group.toStdString();
    EXPECT_EQ(s.folderFor(kGroup), base() + QLatin1Char('/') + kGroup);
}

TEST_F(PendingShareStoreTest, NothingStoredGivesNothing) {
    EXPECT_FALSE(store().take(kGroup).has_value());
}

} // namespace
