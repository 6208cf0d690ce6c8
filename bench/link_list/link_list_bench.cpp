// The home list over a large library (5 tags per link): a one-row commit until the visible window (the
// first 100 rows, mapped with their tags) is updated, the first window from a cold open, and the search
// as the user types. The baseline, measured in the same run, is the whole-list re-read that a watched
// list query does after every commit (every row mapped with its tags).
#include "support/run_task.h"

#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "data/database/app_database.h"
#include "data/database/connection/transaction.h"
#include "data/database/daos/links_dao.h"
#include "data/database/daos/tags_dao.h"
#include "data/database/tables/tags_table.h"
#include "data/mappers/link_mapper.h"
#include "presentation/state/link_list_model.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

// Seeds a SQLite file per library size, times a LinkListModel over it, then times the full re-read
// over the same file. main runs measureOurs for both sizes, reads the memory peak, and only then
// runs measureBaseline, which needs the files that measureOurs left behind. Work is started
// through runTask, and the helpers then sit in a nested event loop until the model or the watched
// query signals. Results collect in one SizeFigures per size, which print reads at the end.
constexpr int kTagsPerLink = 5;
constexpr int kTags = 1000;
// Both round counts are odd, so median() returns a true middle sample: index 20 of 41, index 1 of
// 3.
constexpr int kWriteRounds = 41;
constexpr int kBaselineRounds = 3;

// Serves as both user id and workspace id. The seeded rows and the request in homeList() must
// agree on it, or the list would not match the seeded links.
const QString kGuest = QString::fromLatin1(qm::AppDatabase::kGuestUserId);

// Counts the calling thread only, and time asleep in an event loop adds nothing. Only differences
// between two readings are meaningful. A reading of 2 s and 500,000,000 ns gives 2500 ms.
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Takes a copy, so the caller's samples keep their order. With an even count it picks the upper of
// the two middle values, index 3 of 6, rather than averaging them; an empty list gives 0.
double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// VmHWM is the kernel's high-water mark of resident memory and does not fall when memory is freed,
// so the moment of the call decides what it covers. Returns 0 if the file cannot be opened or has
// no such line.
long peakRssKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return 0;
}

qm::LinkListRequest homeList() {
    return {.userId = kGuest, .scope = {true, kGuest}};
}

// Fills the three tables in one transaction, with rows computed from the index alone, so runs of
// the same size get the same data.
QCoro::Task<void> seed(qm::AppDatabase& db, int links) {
    co_await db.transaction([links](qm::QueryExecutor& tx) -> QCoro::Task<void> {
        // The recursion starts at 0 and stops at links - 1, which gives exactly `links` rows. The
        // integer division i / 3 gives three neighbours the same time (links 0, 1 and 2 all get
        // 1700000000), so the data contains ties. Each arg() fills the lowest-numbered marker
        // left, so the two calls take %1 and %2 and leave printf's %07d alone.
        co_await tx.execute(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO links (id, user_id, workspace_id, url, title, description, "
                           "content_summary, created_at, updated_at, content_hash, ai_processing_state) "
                           "SELECT printf('link-%07d', i), '%2', '%2', 'https://example.com/articles/' || i, "
                           "'Title of link ' || i || ' about topic ' || (i % 97), "
                           "'A description of moderate length for link number ' || i || ' with some words to "
                           "search through', 'Summary ' || i, 1700000000 + i / 3, 1700000000 + i / 3, "
                           "printf('%064x', i * 7919), 'completed' FROM n")
                .arg(links - 1)
                .arg(kGuest));
        co_await tx.execute(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < "
                           "%1) INSERT INTO tags (id, user_id, workspace_id, name, created_at) "
                           "SELECT printf('tag-%04d', i), '%2', '%2', 'tag ' || i, 1700000000 FROM n")
                .arg(kTags - 1)
                .arg(kGuest));
        // Each link takes five consecutive tags, wrapping at kTags: link 0 gets tags 0 to 4, link
        // 199 gets 995 to 999, and link 200 starts at 0 again. With 50,000 links a tag is on 250
        // of them. The five values of k and the factor 5 are written out here, so changing
        // kTagsPerLink means changing them too.
        co_await tx.execute(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < %1), k(j) AS (VALUES (0), (1), (2), (3), (4)) "
                           "INSERT INTO link_tags (link_id, tag_id) SELECT "
                           "printf('link-%07d', i), printf('tag-%04d', (i * 5 + j) % %2) FROM n, k")
                .arg(links - 1)
                .arg(kTags));
    });
}

