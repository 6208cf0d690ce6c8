// The first sync a new user waits for: a full sync of a workspace of 100,000 links (five tags each) from the
// fake API on loopback into an empty database, then two full syncs of the unchanged workspace (which should
// write nothing): one that pulls everything again (the manual full sync) and one that pulls what changed
// since the workspace's cursor (a sign-in's, and those the engine chooses by itself), against the best a
// hand-written loader does with the same rows on the same schema in the same run. The fake runs in a child
// process so that neither its CPU time nor its memory counts against the client; peak RSS is the client's
// own.
//
//   bench_sync [--links N] [--tags N]
//
// Prints where the links phase spends its time, each goal as a ratio, and ends with the lines
//   re-sync: <T> ms, <R> of the first sync, wrote: <tables>
//   full sync: <N> rows/s, <R> of raw insert, peak RSS <M> MB

#include "core/models/mobile_link_record.h"
#include "core/models/mobile_links_page.h"
#include "core/network/access_token_source.h"
#include "core/network/http_request.h"
#include "core/network/http_response.h"
#include "core/network/mobile_api_client.h"
#include "core/utils/clock.h"
#include "data/database/app_database.h"
#include "data/database/connection/sqlite_session.h"
#include "data/database/tables/link_search_index.h"
#include "data/remote/mobile_category_remote_source.h"
#include "data/remote/mobile_device_remote_source.h"
#include "data/remote/mobile_link_remote_source_impl.h"
#include "data/remote/mobile_link_user_state_remote_source.h"
#include "data/remote/mobile_tag_remote_source.h"
#include "data/sync/conflict_resolver.h"
#include "data/sync/full_sync_service.h"
#include "data/sync/sync_logger_service.h"
#include "data/sync/sync_mappers.h"

#include "differential_sync_bench.h"

#include "fakes/backend/fake_api_backend.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace Qt::Literals::StringLiterals;

const QString kUser = u"bench-user"_s;

struct Args {
    int links = 100'000;
    int tags = 500;
};

Args parseArgs(int argc, char** argv) {
    Args args;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray name(argv[i]);
        const int value = QByteArray(argv[i + 1]).toInt();
        if (name == "--links")
            args.links = value;
        else if (name == "--tags")
            args.tags = value;
    }
    return args;
}

// Link i of the seeded workspace, as the server stores it.
QJsonObject linkRow(const QJsonObject& base, int i, int tagCount) {
    QJsonObject row = base;
    const QString id = u"00000000-0000-4000-8000-%1"_s.arg(i, 12, 10, QLatin1Char('0'));
    row.insert(u"id"_s, id);
    row.insert(u"url"_s, u"https://example.com/articles/%1?ref=feed"_s.arg(i));
    row.insert(u"title"_s, u"A saved article about topic number %1"_s.arg(i));
    row.insert(u"description"_s, u"Some description text that a link carries, number %1."_s.arg(i));
    row.insert(u"content_summary"_s, u"A short summary of the article, a few sentences long. "_s.repeated(3));
    row.insert(u"content_hash"_s, u"%1"_s.arg(i, 64, 16, QLatin1Char('0')));
    row.insert(u"body_hash"_s, u"b%1"_s.arg(i, 63, 16, QLatin1Char('0')));
    row.insert(u"source_type"_s, u"article"_s);
    row.insert(u"ai_processing_state"_s, u"completed"_s);
    row.insert(u"content_language"_s, u"en"_s);
    row.insert(u"version"_s, 1 + i % 7);
    QJsonArray tags;
    for (int k = 0; k < 5; ++k)
        tags.append(u"Tag %1"_s.arg((i * 7 + k * 13) % tagCount + 1));
    row.insert(u"ai_tags"_s, tags);
    return row;
}

// The fake API with the seeded workspace, in a child process; writes "<port> <token> <workspace>\n" to `out`.
[[noreturn]] void runServer(int argc, char** argv, const Args& args, int out) {
    QCoreApplication app(argc, argv);
    qmtest::FakeApiBackend api;
    if (!api.listen())
        _exit(2);
    const QString token = api.addUserWithToken(kUser);
    const QString workspace = api.personalWorkspaceId(kUser);
    for (int t = 1; t <= args.tags; ++t)
        api.seedTag(
            QJsonObject{{"id", u"tag-%1"_s.arg(t)}, {"user_id", kUser}, {"name", u"Tag %1"_s.arg(t)}});
    const QJsonObject base = api.seedLink(QJsonObject{{"id", "template"}, {"user_id", kUser}});
    api.state().links.remove(u"template"_s);
    for (int i = 0; i < args.links; ++i) {
        QJsonObject row = linkRow(base, i, args.tags);
        api.state().links.insert(row.value(u"id"_s).toString(), row);
    }
    const QByteArray line =
        QByteArray::number(api.port()) + ' ' + token.toUtf8() + ' ' + workspace.toUtf8() + '\n';
    if (::write(out, line.constData(), size_t(line.size())) != line.size())
        _exit(3);
    ::close(out);
    app.exec();
    _exit(0);
}

