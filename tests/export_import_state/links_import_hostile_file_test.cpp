// Import files are outside input: their content hashes and dates are checked against what the library
// itself would write, over a real database.

// Data headers first: column_def.h needs the global qHash that the entities' overloads would hide.
#include "data/database/app_database.h"
#include "data/database/daos/links_dao.h"

#include "core/utils/content_hash_generator.h"
#include "data/export/links_export_codec.h"
#include "data/export/links_export_codec_exception.h"
#include "data/export/links_import_guest_applier.h"
#include "data/repositories/link_repository_impl.h"
#include "domain/entities/link_entity.h"
#include "domain/entities/links_export_document.h"
#include "domain/entities/user_entity.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace qm;

namespace {

// SetUp opens a database file under the temp root and builds a repository on its DAOs.
// importGuest() sends a JSON export through the decoder and the applier into that repository, and
// storedUrls() reads the table back with plain SQL, so the check of what was stored does not go
// through the repository.
class LinksImportFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString path = qmtest::tempRoot() + QStringLiteral("/quillmere.db");
        db = std::make_unique<AppDatabase>([path] { return path; }, clock);
        qmtest::runTask(db->open());
        links = std::make_unique<LinkRepositoryImpl>(
            LinkRepositoryImpl::Collaborators{db->linksDao(), db->tagsDao(), clock});
    }
    void TearDown() override { qmtest::runTask(db->close()); }

    // An undefined hash leaves content_hash out of the object, while null is written as a value.
    // The default is undefined, but a caller passing {} gets a null QJsonValue, so the links of
    // the date test carry "content_hash": null.
    static QJsonObject link(const QString& url, const QJsonValue& hash = QJsonValue(QJsonValue::Undefined),
                            const QString& created = QStringLiteral("2025-01-02T03:04:05.000Z")) {
        QJsonObject object{{"url", url},
                           {"title", "T"},
                           {"is_private", false},
                           {"is_favorite", false},
                           {"created_at", created},
                           {"updated_at", "2025-01-02T03:04:05.000Z"}};
        if (!hash.isUndefined())
            object.insert("content_hash", hash);
        return object;
    }
    static QByteArray file(const QJsonArray& links) {
        return QJsonDocument(QJsonObject{{"schema_version", "1.0"},
                                         {"exported_at", "2025-01-02T03:04:05.000Z"},
                                         {"app_type", "mobile"},
                                         {"app_version", "1.0.0"},
                                         {"workspaces", QJsonArray()},
                                         {"links", links}})
            .toJson();
    }
    // Decoding comes first: a throw there would end the test before the applier could count
    // anything, so an entry that is to be skipped and counted must not make decodeJson() fail as a
    // whole. The applier can live on the stack because runTask() finishes the import before
    // returning.
    LinksImportSummary importGuest(const QByteArray& json) {
        LinksImportGuestApplier applier(*links);
        return qmtest::runTask(applier.apply(LinksExportCodec::decodeJson(json), kGuestUserId, kGuestUserId));
    }
    QStringList storedUrls() {
        // Sorted by URL, so expected lists are in alphabetical order, not in the order of the
        // file.
        const SqlResult rows = qmtest::runTask(db->select(QStringLiteral("SELECT url FROM links ORDER BY url")));
        QStringList urls;
        for (size_t i = 0; i < rows.rowCount(); ++i)
            urls << sqlValueText(rows.at(i, 0));
        return urls;
    }

    // Declared before the database and the repository, which both use it: members are destroyed in
    // reverse order, so the repository goes first and the clock last.
    qmtest::FakeClock clock;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<LinkRepositoryImpl> links;
};

