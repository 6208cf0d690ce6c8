// The home list with 50,000 links of 5 tags each: from a one-row commit to the re-emitted list mapped
// into entities with tags (and their link counts) and extracted URLs, phase by phase; and a search over
// titles and descriptions. The baseline is the same list read with plain sqlite3 calls in the same run.
#include "support/run_task.h"

#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "data/database/app_database.h"
#include "data/database/connection/transaction.h"
#include "data/database/daos/links_dao.h"
#include "data/database/tables/tags_table.h"
#include "data/mappers/link_mapper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>

namespace {

// Ids count from 0, so the recursive queries in seed stop at kLinks - 1: the last link is
// link-049999 and the table gets 50,000 rows.
constexpr int kLinks = 50000;
constexpr int kTagsPerLink = 5;
constexpr int kTags = 1000;

const QString kGuest = QString::fromLatin1(qm::AppDatabase::kGuestUserId);

// Set in main before the database opens, because the path callback given to AppDatabase reads it.
// The raw baseline opens the same file through it.
QString g_path;
// Not an owner: main holds the database in a unique_ptr, sets this after seeding and clears it
// before closing. The benchmark functions take just a State, so they reach the database this way.
qm::AppDatabase* g_db = nullptr;

qm::LinkListFilter homeList() {
    return {kGuest, kGuest, true};
}

// Fills the tables inside SQLite with recursive counters instead of binding rows from C++, in one
// transaction. Links and tags go in before link_tags and extracted_urls, whose rows name their
// ids.
QCoro::Task<void> seed(qm::AppDatabase& db) {
    co_await db.transaction([](qm::QueryExecutor& tx) -> QCoro::Task<void> {
        // QString::arg fills the lowest-numbered marker left and also reads the printf formats as
        // markers: %06d and %064x count as number 6, %04d as number 4. They reach SQLite intact
        // because the chained calls use up just %1 and %2; one more .arg on this text would
        // overwrite them.
        co_await tx.execute(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO links (id, user_id, workspace_id, url, title, description, "
                           "content_summary, created_at, updated_at, "
                           "content_hash, ai_processing_state) "
                           "SELECT printf('link-%06d', i), '%2', '%2', 'https://example.com/articles/' || i, "
                           "'Title of link ' || i || ' about topic ' || (i % 97), "
                           "'A description of moderate length for link number ' || i || ' with some words to "
                           "search through', "
                           "'Summary ' || i, 1700000000 + i, 1700000000 + i, printf('%064x', i * 7919), "
                           "'completed' FROM n")
                .arg(kLinks - 1)
                .arg(kGuest));
        co_await tx.execute(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO tags (id, user_id, workspace_id, name, created_at) "
                           "SELECT printf('tag-%04d', i), '%2', '%2', 'tag ' || i, 1700000000 FROM n")
                .arg(kTags - 1)
                .arg(kGuest));
        // The cross join with k gives each link five consecutive tags: link 3 gets tags 15 to 19,
        // and link 200 wraps round to tags 0 to 4. The 250,000 pairs spread evenly, so each of the
        // 1,000 tags ends up with 250 links.
        co_await tx.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
                                           "WHERE i < %1), k(j) AS (VALUES (0), (1), (2), (3), (4)) "
                                           "INSERT INTO link_tags (link_id, tag_id) SELECT "
                                           "printf('link-%06d', i), printf('tag-%04d', (i * 5 + j) % %2) "
                                           "FROM n, k")
                                .arg(kLinks - 1)
                                .arg(kTags));
        // Counting in steps of two gives a URL to the links with an even number: 0, 2, up to
        // 49998, which is 25,000 rows. The other links exercise the case without URLs.
        co_await tx.execute(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 2 FROM n WHERE i < %1) "
                           "INSERT INTO extracted_urls (id, link_id, url, url_type, created_at) "
                           "SELECT printf('url-%06d', i), printf('link-%06d', i), 'https://found.example/' "
                           "|| i, 'url', 1700000000 FROM n")
                .arg(kLinks - 2));
    });
}

// Running totals: mapList adds to them on each call, and the benchmark divides by its iterations
// at the end. One object must therefore serve one benchmark run.
struct Phases {
    double tagsMs = 0;
    double urlsMs = 0;
    double mapMs = 0;
};

// Returns the time since the last start and restarts the timer, so consecutive calls measure
// adjacent phases. The timer must have been started before the first call.
double elapsedMs(QElapsedTimer& timer) {
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    return ms;
}