class BenchSession final : public qm::AccessTokenSource {
public:
    explicit BenchSession(QString token) : m_token(std::move(token)) {}
    std::optional<qm::AccessTokenSnapshot> currentSession() const override {
        return qm::AccessTokenSnapshot{m_token, false, true, {}};
    }
    QCoro::Task<void> refreshSession() override { co_return; }

private:
    QString m_token;
};

// CPU time of this process (every thread), in milliseconds: steadier than wall time on a busy machine.
double cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// The peak resident size since the start or the last resetPeakRss() ("VmHWM").
double peakRssMb() {
    QFile status(u"/proc/self/status"_s);
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Starts a new peak, so that a later run's own peak shows.
void resetPeakRss() {
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

// The best a hand-written loader does with the same rows on the same schema: the rows mapped by the same
// mapper (not timed), one prepared INSERT bound per row, one transaction per page of 500, no search
// trigger, then the search's lower-cased copy filled with one INSERT ... SELECT and its index built once.
struct Baseline {
    double rowsPerSecond = 0;
    double insertMs = 0;
    double searchMs = 0;
};

Baseline rawInsertBaseline(const QString& path, const Args& args, const qm::Clock& clock) {
    {
        qm::AppDatabase schema([path] { return path; }, clock);
        qmtest::runTask(schema.open());
        qmtest::runTask(schema.close());
    }
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
    check(qm::SqliteSession::registerFunctions(db), db, "functions");
    check(sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr), db, "wal");
    check(sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr), db, "synchronous");
    // No trigger keeps the search copy or its index while loading.
    for (const char* trigger : {"links_search_inserted", "links_search_updated", "links_search_deleted",
                                "link_search_text_inserted"}) {
        const QByteArray drop = QByteArray("DROP TRIGGER ") + trigger;
        check(sqlite3_exec(db, drop.constData(), nullptr, nullptr, nullptr), db, "drop trigger");
    }

    const QJsonObject base = [] {
        qmtest::FakeApiBackend shape;
        return shape.seedLink(QJsonObject{{"id", "template"}, {"user_id", kUser}});
    }();
    // The columns the pull mapper writes (the others take their defaults, as in the sync's own insert).
    auto mapped = [&](int i) {
        QJsonObject row = linkRow(base, i, args.tags);
        QStringList tagNames;
        for (const QJsonValue& tag : row.value(u"ai_tags"_s).toArray())
            tagNames << tag.toString();
        row.insert(u"ai_tags"_s, tagNames.join(u','));
        return qm::SyncLinkMapper::toLinksCompanion(qm::OrderedJsonObject(row), clock).toColumns();
    };
    const qm::ColumnValues shape = mapped(0);
    const auto& columns = qm::LinksTable::definition().columns;
    std::vector<size_t> present;
    QStringList names;
    QStringList marks;
    for (size_t c = 0; c < columns.size(); ++c) {
        if (!shape[c])
            continue;
        present.push_back(c);
        names << QString::fromLatin1(columns[c].name);
        marks << u"?"_s;
    }
    const QByteArray sql =
        (u"INSERT INTO links ("_s + names.join(u", "_s) + u") VALUES ("_s + marks.join(u", "_s) + u")"_s)
            .toUtf8();
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v3(db, sql.constData(), -1, SQLITE_PREPARE_PERSISTENT, &insert, nullptr), db,
          "prepare");

    qint64 insertNs = 0;
    QElapsedTimer timer;
    constexpr int kPage = 500;
    for (int start = 0; start < args.links; start += kPage) {
        // Mapping is not timed: only what SQLite does with the bound values.
        std::vector<qm::ColumnValues> rows;
        for (int i = start; i < std::min(args.links, start + kPage); ++i)
            rows.push_back(mapped(i));
        timer.start();
        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
        for (const auto& values : rows) {
            for (size_t p = 0; p < present.size(); ++p) {
                const int slot = int(p) + 1;
                const qm::SqlValue& value = *values[present[p]];
                if (const auto* integer = std::get_if<qint64>(&value)) {
                    sqlite3_bind_int64(insert, slot, *integer);
                } else if (const auto* text = std::get_if<QString>(&value)) {
                    const QByteArray utf8 = text->toUtf8();
                    sqlite3_bind_text(insert, slot, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
                } else if (const auto* real = std::get_if<double>(&value)) {
                    sqlite3_bind_double(insert, slot, *real);
                } else {
                    sqlite3_bind_null(insert, slot);
                }
            }
            check(sqlite3_step(insert), db, "step");
            sqlite3_reset(insert);
        }
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
        insertNs += timer.nsecsElapsed();
    }
    sqlite3_finalize(insert);

    timer.start();
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    check(sqlite3_exec(db, qm::LinkSearchIndex::fillStatement().toUtf8().constData(), nullptr, nullptr, nullptr),
          db, "fill the search copy");
    check(sqlite3_exec(db, "INSERT INTO link_search (link_search) VALUES ('rebuild')", nullptr, nullptr, nullptr),
          db, "build the search index");
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    const qint64 searchNs = timer.nsecsElapsed();
    sqlite3_close(db);

    Baseline baseline;
    baseline.insertMs = double(insertNs) / 1e6;
    baseline.searchMs = double(searchNs) / 1e6;
    baseline.rowsPerSecond = double(args.links) / (double(insertNs + searchNs) / 1e9);
    return baseline;
}

