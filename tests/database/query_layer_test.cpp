/*
 * Runs typed table writes, plain SQL, transactions and watched queries against an SQLite file and
 * checks both the results and what is stored. The calls return coroutines, so a test hands each
 * one to runTask and goes on once it has ended. Writes made through tables() take the executor
 * first: *db sends a statement on its own, while tx keeps it inside the open transaction. Stored
 * state is read back through the same database or through RawSqlite, which opens the path
 * separately and so sees committed data. Watch tests first wait for the expected number of runs,
 * because a rerun follows the write at some later turn of the event loop.
 */
#include "support/run_task.h"
#include "support/watch_wait.h"
#include "raw_sqlite.h"

#include "core/errors/programming_error.h"
#include "core/utils/app_logger.h"
#include "data/database/app_database.h"
#include "data/database/connection/database_error.h"
#include "data/database/connection/transaction.h"
#include "data/database/connection/watched_query.h"
#include "data/database/tables/categories_table.h"
#include "data/database/tables/devices_table.h"
#include "data/database/tables/link_tags_table.h"
#include "data/database/tables/links_table.h"
#include "data/database/tables/tags_table.h"
#include "data/database/tables/team_members_table.h"
#include "data/database/tables/workspaces_table.h"
#include "support/fake_clock.h"

#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace qmtest;
using qm::Value;

namespace {

// The tests count rows from zero, so testDbPath() has to name a file without rows whenever a test
// starts.
class QueryLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The console writer is shared by the whole process. Several tests provoke errors on
        // purpose, and the empty writer keeps their log lines out of the test output.
        qm::AppLogger::setConsoleWriter([](const QString&) {});
        db = std::make_unique<qm::AppDatabase>([] { return testDbPath(); }, clock);
        runTask(db->open());
    }
    void TearDown() override {
        // The order matters: the close is awaited while the object still exists, then the object
        // goes, and the writer is reset last so that lines logged during the close are still
        // swallowed.
        runTask(db->close());
        db.reset();
        qm::AppLogger::setConsoleWriter(nullptr);
    }
    qm::TableAccess& tables() { return db->tables(); }
    // The table name is joined into the SQL because SQLite cannot bind a name as a parameter, so
    // pass fixed names only. A name with a schema, such as one starting with "temp.", works too.
    // Temporary tables exist only for the connection that made them, which is why they are counted
    // here and not through RawSqlite.
    qint64 count(const QString& table) {
        return std::get<qint64>(runTask(db->select(QStringLiteral("SELECT COUNT(*) FROM ") + table)).scalar());
    }
    QString linkId(const QString& title) {
        return qm::readText(
            runTask(db->select(QStringLiteral("SELECT id FROM links WHERE title = ?"), qm::sqlArgs(title))).scalar());
    }

    // The 750 milliseconds are deliberate: with a whole second the tests could not tell whether
    // the fraction is dropped. The clock is declared before db, so it is also destroyed after it.
    FakeClock clock{QDateTime(QDate(2026, 1, 15), QTime(12, 0, 0, 750), Qt::UTC)};
    std::unique_ptr<qm::AppDatabase> db;
};

qm::LinksCompanion link(const QString& title) { return qm::LinksCompanion::insert(title); }

} // namespace

// --- typed writes and validation ----------------------------------------------------------------------

TEST_F(QueryLayerTest, InsertWithOnlyTheTitleFillsClientAndSqlDefaults) {
    // No id, time or user is given here, so whatever the checks below find in those columns was
    // filled in on the way to the table.
    runTask(tables().insert(*db, link(QStringLiteral("Only a title"))));
    const auto rows = runTask(qm::TableAccess::select<qm::LinksTable>(*db, QStringLiteral("SELECT * FROM links")));
    ASSERT_EQ(rows.size(), 1u);
    const qm::LinkEntry& row = rows.front();
    // The pattern is that of a random UUID in lower case: the third group starts with the version
    // digit 4, the fourth with one of 8, 9, a or b.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                    .match(row.id)
                    .hasMatch())
        << row.id.toStdString();
    // "Now" comes from the clock and loses its milliseconds.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(clock.now().toSecsSinceEpoch(), Qt::LocalTime);
    // The clock's 12:00:00.750 is expected back as 12:00:00. QDateTime compares the instant and
    // not the time zone it is written in, so the check holds in any local zone.
    EXPECT_EQ(row.createdAt, now);
    EXPECT_EQ(row.updatedAt, now);
    EXPECT_EQ(row.createdAt.time().msec(), 0);
    EXPECT_EQ(row.userId, QLatin1String(qm::AppDatabase::kGuestUserId));
    EXPECT_EQ(row.sourceType, QStringLiteral("manual"));
    EXPECT_EQ(row.aiProcessingState, QStringLiteral("none"));
    EXPECT_FALSE(row.isFavorite || row.isRead || row.isPrivate || row.isDeleted || row.contentEdited);
    EXPECT_EQ(row.version, 1);
    // A nullable column that was never given reads as no value, which is different from an empty
    // text.
    EXPECT_EQ(row.description, std::nullopt);
}

namespace {
// The row is built and validated inside a callable, so a case does nothing until the loop reaches
// it. An empty expected list means that the row is accepted. The lists are compared in order, so
// two failures must be listed in the order the validator reports them.
struct ValidationCase {
    const char* name;
    std::function<std::vector<qm::InvalidDataError::Failure>()> validate;
    std::vector<std::pair<QString, QString>> expected; // field, message
};
// These texts are compared with the validator's messages character by character, so a change of
// wording there has to be repeated here.
const QString kRequired = QStringLiteral("This value was required, but isn't present");
const QString kNotNull =
    QStringLiteral("This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.");
const QString kMinLength = QStringLiteral("Must at least be 1 characters long.");
} // namespace

