// Throughput of the database layer against raw SQLite in the same run, the latency of a watched query,
// and the cost of opening and upgrading an old file. Ratios matter; absolute times drift between machines.
#include "support/run_task.h"
#include "schema_fixtures.h"

#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "data/database/app_database.h"
#include "data/database/connection/transaction.h"
#include "data/database/connection/watched_query.h"
#include "data/database/tables/links_table.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

namespace {

// Points to a local of main, which outlives the benchmark runs.
QTemporaryDir* g_dir = nullptr;

// Returns a path in the temporary directory with nothing left of an earlier database of that name.
// The -wal and -shm files must go too, as SQLite would otherwise find an old log beside a new
// file. The earlier database must be closed by then.
QString freshPath(const QString& name) {
    const QString path = g_dir->path() + QLatin1Char('/') + name;
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
    return path;
}

std::unique_ptr<qm::AppDatabase> openDb(const QString& path) {
    // The path is captured by value, because the callback is kept by the database and may run
    // after the reference parameter is gone.
    auto db = std::make_unique<qm::AppDatabase>([path] { return path; }, qm::Clock::system());
    qmtest::runTask(db->open());
    return db;
}

// Waits for the close to finish before destroying the object, and leaves the caller's pointer
// null.
void closeDb(std::unique_ptr<qm::AppDatabase>& db) {
    qmtest::runTask(db->close());
    db.reset();
}

// Builds the same rows for the layer and for raw SQLite. The ids derive from the index and are
// distinct within a batch: 42 ends in 000000000042.
std::vector<qm::LinksCompanion> sampleLinks(int count) {
    std::vector<qm::LinksCompanion> rows;
    rows.reserve(size_t(count));
    // Taken once, so all rows share one timestamp.
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i) {
        auto row = qm::LinksCompanion::insert(QStringLiteral("Title of link %1").arg(i));
        row.id = QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
        row.url = QStringLiteral("https://example.com/articles/%1").arg(i);
        row.description = QStringLiteral("A description of moderate length for link number %1").arg(i);
        row.workspaceId = QString::fromLatin1(qm::AppDatabase::kGuestUserId);
        row.isFavorite = i % 7 == 0;
        // The product is an int: with the largest batch it reaches 99,999 * 7919 = 791,892,081,
        // and it would overflow for an index above 271,181.
        row.contentHash = QStringLiteral("%1").arg(i * 7919, 64, 16, QLatin1Char('0'));
        row.createdAt = now;
        row.updatedAt = now;
        rows.push_back(std::move(row));
    }
    return rows;
}