// What the link repository does with every emitted list: tags with their link counts (most used first),
// extracted URLs, entities.
QCoro::Task<QList<qm::LinkEntity>> mapList(qm::AppDatabase& db, std::vector<qm::LinkEntry> rows,
                                           Phases& phases) {
    // Started before the ids are collected, so that copying counts towards tagsMs. The rows are a
    // by-value parameter because the coroutine suspends at its queries and needs them afterwards;
    // db and phases are references that the caller must keep alive until the task ends.
    QElapsedTimer timer;
    timer.start();
    QStringList ids;
    ids.reserve(qsizetype(rows.size()));
    for (const auto& row : rows)
        ids << row.id;

    // Counts over the whole link_tags table, whatever the number of rows passed in, so a page of
    // 100 links pays as much for this step as the full list. A tag without links has no row here,
    // and value() then yields 0.
    QHash<QString, int> linkCounts;
    const qm::SqlResult counts =
        co_await db.select(QStringLiteral("SELECT tag_id, COUNT(tag_id) FROM link_tags GROUP BY tag_id"));
    for (size_t i = 0; i < counts.rowCount(); ++i)
        linkCounts.insert(qm::readText(counts.at(i, 0)), int(qm::readInteger(counts.at(i, 1))));
    QHash<QString, QList<qm::TagEntity>> tagsByLink;
    // Chunks keep the number of bound parameters per statement within a limit. mid() returns a
    // shorter last chunk when fewer ids remain, and an empty id list skips the loop, so no
    // statement with an empty IN list is built.
    for (qsizetype start = 0; start < ids.size(); start += qm::LinksDao::kIdChunkSize) {
        const QStringList chunk = ids.mid(start, qm::LinksDao::kIdChunkSize);
        qm::SqlArgs args(chunk.begin(), chunk.end());
        // Starts with one mark and adds one for each further id, which keeps the number of marks
        // equal to the number of arguments: three ids give "?, ?, ?".
        QString marks = QStringLiteral("?");
        for (qsizetype i = 1; i < chunk.size(); ++i)
            marks += QStringLiteral(", ?");
        const qm::SqlResult result = co_await db.select(
            QStringLiteral(
                "SELECT link_tags.link_id AS tagged_link_id, tags.* FROM tags INNER JOIN link_tags ON "
                "link_tags.tag_id = tags.id WHERE link_tags.link_id IN (") +
                marks + QLatin1Char(')'),
            std::move(args));
        // Tag i is paired with result row i below to find its link, so this relies on mapAll
        // returning one tag per row in row order. The link id has its own alias because it is not
        // a column of tags.
        const std::vector<qm::Tag> tags = qm::TagsTable::mapAll(result);
        const int linkColumn = result.columnIndex(QStringLiteral("tagged_link_id"));
        // A tag entity is built for each pair of link and tag, not once per tag: a tag on 250
        // links of the list is built 250 times.
        for (size_t i = 0; i < tags.size(); ++i) {
            const qm::Tag& tag = tags[i];
            tagsByLink[qm::readText(result.at(i, linkColumn))].append(
                qm::TagEntity({.id = tag.id,
                               .userId = tag.userId,
                               .name = tag.name,
                               .createdAt = tag.createdAt,
                               .workspaceId = tag.workspaceId,
                               .linkCount = linkCounts.value(tag.id)}));
        }
    }
    phases.tagsMs += elapsedMs(timer);

    const auto urls = co_await db.linksDao().extractedUrlsByLinkIds(ids);
    phases.urlsMs += elapsedMs(timer);

    QList<qm::LinkEntity> links;
    links.reserve(qsizetype(rows.size()));
    for (const auto& row : rows) {
        // Links without tags, such as the rows the benchmarks insert, get an empty list. Sorting
        // detaches this list from the one in the hash, so the elements are copied here.
        QList<qm::TagEntity> tags = tagsByLink.value(row.id);
        // The comparison must stay strict, since >= would break the ordering std::stable_sort
        // requires. Equal counts keep the order of the query; with the seeded data every tag has
        // 250 links, so the sort meets nothing but ties.
        std::stable_sort(tags.begin(), tags.end(), [](const qm::TagEntity& a, const qm::TagEntity& b) {
            return a.linkCount() > b.linkCount();
        });
        QList<qm::ExtractedUrlEntity> found;
        for (const auto& url : urls.value(row.id))
            found.append(qm::LinkMapper::toEntity(url));
        links.append(
            qm::LinkMapper::toEntity(row, {.tags = std::move(tags), .extractedUrls = std::move(found)}));
    }
    phases.mapMs += elapsedMs(timer);
    co_return links;
}