// Validation looks at the partial row alone, so no database is opened. The flag is true for an
// insert and false for an update. A missing title is a failure for the insert but not for the
// update, whereas an explicit null in a required column fails both ways.
TEST(PartialRowValidation, FollowsTheColumnRules) {
    // A default QString as title counts as a text of length 0 and breaks the length rule, not the
    // null rule. A single space has length 1 and passes, so texts are not trimmed before they are
    // measured. The row without linkId and tagId shows that validation goes on after the first
    // failure.
    const std::vector<ValidationCase> cases{
        {"link without title, insert", [] { return qm::LinksTable::validateIntegrity({.url = QStringLiteral("u")}, true); },
         {{QStringLiteral("title"), kRequired}}},
        {"link without title, update", [] { return qm::LinksTable::validateIntegrity({.url = QStringLiteral("u")}, false); }, {}},
        {"empty title", [] { return qm::LinksTable::validateIntegrity(link(QString()), true); },
         {{QStringLiteral("title"), kMinLength}}},
        {"blank title passes", [] { return qm::LinksTable::validateIntegrity(link(QStringLiteral(" ")), true); }, {}},
        {"tag name null, insert", [] { return qm::TagsTable::validateIntegrity({.name = Value<QString>::null()}, true); },
         {{QStringLiteral("name"), kNotNull}}},
        {"tag name null, update", [] { return qm::TagsTable::validateIntegrity({.name = Value<QString>::null()}, false); },
         {{QStringLiteral("name"), kNotNull}}},
        {"category workspace null",
         [] {
             // The companion is built first and then given an explicit null. That differs from
             // leaving the column out, and it is accepted because a category may have no
             // workspace.
             auto row = qm::CategoriesCompanion::insert(QStringLiteral("c"));
             row.workspaceId = Value<QString>::null();
             return qm::CategoriesTable::validateIntegrity(row, true);
         },
         {}},
        {"empty device row", [] { return qm::DevicesTable::validateIntegrity({}, true); }, {}},
        {"link_tags without both", [] { return qm::LinkTagsTable::validateIntegrity({}, true); },
         {{QStringLiteral("linkId"), kRequired}, {QStringLiteral("tagId"), kRequired}}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<QString, QString>> got;
        for (const auto& failure : c.validate())
            got.emplace_back(failure.field, failure.message);
        // EXPECT_EQ does not stop the loop, so the name tells which of the cases failed.
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST_F(QueryLayerTest, RefusedWriteNamesOperationAndColumnButNoValues) {
    // The url is valid and recognisable, and only the empty title causes the refusal. Any trace of
    // the url in the message would therefore be a leaked value.
    qm::LinksCompanion row{.url = QStringLiteral("https://private.example/secret-token"), .title = QString()};
    try {
        runTask(tables().insert(*db, row));
        FAIL() << "empty title accepted";
    } catch (const qm::InvalidDataError& error) {
        // The whole message is compared, including the space before the first line break and the
        // break at the end. It names the operation, the column and the rule, and nothing from the
        // row.
        EXPECT_EQ(error.message(), QStringLiteral("Sorry, insert into links cannot be used for that because: \n"
                                                  "• title: Must at least be 1 characters long.\n"));
        EXPECT_FALSE(error.message().contains(QStringLiteral("secret")));
    }
    // The refusal comes as an exception and leaves no row behind.
    EXPECT_EQ(count(QStringLiteral("links")), 0);
    // An empty device row is valid and gets its defaults.
    runTask(tables().insert(*db, qm::DevicesCompanion{}));
    EXPECT_EQ(count(QStringLiteral("devices")), 1);
}

// This is the counterpart of the replacement test below: here a column left out of the companion
// keeps its stored value, while there a column with a default is reset.
TEST_F(QueryLayerTest, UpsertWritesOnlyThePresentColumnsOfAnExistingRow) {
    auto row = link(QStringLiteral("First"));
    row.id = QStringLiteral("L1");
    row.description = QStringLiteral("kept");
    row.isFavorite = true;
    runTask(tables().insert(*db, row));
    // L1 exists, so only the title is written. description and isFavorite are absent from this
    // companion and must survive.
    runTask(tables().upsert(*db, qm::LinksCompanion{.id = QStringLiteral("L1"), .title = QStringLiteral("Second")}));
    auto stored = runTask(qm::TableAccess::selectSingle<qm::LinksTable>(*db, QStringLiteral("SELECT * FROM links")));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title, QStringLiteral("Second"));
    EXPECT_EQ(stored->description, QStringLiteral("kept"));
    EXPECT_TRUE(stored->isFavorite);
    // A new id inserts.
    runTask(tables().upsert(*db, qm::LinksCompanion{.id = QStringLiteral("L2"), .title = QStringLiteral("Third")}));
    EXPECT_EQ(count(QStringLiteral("links")), 2);
}

TEST_F(QueryLayerTest, ReplaceByPrimaryKeyResetsDefaultedColumnsAndKeepsTheRowItself) {
    // The row is written as plain SQL so that every column starts at a value that differs from its
    // default, such as version 7 and is_read 1, and a reset can be seen.
    runTask(db->execute(QStringLiteral(
        "INSERT INTO links (id, title, is_read, version, is_deleted, deleted_at, created_by_device_id, created_at, updated_at)"
        " VALUES ('L1', 'Old', 1, 7, 1, 99, 'dev', 1, 1)")));
    runTask(db->execute(QStringLiteral("INSERT INTO link_tags (link_id, tag_id) VALUES ('L1', 'T1')")));
    // SQLite's own REPLACE deletes the old row and inserts another, which can change the rowid.
    // Finding the same rowid afterwards shows that the row was changed in place.
    const QString rowidBefore = RawSqlite(testDbPath()).value(QStringLiteral("SELECT rowid FROM links"));
    runTask(tables().insertOrReplace(*db, qm::LinksCompanion{.id = QStringLiteral("L1"), .title = QStringLiteral("New")}));
    RawSqlite raw(testDbPath());
    // With only id and title given, is_read goes from 1 to 0, version from 7 to 1 and is_deleted
    // from 1 to 0. deleted_at 99, created_by_device_id and created_at 1 stay as they were, since
    // the replacement does not reset them.
    EXPECT_EQ(raw.rows(QStringLiteral("SELECT title, is_read, version, is_deleted, deleted_at, created_by_device_id, created_at, rowid FROM links")),
              QStringList{QStringLiteral("New|0|1|0|99|dev|1|") + rowidBefore});
    // The tag assignment of L1 is still there, so replacing a link does not cost it its tags.
    EXPECT_EQ(raw.value(QStringLiteral("SELECT COUNT(*) FROM link_tags")), QStringLiteral("1"));
    // The update-only form reports whether a row was there.
    EXPECT_TRUE(runTask(tables().replace(*db, qm::LinksCompanion{.id = QStringLiteral("L1"), .title = QStringLiteral("Again")})));
    // An unknown id is an ordinary answer of false, not an error. An invalid row still throws,
    // even when its id exists.
    EXPECT_FALSE(runTask(tables().replace(*db, qm::LinksCompanion{.id = QStringLiteral("nope"), .title = QStringLiteral("X")})));
    EXPECT_THROW(runTask(tables().replace(*db, qm::LinksCompanion{.id = QStringLiteral("L1"), .title = QString()})),
                 qm::InvalidDataError);
}

TEST_F(QueryLayerTest, UpdateWritesPresentColumnsAndRunsNothingWithoutAny) {
    runTask(tables().insert(*db, link(QStringLiteral("A"))));
    // A column set to null counts as present and is written as NULL, unlike one that is left out.
    // The result is the number of rows changed.
    EXPECT_EQ(runTask(tables().update(*db, qm::LinksCompanion{.isRead = true, .syncedAt = Value<QDateTime>::null()},
                                        QStringLiteral("title = ?"), qm::sqlArgs(QStringLiteral("A")))),
              1);
    // The condition would be a syntax error if it reached SQLite, so getting 0 instead of an
    // exception proves that no statement was sent.
    EXPECT_EQ(runTask(tables().update(*db, qm::LinksCompanion{}, QStringLiteral("this is not SQL"))), 0);
    EXPECT_EQ(RawSqlite(testDbPath()).value(QStringLiteral("SELECT is_read FROM links")), QStringLiteral("1"));
}

TEST_F(QueryLayerTest, SqliteConstraintsStillApply) {
    // Boolean checks, and the unique (workspace_id, name) key also against a tombstone; NULL workspaces never collide.
    EXPECT_THROW(runTask(db->execute(QStringLiteral("INSERT INTO links (id, title, is_favorite, created_at, updated_at) "
                                                      "VALUES ('x', 't', 2, 1, 1)"))),
                 qm::SqlError);
    // This row is marked deleted but still stored, so it goes on holding the name "n" within
    // workspace "w".
    runTask(tables().insert(*db, qm::TagsCompanion{.workspaceId = QStringLiteral("w"), .name = QStringLiteral("n"), .isDeleted = true}));
    try {
        runTask(tables().insert(*db, qm::TagsCompanion{.workspaceId = QStringLiteral("w"), .name = QStringLiteral("n")}));
        FAIL() << "duplicate name accepted";
    } catch (const qm::SqlError& error) {
        // The extended code tells which constraint failed, where the primary code 19 says only
        // that one did: 19 + 8 * 256 = 2067.
        EXPECT_EQ(error.extendedCode(), 2067); // SQLITE_CONSTRAINT_UNIQUE
    }
    runTask(tables().insert(*db, qm::TagsCompanion::insert(QStringLiteral("n"))));
    runTask(tables().insert(*db, qm::TagsCompanion::insert(QStringLiteral("n"))));
    // The tombstone and the two tags without a workspace make three. SQLite treats NULLs in a
    // unique key as distinct from each other, so those two do not clash, and the refused row adds
    // nothing.
    EXPECT_EQ(count(QStringLiteral("tags")), 3);
}

// --- rows written as one staged statement -------------------------------------------------------------

namespace {
// A page of link writes as the full sync makes them: inserts of new rows, an upsert and replacements of
// existing ones, the same id twice, and a plain statement between two runs.
std::vector<qm::SqlStatement> pageOfWrites(qm::TableAccess& tables) {
    // Only builds the statements and runs none of them, so the same page can be made once for each
    // database. Their order is part of the test, because later entries touch rows that earlier
    // ones wrote.
    std::vector<qm::SqlStatement> page;
    const qm::TableDef& links = qm::LinksTable::definition();
    for (int i = 0; i < 4; ++i) {
        auto row = qm::LinksCompanion::insert(QStringLiteral("New Straße %1").arg(i));
        row.id = QStringLiteral("N%1").arg(i);
        // Rows 1 and 3 carry an explicit null instead of leaving the description out, so all four
        // rows present the same columns.
        row.description = i % 2 ? Value<QString>::null() : Value<QString>(QStringLiteral("ÄBC"));
        page.push_back(tables.upsertStatement(links, row.toColumns(), std::nullopt));
    }
    // This statement writes no row of its own and ends the first run. It sets a flag that the
    // replacements of E1 below leave out, so moving it past them could change the final row.
    page.push_back({QStringLiteral("UPDATE links SET is_favorite = 1 WHERE id = 'E1'"), {}});
    // E1 and E2 come from the seed, while N1 was inserted by the first run and must be visible to
    // the second. E1 appears twice, so one staged statement has to cope with a repeated id.
    for (const char* id : {"E1", "E2", "N1", "E1"}) {
        const qm::LinksCompanion row{.id = QString::fromLatin1(id),
                                     .title = QStringLiteral("Replaced МОСКВА ") + QLatin1String(id),
                                     .isRead = true};
        page.push_back(tables.replaceUpsertStatement(links, row.toColumns()));
    }
    return page;
}
} // namespace

// The same page goes to two databases that start alike. One runs it statement by statement and
// serves as the reference, the other runs the coalesced form, and the tables must match
// afterwards. Both use the same clock, so generated times do not differ.
TEST_F(QueryLayerTest, RowsSentAsOneStagedStatementEndAsTheRowStatementsLeaveThem) {
    auto seed = [](qm::AppDatabase& database) {
        runTask(database.execute(QStringLiteral(
            "INSERT INTO links (id, title, description, is_read, version, local_media_path, created_at, "
            "updated_at) VALUES ('E1', 'Old one', 'kept?', 0, 4, '/file', 1, 1), "
            "('E2', 'Old two', NULL, 1, 2, NULL, 1, 1)")));
    };
    // The second database needs a file of its own. The fixture knows nothing about it, so the test
    // opens it here and closes it at the end.
    qm::AppDatabase rowByRow([] { return testDbPath() + QStringLiteral(".rows"); }, clock);
    runTask(rowByRow.open());
    seed(rowByRow);
    seed(*db);
    QSet<QString> announced;
    QObject::connect(db.get(), &qm::Database::tablesUpdated,
                     [&announced](const QSet<QString>& tables) { announced.unite(tables); });

    runTask(rowByRow.runBatch(pageOfWrites(rowByRow.tables())));
    // Nine statements go in and three come out: four upserts as one, the plain UPDATE unchanged,
    // and four replacements as one.
    const std::vector<qm::SqlStatement> coalesced = tables().coalesceRows(pageOfWrites(tables()));
    runTask(db->runBatch(coalesced));

    // Two runs of rows around the plain statement, each sent as one statement.
    ASSERT_EQ(coalesced.size(), 3u);
    // The arguments of all four rows lie one after another in a single list, so a quarter of its
    // length is the width of one row. A width of 0 marks a statement that is not staged.
    EXPECT_EQ(coalesced[0].stagedColumns, int(coalesced[0].args.size() / 4));
    EXPECT_EQ(coalesced[1].stagedColumns, 0);
    EXPECT_GT(coalesced[2].stagedColumns, 0);
    const QString everything = QStringLiteral("SELECT * FROM links ORDER BY id");
    const QString searchCopy = QStringLiteral("SELECT link_id, title, description FROM link_search_text ORDER BY link_id");
    // E1, E2 and N0 to N3 make six. The repeated ids update rows and add none.
    EXPECT_EQ(runTask(db->select(everything)).rowCount(), 6u);
    EXPECT_EQ(qm::LinksTable::mapAll(runTask(db->select(everything))),
              qm::LinksTable::mapAll(runTask(rowByRow.select(everything))));
    // The text kept for searching is a second copy of title and description, and it has to follow
    // the staged writes as it follows single ones.
    const qm::SqlResult copy = runTask(db->select(searchCopy));
    const qm::SqlResult expectedCopy = runTask(rowByRow.select(searchCopy));
    ASSERT_EQ(copy.rowCount(), expectedCopy.rowCount());
    for (size_t i = 0; i < copy.rowCount(); ++i) {
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(copy.at(i, c), expectedCopy.at(i, c)) << i << "/" << c;
    }
    // The stored title has МОСКВА in capitals and the search term is in small letters, so a hit
    // shows that case is ignored beyond ASCII as well. The inner quotes make it a phrase: "москва
    // e2" needs both words side by side, which rules out the titles ending in E1 and N1.
    EXPECT_EQ(qm::readText(runTask(db->select(QStringLiteral("SELECT link_id FROM link_search_text WHERE docid IN "
                                                              "(SELECT rowid FROM link_search WHERE link_search "
                                                              "MATCH '\"москва e2\"')"))).scalar()),
              QStringLiteral("E2"));
    // The staging table is the connection's scratch space: empty afterwards, and announced to nobody.
    EXPECT_EQ(count(QStringLiteral("temp.") + qm::stagedRowsTable(coalesced[0].stagedColumns)), 0);
    // Without this check the loop below would also pass if nothing had been announced at all.
    EXPECT_TRUE(announced.contains(QStringLiteral("links")));
    for (const QString& table : announced)
        EXPECT_FALSE(table.startsWith(QStringLiteral("staged_rows_"))) << table.toStdString();
    runTask(rowByRow.close());
}

TEST_F(QueryLayerTest, AFailingStagedStatementWritesNoneOfItsRowsAndLeavesNothingStaged) {
    const qm::TableDef& links = qm::LinksTable::definition();
    std::vector<qm::SqlStatement> rows;
    for (int i = 0; i < 3; ++i) {
        auto row = qm::LinksCompanion::insert(QStringLiteral("T%1").arg(i));
        row.id = QStringLiteral("same-id"); // the second insert breaks the primary key
        rows.push_back(tables().insertStatement(links, row.toColumns(), qm::TableAccess::InsertMode::Plain));
    }
    const std::vector<qm::SqlStatement> staged = tables().coalesceRows(rows);
    // The test depends on the three inserts really becoming one statement. Sent singly, they would
    // not show what happens to the rows before the failing one.
    ASSERT_EQ(staged.size(), 1u);
    EXPECT_THROW(runTask(db->runBatch(staged)), qm::SqlError);
    // The result is zero and not one: the first row, which is valid taken by itself, is undone
    // together with the rest.
    EXPECT_EQ(count(QStringLiteral("links")), 0);

    // A later run of the same width sees only its own rows.
    std::vector<qm::SqlStatement> next;
    // These rows have the same columns as the failed ones and so the same staged width. Rows left
    // over from the failure would be written along with them and would break the primary key again
    // or raise the count.
    for (int i = 0; i < 2; ++i) {
        auto row = qm::LinksCompanion::insert(QStringLiteral("U%1").arg(i));
        row.id = QStringLiteral("U%1").arg(i);
        next.push_back(tables().insertStatement(links, row.toColumns(), qm::TableAccess::InsertMode::Plain));
    }
    runTask(db->runBatch(tables().coalesceRows(next)));
    EXPECT_EQ(count(QStringLiteral("links")), 2);
}

// replacementChanges compares the columns of a replacement with the stored values and tells
// whether writing it would alter the row. The last argument is the index of a column to ignore.
TEST(ReplacementChanges, ComparesWhatTheReplacementWouldStore) {
    const qm::TableDef& links = qm::LinksTable::definition();
    // The braces clear the flags. The source type and the processing state hold the column
    // defaults, because the replacement leaves them out and they must still compare as equal.
    qm::LinkEntry stored{};
    stored.id = QStringLiteral("L1");
    stored.userId = QStringLiteral("u");
    stored.title = QStringLiteral("Title");
    stored.sourceType = QStringLiteral("manual");
    stored.aiProcessingState = QStringLiteral("none");
    stored.version = 3;
    stored.createdAt = QDateTime::fromSecsSinceEpoch(100, Qt::UTC);
    stored.updatedAt = QDateTime::fromSecsSinceEpoch(200, Qt::UTC);
    stored.syncedAt = QDateTime::fromSecsSinceEpoch(300, Qt::UTC);
    // The replacement does not mention this column either. It has no default to return to, so the
    // stored path counts as unchanged.
    stored.localMediaPath = QStringLiteral("/kept");
    const int syncedAt = links.indexOf(QStringLiteral("synced_at"));
    auto same = [&] {
        // syncedAt is 900 against the stored 300, a difference that only the ignored index hides.
        // updatedAt is 200.4 seconds against 200 and compares as equal once the fraction is
        // dropped.
        return qm::LinksCompanion{.id = stored.id, .userId = stored.userId, .title = stored.title,
                                  .syncedAt = QDateTime::fromSecsSinceEpoch(900, Qt::UTC),
                                  .version = stored.version, .createdAt = stored.createdAt,
                                  .updatedAt = stored.updatedAt.addMSecs(400)}; // stored in whole seconds
    };
    // change edits a copy of the matching row, and changes is the answer expected after that edit.
    struct Case {
        const char* what;
        std::function<void(qm::LinksCompanion&)> change;
        bool changes;
    };
    const std::vector<Case> cases{
        {"nothing but the confirmation time", [](qm::LinksCompanion&) {}, false},
        {"a title", [](qm::LinksCompanion& r) { r.title = QStringLiteral("Other"); }, true},
        {"a NULL against a value", [](qm::LinksCompanion& r) { r.localMediaPath = Value<QString>::null(); }, true},
        {"an empty text against NULL", [](qm::LinksCompanion& r) { r.description = QString(); }, true},
        {"the same version", [](qm::LinksCompanion& r) { r.version = 3; }, false},
        {"a later update time", [](qm::LinksCompanion& r) { r.updatedAt = r.updatedAt.value().addSecs(1); }, true},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one edit from carrying over into the next.
        qm::LinksCompanion row = same();
        c.change(row);
        EXPECT_EQ(qm::TableAccess::replacementChanges(links, row.toColumns(), stored.toValues(), syncedAt), c.changes)
            << c.what;
    }
    // An absent column with a default goes back to it: a stored read mark would be cleared.
    stored.isRead = true;
    EXPECT_TRUE(qm::TableAccess::replacementChanges(links, same().toColumns(), stored.toValues(), syncedAt));
    // The confirmation time counts unless it is the ignored column.
    stored.isRead = false;
    // The read mark is back at its default, so the times 900 and 300 are the one difference left,
    // and without an ignored column it counts.
    EXPECT_TRUE(qm::TableAccess::replacementChanges(links, same().toColumns(), stored.toValues()));
}

// --- reading rows -------------------------------------------------------------------------------------

TEST_F(QueryLayerTest, RowsReadDateTimesBooleansPrefixesAndMissingColumns) {
    runTask(db->execute(QStringLiteral("INSERT INTO tags (id, name, is_deleted, created_at, updated_at) VALUES ('T', 'n', 0, 1700000000, NULL)")));
    runTask(db->execute(QStringLiteral("INSERT INTO link_tags (link_id, tag_id) VALUES ('L', 'T')")));
    // The plain id column holds "wrong" as a decoy: reading the row with the prefix "tags" must
    // take "tags.id" instead. updated_at is left out of the list on purpose, and is_deleted is
    // given as 2.
    const qm::SqlResult joined = runTask(db->select(QStringLiteral(
        "SELECT 'wrong' AS id, tags.id AS \"tags.id\", tags.user_id AS \"tags.user_id\", tags.workspace_id AS \"tags.workspace_id\","
        " tags.name AS \"tags.name\", 2 AS \"tags.is_deleted\", tags.version AS \"tags.version\", tags.created_at AS \"tags.created_at\""
        " FROM tags JOIN link_tags ON link_tags.tag_id = tags.id")));
    const qm::Tag tag = qm::TagsTable::map(joined, 0, QStringLiteral("tags"));
    EXPECT_EQ(tag.id, QStringLiteral("T"));
    EXPECT_TRUE(tag.isDeleted); // any non-zero number reads true
    EXPECT_EQ(tag.updatedAt, std::nullopt); // nullable column missing from the result reads null
    EXPECT_EQ(tag.createdAt, QDateTime::fromSecsSinceEpoch(1700000000, Qt::LocalTime));
    // Equality between QDateTime values ignores the time spec, so local time has to be checked
    // separately.
    EXPECT_EQ(tag.createdAt.timeSpec(), Qt::LocalTime);
    // A required column missing from the result fails the read.
    const qm::SqlResult partial = runTask(db->select(QStringLiteral("SELECT id, name FROM tags")));
    // The result has only id and name. Filling the other required columns with made-up values
    // would hide a faulty query, so the read throws.
    EXPECT_THROW(qm::TagsTable::mapAll(partial), qm::DatabaseError);
    // Equal rows hash alike; one differing field breaks equality.
    const auto a = runTask(qm::TableAccess::select<qm::TagsTable>(*db, QStringLiteral("SELECT * FROM tags")));
    const auto b = runTask(qm::TableAccess::select<qm::TagsTable>(*db, QStringLiteral("SELECT * FROM tags")));
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a.front()), qHash(b.front()));
    qm::Tag changed = a.front();
    changed.updatedAt = QDateTime::currentDateTime();
    EXPECT_NE(changed, a.front());
    // The extra parentheses keep the macro from taking the comma inside the braces as the end of
    // its first argument.
    EXPECT_EQ((qm::LinkTag{QStringLiteral("L"), QStringLiteral("T")}).toString(), QStringLiteral("LinkTag(linkId: L, tagId: T)"));
}

