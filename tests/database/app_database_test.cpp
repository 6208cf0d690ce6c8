/*
 * Checks how the application database creates, reopens, upgrades or refuses a file. A test usually
 * prepares a file through a raw SQLite connection, lets AppDatabase open and close it, and then
 * inspects the result through a new raw connection, so what is judged is the file and not the
 * application's own view of it. Fresh and upgraded files are compared with one reference schema.
 * Closing before inspecting matters, because in WAL mode recent writes may still sit outside the
 * main file. Captured log lines show whether the create or the upgrade path ran.
 */
#include "raw_sqlite.h"
#include "schema_fixtures.h"

#include "core/utils/app_logger.h"
#include "data/database/app_database.h"
#include "data/database/connection/database_error.h"
#include "data/database/connection/sqlite_session.h"
#include "data/database/tables/held_links.h"
#include "data/database/tables/held_tags.h"
#include "data/database/tables/link_search_index.h"
#include "data/database/tables/local_change_tracking.h"
#include "data/database/tables/links_table.h"
#include "data/database/tables/tag_link_counts.h"
#include "data/database/tables/workspaces_table.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace qmtest;

namespace {

// Owns the database under test, the clock it is given and the captured log. Tests may close the
// database themselves, as TearDown copes with one that is already closed.
class AppDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The writer captures this fixture, so TearDown has to take it out again before the
        // fixture is destroyed.
        qm::AppLogger::setConsoleWriter([this](const QString& line) { logLines << line; });
        // SQLite creates a missing file but not a missing folder, and several tests write the file
        // through a raw connection before the application opens it.
        QDir().mkpath(QFileInfo(testDbPath()).absolutePath());
    }
    void TearDown() override {
        // Closing comes first so that lines logged while closing still reach the captured log.
        closeDb();
        qm::AppLogger::setConsoleWriter(nullptr);
    }

    // Assigning to db destroys a database that is still held there without running its close task,
    // so a test that reopens calls closeDb first. The path is handed over as a callback, which the
    // database asks for when it needs the file.
    qm::AppDatabase& open(const QString& path = testDbPath()) {
        db = std::make_unique<qm::AppDatabase>([path] { return path; }, clock);
        runTask(db->open());
        return *db;
    }
    // Resetting the pointer makes a second call do nothing, which lets a test close early and
    // TearDown close again.
    void closeDb() {
        if (db)
            runTask(db->close());
        db.reset();
    }
    // Looks for part of a line in everything captured since the list was last cleared. A check
    // that something was not logged needs a clear first if an earlier open in the same test could
    // have logged it.
    bool logged(const QString& text) const {
        return std::any_of(logLines.begin(), logLines.end(), [&](const QString& l) { return l.contains(text); });
    }

    // Members are destroyed in reverse order, so the clock handed to the database outlives it.
    FakeClock clock;
    std::unique_ptr<qm::AppDatabase> db;
    QStringList logLines;
};

// A file that can't be opened gives an empty array, the same as an empty file.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Kept as text because the raw connection returns values as strings.
const QString kVersion = QString::number(qm::AppDatabase::kSchemaVersion);

// Builds the schema that a finished file must match. The main tables come from the test's own
// reference schema, but the search index, tag counts, change tracking and held rows use the
// application's own statements. For those the comparison shows that they were run, not that their
// content is right.
QString referencePath() {
    const QString path = tempRoot() + QStringLiteral("/reference.db");
    RawSqlite ref(path);
    ref.exec(referenceSchema());
    for (const QString& statement : qm::LinkSearchIndex::createStatements() + qm::TagLinkCounts::createStatements() +
                                        qm::LocalChangeTracking::createStatements() + qm::HeldLinks::createStatements() +
                                        qm::HeldTags::createStatements())
        ref.exec(statement);
    return path;
}

} // namespace

