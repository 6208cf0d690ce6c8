// The home list over a large library (50,000 links, 5 tags each, a fifth of them stored pictures) in a real
// database: the time from creating the list (its model asked for the first page) to its first rows painted,
// and the frame times while the list moves 1,000 rows at one row per frame. The baseline, measured in the
// same run over the same rows, is a list of plain one-line text rows.
//
// Beside the totals it says where a frame's time goes, measured on the same frames: the scroll step itself
// (the list moves, and the rows that come into its reach are built or reused with their bindings evaluated
// for the first time), the events and polish before the frame (layout of the items that changed), the scene
// graph's synchronisation, and rendering with the swap. The step is split by a least-squares fit over the
// frames of its time against the rows that came in: the slope is what a new row costs, the intercept what the
// rows already shown cost when the list moves (their positions and any binding they evaluate again).
//
// Run it under Xvfb with the software scene graph and the basic render loop, e.g.
//   QT_QUICK_BACKEND=software QSG_RENDER_LOOP=basic xvfb-run -a build/bench/bench/home_scroll/bench_home_scroll
// A frame's time is the CPU time the UI thread spends from the scroll step to the swapped frame (layout,
// new rows, rendering and the swap), so the display's refresh pacing does not count.
//
// Wall-clock figures move with the machine's load. For figures that do not, run it under callgrind: only the
// measured scrolls are collected, and each list's counts are dumped apart ("plain", "home", "compact",
// "detailed"), e.g.
//   QM_BENCH_ROWS=200 valgrind --tool=callgrind --collect-atstart=no --dump-instr=no \
//       --callgrind-out-file=/tmp/hs.%p xvfb-run -a build/bench/bench/home_scroll/bench_home_scroll
// QM_BENCH_ROWS sets how many rows each list moves (1,000 unless given); QM_BENCH_LISTS picks the measured
// lists (a comma-separated subset of plain,home,compact,detailed; the ratio needs plain and home);
// QM_BENCH_LINKS the library's size.
#include "support/run_task.h"

#include "app/app_library.h"
#include "core/utils/app_paths.h"
#include "core/utils/clock.h"
#include "core/utils/favicon_cache.h"
#include "data/database/app_database.h"
#include "data/database/connection/transaction.h"
#include "presentation/state/link_list_model.h"
#include "presentation/widgets/link/windowed_link_model.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <valgrind/callgrind.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int kDefaultLinks = 50000;
constexpr int kTags = 1000;
constexpr int kPictures = 40;
constexpr int kDefaultScrollRows = 1000;
constexpr int kSites = 300;
// The link icon's size, at a device pixel ratio of 1.
constexpr int kFaviconPixels = 32;

const QString kGuest = QString::fromLatin1(qm::AppDatabase::kGuestUserId);

// The library's size: 50,000 links unless QM_BENCH_LINKS gives another (under callgrind, filling the library
// takes longer than the scrolls).
int libraryLinks() {
    bool ok = false;
    const int links = qEnvironmentVariableIntValue("QM_BENCH_LINKS", &ok);
    return ok && links > 2 * kDefaultScrollRows ? links : kDefaultLinks;
}

int scrollRows() {
    bool ok = false;
    const int rows = qEnvironmentVariableIntValue("QM_BENCH_ROWS", &ok);
    return ok && rows > 0 ? rows : kDefaultScrollRows;
}

bool listChosen(const char* name) {
    const QString chosen = qEnvironmentVariable("QM_BENCH_LISTS");
    return chosen.isEmpty() || chosen.split(QLatin1Char(',')).contains(QLatin1String(name));
}

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

