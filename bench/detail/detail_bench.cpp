// The link detail page: from making the page of a link with a 50000-character Markdown description to its
// first frame (software renderer; offscreen unless QT_QPA_PLATFORM says otherwise), against the same page of
// a link without description as the baseline measured in the same run; cutting 200000 characters of text
// into speech pieces; and the longest wait of the window's thread (the gap between ticks of a 1 ms timer)
// while pages with Markdown that is hard to convert open, scroll to their end, and back to the top and down
// again twice: a 200000-character table, list and text without a blank line, a 150000-character article, a
// numbered list of 60 long steps, links through references defined at the end, and a 1 MB mixed document
// whose last fence is never closed. Scrolling back and forth paints again the pieces whose pictures were let
// go on the way; how many is counted.
//
// Build it in a Release tree (-DQM_BUILD_BENCH=ON; the test tree is not needed) and run it under Xvfb with the
// software scene graph and the basic render loop, e.g.
//   QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=software QSG_RENDER_LOOP=basic xvfb-run -a build/bench/bench/detail/bench_detail
#include "fakes/fake_link_repository.h"
#include "fakes/scripted_prompter.h"
#include "support/hostile_markdown.h"

#include "app/app_library.h"
#include "core/utils/clock.h"
#include "domain/entities/link_entity.h"
#include "domain/repositories/api_call_log_repository.h"
#include "presentation/state/current_user.h"
#include "presentation/state/link_detail_actions.h"
#include "presentation/state/link_state_family.h"
#include "presentation/view_models/link_detail/article_reader_text.h"
#include "presentation/view_models/link_detail/link_detail_view_model.h"
#include "presentation/view_models/link_detail/markdown_blocks_model.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

class NoCallLog final : public qm::ApiCallLogRepository {
public:
    QCoro::Task<QList<qm::ApiCallLogEntity>> getLogsByLinkId(QString) override { co_return {}; }
};