TEST_F(AppDatabaseTest, NewFileHasTheCurrentSchemaAsSqliteSeesIt) {
    // Two folder levels are missing, so opening has to create them before SQLite can create the
    // file.
    const QString path = tempRoot() + QStringLiteral("/missing/folder/quillmere.db");
    open(path);
    closeDb();
    EXPECT_EQ(schemaDescription(path), schemaDescription(referencePath()));
    RawSqlite raw(path);
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")), kVersion);
    // WAL mode is recorded in the file header, so a separate connection sees it after the
    // application has closed.
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
    // The search index is left out by prefix because a full-text table brings shadow tables of its
    // own, which would make the count depend on SQLite's internals. A new table in the schema has
    // to raise the 13.
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'link_search%' "
                                      "AND name <> 'tag_link_counts'")).size(), 13);
    // Indexes that SQLite makes by itself for primary keys and unique constraints have no SQL
    // text, so this counts just the ones created by a statement.
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")).size(), 32);
    // Only the guest's personal workspace exists.
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT id, kind, owner_id, max_team_size, is_deleted, version, name, created_at = updated_at "
                                      "FROM workspaces")),
              QStringList{QStringLiteral("00000000-0000-4000-a000-000000000001|personal|00000000-0000-4000-a000-000000000001|5|0|1|NULL|1")});
    for (const char* table : {"devices", "categories", "links", "tags", "link_tags", "link_locale_texts", "api_call_log",
                              "sync_meta", "extracted_urls", "team_members"})
        EXPECT_EQ(raw.value(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))), QStringLiteral("0")) << table;
    EXPECT_TRUE(logged(QStringLiteral("[AppDatabase] Opening database at: ") + path));
    EXPECT_TRUE(logged(QStringLiteral("DB onCreate complete")));
}

TEST_F(AppDatabaseTest, ReopeningACurrentFileRunsNoStepAndWritesNothing) {
    open();
    closeDb();
    // Removes the seeded guest workspace. If reopening ran the creation step again, the row would
    // come back and the count below would not be 0.
    RawSqlite(testDbPath()).exec(QStringLiteral("DELETE FROM workspaces"));
    // The first open logged its own onCreate line, which would spoil the checks below.
    logLines.clear();
    open();
    closeDb();
    EXPECT_FALSE(logged(QStringLiteral("onCreate")));
    EXPECT_FALSE(logged(QStringLiteral("onUpgrade")));
    EXPECT_EQ(RawSqlite(testDbPath()).value(QStringLiteral("SELECT COUNT(*) FROM workspaces")), QStringLiteral("0"));
}