QCoro::Task<void> seed(qm::AppDatabase& db) {
    co_await db.transaction([](qm::QueryExecutor& tx) -> QCoro::Task<void> {
        // Every fifth link is a stored picture; the others are web links on a few hundred sites.
        co_await tx.execute(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO links (id, user_id, workspace_id, url, title, source_type, local_media_path, "
                           "created_at, updated_at, content_hash, ai_processing_state) "
                           "SELECT printf('link-%07d', i), '%2', '%2', "
                           "CASE WHEN i % 5 = 0 THEN NULL ELSE 'https://site' || (i % %4) || '.example.org/articles/' || i END, "
                           "'Title of link ' || i || ' about topic ' || (i % 97), "
                           "CASE WHEN i % 5 = 0 THEN 'image' ELSE 'web' END, "
                           "CASE WHEN i % 5 = 0 THEN 'media/picture-' || (i % %3) || '.png' ELSE NULL END, "
                           "1700000000 + i, 1700000000 + i, printf('%064x', i * 7919), "
                           "CASE WHEN i % 11 = 0 THEN 'pending' ELSE 'completed' END FROM n")
                .arg(libraryLinks() - 1)
                .arg(kGuest)
                .arg(kPictures)
                .arg(kSites));
        co_await tx.execute(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < "
                           "%1) INSERT INTO tags (id, user_id, workspace_id, name, created_at) "
                           "SELECT printf('tag-%04d', i), '%2', '%2', 'tag ' || i, 1700000000 FROM n")
                .arg(kTags - 1)
                .arg(kGuest));
        co_await tx.execute(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < %1), k(j) AS (VALUES (0), (1), (2), (3), (4)) "
                           "INSERT INTO link_tags (link_id, tag_id) SELECT "
                           "printf('link-%07d', i), printf('tag-%04d', (i * 5 + j) % %2) FROM n, k")
                .arg(libraryLinks() - 1)
                .arg(kTags));
    });
}

// The sites' icons as an earlier run fetched them, so that no row waits on the network.
void writeFavicons() {
    QImage icon(kFaviconPixels, kFaviconPixels, QImage::Format_ARGB32);
    for (int site = 0; site < kSites; ++site) {
        icon.fill(QColor::fromHsv((site * 53) % 360, 200, 220));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        icon.save(&buffer, "PNG");
        qmtest::runTask(qm::faviconCacheWrite(QStringLiteral("site%1.example.org").arg(site), kFaviconPixels, bytes));
    }
}

void writePictures() {
    const QString dir = qm::AppPaths::documentsDir() + QStringLiteral("/media");
    QDir().mkpath(dir);
    for (int i = 0; i < kPictures; ++i) {
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((i * 37) % 360, 160, 200));
        image.save(dir + QStringLiteral("/picture-%1.png").arg(i));
    }
}

const char* const kHomeList = R"qml(
import QtQuick
import Quillmere
Rectangle {
    width: 900; height: 700
    color: Theme.scheme.surface
    property alias list: list
    property var rows
    property int mode: 1
    WindowedLinkList { id: list; anchors.fill: parent; windowedModel: rows; viewMode: mode }
}
)qml";

const char* const kPlainList = R"qml(
import QtQuick
import Quillmere
Rectangle {
    width: 900; height: 700
    color: Theme.scheme.surface
    property alias list: list
    property var rows
    property int mode: 1
    ListView {
        id: list
        anchors.fill: parent
        model: rows
        reuseItems: true
        onContentYChanged: rows.onScrolled(contentY - originY, contentHeight - height)
        delegate: Text {
            required property string listTitle
            width: ListView.view.width
            text: listTitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Theme.type.bodyMedium.font
            color: Theme.scheme.onSurface
        }
    }
}
)qml";

// The CPU time of one frame by phase, in ms, and the rows that came into the list's reach with it.
struct Frame {
    double total = 0;
    double step = 0;
    double polish = 0;
    double sync = 0;
    double render = 0;
    double swap = 0;
    int newRows = 0;
};

struct Figures {
    double firstRowsMs = 0;
    // What a row puts in the scene, on average over the first screen: its visible items, and those of them
    // that draw something (each one a node the renderer walks, positions and paints every frame).
    double itemsPerRow = 0;
    double drawingItemsPerRow = 0;
    double p95 = 0;
    double median = 0;
    std::vector<Frame> frames;
};