// Runs an event loop until the watch has completed at least the given number of runs. The count is
// checked first, because a run that has already finished would send no further signal to end the
// loop.
void waitForChange(qm::WatchedQuery& watch, int runs) {
    if (watch.runCount() >= runs)
        return;
    QEventLoop loop;
    // The count is checked again on each signal, so an emission from an earlier run does not end
    // the wait. With the loop as context object, the connection goes away when the function
    // returns, before the captured references dangle.
    QObject::connect(&watch, &qm::WatchedQuery::changed, &loop, [&] {
        if (watch.runCount() >= runs)
            loop.quit();
    });
    loop.exec();
}

void BM_HomeListFromCommitToMappedList(benchmark::State& state) {
    qm::AppDatabase& db = *g_db;
    auto watch = db.linksDao().watchAllLinksInWorkspace(homeList());
    // The first run of the query happens outside the measured loop, so the iterations time re-runs
    // after a commit.
    waitForChange(*watch, 1);
    Phases phases;
    double commitMs = 0;
    double requeryMs = 0;
    qsizetype mapped = 0;
    int n = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        qm::LinksCompanion row = qm::LinksCompanion::insert(QStringLiteral("new %1").arg(++n));
        // Puts the row in the scope of the watched list. The rows stay in the shared file, so
        // benchmarks that run later read a slightly longer list.
        row.workspaceId = kGuest;
        qmtest::runTask(db.linksDao().insertLink(row));
        commitMs += elapsedMs(timer);
        waitForChange(*watch, watch->runCount() + 1);
        requeryMs += elapsedMs(timer);
        mapped = qmtest::runTask(mapList(db, *watch->value(), phases)).size();
    }
    // The totals become means per iteration, while the number of links is that of the last
    // iteration.
    const double iterations = double(state.iterations());
    state.counters["links"] = double(mapped);
    state.counters["commit_ms"] = commitMs / iterations;
    state.counters["requery_ms"] = requeryMs / iterations;
    state.counters["tags_ms"] = phases.tagsMs / iterations;
    state.counters["urls_ms"] = phases.urlsMs / iterations;
    state.counters["map_ms"] = phases.mapMs / iterations;
}
BENCHMARK(BM_HomeListFromCommitToMappedList)->Unit(benchmark::kMillisecond)->Iterations(10);

// What a windowed list would cost: the newest 100 rows of the same scope, mapped the same way.
void BM_FirstHundredFromCommitToMappedList(benchmark::State& state) {
    qm::AppDatabase& db = *g_db;
    Phases phases;
    int n = 0;
    // The insert and the page query count towards the iteration time but have no counter of their
    // own; the three counters cover mapList alone.
    for (auto _ : state) {
        qm::LinksCompanion row = qm::LinksCompanion::insert(QStringLiteral("page %1").arg(++n));
        row.workspaceId = kGuest;
        qmtest::runTask(db.linksDao().insertLink(row));
        auto page = qmtest::runTask(qm::TableAccess::select<qm::LinksTable>(
            db,
            QStringLiteral(
                "SELECT * FROM links WHERE (workspace_id = ? OR ((workspace_id IS NULL OR workspace_id = ?) "
                "AND user_id = ?)) AND is_deleted = 0 ORDER BY created_at DESC LIMIT 100"),
            qm::sqlArgs(kGuest, kGuest, kGuest)));
        benchmark::DoNotOptimize(qmtest::runTask(mapList(db, std::move(page), phases)));
    }
    const double iterations = double(state.iterations());
    state.counters["tags_ms"] = phases.tagsMs / iterations;
    state.counters["urls_ms"] = phases.urlsMs / iterations;
    state.counters["map_ms"] = phases.mapMs / iterations;
}
BENCHMARK(BM_FirstHundredFromCommitToMappedList)->Unit(benchmark::kMillisecond)->Iterations(20);

// The tags of the whole list in one statement that repeats the list's condition instead of 125 bound
// chunks of ids.
void BM_TagsOfTheWholeListInOneStatement(benchmark::State& state) {
    qm::AppDatabase& db = *g_db;
    size_t rows = 0;
    for (auto _ : state) {
        const qm::SqlResult result = qmtest::runTask(db.select(
            QStringLiteral(
                "SELECT link_tags.link_id AS tagged_link_id, tags.* FROM link_tags INNER JOIN tags ON "
                "link_tags.tag_id = tags.id WHERE link_tags.link_id IN (SELECT id FROM links WHERE "
                "(workspace_id = ? OR ((workspace_id IS NULL OR workspace_id = ?) AND user_id = ?)) AND "
                "is_deleted = 0)"),
            qm::sqlArgs(kGuest, kGuest, kGuest)));
        rows = qm::TagsTable::mapAll(result).size();
    }
    // Expected to be 250,000, five for each seeded link: the rows inserted by the other benchmarks
    // carry no tags.
    state.counters["tag_rows"] = double(rows);
}
BENCHMARK(BM_TagsOfTheWholeListInOneStatement)->Unit(benchmark::kMillisecond)->Iterations(5);

