// Processing queue throughput against the fake backend: 1,000 pending links run through the queue (read the
// link, mark it processing, POST /process, write the enrichment field by field, store the final state), one
// at a time, against the raw round-trip rate of the same fake (a bare QNetworkAccessManager posting the same
// kind of JSON body). The fake runs on its own thread so that its work counts against neither side. Memory:
// the resident set size after the first tenth and at the end of the queue run.

// The data headers come first: column_def.h calls the global qHash, which qm's entity overloads would hide.
#include "data/database/app_database.h"
#include "data/database/connection/transaction.h"
#include "data/database/daos/links_dao.h"

#include "core/network/processing_api_client.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "data/processing/content_processing_service.h"
#include "data/processing/processing_environment.h"
#include "data/processing/processing_link_store.h"
#include "data/processing/processing_queue_service.h"
#include "fakes/backend/fake_api_backend.h"
#include "fakes/backend/fake_processing_config.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

// The number of links in one iteration of either benchmark. Both rates multiply by it, and the
// memory sample is taken at a tenth of it, 100 links.
constexpr int kLinks = 1000;

// The fake on its own thread; its request log and processing log are emptied regularly so that the server
// does not grow over the run.
class ServerThread : public QThread {
public:
    // Waits for the single release in run(), so it may be called once, after start().
    quint16 waitForPort() {
        m_ready.acquire();
        return m_port;
    }

protected:
    void run() override {
        qmtest::FakeApiBackend server;
        // The port is known only once the server is listening, so this comes before port() is read
        // and published.
        server.listen();
        QTimer trim;
        // With the server as context object the lambda runs in this thread's event loop, between
        // other events. It therefore needs no lock around the logs it empties.
        QObject::connect(&trim, &QTimer::timeout, &server, [&server] {
            server.clearLog();
            server.state().processRequests.clear();
        });
        // Runs every 50 ms. The fake shares this process, so logs left to grow would show up in
        // the resident size that the queue benchmark measures.
        trim.start(50);
        m_port = server.port();
        m_ready.release();
        exec();
    }

private:
    QSemaphore m_ready;
    std::atomic<quint16> m_port{0};
};

QString g_baseUrl;
double g_rawRate = 0;
double g_queueRate = 0;
// Both memory figures are in kB. They are filled in by BM_QueueAgainstFake and printed by main().
double g_rssGrowth = 0;
double g_rssAfterTenth = 0;

// The first two fields of statm are the total and the resident size, both in pages. With
// 4,096-byte pages, 25,600 resident pages give 102,400 kB. If the file cannot be read, the result
// is 0.
double residentKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1024.0;
}

// The index makes the link id, transaction id, URL and title differ from post to post: index 12
// gives link-12 and tx-12.
QByteArray processBody(int i) {
    const QJsonObject body{{"link_id", QStringLiteral("link-%1").arg(i)},
                           {"transaction_id", QStringLiteral("tx-%1").arg(i)},
                           {"user_id", QStringLiteral("00000000-0000-4000-a000-000000000001")},
                           {"url", QStringLiteral("https://example.com/articles/%1").arg(i)},
                           {"title", QStringLiteral("A saved article %1").arg(i)},
                           {"source_type", "website"},
                           {"call_type", "website"},
                           {"app_language", "en"}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// URL and body are taken by value, so they live in the coroutine frame until the reply is in. The
// manager is a reference and must outlive the task.
QCoro::Task<void> rawPost(QNetworkAccessManager& network, QUrl url, QByteArray body) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Authorization",
                         QByteArray("Bearer ") + qmtest::FakeApiBackend::kDevelopProcessApiKey);
    const std::unique_ptr<QNetworkReply> reply(network.post(request, body));
    // The signal is awaited only while the reply is still open; once finished has been emitted,
    // waiting for it would never end.
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    const QJsonDocument answer = QJsonDocument::fromJson(reply->readAll());
    // An answer that is not a JSON object ends the task with an exception, so it does not pass as
    // a completed round trip.
    if (!answer.isObject())
        throw std::runtime_error("no answer");
}