TEST_F(AppDatabaseTest, ProductionFileLivesInTheDocumentsDirectory) {
    // Building the object must not touch the disk; the file may appear only once open runs.
    db = qm::AppDatabase::production(clock);
    EXPECT_FALSE(QFile::exists(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quillmere/Quillmere/quillmere.db")));
    runTask(db->open());
    closeDb();
    EXPECT_TRUE(QFile::exists(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quillmere/Quillmere/quillmere.db")));
}

TEST_F(AppDatabaseTest, NewerVersionIsRefusedAndLeftUntouched) {
    {
        // The inner block ends the raw connection before the bytes are read for the later
        // comparison.
        RawSqlite raw(testDbPath());
        raw.exec(QStringLiteral("CREATE TABLE future (x); PRAGMA user_version = 99;"));
    }
    QFile file(testDbPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    db = std::make_unique<qm::AppDatabase>([] { return testDbPath(); }, clock);
    try {
        runTask(db->open());
        // FAIL returns from the test without throwing, so the handler below does not see it;
        // TearDown still closes the database.
        FAIL() << "opened a newer file";
    } catch (const qm::DatabaseOpenError& error) {
        EXPECT_EQ(error.kind(), qm::DatabaseOpenError::Kind::NewerVersion);
        EXPECT_TRUE(error.message().contains(QStringLiteral("99"))) << error.what();
    }
    // Every later statement fails the same way.
    EXPECT_THROW(runTask(db->select(QStringLiteral("SELECT 1"))), qm::DatabaseOpenError);
    // Closing after a failed open must work, and it comes before the comparison so that a write
    // made while closing would be caught too.
    closeDb();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

TEST_F(AppDatabaseTest, NonDatabaseFileIsReportedAndNeverOverwritten) {
    // The text is 40 bytes long, so this makes 8000 bytes, well past the 100-byte SQLite header.
    // Size matters because SQLite takes an empty file for a new database.
    const QByteArray junk = QByteArray("this is not a database, just some notes\n").repeated(200);
    QFile file(testDbPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(junk);
    file.close();
    db = std::make_unique<qm::AppDatabase>([] { return testDbPath(); }, clock);
    try {
        // There is no call to open: the first statement opens the file itself and must report the
        // same kind of error.
        runTask(db->select(QStringLiteral("SELECT COUNT(*) FROM links")));
        FAIL() << "read a non-database file";
    } catch (const qm::DatabaseOpenError& error) {
        EXPECT_EQ(error.kind(), qm::DatabaseOpenError::Kind::NotADatabase);
    }
    closeDb();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), junk);
}

TEST_F(AppDatabaseTest, MissingDocumentsDirectoryFailsEveryStatement) {
    int asked = 0;
    db = std::make_unique<qm::AppDatabase>(
        [&asked]() -> QString {
            ++asked;
            throw qm::DatabaseError(QStringLiteral("no documents directory"));
        },
        clock);
    EXPECT_THROW(runTask(db->select(QStringLiteral("SELECT 1"))), qm::DatabaseError);
    EXPECT_THROW(runTask(db->select(QStringLiteral("SELECT 1"))), qm::DatabaseError);
    // The second statement fails from the remembered result of the first attempt, without asking
    // for the path again.
    EXPECT_EQ(asked, 1);
}

// --- upgrades ----------------------------------------------------------------------------------------

namespace {
// The ids start with a and b, and the device-only user with d, which fixes the order of the sorted
// results in the upgrade test.
const QString kUserA = QStringLiteral("aaaaaaaa-0000-4000-a000-000000000001");
const QString kUserB = QStringLiteral("bbbbbbbb-0000-4000-a000-000000000002");

// A file of `version` with links, categories, tags and their associations of two users.
void writeFixture(int version) {
    RawSqlite raw(testDbPath());
    raw.exec(schemaAtVersion(version));
    // Both users have a category and a tag of the same name, which must not be merged across
    // users. Creation and update times differ (1000 and 1001) so that mixed-up columns would show.
    // Link l2 has neither URL nor category, so it covers NULLs and must not turn up in the search
    // for a piece of the URL.
    raw.exec(QStringLiteral("INSERT INTO categories (id, user_id, name, sort_order, created_at) VALUES "
                            "('c1', '%1', 'Reading', 1, 100), ('c2', '%2', 'Reading', 2, 100);"
                            "INSERT INTO links (id, user_id, url, title, category_id, is_favorite, created_at, updated_at) VALUES "
                            "('l1', '%1', 'https://a.example', 'A', 'c1', 1, 1000, 1001),"
                            "('l2', '%1', NULL, 'B', NULL, 0, 2000, 2002),"
                            "('l3', '%2', 'https://c.example', 'C', 'c2', 0, 3000, 3003);"
                            "INSERT INTO tags (id, user_id, name, created_at) VALUES "
                            "('t1', '%1', 'work', 10), ('t2', '%2', 'work', 20);"
                            "INSERT INTO link_tags (link_id, tag_id) VALUES ('l1', 't1'), ('l3', 't2');")
                 .arg(kUserA, kUserB));
    if (version >= 15) // the application of those versions gave every row its personal workspace
        raw.exec(QStringLiteral("UPDATE links SET workspace_id = user_id; UPDATE categories SET workspace_id = user_id;"
                                "UPDATE tags SET workspace_id = user_id;"));
    // This user owns nothing but a device, so a workspace for them can come only from an upgrade
    // that looks at the devices table too.
    if (version >= 8)
        raw.exec(QStringLiteral("INSERT INTO devices (id, user_id, created_at, updated_at) VALUES ('d1', 'dddddddd-device-only', 5, 5)"));
    if (version >= 23) { // the search index and the tag counts of those versions, filled from their rows
        // The application's SQL functions belong to a connection, not to the file, so this raw
        // connection needs its own registration before it runs the index statements.
        ASSERT_EQ(qm::SqliteSession::registerFunctions(raw.handle()), 0); // SQLITE_OK
        for (const QString& statement : qm::LinkSearchIndex::createStatements() + qm::TagLinkCounts::createStatements())
            raw.exec(statement);
        // The rows were inserted before the index and the counts existed, so creating those is not
        // enough; these statements load what is already there.
        raw.exec(qm::LinkSearchIndex::fillStatement());
        raw.exec(qm::TagLinkCounts::fillStatement());
    }
    // Created last, after all inserts and updates, so the fixture's rows do not count as local
    // changes. That is why the upgrade test expects version 1 for files from 24 on.
    if (version >= 24) { // the change counters' triggers of that version
        for (const QString& statement : qm::LocalChangeTracking::createStatements())
            raw.exec(statement);
    }
}

// The parameter is the schema version the file starts from.
class UpgradeTest : public AppDatabaseTest, public ::testing::WithParamInterface<int> {};
} // namespace

TEST_P(UpgradeTest, KeepsTheDataAndEndsWithTheFreshSchema) {
    const int from = GetParam();
    writeFixture(from);
    open();
    closeDb();
    // Shows that a single upgrade covers the whole distance, whatever the starting version.
    EXPECT_TRUE(logged(QStringLiteral("DB onUpgrade from=%1 to=%2").arg(from).arg(kVersion)));
    EXPECT_EQ(schemaDescription(testDbPath()), schemaDescription(referencePath()));
    RawSqlite raw(testDbPath());
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")), kVersion);
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    // None of them was confirmed by the server. A file older than the change counters gets each row one
    // version above what the server holds, read mark included; a later file already keeps its own counters.
    const bool counted = from >= 24;
    // Starting from 23, each link ends at version 2 with read_rev 1; starting from 24, it keeps
    // version 1 and a NULL read_rev.
    const QString v = counted ? QStringLiteral("1") : QStringLiteral("2");
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT id, user_id = workspace_id, url, title, category_id, is_favorite, created_at, "
                                      "updated_at, is_deleted, version, ai_processing_state, is_private, is_read, content_edited "
                                      "FROM links ORDER BY id")),
              (QStringList{QStringLiteral("l1|1|https://a.example|A|c1|1|1000|1001|0|%1|none|0|0|0").arg(v),
                           QStringLiteral("l2|1|NULL|B|NULL|0|2000|2002|0|%1|none|0|0|0").arg(v),
                           QStringLiteral("l3|1|https://c.example|C|c2|0|3000|3003|0|%1|none|0|0|0").arg(v)}));
    // DISTINCT folds equal rows together, so a single result row proves that all three links
    // agree.
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT DISTINCT synced_at, read_rev FROM links")),
              QStringList{counted ? QStringLiteral("NULL|NULL") : QStringLiteral("NULL|1")});
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT id, name, workspace_id = user_id, is_deleted, version FROM categories ORDER BY id")),
              (QStringList{QStringLiteral("c1|Reading|1|0|1"), QStringLiteral("c2|Reading|1|0|1")}));
    // No tag of an older file was ever confirmed by the server as far as this file knows: all wait for it.
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT id, name, workspace_id = user_id, synced_at FROM tags ORDER BY id")),
              (QStringList{QStringLiteral("t1|work|1|NULL"), QStringLiteral("t2|work|1|NULL")}));
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT link_id, tag_id FROM link_tags ORDER BY link_id")),
              (QStringList{QStringLiteral("l1|t1"), QStringLiteral("l3|t2")}));
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT tag_id, link_count FROM tag_link_counts ORDER BY tag_id")),
              (QStringList{QStringLiteral("t1|1"), QStringLiteral("t2|1")}));
    // The rows that were there are found by the search index the upgrade built.
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT link_id FROM link_search JOIN link_search_text ON docid = link_search.rowid "
                                      "WHERE link_search MATCH '\"xampl\"' ORDER BY link_id")),
              (QStringList{QStringLiteral("l1"), QStringLiteral("l3")}));
    // One personal workspace per user with rows (plus a device-only user from version 8 on).
    QStringList expectedWorkspaces{kUserA + QStringLiteral("|personal|") + kUserA, kUserB + QStringLiteral("|personal|") + kUserB};
    // The device row exists from version 8 on: a file of version 7 gives two workspaces, one of
    // version 8 gives three. From 15 on the fixture adds no workspace rows, and the list is not
    // compared.
    if (from >= 8 && from < 15)
        expectedWorkspaces << QStringLiteral("dddddddd-device-only|personal|dddddddd-device-only");
    if (from < 15) {
        // Each entry begins with its id, so sorting the strings gives the same order as ORDER BY
        // id.
        expectedWorkspaces.sort();
        EXPECT_EQ(raw.rows(QStringLiteral("SELECT id, kind, owner_id FROM workspaces ORDER BY id")), expectedWorkspaces);
    }
}