// Where a page's time goes on the client, measured on a few pages read one by one after the sync: the
// request (server and transfer, with the client's JSON parse of the body, which the pipeline does as the
// answer arrives), the typed decoding of the records and their conversion to the maps the sync matches.
struct PageProbe {
    double requestMs = 0;
    double parseMs = 0;
    double decodeMs = 0;
    double toMapsMs = 0;
};

PageProbe probePages(qm::MobileApiClient& client, const QString& workspace, int pages) {
    PageProbe probe;
    std::optional<QString> cursor;
    for (int i = 0; i < pages; ++i) {
        qm::HttpRequest request("GET", u"/links"_s);
        request.query.append({u"limit"_s, u"500"_s});
        if (cursor)
            request.query.append({u"cursor"_s, *cursor});
        request.query.append({u"locale"_s, u"en"_s});
        request.query.append({u"workspace_id"_s, workspace});
        QElapsedTimer timer;
        timer.start();
        const qm::HttpResponse response = qmtest::runTask(client.execute(std::move(request)));
        probe.requestMs += double(timer.nsecsElapsed()) / 1e6;
        timer.start();
        const QJsonObject body = QJsonDocument::fromJson(response.body).object();
        probe.parseMs += double(timer.nsecsElapsed()) / 1e6;
        timer.start();
        const qm::MobileLinksPage page = qm::MobileLinksPage::fromJson(body);
        probe.decodeMs += double(timer.nsecsElapsed()) / 1e6;
        timer.start();
        QList<qm::OrderedJsonObject> maps;
        for (const qm::MobileLinkRecord& record : page.data())
            maps.append(qm::MobileLinkRemoteSourceImpl::toMap(record));
        probe.toMapsMs += double(timer.nsecsElapsed()) / 1e6;
        cursor = page.nextCursor();
        if (!cursor)
            break;
    }
    return PageProbe{probe.requestMs / pages, probe.parseMs / pages, probe.decodeMs / pages,
                     probe.toMapsMs / pages};
}

} // namespace