TEST_F(QueryLayerTest, DateTimesDropTheirMillisecondsAndSingleReadsFailOverSeveralRows) {
    // This time is given by the caller and does not come from the clock, so it checks that the
    // fraction is dropped for supplied values too.
    const QDateTime withMs(QDate(2026, 3, 1), QTime(12, 0, 0, 750), Qt::LocalTime);
    auto row = link(QStringLiteral("A"));
    row.readAt = withMs;
    runTask(tables().insert(*db, row));
    runTask(tables().insert(*db, link(QStringLiteral("B"))));
    const auto rows = runTask(qm::TableAccess::select<qm::LinksTable>(*db, QStringLiteral("SELECT * FROM links WHERE title = 'A'")));
    EXPECT_EQ(rows.front().readAt, QDateTime(QDate(2026, 3, 1), QTime(12, 0, 0), Qt::LocalTime));
    try {
        runTask(qm::TableAccess::selectSingle<qm::LinksTable>(*db, QStringLiteral("SELECT * FROM links")));
        FAIL() << "a single read returned one of two rows";
    } catch (const qm::ProgrammingError&) {
        // Handlers are tried in the order they are written, so this one stands first: a broader
        // handler ahead of it could catch the same error.
        FAIL() << "two stored rows are a fault of the data, not of the caller";
    } catch (const qm::DatabaseError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("got 2"))) << error.what();
    }
}

