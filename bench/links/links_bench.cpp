// Canonical URL hashing throughput, and file hashing against the system's sha256sum on the same file.
#include "core/utils/app_paths.h"
#include "core/utils/content_hash_generator.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kUrlCount = 50000;
// The LL suffix makes the shift 64-bit. The result is 26,214,400 bytes, a multiple of four, which
// benchFile() relies on when it fills its buffer in 32-bit words.
constexpr qint64 kFileSize = 25LL << 20;

double g_hashFileBytesPerSec = 0;
double g_sha256sumBytesPerSec = 0;

QStringList variedUrls() {
    static const char* const templates[] = {
        "https://www.example%1.com/articles/%2?utm_source=news&utm_medium=mail&id=%2&ref=home",
        "HTTPS://News.Example%1.org:443/a/b/../c/%2/?b=2&a=1&fbclid=abc%2",
        "https://www.youtube.com/watch?v=vid%2abcd&t=42&feature=share&list=PL%1",
        "https://youtu.be/short%2xyz?si=track%1",
        "https://www.tiktok.com/@user%1?item_id=%2&is_from_webapp=1&lang=en",
        "https://twitter.com/user%1/status/%2?s=20&t=abc",
        "http://shop%1.example.net/search?q=caf%C3%A9+cr%C3%A8me&page=%2&gclid=x#results",
        "https://m.facebook.com/story.php?story_fbid=%2&id=%1&__tn__=R&ref=bookmarks",
    };
    QStringList urls;
    urls.reserve(kUrlCount);
    // For i = 100 the template index is 100 % 8 = 4, %1 becomes 100 % 97 = 3 and %2 becomes 100,
    // which gives @user3 and item_id=100. arg() needs a number after the percent sign, so the
    // %C3%A9 escapes in the search URL stay intact.
    for (int i = 0; i < kUrlCount; ++i)
        urls << QString::fromLatin1(templates[i % std::size(templates)]).arg(i % 97).arg(i);
    return urls;
}

void BM_CanonicaliseAndHashUrls(benchmark::State& state) {
    // Built before the timed loop, so formatting the strings does not count. This benchmark does
    // not ask for real time, so its rate is per second of CPU time.
    const QStringList urls = variedUrls();
    for (auto _ : state) {
        for (const QString& url : urls)
            benchmark::DoNotOptimize(qm::ContentHashGenerator::hashUrl(url));
    }
    state.counters["urls_per_sec"] =
        benchmark::Counter(double(state.iterations()) * kUrlCount, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CanonicaliseAndHashUrls)->Unit(benchmark::kMillisecond);

QString benchFile() {
    // The static initialiser writes the file on the first call, and later calls return the same
    // path. Both file benchmarks call this before their loops, which keeps the writing out of the
    // timings.
    static const QString path = [] {
        const QString file = qm::AppPaths::temporaryDir() + QStringLiteral("/links_bench_25mib.bin");
        QByteArray bytes(kFileSize, Qt::Uninitialized);
        // The fixed seed gives the same bytes on each run. The buffer starts uninitialised, so the
        // fill has to cover all of it: 26,214,400 / 4 = 6,553,600 words with no tail.
        QRandomGenerator generator(7);
        generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return file;
    }();
    return path;
}

void BM_HashFile25MiB(benchmark::State& state) {
    const QString path = benchFile();
    // waitFor() blocks until the coroutine has finished, so one iteration is one complete hash of
    // the file.
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoro::waitFor(qm::ContentHashGenerator::hashFile(path)));
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_HashFile25MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sha256sum25MiB(benchmark::State& state) {
    const QString path = benchFile();
    for (auto _ : state) {
        QProcess process;
        // Each iteration starts a new process, so its start-up is part of the measured time. The
        // child's work is not in this process's CPU time, which is why the benchmark is registered
        // with UseRealTime.
        process.start(QStringLiteral("sha256sum"), {path});
        process.waitForFinished(-1);
        benchmark::DoNotOptimize(process.readAllStandardOutput());
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_Sha256sum25MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// Records each run's byte rate so the ratio of the two file hashes can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // SetBytesProcessed() creates this counter. The URL benchmark does not call it and is
            // skipped here.
            const auto rate = run.counters.find("bytes_per_second");
            if (rate == run.counters.end())
                continue;
            if (run.benchmark_name().find("HashFile") != std::string::npos)
                g_hashFileBytesPerSec = rate->second;
            else if (run.benchmark_name().find("Sha256sum") != std::string::npos)
                g_sha256sumBytesPerSec = rate->second;
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmere"));
    QCoreApplication::setApplicationName(QStringLiteral("QuillmereBench"));
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A rate stays 0 when a filter leaves its benchmark out, and then no ratio is printed. Above 1
    // means hashFile is faster: 1.5 GB/s against 1.0 GB/s prints 1.50.
    if (g_hashFileBytesPerSec > 0 && g_sha256sumBytesPerSec > 0)
        std::printf("hashFile / sha256sum throughput ratio: %.2f\n",
                    g_hashFileBytesPerSec / g_sha256sumBytesPerSec);
    QFile::remove(benchFile());
    benchmark::Shutdown();
    return 0;
}