// Runs the event loop until `done` holds, waking on the model's signals (no busy polling, so that the
// thread's CPU time is the work of the update).
template <typename Predicate> void spinUntil(QObject* source, Predicate done) {
    // The condition may already hold, because the signal can arrive while the caller's own task is
    // running. Entering the loop then could mean waiting for a signal that has already passed.
    if (done())
        return;
    QEventLoop loop;
    auto check = [&] {
        if (done())
            loop.quit();
    };
    std::vector<QMetaObject::Connection> connections;
    // The source must be one of these two types; for another, nothing is connected and the loop
    // has no signal to end it. The condition is tested again only on these signals, so it must
    // depend on state they announce.
    if (auto* model = qobject_cast<qm::LinkListModel*>(source)) {
        connections.push_back(QObject::connect(model, &qm::LinkListModel::windowUpdated, &loop, check));
        connections.push_back(QObject::connect(model, &qm::LinkListModel::settled, &loop, check));
    } else if (auto* watch = qobject_cast<qm::WatchedQuery*>(source)) {
        connections.push_back(QObject::connect(watch, &qm::WatchedQuery::changed, &loop, check));
    }
    loop.exec();
    for (const auto& connection : connections)
        QObject::disconnect(connection);
}

// Counts only updates emitted after it connects, and unlike spinUntil it tests nothing first. Call
// it directly after setRequest, before an event loop has run, or the awaited update may be missed.
void waitForWindow(qm::LinkListModel& model, int updates) {
    int seen = 0;
    QEventLoop loop;
    auto connection = QObject::connect(&model, &qm::LinkListModel::windowUpdated, &loop, [&] {
        if (++seen >= updates)
            loop.quit();
    });
    loop.exec();
    QObject::disconnect(connection);
}

// Medians over the rounds, each taken on its own, so commitMs plus windowMs need not equal
// totalMs. Commits of 1, 2, 9 with windows of 9, 2, 1 give medians 2 and 2, but the totals 10, 4,
// 10 give 10.
struct WriteFigures {
    double commitMs = 0;
    double windowMs = 0;
    double totalMs = 0;
    double uiCpuMs = 0;
};

// One library size and its results: measureOurs fills everything except the two baseline fields,
// which measureBaseline adds later.
struct SizeFigures {
    int links = 0;
    double openMs = 0;
    double firstWindowMs = 0;
    WriteFigures insert;
    WriteFigures update;
    WriteFigures tagged;
    double searchDenseMs = 0;
    double searchSparseMs = 0;
    double searchAllMs = 0;
    double baselineMs = 0;
    int baselineRows = 0;
};

// One write, then the window: commit time, the time until the model shows it, UI-thread CPU of both.
template <typename Write> WriteFigures measureWrites(qm::LinkListModel& model, Write write) {
    std::vector<double> commit, window, total, cpu;
    for (int round = 0; round < kWriteRounds; ++round) {
        // Progress goes to stderr, which keeps stdout for the figures.
        std::fprintf(stderr, ".");
        QElapsedTimer timer;
        const double cpu0 = threadCpuMs();
        timer.start();
        int updates = 0;
        // Connected before the write, so that an update arriving while the write is still running
        // is counted.
        auto connection = QObject::connect(&model, &qm::LinkListModel::windowUpdated, [&] { ++updates; });
        write(round);
        const double committed = double(timer.nsecsElapsed()) / 1e6;
        // One update is not enough: the model must also be idle, so that work left from this round
        // is not charged to the next.
        spinUntil(&model, [&] { return updates > 0 && model.isIdle(); });
        QObject::disconnect(connection);
        const double shown = double(timer.nsecsElapsed()) / 1e6;
        cpu.push_back(threadCpuMs() - cpu0);
        commit.push_back(committed);
        // Falls to nearly 0 when the window was already updated by the time the write returned.
        window.push_back(shown - committed);
        total.push_back(shown);
    }
    return {median(commit), median(window), median(total), median(cpu)};
}