// --- transactions ---------------------------------------------------------------------------------------

TEST_F(QueryLayerTest, NestedTransactionRollsBackAloneAndAFailingBodyRollsBackEverything) {
    // The outer body catches the inner failure itself, so it ends normally and commits its own
    // row.
    runTask(db->transaction([&](qm::QueryExecutor& tx) -> QCoro::Task<void> {
        co_await tables().insert(tx, link(QStringLiteral("outer")));
        try {
            // The nested transaction is started on tx. Work sent through db waits for the open
            // transaction to end, so awaiting it in here would never finish.
            co_await tx.transaction([&](qm::QueryExecutor& inner) -> QCoro::Task<void> {
                co_await tables().insert(inner, link(QStringLiteral("inner")));
                throw std::runtime_error("inner fails");
            });
        } catch (const std::runtime_error&) {
        }
    }));
    // RawSqlite is a separate connection, so what it reads has been committed.
    EXPECT_EQ(RawSqlite(testDbPath()).rows(QStringLiteral("SELECT title FROM links")), QStringList{QStringLiteral("outer")});
    // The first insert is valid, but the second statement names a table that does not exist. Its
    // error leaves the body, undoes the insert and reaches the caller with its type unchanged.
    EXPECT_THROW(runTask(db->transaction([&](qm::QueryExecutor& tx) -> QCoro::Task<void> {
                     co_await tables().insert(tx, link(QStringLiteral("lost")));
                     co_await tx.execute(QStringLiteral("INSERT INTO nowhere VALUES (1)"));
                 })),
                 qm::SqlError);
    EXPECT_EQ(count(QStringLiteral("links")), 1);
    // A value comes back from the body.
    const qint64 n = runTask(db->transaction([&](qm::QueryExecutor& tx) -> QCoro::Task<qint64> {
        const qm::SqlResult r = co_await tx.select(QStringLiteral("SELECT COUNT(*) FROM links"));
        co_return std::get<qint64>(r.scalar());
    }));
    EXPECT_EQ(n, 1);
}

