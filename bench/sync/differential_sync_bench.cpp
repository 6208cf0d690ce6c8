// The steady state of sync: one link changed on the server while the device holds 100,000 links, and a
// batch of 1,000 local edits going up. Each figure is set against the bare request it cannot avoid, timed
// in the same run on the same loopback: a differential run against one GET "/sync/delta", the push of the
// edits against one upsert of the same records through the remote source.
//
// The fake API runs in this process (it holds only the rows the server changed, so its own work per
// request stays small); the local database is a real file.

#include "differential_sync_bench.h"

#include "core/network/access_token_source.h"
#include "core/network/mobile_api_client.h"
#include "core/network/mobile_sync_delta_models.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "data/database/app_database.h"
#include "data/database/connection/sqlite_session.h"
#include "data/database/daos/sync_meta_dao.h"
#include "data/processing/processing_link_merge_guard.h"
#include "data/processing/title_edit_lock.h"
#include "data/remote/mobile_category_remote_source.h"
#include "data/remote/mobile_link_remote_source_impl.h"
#include "data/remote/mobile_link_user_state_remote_source.h"
#include "data/remote/mobile_tag_remote_source.h"
#include "data/sync/conflict_resolver.h"
#include "data/sync/differential_sync_service.h"
#include "data/sync/soft_delete_sync.h"
#include "data/sync/sync_logger_service.h"
#include "data/sync/sync_mappers.h"

#include "fakes/backend/fake_api_backend.h"
#include "support/run_task.h"

#include <QElapsedTimer>
#include <QMap>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace Qt::Literals::StringLiterals;

// Measures a differential sync end to end by building a local library, changing one link on a fake
// server and timing the service that reconciles them. The order of steps matters: an AppDatabase
// creates the schema and closes, raw SQLite fills the links table, and only then does the
// AppDatabase used by the sync open the file. The pull runs and the push share that database, the
// HTTP client and the service, so each measurement first resets the cursor and the server's links.
// A failed seed or sync ends the bench with false.
const QString kUser = u"bench-diff-user"_s;
const QString kDevice = u"bench-diff-device"_s;
// An odd count gives the median a true middle value.
constexpr int kRuns = 15;
constexpr int kEdits = 1000;

// Hands out the same token for the whole bench. Refreshing completes at once and changes nothing,
// so no token renewal enters the timings.
class Session final : public qm::AccessTokenSource {
public:
    explicit Session(QString token) : m_token(std::move(token)) {}
    std::optional<qm::AccessTokenSnapshot> currentSession() const override {
        return qm::AccessTokenSnapshot{m_token, false, true, {}};
    }
    QCoro::Task<void> refreshSession() override { co_return; }

private:
    QString m_token;
};

// Pads the number to 12 decimal digits, so 42 ends in 000000000042. Seeding and the server's edits
// both build ids here, which is what makes a server row match a local one.
QString linkId(int i) {
    return u"10000000-0000-4000-8000-%1"_s.arg(i, 12, 10, QLatin1Char('0'));
}

bool exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    // SQLite allocates the message, so it has to go back through sqlite3_free, which accepts null.
    std::fprintf(stderr, "%s: %s\n", sql, error ? error : "?");
    sqlite3_free(error);
    return false;
}