// The upper end of Range is excluded, so the start versions run from 1 to one below the current
// schema. Raising kSchemaVersion adds the version before it without a change here.
INSTANTIATE_TEST_SUITE_P(FromEveryVersion, UpgradeTest, ::testing::Range(1, qm::AppDatabase::kSchemaVersion));

TEST_F(AppDatabaseTest, Version11MergesTagNamesPerUserKeepingTheLatestAndLinksCarryingBoth) {
    RawSqlite(testDbPath()).exec(schemaAtVersion(10));
    RawSqlite(testDbPath()).exec(QStringLiteral(
        "INSERT INTO links (id, user_id, title, created_at, updated_at) VALUES ('l1', 'u', 'A', 1, 1), ('l2', 'u', 'B', 1, 1),"
        " ('other', 'v', 'C', 1, 1);"
        // 'Work' updated yesterday, 'Work' never updated but created today (keeper), 'work' differs in case,
        // and a deleted 'Work' that never counts.
        "INSERT INTO tags (id, user_id, name, created_at, updated_at, is_deleted) VALUES"
        " ('old', 'u', 'Work', 10, 500, 0), ('new', 'u', 'Work', 900, NULL, 0), ('lower', 'u', 'work', 1, NULL, 0),"
        " ('gone', 'u', 'Work', 1, 1000, 1);"
        // l1 carries both duplicates: the move would collide with the keeper's row.
        "INSERT INTO link_tags (link_id, tag_id) VALUES ('l1', 'old'), ('l1', 'new'), ('l2', 'old'), ('other', 'old');"));
    open();
    closeDb();
    // Only the live 'Work' rows of user u form a group. 'old' counts with its update time 500,
    // while 'new' has none and counts with its creation time 900, so 'new' is kept.
    EXPECT_TRUE(logged(QStringLiteral("V11: tag dedupe done (1 name group(s))")));
    RawSqlite raw(testDbPath());
    // The deleted 'Work' survives the version-11 step but, once in the same personal workspace as the kept
    // row, is merged into it before the version-17 rebuild adds the unique key.
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT id FROM tags ORDER BY id")),
              (QStringList{QStringLiteral("lower"), QStringLiteral("new")}));
    // l1 carried both tags and ends with one row, and l2 moves from 'old' to 'new'. The link of
    // user v keeps its row for 'old', although that tag is gone, because the merge covers user u's
    // own links.
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT link_id, tag_id FROM link_tags ORDER BY link_id, tag_id")),
              (QStringList{QStringLiteral("l1|new"), QStringLiteral("l2|new"), QStringLiteral("other|old")}));
}

