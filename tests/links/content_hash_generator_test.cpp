/*
 * Checks how a captured item gets its content hash: a URL is brought to a canonical form and
 * hashed, a file is hashed by its bytes with SHA-256. A table of golden cases fixes the canonical
 * forms and their hashes, and further tests cover the file digest, its failures and its effect on
 * the event loop. The last group covers the choice between sources: URL before file, computed hash
 * before the previous one, stored hash before one made from the URL.
 */
#include "core/utils/content_hash_generator.h"

#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QTimer>

#include <gtest/gtest.h>

using namespace qm;

namespace {

struct GoldenCase {
    QString input;
    QString canonical; // empty: no canonical form
    QString hash;
};

// Gives an empty table if the file cannot be opened. The size check in MatchesGoldenTable turns
// that into a failure.
std::vector<GoldenCase> loadGoldenTable() {
    QFile file(QStringLiteral(QM_TEST_DATA_DIR "/url_canonical_golden.tsv"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::vector<GoldenCase> cases;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> columns = line.split('\t');
        // An empty middle column still counts, because split() keeps empty parts: "x", tab, tab
        // gives three columns and a case without a canonical form.
        if (columns.size() != 3)
            continue;
        cases.push_back(
            {QString::fromUtf8(columns[0]), QString::fromUtf8(columns[1]), QString::fromUtf8(columns[2])});
    }
    return cases;
}

// The file is flushed and closed when the local QFile goes out of scope, so the returned path can
// be read at once. EXPECT is used because a gtest ASSERT cannot stand in a function that returns a
// value.
QString writeFile(const QString& name, const QByteArray& content) {
    const QString path = qmtest::tempRoot() + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

QString sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

TEST(UrlCanonicalForm, MatchesGoldenTable) {
    const auto cases = loadGoldenTable();
    ASSERT_GT(cases.size(), 50u);
    for (const auto& golden : cases) {
        SCOPED_TRACE(golden.input.toStdString());
        const auto canonical = ContentHashGenerator::normalizeUrlForHash(golden.input);
        const auto hash = ContentHashGenerator::hashUrl(golden.input);
        if (golden.canonical.isEmpty()) {
            EXPECT_EQ(canonical, std::nullopt);
            EXPECT_EQ(hash, std::nullopt);
        } else {
            // The placeholder makes a missing result show up as a readable mismatch instead of an
            // access to an empty optional.
            EXPECT_EQ(canonical.value_or(QStringLiteral("<null>")), golden.canonical);
            EXPECT_EQ(hash.value_or(QStringLiteral("<null>")), golden.hash);
        }
    }
}

TEST(UrlCanonicalForm, IsStableUnderRecanonicalisation) {
    // A canonical form read back gives itself, except that a path ending in "//" loses one more slash.
    for (const auto& golden : loadGoldenTable()) {
        if (golden.canonical.isEmpty() || golden.canonical.endsWith(QLatin1Char('/')))
            continue;
        SCOPED_TRACE(golden.input.toStdString());
        EXPECT_EQ(ContentHashGenerator::normalizeUrlForHash(golden.canonical), golden.canonical);
    }
}

TEST(UrlCanonicalForm, UrlsDifferingOnlyInFragmentOrTrackingShareAHash) {
    const auto base = ContentHashGenerator::hashUrl(QStringLiteral("https://example.com/a?id=1"));
    ASSERT_TRUE(base);
    EXPECT_EQ(ContentHashGenerator::hashUrl(QStringLiteral("https://example.com/a?id=1#section")), base);
    // Upper-case host, default port, trailing slash and tracking parameter all vanish in the
    // canonical form, which leaves the base URL. The id parameter counts, as the last check shows.
    EXPECT_EQ(ContentHashGenerator::hashUrl(QStringLiteral("https://EXAMPLE.com:443/a/?utm_source=x&id=1")),
              base);
    EXPECT_NE(ContentHashGenerator::hashUrl(QStringLiteral("https://example.com/a?id=2")), base);
}

TEST(UrlCanonicalForm, LoneSurrogateHasNoCanonicalForm) {
    QString text = QStringLiteral("https://example.com/");
    // A high surrogate without its partner is not valid Unicode text and has no UTF-8 encoding, so
    // the result must be null and not a hash of a replacement character.
    text.append(QChar(0xD800));
    EXPECT_EQ(ContentHashGenerator::normalizeUrlForHash(text), std::nullopt);
}

TEST(HashFile, DigestsWholeFileInChunks) {
    // Larger than one read chunk, with a tail, so chunk boundaries are exercised.
    QByteArray content((1 << 20) * 3 + 12345, Qt::Uninitialized);
    // The fixed seed gives the same bytes in every run. The size is 3 * 1048576 + 12345 = 3158073
    // bytes.
    QRandomGenerator generator(42);
    for (auto& byte : content)
        byte = char(generator.bounded(256));
    const QString path = writeFile(QStringLiteral("capture.bin"), content);
    EXPECT_EQ(qmtest::runTask(ContentHashGenerator::hashFile(path)), sha256Hex(content));
}

TEST(HashFile, EmptyFileHasTheEmptyDigest) {
    // An empty file is a valid input: it gives a digest, unlike the missing file in the next test,
    // which gives null.
    const QString path = writeFile(QStringLiteral("empty.bin"), {});
    EXPECT_EQ(qmtest::runTask(ContentHashGenerator::hashFile(path)),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}

TEST(HashFile, MissingUnreadableOrDirectoryGivesNull) {
    EXPECT_EQ(
        qmtest::runTask(ContentHashGenerator::hashFile(qmtest::tempRoot() + QStringLiteral("/missing"))),
        std::nullopt);
    EXPECT_EQ(qmtest::runTask(ContentHashGenerator::hashFile(qmtest::tempRoot())), std::nullopt);
    const QString locked = writeFile(QStringLiteral("locked.bin"), "secret");
    QFile::setPermissions(locked, QFileDevice::Permissions());
    // Only meaningful where file modes apply (not when running as root).
    if (!QFile(locked).open(QIODevice::ReadOnly)) {
        EXPECT_EQ(qmtest::runTask(ContentHashGenerator::hashFile(locked)), std::nullopt);
    }
}

TEST(CaptureContentHash, UrlWinsThenFileThenNothing) {
    const QString path = writeFile(QStringLiteral("photo.jpg"), "pixels");
    const QString url = QStringLiteral(" https://example.com/a ");
    EXPECT_EQ(qmtest::runTask(resolveCaptureContentHash(path, url)),
              ContentHashGenerator::hashUrl(QStringLiteral("https://example.com/a")));
    // A blank URL counts as none, so the file decides, and the blanks before its path are trimmed.
    EXPECT_EQ(qmtest::runTask(resolveCaptureContentHash(QStringLiteral("  ") + path, QStringLiteral("  "))),
              sha256Hex("pixels"));
    EXPECT_EQ(qmtest::runTask(resolveCaptureContentHash(std::nullopt, std::nullopt)), std::nullopt);
    EXPECT_EQ(qmtest::runTask(resolveCaptureContentHash(QStringLiteral(" "), QString())), std::nullopt);
    // A URL without a canonical form gives no hash; the file is not consulted.
    EXPECT_EQ(qmtest::runTask(resolveCaptureContentHash(path, QStringLiteral("example.com/a"))),
              std::nullopt);
}

TEST(ContentHashToStore, PrefersComputedThenPrevious) {
    const QString computed = QStringLiteral("aaa");
    const QString previous = QStringLiteral("bbb");
    EXPECT_EQ(contentHashToStore(QStringLiteral(" aaa "), previous), computed);
    // A computed hash of blanks alone is treated as missing. Both candidates are trimmed before
    // they are returned.
    EXPECT_EQ(contentHashToStore(QStringLiteral("  "), QStringLiteral(" bbb")), previous);
    EXPECT_EQ(contentHashToStore(std::nullopt, previous), previous);
    EXPECT_EQ(contentHashToStore(std::nullopt, QStringLiteral("")), std::nullopt);
}

TEST(ContentHashForMoveCheck, PrefersStoredHashThenUrlHash) {
    EXPECT_EQ(contentHashForMoveCheck(QStringLiteral(" abc "), QStringLiteral("https://example.com")),
              QStringLiteral("abc"));
    // An empty stored hash does not win; the URL is trimmed and hashed instead. The slash after
    // the host makes no difference to the hash.
    EXPECT_EQ(contentHashForMoveCheck(QStringLiteral(""), QStringLiteral(" https://example.com/ ")),
              ContentHashGenerator::hashUrl(QStringLiteral("https://example.com")));
    EXPECT_EQ(contentHashForMoveCheck(std::nullopt, QStringLiteral("not a url")), std::nullopt);
    EXPECT_EQ(contentHashForMoveCheck(std::nullopt, std::nullopt), std::nullopt);
}

TEST(HashFile, LeavesTheEventLoopTurning) {
    const QString path = writeFile(QStringLiteral("large.bin"), QByteArray(8 << 20, 'x'));
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // A timer with interval 0 fires whenever the event loop turns. If hashing the 8 MiB file
    // blocked the loop, the count would stay at 0.
    ticker.start(0);
    EXPECT_EQ(qmtest::runTask(ContentHashGenerator::hashFile(path)), sha256Hex(QByteArray(8 << 20, 'x')));
    EXPECT_GT(ticks, 0);
}