// `count` confirmed links of the workspace (synced after their last change), written straight to the file.
bool seedLocalLinks(const QString& path, const QString& workspace, int count, qint64 nowSeconds) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return false;
    // The schema's search-index triggers call the application's SQL functions.
    if (qm::SqliteSession::registerFunctions(db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    // One transaction spans all the rows; otherwise each INSERT would commit by itself. From here
    // on ok short-circuits, so after a failure no later statement runs but the cleanup still does.
    bool ok = exec(db, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    ok = ok && sqlite3_prepare_v2(db,
                                  "INSERT INTO links (id, user_id, workspace_id, url, title, description, "
                                  "content_hash, version, created_at, updated_at, synced_at) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?)",
                                  -1, &insert, nullptr) == SQLITE_OK;
    const QByteArray user = kUser.toUtf8();
    const QByteArray space = workspace.toUtf8();
    for (int i = 0; ok && i < count; ++i) {
        const QByteArray id = linkId(i).toUtf8();
        const QByteArray url = u"https://example.com/articles/%1"_s.arg(i).toUtf8();
        const QByteArray title = u"A saved article about topic number %1"_s.arg(i).toUtf8();
        const QByteArray description =
            u"Some description text that a link carries, number %1."_s.arg(i).toUtf8();
        // The number in hex, padded to 64 characters: 255 becomes 62 zeros and "ff". Each link
        // thus gets its own hash.
        const QByteArray hash = u"%1"_s.arg(i, 64, 16, QLatin1Char('0')).toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes. The statement keeps its bindings after a
        // reset, while these byte arrays end with each pass of the loop.
        sqlite3_bind_text(insert, 1, id.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, user.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, space.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, url.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, title.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 6, description.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 7, hash.constData(), -1, SQLITE_TRANSIENT);
        // Created and updated a day ago, synced 400 seconds after that (86400 - 86000), so
        // synced_at is later than updated_at and the row holds no pending edit.
        sqlite3_bind_int64(insert, 8, nowSeconds - 86400);
        sqlite3_bind_int64(insert, 9, nowSeconds - 86400);
        sqlite3_bind_int64(insert, 10, nowSeconds - 86000);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    // Finalizing comes before the close, because sqlite3_close refuses a connection that still has
    // statements. It does nothing on null, as when the prepare failed. Without the COMMIT, closing
    // rolls the rows back.
    sqlite3_finalize(insert);
    ok = ok && exec(db, "COMMIT");
    sqlite3_close(db);
    return ok;
}

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty. 15 values
// give index 7, the eighth smallest; an even count gives the upper of the two middle values.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

bool runDifferentialSyncBench(int localLinks) {
    qm::AppLogger::setConsoleWriter([](const QString&) {});
    // Declared before the database, so it is destroyed after it and the directory is removed last.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"diff.db"_s);
    const qm::Clock& clock = qm::Clock::system();

    qmtest::FakeApiBackend api;
    if (!api.listen()) {
        std::fprintf(stderr, "the fake API did not start\n");
        return false;
    }
    api.followClock(&clock);
    const QString token = api.addUserWithToken(kUser);
    const QString workspace = api.personalWorkspaceId(kUser);

    {
        // Opened once just to create the tables: the seeding opens the file without
        // SQLITE_OPEN_CREATE and inserts into a links table that must exist.
        qm::AppDatabase schema([path] { return path; }, clock);
        qmtest::runTask(schema.open());
        qmtest::runTask(schema.close());
    }
    if (!seedLocalLinks(path, workspace, localLinks, clock.now().toSecsSinceEpoch()))
        return false;

    qm::AppDatabase db([path] { return path; }, clock);
    qmtest::runTask(db.open());
    auto client = std::make_shared<qm::MobileApiClient>(api.baseUrl().toString(),
                                                        std::make_shared<Session>(token), nullptr);
    auto links = std::make_shared<qm::MobileLinkRemoteSourceImpl>(client);
    auto tags = std::make_shared<qm::MobileTagRemoteSource>(client);
    qm::SyncLoggerService logger(client);
    qm::ProcessingLinkMergeGuard guard;
    qm::TitleEditLock titleLock;
    qm::DifferentialSyncOptions options;
    // The options hold plain pointers, so the guard and the lock are declared before the service
    // and outlive it.
    options.mergeGuard = &guard;
    options.titleLock = &titleLock;
    qm::DifferentialSyncService service(
        links, std::make_shared<qm::MobileLinkUserStateRemoteSourceImpl>(client),
        std::make_shared<qm::MobileCategoryRemoteSourceImpl>(client), tags, db,
        std::make_shared<qm::ConflictResolver>(), db.syncMetaDao(), logger, client,
        std::make_shared<qm::SoftDeleteSync>(db, links, tags), nullptr, [] { return u"en"_s; }, options);

    // One changed link per run: the server's copy of a local link, edited there.
    std::vector<double> runMs;
    std::vector<double> deltaMs;
    // Per phase, the milliseconds from its start to the next phase's, of every run.
    QMap<QString, std::vector<double>> phaseMs;
    for (int run = 0; run < kRuns; ++run) {
        // One second back, so that the row seeded just below counts as changed since the cursor.
        // The bare request uses the same cursor and so asks for the same change.
        const QDateTime cursor = clock.now().toUTC().addSecs(-1);
        qmtest::runTask(db.syncMetaDao().recordDifferentialSyncSuccess(kDevice, kUser, cursor, workspace));
        api.state().links.clear();
        // Steps of 97 spread the edits: run 3 changes link 291. The modulo keeps the id among the
        // seeded ones and needs localLinks above zero. Version 2 + run is above the seeded 1 and
        // rises with each run, even if a small library makes an id come round again.
        api.seedLink(QJsonObject{{"id", linkId(run * 97 % localLinks)},
                                 {"user_id", kUser},
                                 {"workspace_id", workspace},
                                 {"url", u"https://example.com/articles/%1"_s.arg(run)},
                                 {"title", u"Changed on another device, run %1"_s.arg(run)},
                                 {"version", 2 + run}});
        QElapsedTimer timer;
        timer.start();
        qmtest::runTask(client->getSyncDelta(cursor, workspace));
        deltaMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.start();
        QString phase = u"start"_s;
        qint64 phaseStart = 0;
        // Each call books the time since the previous call under the phase that was current, then
        // switches. With calls for A at 2 ms and B at 5 ms, "start" gets 2 ms and A gets 3 ms. The
        // last phase reported only closes the one before it and gets no figure itself.
        auto onProgress = [&](const QString& next, double) {
            const qint64 now = timer.nsecsElapsed();
            phaseMs[phase].push_back(double(now - phaseStart) / 1e6);
            phase = next;
            phaseStart = now;
        };
        const qm::SyncResult result =
            qmtest::runTask(service.performDifferentialSync(kUser, kDevice, workspace, onProgress));
        runMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        // A run that pulled nothing would look fast without having done the work, so it counts as
        // a failure.
        if (!result.success || result.pulled < 1) {
            std::fprintf(stderr, "differential sync failed: %s\n",
                         qPrintable(result.failedPhases.join(u", "_s)));
            return false;
        }
    }
    const double run = median(runMs);
    const double delta = median(deltaMs);
    std::printf("differential sync, 1 changed link of %d local: %.1f ms (median of %d runs; target < 50 ms), "
                "%.2fx one bare delta request (%.1f ms)\n",
                localLinks, run, kRuns, run / delta, delta);
    // QMap iterates by key, so the phases print in alphabetical order, not in the order they ran.
    QStringList phases;
    for (auto it = phaseMs.cbegin(); it != phaseMs.cend(); ++it)
        phases << u"%1 %2 ms"_s.arg(it.key()).arg(median(it.value()), 0, 'f', 1);
    std::printf("differential sync phases (median; each until the next one starts): %s\n",
                qPrintable(phases.join(u", "_s)));

    // 1,000 local edits pushed in one run, against one upsert of the same records through the remote source.
    api.state().links.clear();
    // With the server emptied and the cursor fresh, this run has no server links to pull, which
    // leaves the edits as its work.
    const QDateTime cursor = clock.now().toUTC().addSecs(-1);
    qmtest::runTask(db.syncMetaDao().recordDifferentialSyncSuccess(kDevice, kUser, cursor, workspace));
    // Picks the first 1,000 rows by rowid, so the library needs at least that many links for the
    // count check after the push to pass.
    qmtest::runTask(
        // Left unconfirmed, as the link repository's edit leaves a row; the change counters' triggers raise
        // its version and counter.
        db.execute(u"UPDATE links SET title = title || ' (edited)', updated_at = ?, synced_at = NULL "
                   "WHERE rowid IN (SELECT rowid FROM links ORDER BY rowid LIMIT ?)"_s,
                   qm::sqlArgs(clock.now().toUTC().addSecs(1), kEdits)));
    QElapsedTimer timer;
    timer.start();
    // The time covers the whole sync run, not just the upload.
    const qm::SyncResult pushed = qmtest::runTask(service.performDifferentialSync(kUser, kDevice, workspace));
    const double pushSeconds = double(timer.nsecsElapsed()) / 1e9;
    if (!pushed.success || pushed.pushed < kEdits) {
        std::fprintf(stderr, "differential push failed: pushed %d\n", pushed.pushed);
        return false;
    }
    // The same order and limit as the update, so these are the rows just pushed. Reading and
    // mapping them stays outside the timer.
    const std::vector<qm::LinkEntry> rows = qmtest::runTask(qm::TableAccess::select<qm::LinksTable>(
        db, u"SELECT * FROM links ORDER BY rowid LIMIT ?"_s, qm::sqlArgs(kEdits)));
    QList<qm::OrderedJsonObject> maps;
    for (const qm::LinkEntry& row : rows)
        maps.append(qm::LinkEntryToRemote::toRemoteMap(row));
    // Removes what the push left on the server, so the bare upsert also starts from no links.
    api.state().links.clear();
    timer.start();
    qmtest::runTask(links->upsertBatch(maps, workspace));
    const double bareSeconds = double(timer.nsecsElapsed()) / 1e9;
    // A push of 0.5 s is 2,000 rows/s; against a bare upsert of 0.25 s, or 4,000 rows/s, it prints
    // 0.50. Below 1 means slower than the bare upsert.
    const double pushRate = kEdits / pushSeconds;
    std::printf(
        "differential push of %d local edits: %.0f rows/s, %.2f of one bare batch upsert (%.0f rows/s)\n",
        kEdits, pushRate, pushRate / (kEdits / bareSeconds), kEdits / bareSeconds);

    qmtest::runTask(db.close());
    // The writer is global to the process, so the silent one from the start is taken out again for
    // the code that runs after the bench.
    qm::AppLogger::setConsoleWriter(nullptr);
    return true;
}