TEST_F(AppDatabaseTest, RebuildMergesDuplicateNamesInOneWorkspaceIncludingTombstones) {
    // Version 16 already has workspace_id but not yet the unique name per workspace, so the file
    // can hold the duplicates that the version-17 rebuild must resolve first.
    RawSqlite(testDbPath()).exec(schemaAtVersion(16));
    RawSqlite(testDbPath()).exec(QStringLiteral(
        "INSERT INTO tags (id, user_id, workspace_id, name, created_at, updated_at, is_deleted) VALUES"
        " ('t-live', 'u', 'team', 'News', 1, 5, 0), ('t-dead', 'u', 'team', 'News', 1, 9, 1),"
        " ('t-other', 'v', 'team', 'News', 1, 7, 0), ('t-null1', 'u', NULL, 'x', 1, 1, 0), ('t-null2', 'u', NULL, 'x', 1, 1, 0);"
        "INSERT INTO categories (id, user_id, workspace_id, name, created_at, updated_at, is_deleted) VALUES"
        " ('c-a', 'u', 'team', 'Docs', 1, 1, 0), ('c-b', 'v', 'team', 'Docs', 1, 2, 0);"
        "INSERT INTO links (id, user_id, workspace_id, title, category_id, created_at, updated_at) VALUES"
        " ('l1', 'u', 'team', 'A', 'c-a', 1, 1), ('l2', 'v', 'team', 'B', 'c-b', 1, 1);"
        "INSERT INTO link_tags (link_id, tag_id) VALUES ('l1', 't-live'), ('l1', 't-other'), ('l2', 't-dead');"));
    open();
    closeDb();
    RawSqlite raw(testDbPath());
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")), kVersion);
    // The live row with the latest update wins; rows without a workspace never collide.
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT id FROM tags ORDER BY id")),
              (QStringList{QStringLiteral("t-null1"), QStringLiteral("t-null2"), QStringLiteral("t-other")}));
    // 't-other' (live, 7) beats 't-live' (live, 5), and 't-dead' loses despite its 9 because it is
    // deleted. The two rows of l1 become one, and l2 moves from the deleted tag to the kept one.
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT link_id, tag_id FROM link_tags ORDER BY link_id")),
              (QStringList{QStringLiteral("l1|t-other"), QStringLiteral("l2|t-other")}));
    // The merge goes by workspace, not by user: 'c-b' of user v was updated at 2 and replaces
    // 'c-a' of user u, updated at 1. Links that used 'c-a' must follow, or they would point at a
    // missing category.
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT id FROM categories")), QStringList{QStringLiteral("c-b")});
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT id, category_id FROM links ORDER BY id")),
              (QStringList{QStringLiteral("l1|c-b"), QStringLiteral("l2|c-b")}));
    EXPECT_EQ(schemaDescription(testDbPath()), schemaDescription(referencePath()));
}