TEST_F(LinksImportFileTest, TheContentHashComesFromTheUrlNotTheFile) {
    const QString victim = QStringLiteral("https://victim.example/page");
    // The true hash of a page that no link in the file points to. If a lookup by it finds a row,
    // that row took its hash from the file.
    const QString forged = *ContentHashGenerator::hashUrl(victim);
    const LinksImportSummary summary = importGuest(file({
        link(QStringLiteral("https://twice.example/a"), "hash-one"),
        link(QStringLiteral("https://twice.example/a"), "hash-two"),
        link(QStringLiteral("https://attacker.example/x"), forged),
    }));
    // The two twice.example links carry different hashes but the same URL, so one goes in and the
    // other is a duplicate: three entries give 2 imported and 1 skipped. Going by the hashes in
    // the file would give three distinct links.
    EXPECT_EQ(summary.imported(), 2);
    EXPECT_EQ(summary.skipped(), 1);
    EXPECT_EQ(storedUrls(), (QStringList{"https://attacker.example/x", "https://twice.example/a"}));

    // A later share of the victim's URL is no duplicate of the attacker's link.
    const auto found = qmtest::runTask(links->findByContentHash(forged, kGuestUserId, kGuestUserId));
    EXPECT_FALSE(found.has_value());
    const auto attacker = qmtest::runTask(links->findByContentHash(
        *ContentHashGenerator::hashUrl(QStringLiteral("https://attacker.example/x")), kGuestUserId,
        kGuestUserId));
    ASSERT_TRUE(attacker.has_value());
    EXPECT_EQ(attacker->url(), QStringLiteral("https://attacker.example/x"));
}

TEST_F(LinksImportFileTest, DatesOutsideTheWritableYearsAreSkippedAndCounted) {
    const LinksImportSummary summary = importGuest(file({
        link(QStringLiteral("https://ok.example/"), {}, QStringLiteral("2025-01-02T03:04:05.000Z")),
        link(QStringLiteral("https://far.example/"), {}, QStringLiteral("+10000-01-01T00:00:00Z")),
        link(QStringLiteral("https://past.example/"), {}, QStringLiteral("-0005-01-01T00:00:00Z")),
        link(QStringLiteral("https://zero.example/"), {}, QStringLiteral("0000-02-29T00:00:00Z")),
    }));
    // 2025 and year 0 go in. 10000 needs five digits and -5 a sign, so neither fits a plain
    // four-digit year; both are counted as skipped and the rest of the file is still imported.
    EXPECT_EQ(summary.imported(), 2);
    EXPECT_EQ(summary.skipped(), 2);
    EXPECT_EQ(storedUrls(), (QStringList{"https://ok.example/", "https://zero.example/"}));

    // Year 0 is written as such, and reads back.
    const auto zero = qmtest::runTask(links->findByContentHash(
        *ContentHashGenerator::hashUrl(QStringLiteral("https://zero.example/")), kGuestUserId, kGuestUserId));
    ASSERT_TRUE(zero.has_value());
    // QDate has no year 0 and puts year -1 straight before year 1, so sending the stored dates
    // back through the encoder checks that the text comes out as 0000 and not as -0001.
    const LinksExportDocument again({.schemaVersion = QStringLiteral("1.0"),
                                     .exportedAt = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC),
                                     .applicationVersion = QStringLiteral("1.0.0"),
                                     .links = {LinksExportLinkRecord({.url = *zero->url(),
                                                                      .title = zero->title(),
                                                                      .createdAt = zero->createdAt(),
                                                                      .updatedAt = zero->updatedAt()})}});
    const QByteArray written = LinksExportCodec::encodeJson(again);
    // The pattern has no space after the colon, so it matches compact JSON, and it expects the
    // .000 milliseconds that the imported text did not have.
    EXPECT_TRUE(written.contains(R"("created_at":"0000-02-29T00:00:00.000Z")")) << written.toStdString();
    EXPECT_EQ(LinksExportCodec::decodeJson(written).links().size(), 1);
}

TEST_F(LinksImportFileTest, TheEncoderRefusesADateItCannotWrite) {
    // createdAt alone is out of range; the other dates lie in 2025, so the refusal of both encoder
    // entry points can be put down to createdAt.
    LinksExportLinkRecord far({.url = QStringLiteral("https://far.example/"),
                               .title = QStringLiteral("T"),
                               .createdAt = QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC),
                               .updatedAt = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC)});
    const LinksExportDocument document({.schemaVersion = QStringLiteral("1.0"),
                                        .exportedAt = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC),
                                        .applicationVersion = QStringLiteral("1.0.0"),
                                        .links = {far}});
    EXPECT_THROW(LinksExportCodec::encodeJson(document), LinksExportCodecException);
    EXPECT_THROW(LinksExportCodec::encode(document), LinksExportCodecException);
}

} // namespace