QString description(int size) {
    QString text;
    int n = 0;
    while (text.size() < size) {
        ++n;
        text += QStringLiteral("## Part %1\n\nA paragraph with *emphasis*, `code` and a [link](https://example.org/%1). "
                               "Reading is slower than skimming, and better for it.\n\n"
                               "| Key | Value |\n|---|---|\n| a | %1 |\n| b | %1 |\n\n```\nline %1\n```\n\n")
                    .arg(n);
    }
    return text.left(size);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Milliseconds from making the page until its first frame has been rendered.
double openPage(qm::LinkState::Services services, const QString& id, qmtest::ScriptedPrompter& prompter,
                qmtest::ScriptedPlatformActions& platform) {
    auto state = std::make_shared<qm::LinkState>(id, services);
    while (state->isLoading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QQmlEngine engine;
    qm::registerAppLibrary(engine);
    QElapsedTimer clock;
    clock.start();
    qm::LinkDetailDependencies deps;
    deps.state = state;
    auto* vm = new qm::LinkDetailViewModel(prompter, platform, std::move(deps));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quillmere\nWindow { width: 900; height: 700; visible: true\n"
                      " property var pageModel\n LinkDetailScreen { anchors.fill: parent; viewModel: pageModel } }",
                      QUrl(QStringLiteral("qrc:/bench_detail.qml")));
    QObject* root = component.createWithInitialProperties({{QStringLiteral("pageModel"), QVariant::fromValue(vm)}});
    auto* window = qobject_cast<QQuickWindow*>(root);
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        std::exit(1);
    }
    bool framed = false;
    QObject::connect(window, &QQuickWindow::afterFrameEnd, window, [&] { framed = true; });
    while (!framed)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    const double ms = clock.nsecsElapsed() / 1e6;
    delete root;
    delete vm;
    return ms;
}

// CPU time of the calling thread in milliseconds.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// How long the window's thread was held up while a page opened and scrolled: the longest gap between ticks
// of a 1 ms timer, in milliseconds, until and after its first frame, and how many gaps passed a frame (16 ms).
struct Stall {
    double opening = 0;   // from making the page to its first frame
    double scrolling = 0; // after the first frame
    double longestOnCpu = 0; // of the longest gap, the time the window's thread ran (the rest it waited)
    // The most the window's thread ran in any one gap: what the page costs it, whatever else the machine runs
    // (on a busy machine the longest gap is often one the thread spent waiting for a processor).
    double longestBusy = 0;
    int overFrame = 0;
    int repainted = 0; // pieces painted again while scrolling back and forth
    double longest() const { return std::max(opening, scrolling); }
};

// The stall from making the page until it has scrolled to the end of its fully shown text.
Stall longestStall(qm::LinkState::Services services, const QString& id, qmtest::ScriptedPrompter& prompter,
                   qmtest::ScriptedPlatformActions& platform) {
    auto state = std::make_shared<qm::LinkState>(id, services);
    while (state->isLoading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QQmlEngine engine;
    qm::registerAppLibrary(engine);
    QElapsedTimer sinceTick;
    Stall stall;
    bool framed = false;
    QTimer ticks;
    ticks.setInterval(1);
    double cpuAtTick = threadCpuMs();
    const auto tick = [&] {
        const double gap = sinceTick.nsecsElapsed() / 1e6;
        const double cpu = threadCpuMs();
        if (gap > stall.longest())
            stall.longestOnCpu = cpu - cpuAtTick;
        stall.longestBusy = std::max(stall.longestBusy, cpu - cpuAtTick);
        double& longest = framed ? stall.scrolling : stall.opening;
        longest = std::max(longest, gap);
        if (gap > 16)
            ++stall.overFrame;
        cpuAtTick = cpu;
        sinceTick.restart();
    };
    QObject::connect(&ticks, &QTimer::timeout, tick);
    sinceTick.start();
    ticks.start();
    qm::LinkDetailDependencies deps;
    deps.state = state;
    auto* vm = new qm::LinkDetailViewModel(prompter, platform, std::move(deps));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quillmere\nWindow { width: 900; height: 700; visible: true\n"
                      " property var pageModel\n LinkDetailScreen { anchors.fill: parent; viewModel: pageModel } }",
                      QUrl(QStringLiteral("qrc:/bench_detail_hostile.qml")));
    QObject* root = component.createWithInitialProperties({{QStringLiteral("pageModel"), QVariant::fromValue(vm)}});
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        std::exit(1);
    }
    // The gap that ends with the first frame still counts as opening.
    QObject::connect(qobject_cast<QQuickWindow*>(root), &QQuickWindow::afterFrameEnd, root, [&] {
        if (!framed) {
            tick();
            framed = true;
        }
    });
    QQuickItem* list = nullptr;
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (!list) {
            list = root->findChild<QQuickItem*>(QStringLiteral("detailList"));
            // The reader's own scroll: the page no longer holds to its top.
            if (list)
                list->setProperty("scrolledByUser", true);
        }
        if (!list)
            continue;
        // Scrolled to the end a little at a time, as a reader dragging the bar would.
        const double end = list->property("contentHeight").toDouble() - list->height() +
                           list->property("originY").toDouble();
        const double y = list->property("contentY").toDouble();
        list->setProperty("contentY", std::min(end, y + 400.0));
        if (vm->contentBlocks()->isComplete() && vm->summaryBlocks()->isComplete() &&
            list->property("atYEnd").toBool())
            break;
    }
    // Back to the top and down again, twice, in quick steps as a reader flinging the wheel: each step waits
    // for its frame and a moment for the pieces it shows.
    auto* window = qobject_cast<QQuickWindow*>(root);
    bool frame = false;
    QObject::connect(window, &QQuickWindow::afterFrameEnd, root, [&] { frame = true; });
    const auto scrollTo = [&](double y) {
        list->setProperty("contentY", y);
        frame = false;
        QElapsedTimer waited;
        waited.start();
        while (!frame || waited.elapsed() < 30)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    };
    const int repaintedBefore = vm->contentBlocks()->repaintedPictures() + vm->summaryBlocks()->repaintedPictures();
    constexpr int kSteps = 60;
    for (int pass = 0; pass < 2; ++pass) {
        const double top = list->property("originY").toDouble();
        const double end = list->property("contentHeight").toDouble() - list->height() + top;
        for (int step = kSteps - 1; step >= 0; --step)
            scrollTo(top + (end - top) * step / kSteps);
        for (int step = 1; step <= kSteps; ++step)
            scrollTo(top + (end - top) * step / kSteps);
    }
    stall.repainted =
        vm->contentBlocks()->repaintedPictures() + vm->summaryBlocks()->repaintedPictures() - repaintedBefore;
    tick();
    ticks.stop();
    delete root;
    delete vm;
    return stall;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Quillmere"));
    QGuiApplication::setApplicationName(QStringLiteral("QuillmereBench"));

    qmtest::FakeLinkRepository repo;
    NoCallLog callLog;
    qm::CurrentUser user;
    user.setId(QStringLiteral("bench-user"));
    qmtest::ScriptedPrompter prompter;
    qmtest::ScriptedPlatformActions platform;
    const std::vector<std::pair<QString, QString>> hostile{
        {QStringLiteral("table"), qmtest::hostile_markdown::table(200'000)},
        {QStringLiteral("list"), qmtest::hostile_markdown::list(200'000)},
        {QStringLiteral("lines"), qmtest::hostile_markdown::paragraph(200'000)},
        {QStringLiteral("article"), qmtest::hostile_markdown::article(150'000)},
        {QStringLiteral("steps"), qmtest::hostile_markdown::steps(60)},
        {QStringLiteral("references"), qmtest::hostile_markdown::references(20'000)},
        {QStringLiteral("mixed"), qmtest::hostile_markdown::mixedWithUnclosedFence(1'000'000)},
    };
    for (const auto& [id, text] : hostile) {
        qm::LinkEntity::Fields f;
        f.id = id;
        f.userId = QStringLiteral("bench-user");
        f.url = QStringLiteral("https://example.org/article");
        f.title = QStringLiteral("A hostile article");
        f.sourceType = QStringLiteral("web");
        f.createdAt = QDateTime::currentDateTimeUtc();
        f.updatedAt = f.createdAt;
        f.aiProcessingState = QStringLiteral("completed");
        f.contentSummary = text.left(20'000);
        f.description = text;
        repo.seed(qm::LinkEntity(f));
    }
    for (const auto& [id, size] : {std::pair{QStringLiteral("long"), 50'000}, std::pair{QStringLiteral("bare"), 0}}) {
        qm::LinkEntity::Fields f;
        f.id = id;
        f.userId = QStringLiteral("bench-user");
        f.url = QStringLiteral("https://example.org/article");
        f.title = QStringLiteral("A long article");
        f.sourceType = QStringLiteral("web");
        f.createdAt = QDateTime::currentDateTimeUtc();
        f.updatedAt = f.createdAt;
        f.aiProcessingState = QStringLiteral("completed");
        f.contentSummary = QStringLiteral("A **short** summary.");
        if (size > 0)
            f.description = description(size);
        repo.seed(qm::LinkEntity(f));
    }
    const qm::LinkState::Services services{repo, callLog, user, qm::Clock::system(), {}, {}};

    constexpr int kRounds = 7;
    // Warm-up: the first page compiles the QML and loads the fonts.
    openPage(services, QStringLiteral("bare"), prompter, platform);
    std::vector<double> bare;
    std::vector<double> full;
    for (int i = 0; i < kRounds; ++i) {
        bare.push_back(openPage(services, QStringLiteral("bare"), prompter, platform));
        full.push_back(openPage(services, QStringLiteral("long"), prompter, platform));
    }

    QString words;
    while (words.size() < 200'000)
        words += QStringLiteral("Quiet software keeps out of the way and waits until it is needed. ");
    words.truncate(200'000);
    std::vector<double> splits;
    int pieces = 0;
    for (int i = 0; i < 21; ++i) {
        QElapsedTimer clock;
        clock.start();
        pieces = int(qm::article_reader::splitSpeechChunks(words).size());
        splits.push_back(clock.nsecsElapsed() / 1e6);
    }

    double stall = 0;
    double stallRunning = 0; // of the longest stall, the time the window's thread ran
    double busy = 0;
    int repainted = 0;
    // QM_BENCH_SHAPES (names separated by commas) measures only those shapes, e.g. under a profiler.
    const QStringList only = qEnvironmentVariable("QM_BENCH_SHAPES").split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const auto& [id, text] : hostile) {
        if (!only.isEmpty() && !only.contains(id))
            continue;
        const Stall shape = longestStall(services, id, prompter, platform);
        std::printf("longest UI stall, %s (%lld characters): %.1f ms, %.1f ms of it running (opening to the first "
                    "frame %.1f ms, scrolling %.1f ms; %d gaps over 16 ms; the most it ran in one gap %.1f ms); "
                    "%d pieces repainted scrolling back and forth\n",
                    qPrintable(id), static_cast<long long>(text.size()), shape.longest(), shape.longestOnCpu,
                    shape.opening, shape.scrolling, shape.overFrame, shape.longestBusy, shape.repainted);
        if (shape.longest() > stall)
            stallRunning = shape.longestOnCpu;
        stall = std::max(stall, shape.longest());
        busy = std::max(busy, shape.longestBusy);
        repainted += shape.repainted;
    }

    const double fullMs = median(full);
    const double bareMs = median(bare);
    std::printf("baseline: page without description to first frame: %.1f ms\n", bareMs);
    std::printf("ratio: 50000-character page / baseline page: %.2f\n", fullMs / std::max(bareMs, 0.001));
    std::printf("speech pieces: %d\n", pieces);
    std::printf("longest UI thread run between two ticks over hostile Markdown: %.1f ms\n", busy);
    // The wall clock counts what else a loaded machine runs; the window thread's own processor time does not.
    // A stall far above its own run is the machine's, not the page's.
    std::printf("detail open with 50000-character description: %.1f ms; speech split of 200000 characters: %.2f ms; "
                "longest UI stall over hostile Markdown: %.1f ms on the wall clock, %.1f ms of it the window "
                "thread's own run (its longest own run between two ticks: %.1f ms); scrolled back and forth: %d "
                "pieces repainted\n",
                fullMs, median(splits), stall, stallRunning, busy, repainted);
    const auto met = [](double ms, double goal) { return ms <= goal ? "met" : "missed"; };
    std::printf("goals: open %.1f ms of 150 ms (%s); stall of 50 ms: %.1f ms on the wall clock (%s), the window "
                "thread's longest own run %.1f ms (%s)\n",
                fullMs, met(fullMs, 150), stall, met(stall, 50), busy, met(busy, 50));
    return 0;
}