// The order of the entries is the proof: a read that slipped between the two inserts would come
// before "tx 2" and report fewer than two rows.
TEST_F(QueryLayerTest, StatementsOutsideATransactionWaitForItsEnd) {
    QStringList order;
    auto writer = [&]() -> QCoro::Task<void> {
        co_await db->transaction([&](qm::QueryExecutor& tx) -> QCoro::Task<void> {
            co_await tables().insert(tx, link(QStringLiteral("in tx 1")));
            order << QStringLiteral("tx 1");
            co_await tables().insert(tx, link(QStringLiteral("in tx 2")));
            order << QStringLiteral("tx 2");
        });
    };
    auto reader = [&]() -> QCoro::Task<void> {
        const qm::SqlResult r = co_await db->select(QStringLiteral("SELECT COUNT(*) FROM links"));
        order << QStringLiteral("read ") + qm::readText(r.scalar());
    };
    runTask([](auto w, auto r) -> QCoro::Task<void> {
        // Both tasks are started before either is awaited, and a QCoro task runs at once up to its
        // first suspension. The transaction is therefore asked for first, and the read arrives
        // while it is under way.
        auto first = w();
        auto second = r();
        co_await first;
        co_await second;
    }(writer, reader));
    EXPECT_EQ(order, (QStringList{QStringLiteral("tx 1"), QStringLiteral("tx 2"), QStringLiteral("read 2")}));
}