int main(int argc, char** argv) {
    const Args args = parseArgs(argc, argv);
    int fds[2];
    if (pipe(fds) != 0)
        return 1;
    const pid_t server = fork();
    if (server == 0) {
        ::close(fds[0]);
        runServer(argc, argv, args, fds[1]);
    }
    ::close(fds[1]);
    QByteArray line;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        line.append(c);
    ::close(fds[0]);
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3) {
        std::fprintf(stderr, "the fake API did not start\n");
        return 1;
    }
    const QString baseUrl = u"http://127.0.0.1:"_s + QString::fromUtf8(parts[0]);
    const QString token = QString::fromUtf8(parts[1]);
    const QString workspace = QString::fromUtf8(parts[2]);

    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // QM_BENCH_KEEP=1 keeps the databases for a look afterwards.
    if (qEnvironmentVariableIsSet("QM_BENCH_KEEP")) {
        dir.setAutoRemove(false);
        std::printf("databases kept in %s\n", qPrintable(dir.path()));
    }
    const QString path = dir.filePath(u"quillmere.db"_s);
    const qm::Clock& clock = qm::Clock::system();

    struct Run {
        qm::FullSyncService::LinkPhaseTimings timings;
        QList<std::pair<QString, qint64>> phaseStarts;
        qint64 totalMs = 0;
        double cpuMs = 0;
        double peakAfterLinksMb = 0;
        QSet<QString> tablesWritten;
    };
    Run first;
    Run again;
    Run sinceCursor;
    double peakAgainMb = 0;
    qint64 linkRows = 0;
    PageProbe probe;
    double peakFirstMb = 0;
    {
        qm::AppDatabase db([path] { return path; }, clock);
        qmtest::runTask(db.open());
        auto client =
            std::make_shared<qm::MobileApiClient>(baseUrl, std::make_shared<BenchSession>(token), nullptr);
        auto logger = std::make_shared<qm::SyncLoggerService>(client);
        // One full sync as the application runs it, timed phase by phase.
        auto fullSync = [&](Run& run, qm::FullSyncPull pull) {
            qm::FullSyncService::Options options;
            options.linkTimings = &run.timings;
            qm::FullSyncService service(
                std::make_shared<qm::MobileDeviceRemoteSourceImpl>(client),
                std::make_shared<qm::MobileLinkRemoteSourceImpl>(client),
                std::make_shared<qm::MobileLinkUserStateRemoteSourceImpl>(client),
                std::make_shared<qm::MobileCategoryRemoteSourceImpl>(client),
                std::make_shared<qm::MobileTagRemoteSource>(client), db,
                std::make_shared<qm::ConflictResolver>(), db.syncMetaDao(), logger, nullptr,
                [] { return u"en"_s; }, nullptr, options);
            const QMetaObject::Connection watch =
                QObject::connect(&db, &qm::Database::tablesUpdated,
                                 [&run](const QSet<QString>& tables) { run.tablesWritten.unite(tables); });
            const double cpuStart = cpuMs();
            QElapsedTimer total;
            total.start();
            auto onProgress = [&](const QString& phase, double) {
                run.phaseStarts.append({phase, total.elapsed()});
                if (phase == u"link_user_state"_s)
                    run.peakAfterLinksMb = peakRssMb();
            };
            const qm::SyncResult result =
                qmtest::runTask(service.performFullSync(kUser, u"bench-device"_s, workspace, onProgress, true, pull));
            run.totalMs = total.elapsed();
            run.cpuMs = cpuMs() - cpuStart;
            QObject::disconnect(watch);
            linkRows = std::get<qint64>(qmtest::runTask(db.select(u"SELECT COUNT(*) FROM links"_s)).scalar());
            if (!result.success || linkRows != args.links) {
                std::fprintf(stderr, "full sync failed: %s, %lld links\n",
                             qPrintable(result.failedPhases.join(u", "_s)), static_cast<long long>(linkRows));
                return false;
            }
            return true;
        };
        // The first sync into the empty database, then the same again over the unchanged workspace: pulling
        // everything, then only what changed since the cursor.
        if (!fullSync(first, qm::FullSyncPull::changesSinceCursor)) {
            kill(server, SIGTERM);
            return 1;
        }
        peakFirstMb = peakRssMb();
        resetPeakRss();
        if (!fullSync(again, qm::FullSyncPull::everything)) {
            kill(server, SIGTERM);
            return 1;
        }
        peakAgainMb = peakRssMb();
        resetPeakRss();
        if (!fullSync(sinceCursor, qm::FullSyncPull::changesSinceCursor)) {
            kill(server, SIGTERM);
            return 1;
        }
        qmtest::runTask(db.close());
        probe = probePages(*client, workspace, 5);
    }
    const double peakSinceCursorMb = peakRssMb();
    const double peakMb = std::max({peakFirstMb, peakAgainMb, peakSinceCursorMb});
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);

    const double baselineCpuStart = cpuMs();
    const Baseline baseline = rawInsertBaseline(dir.filePath(u"raw.db"_s), args, clock);
    const double baselineCpuMs = cpuMs() - baselineCpuStart;
    const double fullRate = double(linkRows) / (double(first.totalMs) / 1000.0);

    std::printf("links: %lld, tags: %d, pages: %lld\n", static_cast<long long>(linkRows), args.tags,
                static_cast<long long>(first.timings.pages));
    auto printRun = [](const char* title, const Run& run) {
        std::printf("%s: %lld ms (client CPU %.0f ms)\n", title, static_cast<long long>(run.totalMs), run.cpuMs);
        for (qsizetype i = 0; i < run.phaseStarts.size(); ++i) {
            const qint64 end = i + 1 < run.phaseStarts.size() ? run.phaseStarts[i + 1].second : run.totalMs;
            std::printf("  phase %-16s %7lld ms\n", qPrintable(run.phaseStarts[i].first),
                        static_cast<long long>(end - run.phaseStarts[i].second));
        }
        std::printf("  links phase: waiting for pages (HTTP + JSON decode) %lld ms, matching and mapping %lld "
                    "ms, SQL batches %lld ms, waiting for SQL %lld ms\n",
                    static_cast<long long>(run.timings.fetchMs), static_cast<long long>(run.timings.mapMs),
                    static_cast<long long>(run.timings.sqlMs), static_cast<long long>(run.timings.writeWaitMs));
    };
    printRun("first full sync", first);
    for (qsizetype i = 0; i < first.phaseStarts.size(); ++i) {
        if (first.phaseStarts[i].first != u"links"_s)
            continue;
        const qint64 end = i + 1 < first.phaseStarts.size() ? first.phaseStarts[i + 1].second : first.totalMs;
        const double linksRate = double(linkRows) / (double(std::max<qint64>(1, end - first.phaseStarts[i].second)) / 1000.0);
        std::printf("  links phase alone: %.0f rows/s, %.2f of the baseline\n", linksRate,
                    linksRate / baseline.rowsPerSecond);
    }
    auto writtenTables = [](const Run& run) {
        QStringList written = run.tablesWritten.values();
        written.sort();
        return written.isEmpty() ? u"none"_s : written.join(u", "_s);
    };
    auto ofFirst = [&first](const Run& run) {
        return double(run.totalMs) / double(std::max<qint64>(1, first.totalMs));
    };
    printRun("re-sync of the unchanged workspace, pulling everything", again);
    std::printf("  %.3f of the first sync; tables it wrote: %s\n", ofFirst(again), qPrintable(writtenTables(again)));
    printRun("re-sync of the unchanged workspace, pulling the changes since the cursor", sinceCursor);
    std::printf("  %.3f of the first sync; tables it wrote: %s\n", ofFirst(sinceCursor),
                qPrintable(writtenTables(sinceCursor)));
    std::printf(
        "one page of 500 on the client: request and body parse %.1f ms (of it JSON parse alone %.1f ms), "
        "record decoding %.1f ms, maps %.1f ms\n",
        probe.requestMs, probe.parseMs, probe.decodeMs, probe.toMapsMs);
    std::printf("peak RSS: %.0f MB by the end of the first sync's links phase, %.0f MB by the end of the first "
                "sync; re-sync pulling everything %.0f MB (%.0f MB by the end of its links phase); re-sync since "
                "the cursor %.0f MB\n",
                first.peakAfterLinksMb, peakFirstMb, peakAgainMb, again.peakAfterLinksMb, peakSinceCursorMb);
    std::printf("baseline (hand-written loader): %.0f rows/s: inserts %.0f ms, search copy and index %.0f ms "
                "(CPU with the untimed mapping %.0f ms)\n",
                baseline.rowsPerSecond, baseline.insertMs, baseline.searchMs, baselineCpuMs);
    if (!runDifferentialSyncBench(args.links))
        return 1;
    auto verdict = [](bool met) { return met ? "met" : "MISSED"; };
    const double fullRatio = fullRate / baseline.rowsPerSecond;
    const QString cursorWrote = writtenTables(sinceCursor);
    // The run's own bookkeeping (the cursor in sync_meta, the device's row the server answered with) is not
    // a write of the workspace's data.
    QStringList dataWritten = sinceCursor.tablesWritten.values();
    dataWritten.removeAll(u"sync_meta"_s);
    dataWritten.removeAll(u"devices"_s);
    std::printf("goal: first full sync >= 0.5 of the baseline: %.2f, %s\n", fullRatio, verdict(fullRatio >= 0.5));
    std::printf("goal: peak RSS <= 300 MB at %d links: %.0f MB (%.2f of the limit), %s\n", args.links, peakMb,
                peakMb / 300.0, verdict(peakMb <= 300.0));
    std::printf("goal: re-sync of the unchanged workspace (since the cursor) < 0.10 of the first sync and no data "
                "written: %.3f, data tables written: %s, %s\n",
                ofFirst(sinceCursor), dataWritten.isEmpty() ? "none" : qPrintable(dataWritten.join(u", "_s)),
                verdict(ofFirst(sinceCursor) < 0.10 && dataWritten.isEmpty()));
    std::printf("  (a full sync pulling everything again: %.3f of the first sync, tables written: %s)\n",
                ofFirst(again), qPrintable(writtenTables(again)));
    std::printf("re-sync: %lld ms, %.3f of the first sync, wrote: %s\n", static_cast<long long>(sinceCursor.totalMs),
                ofFirst(sinceCursor), qPrintable(cursorWrote));
    std::printf("full sync: %.0f rows/s, %.2f of raw insert, peak RSS %.0f MB\n", fullRate, fullRatio, peakMb);
    return 0;
}