// The search shares the home list's tag counts, as in the application.
double searchFirstWindow(qm::AppDatabase& db, const QString& text,
                         std::shared_ptr<qm::TagLinkCountCache> counts) {
    std::fprintf(stderr, "search %s\n", qPrintable(text));
    // A new model for each search, built before the timer starts, so the figure covers the request
    // up to its first window and not the construction.
    qm::LinkListModel model(db, nullptr, qm::LinkListModel::kPageSize, std::move(counts));
    qm::LinkListRequest request = homeList();
    request.searchText = text;
    QElapsedTimer timer;
    timer.start();
    model.setRequest(request);
    waitForWindow(model, 1);
    return double(timer.nsecsElapsed()) / 1e6;
}

void measureOurs(SizeFigures& figures, const QString& path) {
    qm::Clock& clock = qm::Clock::system();
    {
        // Seeding uses its own AppDatabase, closed before the timed one is created, so the timed
        // open starts with a new object. The file has just been written, so the system may still
        // have it cached.
        auto db = std::make_unique<qm::AppDatabase>([path] { return path; }, clock);
        qmtest::runTask(seed(*db, figures.links));
        qmtest::runTask(db->close());
    }
    auto db = std::make_unique<qm::AppDatabase>([path] { return path; }, clock);
    std::fprintf(stderr, "seeded %d\n", figures.links);
    QElapsedTimer timer;
    timer.start();
    qmtest::runTask(db->open());
    figures.openMs = double(timer.nsecsElapsed()) / 1e6;
    auto counts = std::make_shared<qm::TagLinkCountCache>();
    {
        qm::LinkListModel model(*db, nullptr, qm::LinkListModel::kPageSize, counts);
        model.setRequest(homeList());
        waitForWindow(model, 1);
        // The timer has run since before open(), so this figure includes openMs.
        figures.firstWindowMs = double(timer.nsecsElapsed()) / 1e6;

        int n = 0;
        figures.insert = measureWrites(model, [&](int) {
            qm::LinksCompanion row = qm::LinksCompanion::insert(QStringLiteral("new link %1").arg(++n));
            row.workspaceId = kGuest;
            qmtest::runTask(db->linksDao().insertLink(row));
        });
        figures.update = measureWrites(model, [&](int round) {
            // Reads the ids afresh each round to pick a row near the top of the current list,
            // which must hold at least 50. With 41 rounds the positions are 0 to 40, so the modulo
            // does not wrap yet.
            const QString id = model.ids().at(round % 50);
            qmtest::runTask(
                db->execute(QStringLiteral("UPDATE links SET is_favorite = 1 - is_favorite WHERE id = ?"),
                            qm::sqlArgs(id)));
        });
        figures.tagged = measureWrites(model, [&](int round) {
            // The id is padded to four digits to match the seeded ones: round 7 gives tag-0007.
            const QString id = model.ids().at(round % 50);
            qmtest::runTask(db->tagsDao().setTagsForLink(
                id, {QStringLiteral("tag-%1").arg(round % kTags, 4, 10, QLatin1Char('0'))}));
        });
    }
    std::vector<double> dense, sparse, all;
    // The measuring model is gone by now, so its refreshes do not mix with the searches. These
    // texts begin "title" and "link", words found in every seeded title.
    for (const char* text : {"t", "ti", "tit", "l", "li", "lin"}) {
        const double ms = searchFirstWindow(*db, QString::fromLatin1(text), counts);
        dense.push_back(ms);
        all.push_back(ms);
    }
    // No seeded title, description or summary contains a q, and there the digit 7 occurs only
    // within numbers.
    for (const char* text : {"q", "qz", "qzx", "7", "77", "777"}) {
        const double ms = searchFirstWindow(*db, QString::fromLatin1(text), counts);
        sparse.push_back(ms);
        all.push_back(ms);
    }
    figures.searchDenseMs = median(dense);
    figures.searchSparseMs = median(sparse);
    figures.searchAllMs = median(all);
    qmtest::runTask(db->close());
}

// The landed path: the watched whole-list query runs again, then every row is mapped with its tags.
QCoro::Task<int> mapWholeList(qm::AppDatabase& db, std::vector<qm::LinkEntry> rows) {
    QStringList ids;
    for (const auto& row : rows)
        ids << row.id;
    const QHash<QString, int> counts = co_await db.tagsDao().getTagLinkCounts();
    // Fetches the tags for all links in one call and joins them in memory below, instead of asking
    // once per link.
    const auto tags = co_await db.tagsDao().tagsByLinkIds(ids);
    QList<qm::LinkEntity> links;
    links.reserve(qsizetype(rows.size()));
    for (const auto& row : rows) {
        QList<qm::TagEntity> linkTags;
        for (const qm::Tag& tag : tags.value(row.id))
            linkTags.append(qm::TagEntity({.id = tag.id,
                                           .userId = tag.userId,
                                           .name = tag.name,
                                           .createdAt = tag.createdAt,
                                           .workspaceId = tag.workspaceId,
                                           .linkCount = counts.value(tag.id)}));
        links.append(qm::LinkMapper::toEntity(row, {.tags = std::move(linkTags)}));
    }
    co_return int(links.size());
}