// --- watched queries --------------------------------------------------------------------------------------

namespace {

// Lets every queued statement and notification run, by a round trip through the connection.
void settle(qm::Database& db) {
    // Used before checking that a run count has not risen, where there is no signal to wait for.
    // Several trips are made because a rerun needs a query of its own after the write that caused
    // it.
    for (int i = 0; i < 3; ++i)
        runTask(db.select(QStringLiteral("SELECT 1")));
}
} // namespace

TEST_F(QueryLayerTest, WatchEmitsAfterCommitOncePerTransactionAndNeverAfterRollback) {
    auto watch = qm::TableAccess::watch<qm::LinksTable>(*db, QStringLiteral("SELECT * FROM links ORDER BY created_at"));
    // The first run needs no write: it delivers the current content, here an empty list.
    waitForRuns(*watch, 1);
    ASSERT_EQ(watch->runCount(), 1);
    EXPECT_TRUE(watch->value()->empty());

    runTask(db->transaction([&](qm::QueryExecutor& tx) -> QCoro::Task<void> {
        for (int i = 0; i < 3; ++i)
            co_await tables().insert(tx, link(QStringLiteral("in tx %1").arg(i)));
        for (int i = 0; i < 3; ++i) // round trips: nothing is announced while the transaction is open
            co_await tx.select(QStringLiteral("SELECT 1"));
        EXPECT_EQ(watch->runCount(), 1);
    }));
    // Three inserts give one more run, from 1 to 2. Settling after the wait gives a surplus run
    // the time to show up before the count is checked.
    waitForRuns(*watch, 2);
    settle(*db);
    EXPECT_EQ(watch->runCount(), 2);
    EXPECT_EQ(watch->value()->size(), 3u);

    // An exception thrown by the body comes out with its own type and is not turned into a
    // database error.
    EXPECT_THROW(runTask(db->transaction([&](qm::QueryExecutor& tx) -> QCoro::Task<void> {
                     co_await tables().insert(tx, link(QStringLiteral("rolled back")));
                     throw std::runtime_error("abort");
                 })),
                 std::runtime_error);
    runTask(tables().insert(*db, qm::TagsCompanion::insert(QStringLiteral("other table"))));
    // The duplicate id makes this insert fail, and a failed statement changes nothing that would
    // have to be announced.
    EXPECT_THROW(runTask(tables().insert(*db, qm::LinksCompanion{.id = watch->value()->front().id, .title = QStringLiteral("dup")})),
                 qm::SqlError);
    settle(*db);
    // Still 2 after a rollback, a write to a table the query does not read, and a failed insert.
    EXPECT_EQ(watch->runCount(), 2);

    // A plain statement outside a transaction, including an unconditional DELETE, announces itself.
    runTask(db->execute(QStringLiteral("DELETE FROM links")));
    // SQLite can carry out a DELETE without a condition by clearing the table at once, without
    // calling its update hook for single rows, so this form is worth a test of its own.
    waitForRuns(*watch, 3);
    EXPECT_TRUE(watch->value()->empty());
}

