// Requests per second through the whole mobile API pipeline (token, device id, traffic log, diagnostic log,
// reachability, retry step, JSON decode) against a bare QNetworkAccessManager fetching and decoding the same
// 500-row link page from the same loopback server, which runs on its own thread.

#include "core/diagnostics/local_dev_diag_log.h"
#include "core/network/access_token_source.h"
#include "core/network/device_id_source.h"
#include "core/network/http_response.h"
#include "core/network/mobile_api_client.h"

#include "loopback_server.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSemaphore>
#include <QThread>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>

namespace {

// Sets the rows in the served page, the limit in both requests and the row count both benchmarks
// check, so the three cannot drift apart.
constexpr int kRows = 500;

// Builds the one response body that both clients receive. Ids are padded to twelve digits, so row
// 7 ends in 000000000007 and each id keeps the length of a UUID.
QByteArray linkPage() {
    QJsonArray rows;
    for (int i = 0; i < kRows; ++i) {
        rows.append(QJsonObject{
            {QStringLiteral("id"),
             QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'))},
            {QStringLiteral("url"), QStringLiteral("https://example.com/articles/%1?ref=feed").arg(i)},
            {QStringLiteral("title"), QStringLiteral("A saved article about topic number %1").arg(i)},
            {QStringLiteral("description"),
             QStringLiteral("Some description text that a link carries. ").repeated(3)},
            {QStringLiteral("source_type"), QStringLiteral("article")},
            {QStringLiteral("is_read"), i % 2 == 0},
            {QStringLiteral("version"), i},
            {QStringLiteral("workspace_id"), QStringLiteral("11111111-2222-4333-8444-555555555555")},
            {QStringLiteral("updated_at"), QStringLiteral("2026-12-14T10:00:00.000Z")},
            {QStringLiteral("created_at"), QStringLiteral("2026-12-01T10:00:00.000Z")},
            {QStringLiteral("tags"), QJsonArray{QStringLiteral("news"), QStringLiteral("tech")}},
        });
    }
    // The rows sit under "data" beside "meta", so each benchmark has to take the array out of this
    // object before it counts the rows.
    const QJsonObject page{
        {QStringLiteral("data"), rows},
        {QStringLiteral("meta"), QJsonObject{{QStringLiteral("count"), kRows},
                                             {QStringLiteral("has_more"), false},
                                             {QStringLiteral("next_cursor"), QJsonValue()}}}};
    return QJsonDocument(page).toJson(QJsonDocument::Compact);
}

// The server runs on its own thread so that its work does not count against either client.
class ServerThread : public QThread {
public:
    explicit ServerThread(QByteArray page) : m_page(std::move(page)) {}
    // Blocks until run() has published the port. run() releases the semaphore once, so call this
    // once, after start(); a second call would wait for ever.
    quint16 waitForPort() {
        m_ready.acquire();
        return m_port;
    }

protected:
    // The server is a local of run(), so it is created, served and destroyed on this thread. It
    // lives until quit() ends exec().
    void run() override {
        qmtest::LoopbackServer server;
        const QByteArray page = m_page;
        // The handler ignores the request and returns the same page for any path or query. It
        // captures its own QByteArray, which shares the buffer, rather than this.
        server.setHandler([page](const qmtest::LoopbackServer::Request&) {
            return qmtest::LoopbackServer::Reply::json(page);
        });
        // The port must be stored before the release, because waitForPort() reads it as soon as it
        // gets through the semaphore.
        m_port = server.port();
        m_ready.release();
        exec();
    }

private:
    QByteArray m_page;
    QSemaphore m_ready;
    std::atomic<quint16> m_port{0};
};

ServerThread* g_server = nullptr;
// Set by main() before any benchmark runs. It has no trailing slash, so paths appended to it must
// start with one.
QString g_baseUrl;
// Both rates are written by RatioReporter and stay 0 for a benchmark that did not run.
double g_pipelineRate = 0;
double g_bareRate = 0;

// Answers from constants, so no sign-in or storage work enters the timing. The token text is the
// same one bareFetch() sends.
class ValidSession final : public qm::AccessTokenSource {
public:
    std::optional<qm::AccessTokenSnapshot> currentSession() const override {
        return qm::AccessTokenSnapshot{QStringLiteral("access-token"), false, true, {}};
    }
    // The co_return makes this a coroutine that finishes without doing anything.
    QCoro::Task<void> refreshSession() override { co_return; }
};

// Gives the same id whatever the flag says, and the same one bareFetch() puts in its device
// header.
class FixedDevice final : public qm::DeviceIdSource {
public:
    QCoro::Task<QString> deviceIdForHeaders(bool) override {
        const QString id = QStringLiteral("device-1");
        co_return id;
    }
};

void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

void BM_Pipeline(benchmark::State& state) {
    // The client's options hold a plain pointer to this object. It is declared before the client,
    // so it is destroyed after it.
    qm::LocalDevDiagLog diag(
        qm::LocalDevDiagLog::Options{&qm::Clock::system(), QString(), [] { return true; }});
    qm::MobileApiClient::Options options;
    options.diagLog = &diag;
    qm::MobileApiClient client(g_baseUrl, std::make_shared<ValidSession>(), std::make_shared<FixedDevice>(),
                               options);
    // Messages are still produced and passed to the handler, so that cost stays in the
    // measurement, but nothing is printed. The handler is process-wide, so the previous one is put
    // back after the loop.
    const QtMessageHandler previous = qInstallMessageHandler(dropMessages);
    for (auto _ : state) {
        qm::HttpRequest request("GET", QStringLiteral("/links"));
        request.query = {{QStringLiteral("limit"), QString::number(kRows)}};
        // runTask() hands back the response before the next request is built, so requests never
        // overlap and the rate is the inverse of the time per request.
        const qm::HttpResponse response = qmtest::runTask(client.execute(request));
        const QJsonArray rows =
            qm::MobileApiClient::requiredData(response).toObject().value(QLatin1String("data")).toArray();
        if (rows.size() != kRows)
            state.SkipWithError("wrong page");
    }
    qInstallMessageHandler(previous);
    // kIsRate divides the count by the elapsed time, which is wall time here because of
    // UseRealTime: 3,000 requests in 3 seconds give 1,000. RatioReporter looks the counter up by
    // this name.
    state.counters["requests_per_second"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Pipeline)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(3.0);

// The coroutine keeps its own copy of the URL, but only a reference to the manager, which must
// outlive the task.
QCoro::Task<QJsonArray> bareFetch(QNetworkAccessManager& network, QUrl url) {
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer access-token");
    request.setRawHeader("X-Quillmere-Device-Id", "device-1");
    request.setRawHeader("Content-Type", "application/json");
    const std::unique_ptr<QNetworkReply> reply(network.get(request));
    // A reply that has already finished will not emit finished again, so awaiting the signal then
    // would never resume.
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    co_return document.object().value(QLatin1String("data")).toArray();
}

void BM_BareNetworkAccessManager(benchmark::State& state) {
    // One manager serves all iterations, as one client does in BM_Pipeline, so connections can be
    // reused and set-up is not timed.
    QNetworkAccessManager network;
    const QUrl url(g_baseUrl + QStringLiteral("/api/v1/mobile/links?limit=") + QString::number(kRows));
    for (auto _ : state) {
        const QJsonArray rows = qmtest::runTask(bareFetch(network, url));
        if (rows.size() != kRows)
            state.SkipWithError("wrong page");
    }
    state.counters["requests_per_second"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareNetworkAccessManager)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(3.0);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto rate = run.counters.find("requests_per_second");
            // With repetitions the library also reports aggregates such as the mean and the
            // standard deviation. Only real runs may set the rates.
            if (rate == run.counters.end() || run.run_type != Run::RT_Iteration)
                continue;
            // Searches for part of the name because the library appends settings such as the
            // minimum time and real_time to it.
            if (run.benchmark_name().find("BM_Pipeline") != std::string::npos)
                g_pipelineRate = rate->second;
            else if (run.benchmark_name().find("BM_Bare") != std::string::npos)
                g_bareRate = rate->second;
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmere"));
    QCoreApplication::setApplicationName(QStringLiteral("QuillmereBench"));
    ServerThread server(linkPage());
    // The thread must be running before waitForPort() is called, and the base URL must be complete
    // before the benchmarks start.
    server.start();
    g_baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(server.waitForPort());
    g_server = &server;

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Time per request is the inverse of the rate, so bare rate over pipeline rate is pipeline
    // time over bare time. With 2,000 bare and 1,600 pipeline requests per second this prints
    // 1.250 and +25.0 %.
    if (g_pipelineRate > 0 && g_bareRate > 0) {
        std::printf(
            "pipeline / bare QNetworkAccessManager time per request: %.3f (pipeline costs %+.1f %%)\n",
            g_bareRate / g_pipelineRate, (g_bareRate / g_pipelineRate - 1.0) * 100.0);
    }
    benchmark::Shutdown();
    // quit() ends the server's event loop and wait() lets run() return. A QThread must not be
    // destroyed while it is still running.
    server.quit();
    server.wait();
    return 0;
}