// Reopens the file measureOurs left for this size, so it must run after it. The links inserted
// there are still in the file and take part in the re-read.
void measureBaseline(SizeFigures& figures, const QString& path) {
    auto db = std::make_unique<qm::AppDatabase>([path] { return path; }, qm::Clock::system());
    qmtest::runTask(db->open());
    auto watch = db->linksDao().watchAllLinksInWorkspace({kGuest, kGuest, true});
    // Lets the query's first run finish, so that it is not taken for the re-run caused by the
    // first insert.
    spinUntil(watch.get(), [&] { return watch->runCount() >= 1; });
    std::vector<double> total;
    for (int round = 0; round < kBaselineRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        // Read before the insert: a re-run that finishes during the write still counts as newer.
        // Read afterwards, it could already include that run, and the wait below would need one
        // more.
        const int runs = watch->runCount();
        qm::LinksCompanion row = qm::LinksCompanion::insert(QStringLiteral("baseline %1").arg(round));
        row.workspaceId = kGuest;
        qmtest::runTask(db->linksDao().insertLink(row));
        spinUntil(watch.get(), [&] { return watch->runCount() > runs; });
        figures.baselineRows = qmtest::runTask(mapWholeList(*db, *watch->value()));
        total.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // The watch is dropped before the database it reads from is closed.
    watch.reset();
    figures.baselineMs = median(total);
    qmtest::runTask(db->close());
}

// The speed-up divides the baseline by the insert total, since the baseline also writes one new
// link per round: 500 ms against 5 ms prints 100.0x.
void print(const SizeFigures& f) {
    auto line = [](const char* name, const WriteFigures& w) {
        std::printf("  %-26s commit %7.2f ms, window %7.2f ms, total %7.2f ms, UI CPU %6.2f ms\n", name,
                    w.commitMs, w.windowMs, w.totalMs, w.uiCpuMs);
    };
    std::printf("%d links, %d tags each:\n", f.links, kTagsPerLink);
    std::printf("  cold open %.2f ms, first window %.2f ms (open included)\n", f.openMs, f.firstWindowMs);
    line("insert a link:", f.insert);
    line("update a visible link:", f.update);
    line("retag a visible link:", f.tagged);
    std::printf("  search first window: dense hits %.2f ms, sparse/no hits %.2f ms, all typed %.2f ms\n",
                f.searchDenseMs, f.searchSparseMs, f.searchAllMs);
    std::printf(
        "  baseline (whole-list re-read of %d rows mapped with tags) %.2f ms; commit-to-window speed-up "
        "%.1fx\n",
        f.baselineRows, f.baselineMs, f.baselineMs / f.insert.totalMs);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // An empty writer keeps the application's console log lines out of the benchmark's output.
    qm::AppLogger::setConsoleWriter([](const QString&) {});
    QTemporaryDir dir;
    // The closing summary addresses these by position, so 50,000 must stay first and 100,000
    // second.
    std::vector<SizeFigures> sizes{{.links = 50000}, {.links = 100000}};
    for (SizeFigures& figures : sizes)
        measureOurs(figures, dir.path() + QStringLiteral("/links_%1.db").arg(figures.links));
    // Read between the two passes, because the whole-list re-read would raise the peak for good.
    // It covers the seeding as well, which runs in this process.
    const long rssKb = peakRssKb();
    for (SizeFigures& figures : sizes)
        measureBaseline(figures, dir.path() + QStringLiteral("/links_%1.db").arg(figures.links));
    for (const SizeFigures& figures : sizes)
        print(figures);
    std::printf("peak RSS of the windowed list up to 100000 links (before the baseline ran): %.1f MB\n",
                double(rssKb) / 1024.0);
    std::printf(
        "write to window at 50000 links: p50 %.2f ms, UI CPU %.2f ms; search first window at 100000 links: "
        "p50 %.2f ms\n",
        sizes[0].insert.totalMs, sizes[0].insert.uiCpuMs, sizes[1].searchAllMs);
    return 0;
}