TEST_F(QueryLayerTest, DropsTakeEffectAndLaterUnconditionalDeletesStillAnnounceThemselves) {
    auto watch = qm::TableAccess::watch<qm::LinksTable>(*db, QStringLiteral("SELECT * FROM links"));
    waitForRuns(*watch, 1);
    runTask(tables().insert(*db, link(QStringLiteral("a"))));
    waitForRuns(*watch, 2);
    // One table and one view in the main schema and the same in the temporary one, each table
    // before the view that reads it.
    const QString schema[] = {
        QStringLiteral("CREATE TABLE scratch (x)"),
        QStringLiteral("CREATE VIEW scratch_view AS SELECT x FROM scratch"),
        QStringLiteral("CREATE TEMP TABLE temp_scratch (x)"),
        QStringLiteral("CREATE TEMP VIEW temp_view AS SELECT x FROM temp_scratch"),
    };
    for (const QString& sql : schema)
        runTask(db->execute(sql));
    // dropped and drops go together by index: entry i names the object that statement i removes.
    const QString dropped[] = {QStringLiteral("scratch_view"), QStringLiteral("temp_view"),
                               QStringLiteral("temp_scratch"), QStringLiteral("scratch")};
    const QString drops[] = {QStringLiteral("DROP VIEW scratch_view"), QStringLiteral("DROP VIEW temp_view"),
                             QStringLiteral("DROP TABLE temp_scratch"), QStringLiteral("DROP TABLE scratch")};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(drops[i].toStdString());
        runTask(db->execute(drops[i]));
        // Each name is looked up in both schema tables, because a drop could be accepted without
        // error and still leave its object in place.
        const auto left = runTask(
            db->select(QStringLiteral("SELECT COUNT(*) FROM (SELECT name FROM sqlite_master UNION ALL "
                                      "SELECT name FROM sqlite_temp_master) WHERE name = ?"),
                       qm::sqlArgs(dropped[i])));
        EXPECT_EQ(std::get<qint64>(left.scalar()), 0);
    }
    // The drops' own permission does not carry over to the next DELETE.
    runTask(db->execute(QStringLiteral("DELETE FROM links")));
    // The initial run, the insert and this DELETE make three. The inserted row stayed until now,
    // so an empty result can come only from the DELETE.
    waitForRuns(*watch, 3);
    EXPECT_TRUE(watch->value()->empty());
}