// The rows of the same list read with plain sqlite3 calls, every column converted to a Qt value.
void BM_BaselineRawHomeListRows(benchmark::State& state) {
    // A separate read-only connection to the file that AppDatabase still has open.
    sqlite3* raw = nullptr;
    sqlite3_open_v2(g_path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // The numbered parameter ?1 appears three times, so a single bind fills all three places.
    const char* sql =
        "SELECT * FROM links WHERE (workspace_id = ?1 OR ((workspace_id IS NULL OR workspace_id = ?1) "
        "AND user_id = ?1)) AND is_deleted = 0 ORDER BY created_at DESC";
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(raw, sql, -1, &stmt, nullptr);
    // SQLITE_STATIC tells SQLite not to copy the text, so these bytes must outlive the stepping;
    // hence they are made once, outside the loop.
    const QByteArray guest = kGuest.toUtf8();
    qint64 rows = 0;
    for (auto _ : state) {
        sqlite3_bind_text(stmt, 1, guest.constData(), int(guest.size()), SQLITE_STATIC);
        rows = 0;
        std::vector<QVariant> cells;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const int columns = sqlite3_column_count(stmt);
            for (int c = 0; c < columns; ++c) {
                // The type is read before the value and decides the getter, so SQLite converts
                // nothing. A NULL, or another type such as a real, becomes an invalid QVariant.
                if (sqlite3_column_type(stmt, c) == SQLITE_INTEGER)
                    cells.emplace_back(qint64(sqlite3_column_int64(stmt, c)));
                else if (sqlite3_column_type(stmt, c) == SQLITE_TEXT)
                    cells.emplace_back(
                        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                          sqlite3_column_bytes(stmt, c)));
                else
                    cells.emplace_back();
            }
            ++rows;
        }
        // The statement must be reset before the next iteration binds again, as SQLite refuses to
        // bind to a statement that is still being stepped.
        sqlite3_reset(stmt);
        benchmark::DoNotOptimize(cells);
    }
    // The statement goes first: sqlite3_close refuses to close a connection that still has
    // statements.
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
    state.counters["links"] = double(rows);
}
BENCHMARK(BM_BaselineRawHomeListRows)->Unit(benchmark::kMillisecond)->Iterations(10);

// Each iteration creates a new watch and waits for its first run, so the measured time includes
// setting up the watch as well as the search.
void searchTo(benchmark::State& state, const QString& query) {
    qm::AppDatabase& db = *g_db;
    size_t found = 0;
    for (auto _ : state) {
        auto watch = db.linksDao().searchLinksInWorkspace(query, homeList());
        waitForChange(*watch, 1);
        found = watch->value()->size();
    }
    state.counters["found"] = double(found);
}

void BM_SearchTitlesAndDescriptionsSomeHits(benchmark::State& state) {
    // Topics are i % 97, so 516 seeded titles contain this text: links 42, 139, 236 and so on up
    // to 49997.
    searchTo(state, QStringLiteral("topic 42"));
}
BENCHMARK(BM_SearchTitlesAndDescriptionsSomeHits)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SearchTitlesAndDescriptionsNoHit(benchmark::State& state) {
    // The percent sign is a LIKE wildcard, but the result does not hinge on how it is treated: no
    // seeded title or description contains "off".
    searchTo(state, QStringLiteral("50% off"));
}
BENCHMARK(BM_SearchTitlesAndDescriptionsNoHit)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SearchTitlesAndDescriptionsManyHits(benchmark::State& state) {
    // The phrase stands in each of the 50,000 seeded descriptions, so this is the search with the
    // largest result.
    searchTo(state, QStringLiteral("words to search"));
}
BENCHMARK(BM_SearchTitlesAndDescriptionsManyHits)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qm::AppLogger::setConsoleWriter([](const QString&) {});
    // Declared before the database, so it is destroyed after it and the file is not removed while
    // still open.
    QTemporaryDir dir;
    g_path = dir.path() + QStringLiteral("/links.db");
    auto db = std::make_unique<qm::AppDatabase>([] { return g_path; }, qm::Clock::system());
    qmtest::runTask(db->open());
    qmtest::runTask(seed(*db));
    // Set after seeding, so the benchmarks find a filled database and the seeding is not measured.
    g_db = db.get();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_db = nullptr;
    qmtest::runTask(db->close());
    return 0;
}