void BM_RawRoundTrip(benchmark::State& state) {
    QNetworkAccessManager network;
    const QUrl url(g_baseUrl + QStringLiteral("/api/v1/process"));
    for (auto _ : state) {
        // Posts go out strictly one after another, like the links in the queue. One iteration is
        // 1,000 posts, so 800 ms per iteration means 0.8 ms per link and 1,250 links per second.
        for (int i = 0; i < kLinks; ++i)
            qmtest::runTask(rawPost(network, url, processBody(i)));
    }
    state.counters["links_per_second"] =
        benchmark::Counter(double(state.iterations()) * kLinks, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RawRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

QCoro::Task<void> seedPending(qm::AppDatabase& db) {
    // The lambda captures nothing, so its coroutine depends only on the executor it is given.
    // Running all the inserts in one transaction avoids a commit for each row.
    auto body = [](qm::QueryExecutor& tx) -> QCoro::Task<void> {
        for (int i = 0; i < kLinks; ++i) {
            co_await tx.execute(
                QStringLiteral(
                    "INSERT INTO links (id, user_id, url, title, source_type, ai_processing_state, "
                    "created_at, updated_at) VALUES (?, ?, ?, ?, 'website', 'pending', ?, ?)"),
                qm::sqlArgs(QStringLiteral("link-%1").arg(i, 5, 10, QLatin1Char('0')),
                            QStringLiteral("00000000-0000-4000-a000-000000000001"),
                            QStringLiteral("https://example.com/articles/%1").arg(i),
                            QStringLiteral("A saved article %1").arg(i), qint64(1700000000 + i),
                            qint64(1700000000 + i)));
        }
    };
    co_await db.transaction(body);
}

QCoro::Task<void> resetToPending(qm::AppDatabase& db) {
    // Has no WHERE clause, so it resets each row in the table, which holds only the seeded links.
    // It also clears the error, description and summary, so the next iteration starts without the
    // previous results.
    co_await db.execute(
        QStringLiteral("UPDATE links SET ai_processing_state = 'pending', ai_processing_error = "
                       "NULL, description = NULL, content_summary = NULL"));
}

void BM_QueueAgainstFake(benchmark::State& state) {
    // Declared before the database, so the directory is removed only after the database object is
    // gone.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quillmere.db"));
    qm::AppDatabase db([path] { return path; }, qm::Clock::system());
    qmtest::runTask(db.open());
    qmtest::runTask(seedPending(db));
    qm::ProcessingLinkStore store(db, qm::Clock::system());
    // The fake keeps its default key, the develop environment's.
    qm::ProcessingApiClient client(qmtest::processingConfigFromEnvironment(
        g_baseUrl, QString::fromLatin1(qmtest::FakeApiBackend::kDevelopProcessApiKey)));

    // The environment carries plain pointers to the store and the clock, so the store must outlive
    // the services built from it. The declaration order ensures that, as locals are destroyed in
    // reverse.
    qm::ProcessingEnvironment env;
    env.store = &store;
    env.clock = &qm::Clock::system();
    // Fixed answers, so consent, private links and language are the same for each link and no
    // settings are read.
    env.consentGranted = [] { return true; };
    env.processPrivate = [] { return false; };
    env.appLanguage = [] { return QStringLiteral("en"); };
    qm::ContentProcessingService processing(client, qm::makeContentProcessingSteps(env));
    // Holds a reference to the processing service. The queue that receives this callable is
    // declared after the service and so is destroyed before it.
    auto processor = [&processing](QString id) { return processing.processEntry(std::move(id)); };
    qm::ProcessingQueueService queue(qm::makeProcessingQueueSteps(env, processor));

    double afterTenth = 0;
    QObject::connect(&queue, &qm::ProcessingQueueService::progressChanged, [&](const qm::QueueProgress& p) {
        // Samples once per iteration, when 100 links are done and another is current. The zero
        // test keeps the first sample if the signal repeats the same count.
        if (p.processedCount == kLinks / 10 && p.currentEntryId && afterTenth == 0)
            afterTenth = residentKb();
    });
    double growth = 0;
    for (auto _ : state) {
        // Back to 0 so that the progress handler takes a new sample in this iteration.
        afterTenth = 0;
        qmtest::runTask(queue.runQueue());
        // Measured straight after the run, before the reset below can change the process's memory.
        const double end = residentKb();
        if (queue.currentProgress().processedCount != kLinks)
            state.SkipWithError("not every link was processed");
        // Keeps the largest growth over the iterations. It starts at 0, so a run in which memory
        // shrinks does not make it negative.
        growth = std::max(growth, end - afterTenth);
        g_rssAfterTenth = afterTenth;
        // The next iteration needs 1,000 pending links again, but restoring them is not queue
        // work, so the clock is stopped meanwhile.
        state.PauseTiming();
        qmtest::runTask(resetToPending(db));
        state.ResumeTiming();
    }
    g_rssGrowth = growth;
    state.counters["links_per_second"] =
        benchmark::Counter(double(state.iterations()) * kLinks, benchmark::Counter::kIsRate);
    state.counters["rss_growth_kb"] = growth;
    // Closing is a task that has to be run to its end, so it is done here, while the database and
    // its directory still exist.
    qmtest::runTask(db.close());
}
// The iteration count is fixed at three, so each measurement covers 3,000 links, the same as
// BM_RawRoundTrip.
BENCHMARK(BM_QueueAgainstFake)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto rate = run.counters.find("links_per_second");
            // Skips benchmarks without this counter, and the aggregate rows that repetitions add,
            // so a mean or deviation cannot replace a measured rate.
            if (rate == run.counters.end() || run.run_type != Run::RT_Iteration)
                continue;
            if (run.benchmark_name().find("BM_RawRoundTrip") != std::string::npos)
                g_rawRate = rate->second;
            else if (run.benchmark_name().find("BM_QueueAgainstFake") != std::string::npos)
                g_queueRate = rate->second;
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmere"));
    QCoreApplication::setApplicationName(QStringLiteral("QuillmereBench"));
    // Per-link log lines would measure the console, not the queue.
    qm::AppLogger::setConsoleWriter([](const QString&) {});
    // Stays installed for the rest of the process. The benchmark report and the lines below do not
    // go through Qt's logging and still appear.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    ServerThread server;
    server.start();
    g_baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(server.waitForPort());

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Printed only if both benchmarks ran. With 1,250 raw round trips and 500 queued links per
    // second the result is 0.400.
    if (g_rawRate > 0 && g_queueRate > 0)
        std::printf("queue links/s ÷ raw round trips/s of the same fake: %.3f\n", g_queueRate / g_rawRate);
    // Guards the division when the queue benchmark was filtered out or no sample was taken. A
    // sample of 80,000 kB with a growth of 4,000 kB prints 1.050.
    if (g_rssAfterTenth > 0)
        std::printf("RSS at the end ÷ RSS after the first tenth of the run: %.3f (largest growth %.0f kB)\n",
                    (g_rssAfterTenth + g_rssGrowth) / g_rssAfterTenth, g_rssGrowth);
    benchmark::Shutdown();
    // The event loop has to end and run() return before the thread object goes out of scope.
    server.quit();
    server.wait();
    return 0;
}