TEST_F(QueryLayerTest, AWatchKeepsFollowingWritesAfterAListenerThrew) {
    // This test replaces the fixture's silent writer with one that keeps the lines, because the
    // logged failure is part of what it checks.
    QStringList logged;
    qm::AppLogger::setConsoleWriter([&](const QString& line) { logged << line; });
    auto watch = qm::TableAccess::watch<qm::LinksTable>(*db, QStringLiteral("SELECT * FROM links"));
    QSignalSpy runs(watch.get(), &qm::WatchedQuery::changed); // connected first: it hears every run
    // This listener throws on every run, so the second run has to get through both the earlier
    // failure and a new one.
    QObject::connect(watch.get(), &qm::WatchedQuery::changed, watch.get(),
                     [] { throw std::runtime_error("listener failed"); });
    ASSERT_TRUE(runs.wait(10000));
    runTask(tables().insert(*db, link(QStringLiteral("after the failure"))));
    // The second run may already have arrived while the insert was awaited. Waiting then would be
    // for a third run that never comes, so the count is looked at first.
    ASSERT_TRUE(runs.size() == 2 || runs.wait(10000)) << "the watch stopped after its listener threw";
    EXPECT_EQ(watch->value()->size(), 1u);
    // A listener that throws must not leave the watch marked as still refreshing.
    EXPECT_FALSE(watch->isRefreshing());
    // The exception is not swallowed silently: its text has to appear in the log.
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const QString& line) {
        return line.contains(QStringLiteral("listener failed"));
    })) << logged.join(QLatin1Char('\n')).toStdString();
}

TEST_F(QueryLayerTest, DeletingAWorkspaceWakesMemberWatchers) {
    auto members = qm::TableAccess::watch<qm::TeamMembersTable>(*db, QStringLiteral("SELECT * FROM team_members"));
    waitForRuns(*members, 1);
    // Only the workspace is created and no member row, so a later run of the member watch cannot
    // come from a deleted member.
    runTask(tables().insert(*db, qm::WorkspacesCompanion{.id = QStringLiteral("team"), .kind = QStringLiteral("team"),
                                                           .ownerId = QStringLiteral("u")}));
    settle(*db);
    EXPECT_EQ(members->runCount(), 1); // an insert into workspaces is not a member change
    runTask(db->execute(QStringLiteral("DELETE FROM workspaces WHERE id = 'team'")));
    // Deleting the workspace alone wakes the watch on team_members, even though that table had no
    // rows to lose.
    waitForRuns(*members, 2);
    EXPECT_EQ(members->runCount(), 2);
}

TEST_F(QueryLayerTest, EventLoopKeepsTurningDuringALongStatement) {
    int ticks = 0;
    QTimer timer;
    // The timer can fire only while the event loop turns, so the ticks measure whether the loop
    // was free during the statement.
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(2);
    // Counting three million generated rows keeps SQLite busy for a while without needing any
    // stored data.
    const qm::SqlResult result = runTask(db->select(QStringLiteral(
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3000000) SELECT COUNT(*) FROM c")));
    EXPECT_EQ(std::get<qint64>(result.scalar()), 3000000);
    // Five ticks at 2 ms need only about 10 ms of turning, a low bar that leaves room for a fast
    // machine. A loop blocked for the whole statement would not get there.
    EXPECT_GE(ticks, 5);
}