template <typename T>
double mean(const std::vector<Frame>& frames, T Frame::*field) {
    double sum = 0;
    for (const Frame& frame : frames)
        sum += double(frame.*field);
    return frames.empty() ? 0 : sum / double(frames.size());
}

// Least squares of the step time against the rows that came in: {cost of the step with no new row, cost a row}.
std::pair<double, double> stepFit(const std::vector<Frame>& frames) {
    const double n = double(frames.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Frame& frame : frames) {
        sx += frame.newRows;
        sy += frame.step;
        sxx += double(frame.newRows) * frame.newRows;
        sxy += frame.newRows * frame.step;
    }
    const double spread = n * sxx - sx * sx;
    if (n == 0 || spread <= 0)
        return {n > 0 ? sy / n : 0, 0};
    const double slope = (n * sxy - sx * sy) / spread;
    return {(sy - slope * sx) / n, slope};
}

// The rows the list has built, by index: a row that appears under another item or index than in the last
// frame came in with this frame.
QHash<int, QQuickItem*> builtRows(QQuickItem* list, int around) {
    QHash<int, QQuickItem*> rows;
    for (int index = std::max(0, around - 40); index < around + 60; ++index) {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
        if (item)
            rows.insert(index, item);
    }
    return rows;
}

// The visible items under `item` (itself included), and those that draw something.
void countItems(QQuickItem* item, int& items, int& drawing) {
    if (!item->isVisible())
        return;
    ++items;
    if (item->flags() & QQuickItem::ItemHasContents)
        ++drawing;
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children)
        countItems(child, items, drawing);
}