// The same rows written with plain sqlite3 calls: one prepared upsert statement, bound per row.
double rawUpsertSeconds(const QString& path, const std::vector<qm::LinksCompanion>& rows) {
    {
        auto db = openDb(path); // creates the schema
        closeDb(db);
    }
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    // Must come before BEGIN, since SQLite cannot switch to or from WAL inside a transaction.
    sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    // With distinct ids and a new file, the rows take the insert branch. The bind indexes below
    // follow the order of this column list.
    const char* sql = "INSERT INTO links (id, workspace_id, url, title, description, is_favorite, created_at, updated_at, "
                      "content_hash) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET "
                      "workspace_id = excluded.workspace_id, url = excluded.url, title = excluded.title, "
                      "description = excluded.description, is_favorite = excluded.is_favorite, "
                      "created_at = excluded.created_at, updated_at = excluded.updated_at, content_hash = excluded.content_hash";
    // Covers preparing, writing, committing and finalizing, but not creating the schema or closing
    // the file.
    QElapsedTimer timer;
    timer.start();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    // One transaction for the whole batch, as on the layer's side; without it SQLite would commit
    // after each row.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because utf8 is destroyed when
    // the lambda returns, before the statement is stepped.
    const auto bindText = [&](int index, const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    };
    for (const auto& row : rows) {
        bindText(1, row.id.value());
        bindText(2, row.workspaceId.value());
        bindText(3, row.url.value());
        bindText(4, row.title.value());
        bindText(5, row.description.value());
        sqlite3_bind_int64(stmt, 6, row.isFavorite.value() ? 1 : 0);
        sqlite3_bind_int64(stmt, 7, row.createdAt.value().toSecsSinceEpoch());
        sqlite3_bind_int64(stmt, 8, row.updatedAt.value().toSecsSinceEpoch());
        bindText(9, row.contentHash.value());
        sqlite3_step(stmt);
        // A reset keeps the old bindings, which does no harm because all nine are set again for
        // the next row.
        sqlite3_reset(stmt);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(stmt);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    sqlite3_close(db);
    return seconds;
}

// Writes the batch both ways in each iteration, so a change in the machine's speed affects both
// totals. The raw run happens while the benchmark's clock is paused, so the reported time is that
// of the layer.
void BM_UpsertLinksInOneTransaction(benchmark::State& state) {
    const int count = int(state.range(0));
    const auto rows = sampleLinks(count);
    double layerSeconds = 0;
    double rawSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = openDb(freshPath(QStringLiteral("layer.db")));
        rawSeconds += rawUpsertSeconds(freshPath(QStringLiteral("raw.db")), rows);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        // Capturing by reference works because runTask finishes the coroutine within this
        // statement, while db and rows are alive.
        qmtest::runTask(db->transaction([&](qm::QueryExecutor& tx) -> QCoro::Task<void> {
            co_await db->tables().upsertAll(tx, rows);
        }));
        layerSeconds += double(timer.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        closeDb(db);
        state.ResumeTiming();
    }
    const double iterations = double(state.iterations());
    // Rates use the summed times: three batches of 10,000 rows in 1.5 s give 20,000 rows per
    // second. For the ratio, 1 means equal speed and 0.5 means the layer takes twice as long.
    state.counters["layer_rows_per_s"] = double(count) * iterations / layerSeconds;
    state.counters["raw_rows_per_s"] = double(count) * iterations / rawSeconds;
    state.counters["layer_vs_raw"] = rawSeconds / layerSeconds;
}
BENCHMARK(BM_UpsertLinksInOneTransaction)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WatchReemissionAfterOneRowCommit(benchmark::State& state) {
    auto db = openDb(freshPath(QStringLiteral("watch.db")));
    const auto rows = sampleLinks(50000);
    qmtest::runTask(db->transaction([&](qm::QueryExecutor& tx) -> QCoro::Task<void> {
        co_await db->tables().insertAll(tx, rows);
    }));
    // Created after the bulk insert, so its first emission already holds the 50,000 rows; the
    // first loop.exec() waits for that one outside the measurement.
    auto watch = qm::TableAccess::watch<qm::LinksTable>(*db, QStringLiteral("SELECT * FROM links ORDER BY created_at DESC"));
    QEventLoop loop;
    QObject::connect(watch.get(), &qm::WatchedQuery::changed, &loop, &QEventLoop::quit);
    loop.exec();
    int n = 0;
    for (auto _ : state) {
        auto row = qm::LinksCompanion::insert(QStringLiteral("new %1").arg(++n));
        qmtest::runTask(db->tables().insert(*db, row));
        loop.exec(); // until the watch has re-run and emitted
    }
    // After 20 iterations this should be 50,020, as each one adds a row.
    state.counters["rows_per_emission"] = double(watch->value()->size());
    // The watch was created on this database, so it goes before the database is closed.
    watch.reset();
    closeDb(db);
}
BENCHMARK(BM_WatchReemissionAfterOneRowCommit)->Unit(benchmark::kMillisecond)->Iterations(20);

// The old file is built again in each iteration, because opening it upgrades it and a second
// opening would have nothing to upgrade.
void BM_OpenAndUpgradeVersion10File(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = freshPath(QStringLiteral("upgrade.db"));
        {
            sqlite3* raw = nullptr;
            sqlite3_open(path.toUtf8().constData(), &raw);
            sqlite3_exec(raw, qmtest::schemaAtVersion(10).toUtf8().constData(), nullptr, nullptr, nullptr);
            // Tag names repeat after 4,000, so 1,000 names occur twice, under different users:
            // tag-0 of user-0 and tag-4000 of user-1 are both "tag 0". Each of the 5,000 tags is
            // on ten links.
            sqlite3_exec(raw,
                         "BEGIN;"
                         "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49999) "
                         "INSERT INTO links (id, user_id, url, title, created_at, updated_at) "
                         "SELECT 'link-' || i, 'user-' || (i % 3), 'https://example.com/' || i, 'Title ' || i, i, i FROM n;"
                         "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 4999) "
                         "INSERT INTO tags (id, user_id, name, created_at) SELECT 'tag-' || i, 'user-' || (i % 3), "
                         "'tag ' || (i % 4000), i FROM n;"
                         "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49999) "
                         "INSERT INTO link_tags (link_id, tag_id) SELECT 'link-' || i, 'tag-' || (i % 5000) FROM n;"
                         "COMMIT;",
                         nullptr, nullptr, nullptr);
            sqlite3_close(raw);
        }
        // The clock runs for openDb alone; building the file and closing the database stay outside
        // it.
        state.ResumeTiming();
        auto db = openDb(path);
        state.PauseTiming();
        closeDb(db);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenAndUpgradeVersion10File)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qm::AppLogger::setConsoleWriter([](const QString&) {});
    // Lives until main returns, after the benchmarks have closed their databases, and then removes
    // the files.
    QTemporaryDir dir;
    g_dir = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