TEST_F(AppDatabaseTest, FailedUpgradeLeavesTheFileExactlyAsItWasAndFailsEveryStatement) {
    writeFixture(14);
    // A NULL title in a NOT NULL column cannot be copied by any rebuild... but links are not rebuilt;
    // a tags row with a NULL name (accepted by the old, laxer file) breaks the version-17 copy.
    RawSqlite(testDbPath()).exec(QStringLiteral("PRAGMA writable_schema = ON;"
                                                "UPDATE sqlite_master SET sql = replace(sql, 'name TEXT NOT NULL', 'name TEXT') "
                                                "WHERE name = 'tags';"));
    {
        // A new connection is needed here, because one that has already read the schema would go
        // on using the old NOT NULL rule. The block closes it before the snapshots are taken.
        RawSqlite raw(testDbPath());
        raw.exec(QStringLiteral("INSERT INTO tags (id, user_id, name, created_at) VALUES ('broken', 'u', NULL, 1)"));
    }
    // The snapshots are taken after the schema edit and the bad row, so they describe the file
    // just as the application finds it.
    const QStringList before = schemaDescription(testDbPath());
    const QStringList linksBefore = RawSqlite(testDbPath()).rows(QStringLiteral("SELECT * FROM links ORDER BY id"));
    const QByteArray bytesBefore = fileBytes(testDbPath());
    db = std::make_unique<qm::AppDatabase>([] { return testDbPath(); }, clock);
    // The failure surfaces as the SQL error itself, and the next statement reports the same type
    // instead of working on a half-upgraded file.
    EXPECT_THROW(runTask(db->open()), qm::SqlError);
    EXPECT_THROW(runTask(db->select(QStringLiteral("SELECT 1"))), qm::SqlError);
    closeDb();
    // Byte for byte: not even the header's journal mode may change.
    EXPECT_EQ(fileBytes(testDbPath()), bytesBefore);
    // A leftover WAL file would mean that the journal mode was switched before the upgrade had
    // succeeded.
    EXPECT_FALSE(QFile::exists(testDbPath() + QStringLiteral("-wal")));
    RawSqlite raw(testDbPath());
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")), QStringLiteral("14"));
    EXPECT_EQ(schemaDescription(testDbPath()), before);
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT * FROM links ORDER BY id")), linksBefore);
    // Steps that ran before the failing copy must be undone as well, so no workspaces table may
    // remain and the version still reads 14.
    EXPECT_EQ(raw.value(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'workspaces'")), QStringLiteral("0"));
}