// Shows one list over a fresh model of the database and scrolls it.
// The home list words its cards' ages against the list's clock, as the home screen does.
Figures run(QQmlEngine& engine, qm::AppDatabase& db, const char* qml, int viewMode = 1,
            const char* measured = nullptr) {
    const int rowsToMove = scrollRows();
    Figures figures;
    QQuickWindow window;
    window.resize(900, 700);
    window.show();
    QEventLoop settle;
    QTimer::singleShot(200, &settle, &QEventLoop::quit);
    settle.exec();

    QElapsedTimer timer;
    timer.start();
    auto source = std::make_unique<qm::LinkListModel>(db);
    auto rows = std::make_unique<qm::WindowedLinkModel>();
    rows->setSource(source.get());
    rows->setClock(&qm::Clock::system());
    source->setRequest(qm::LinkListRequest{.userId = kGuest, .scope = {true, kGuest}});
    QQmlComponent component(&engine);
    component.setData(qml, QUrl::fromLocalFile(QDir::tempPath() + QStringLiteral("/bench_list.qml")));
    if (!component.isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        std::exit(1);
    }
    QObject* object = component.createWithInitialProperties(
        {{QStringLiteral("rows"), QVariant::fromValue(rows.get())}, {QStringLiteral("mode"), viewMode}});
    if (!object) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        std::exit(1);
    }
    auto* root = qobject_cast<QQuickItem*>(object);
    root->setParentItem(window.contentItem());
    auto* list = root->property("list").value<QQuickItem*>();

    // First rows painted: the first frame swapped while the list has rows.
    {
        QEventLoop loop;
        auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
            if (list->property("count").toInt() > 0)
                loop.quit();
            else
                window.update();
        });
        window.update();
        loop.exec();
        QObject::disconnect(connection);
        figures.firstRowsMs = double(timer.nsecsElapsed()) / 1e6;
    }
    // Let the pictures of the first rows arrive before the scroll.
    QEventLoop rest;
    QTimer::singleShot(500, &rest, &QEventLoop::quit);
    rest.exec();

    std::vector<Frame>& frames = figures.frames;
    frames.reserve(size_t(rowsToMove));
    int row = 0;
    {
        int items = 0;
        int drawing = 0;
        const QHash<int, QQuickItem*> first = builtRows(list, 0);
        for (QQuickItem* item : first)
            countItems(item, items, drawing);
        if (!first.isEmpty()) {
            figures.itemsPerRow = double(items) / double(first.size());
            figures.drawingItemsPerRow = double(drawing) / double(first.size());
        }
    }
    double started = 0;
    double stepped = 0;
    double animated = 0;
    double syncStarted = 0;
    double synced = 0;
    double rendered = 0;
    QHash<int, QQuickItem*> shown = builtRows(list, 0);
    QEventLoop loop;
    auto step = [&] {
        ++row;
        started = threadCpuMs();
        animated = syncStarted = synced = rendered = 0;
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 1 /* Beginning */));
        stepped = threadCpuMs();
        window.update();
    };
    // The basic render loop runs every phase on this thread: polish, then afterAnimating, the sync between
    // beforeSynchronizing and afterSynchronizing, rendering up to afterRendering, then the swap.
    QList<QMetaObject::Connection> phases;
    phases << QObject::connect(&window, &QQuickWindow::afterAnimating, &loop, [&] { animated = threadCpuMs(); },
                               Qt::DirectConnection);
    phases << QObject::connect(&window, &QQuickWindow::beforeSynchronizing, &loop,
                               [&] { syncStarted = threadCpuMs(); }, Qt::DirectConnection);
    phases << QObject::connect(&window, &QQuickWindow::afterSynchronizing, &loop, [&] { synced = threadCpuMs(); },
                               Qt::DirectConnection);
    phases << QObject::connect(&window, &QQuickWindow::afterRendering, &loop, [&] { rendered = threadCpuMs(); },
                               Qt::DirectConnection);
    auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
        const double swapped = threadCpuMs();
        Frame frame;
        frame.total = swapped - started;
        frame.step = stepped - started;
        // A phase whose signal did not come is counted in the next one.
        const double polished = animated > 0 ? animated : stepped;
        const double beforeSync = syncStarted > 0 ? syncStarted : polished;
        const double afterSync = synced > 0 ? synced : beforeSync;
        frame.polish = beforeSync - stepped;
        frame.sync = afterSync - beforeSync;
        const double afterRender = rendered > 0 ? rendered : swapped;
        frame.render = afterRender - afterSync;
        frame.swap = swapped - afterRender;
        const QHash<int, QQuickItem*> now = builtRows(list, row);
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            if (shown.value(it.key()) != it.value())
                ++frame.newRows;
        }
        shown = now;
        frames.push_back(frame);
        if (row >= rowsToMove) {
            loop.quit();
            return;
        }
        // The next step starts from the event loop, after this frame has been delivered.
        QTimer::singleShot(0, &loop, step);
    });
    QTimer::singleShot(0, &loop, step);
    if (measured)
        CALLGRIND_TOGGLE_COLLECT;
    loop.exec();
    if (measured) {
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT(measured);
    }
    QObject::disconnect(connection);
    for (const QMetaObject::Connection& phase : std::as_const(phases))
        QObject::disconnect(phase);
    std::vector<double> totals;
    totals.reserve(frames.size());
    for (const Frame& frame : frames)
        totals.push_back(frame.total);
    figures.p95 = percentile(totals, 0.95);
    figures.median = percentile(totals, 0.5);
    delete object;
    rows->setSource(nullptr);
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir folder;
    qputenv("HOME", folder.path().toUtf8());
    qputenv("XDG_DATA_HOME", (folder.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", (folder.path() + QStringLiteral("/cache")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (folder.path() + QStringLiteral("/config")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("QSG_RENDER_LOOP"))
        qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Quillmere"));
    QGuiApplication::setApplicationName(QStringLiteral("Quillmere"));

    writePictures();
    writeFavicons();
    const QString path = folder.path() + QStringLiteral("/bench.db");
    qm::Clock& clock = qm::Clock::system();
    {
        auto db = std::make_unique<qm::AppDatabase>([path] { return path; }, clock);
        qmtest::runTask(seed(*db));
        qmtest::runTask(db->close());
    }
    auto db = std::make_unique<qm::AppDatabase>([path] { return path; }, clock);
    qmtest::runTask(db->open());
    std::fprintf(stderr, "seeded %d links\n", libraryLinks());

    QQmlEngine engine;
    qm::registerAppLibrary(engine);
    // A warm-up pass of each, so that the first measured run does not pay for compiling the components.
    run(engine, *db, kPlainList);
    run(engine, *db, kHomeList);
    Figures plain;
    Figures home;
    Figures compact;
    Figures detailed;
    std::vector<std::pair<const char*, const Figures*>> columns;
    if (listChosen("plain")) {
        plain = run(engine, *db, kPlainList, 1, "plain");
        columns.emplace_back("plain", &plain);
        std::printf("plain list: first rows after %.1f ms, frame median %.2f ms, p95 %.2f ms\n", plain.firstRowsMs,
                    plain.median, plain.p95);
    }
    if (listChosen("home")) {
        home = run(engine, *db, kHomeList, 1, "home");
        columns.emplace_back("home", &home);
        std::printf("home list:  first rows after %.1f ms, frame median %.2f ms, p95 %.2f ms\n", home.firstRowsMs,
                    home.median, home.p95);
    }
    // The other two layouts of the home list, for the breakdown only.
    if (listChosen("compact")) {
        compact = run(engine, *db, kHomeList, 0, "compact");
        columns.emplace_back("compact", &compact);
        std::printf("home list, compact:  first rows after %.1f ms, frame median %.2f ms, p95 %.2f ms\n",
                    compact.firstRowsMs, compact.median, compact.p95);
    }
    if (listChosen("detailed")) {
        detailed = run(engine, *db, kHomeList, 2, "detailed");
        columns.emplace_back("detailed", &detailed);
        std::printf("home list, detailed: first rows after %.1f ms, frame median %.2f ms, p95 %.2f ms\n",
                    detailed.firstRowsMs, detailed.median, detailed.p95);
    }

    std::printf("where a frame's time goes (CPU ms, mean per frame)     ");
    for (const auto& [name, figures] : columns)
        std::printf("%10s", name);
    std::printf("\n");
    auto line = [&](const char* label, auto value) {
        std::printf("  %-52s", label);
        for (const auto& [name, figures] : columns)
            std::printf("%10.3f", double(value(*figures)));
        std::printf("\n");
    };
    line("visible items per row", [](const Figures& f) { return f.itemsPerRow; });
    line("  of them drawing something", [](const Figures& f) { return f.drawingItemsPerRow; });
    line("new rows per frame (built or reused)", [](const Figures& f) { return mean(f.frames, &Frame::newRows); });
    line("new rows: creation and first bindings, per row", [](const Figures& f) { return stepFit(f.frames).second; });
    line("new rows: creation and first bindings, per frame", [](const Figures& f) {
        return stepFit(f.frames).second * mean(f.frames, &Frame::newRows);
    });
    line("rows already shown: list moved, their bindings", [](const Figures& f) { return stepFit(f.frames).first; });
    line("events and polish (layout of changed items)", [](const Figures& f) { return mean(f.frames, &Frame::polish); });
    line("scene graph sync", [](const Figures& f) { return mean(f.frames, &Frame::sync); });
    line("rendering", [](const Figures& f) { return mean(f.frames, &Frame::render); });
    line("swap", [](const Figures& f) { return mean(f.frames, &Frame::swap); });
    line("whole frame", [](const Figures& f) { return mean(f.frames, &Frame::total); });

    if (!listChosen("plain") || !listChosen("home")) {
        qmtest::runTask(db->close());
        return 0;
    }
    const double ratio = plain.p95 > 0 ? home.p95 / plain.p95 : 0;
    std::printf("goals: first rows <= 300 ms: %s; p95 <= 16 ms: %s; p95 <= 2.0 x plain: %s\n",
                home.firstRowsMs <= 300 ? "met" : "MISSED", home.p95 <= 16 ? "met" : "MISSED",
                ratio <= 2.0 ? "met" : "MISSED");
    std::printf("home scroll at %d links: p95 %.2f ms, %.2f of plain list; first rows after %.0f ms\n", libraryLinks(),
                home.p95, ratio, home.firstRowsMs);
    qmtest::runTask(db->close());
    return 0;
}
