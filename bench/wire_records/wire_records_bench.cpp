// Decoding a 500-row links page into wire records, against parsing the same bytes with QJsonDocument
// alone. The records are meant to cost less than twice the bare parse.
#include "core/models/mobile_links_page.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// The row loop, the rate counters and the size check follow this value, but the count and cursor
// in linksPageJson and the check's error text spell out 500 themselves, so all of them have to
// change together.
constexpr int kRows = 500;

// CPU seconds per iteration, one iteration being one page. RatioReporter fills these while the
// benchmarks run and main reads them afterwards; 0 means that no usable time came in, for instance
// because a filter left that benchmark out.
double g_parseSecondsPerPage = 0;
double g_recordsSecondsPerPage = 0;
double g_bothSecondsPerPage = 0;

// Leaves the JSON escaping to Qt by wrapping the text in a one-member object and cutting the
// wrapper off again, 5 bytes in front and the closing brace behind. For the text a the object is 9
// bytes long, and mid(5, 3) keeps the letter with its two quotes. The offsets hold for the compact
// form only.
QByteArray quoted(const QString& text) {
    QByteArray out = QJsonDocument(QJsonObject{{"v", text}}).toJson(QJsonDocument::Compact);
    return out.mid(5, out.size() - 6); // {"v": ... }
}

// A page like the server sends: full rows with times as ISO text, some nulls, tags, a mix of personal and
// team links, with read state on the personal ones.
QByteArray linksPageJson() {
    QByteArray out = R"({"data":[)";
    const QDateTime base = QDateTime::fromMSecsSinceEpoch(1714552200000LL, Qt::UTC);
    const char* states[] = {"completed", "pending", "none", "failed"};
    for (int i = 0; i < kRows; ++i) {
        // Row i lies i minutes after the base, so time(10) in row 2 is the base plus 12 minutes.
        // The result already carries its quotes.
        const auto time = [&](int offsetMinutes) {
            return quoted(base.addSecs(qint64(i) * 60 + offsetMinutes * 60).toString(Qt::ISODateWithMs));
        };
        const QByteArray id = QByteArray::number(i);
        // Rows 0, 3, 6 and so on up to 498 are team links, 167 of the 500; the other 333 get the
        // read fields and a workspace_id equal to their user_id.
        const bool team = i % 3 == 0;
        // The comma goes before each row but the first, since one left after the last row would
        // make the page invalid JSON.
        if (i > 0)
            out += ',';
        out += R"({"id":"6f1c2b4e-0000-4000-8000-)" + id.rightJustified(12, '0') + R"(",)";
        out += R"("user_id":"a3d9e1f0-1111-4222-8333-444455556666",)";
        out += R"("url":"https://news.example.org/articles/2024/05/)" + id +
               R"(-a-long-headline-slug?ref=feed",)";
        out += R"("title":)" + quoted(QStringLiteral("Ein Artikel über Dinge, Nummer %1").arg(i)) + ',';
        out += R"("description":)" +
               quoted(QStringLiteral("A description of the article that runs for a sentence or two, so that "
                                     "the row carries some realistic text (%1).")
                          .arg(i)) +
               ',';
        out += R"("content_summary":)" +
               (i % 4 == 0 ? QByteArray("null") : quoted(QString(400, QChar('s')))) + ',';
        out += R"("category_id":)" +
               (i % 5 == 0 ? QByteArray("null") : QByteArray(R"("cat-)" + QByteArray::number(i % 7) + '"')) +
               ',';
        out += R"("source_type":"web","ai_tags":"news, technology, science, europe",)";
        out += R"("is_favorite":)" + QByteArray(i % 2 ? "true" : "false") + ',';
        out += R"("is_private":false,"ai_processing_state":")" + QByteArray(states[i % 4]) + R"(",)";
        out += R"("ai_processed_at":)" + (i % 4 == 0 ? time(5) : QByteArray("null")) + ',';
        out += R"("created_at":)" + time(0) + R"(,"updated_at":)" + time(10) + ',';
        out += R"("is_deleted":false,"deleted_at":null,"version":)" + QByteArray::number(1 + i % 9) + ',';
        out += R"("content_hash":"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",)";
        out += R"("remote_media_path":null,"raw_information":null,"ai_model_used":"model-small-2024",)";
        out += R"("last_health_check_at":)" + time(60) + R"(,"http_status_code":200,)";
        out += R"("content_format":"article","content_access":"full",)";
        out += R"("created_by_device_id":"dev-42","content_language":"de","body_hash":"b)" + id + R"(",)";
        out += R"("content_edited":false,)";
        if (team)
            out += R"("workspace_id":"team-workspace-1"})";
        else
            out += R"("is_read":)" + QByteArray(i % 2 ? "true" : "false") + R"(,"read_at":)" + time(30) +
                   R"(,"workspace_id":"a3d9e1f0-1111-4222-8333-444455556666"})";
    }
    // Row 499 has the latest updated_at, 509 minutes after the base of 08:30 UTC, which is 16:59;
    // the fixed max_updated_at of 17:00 therefore lies after every row.
    out +=
        R"(],"meta":{"count":500,"has_more":true,"next_cursor":"cursor-500","max_updated_at":"2024-05-01T17:00:00.000Z"},)";
    out += R"("server_time":"2024-05-01T17:00:01.000Z","link_locale_text":[],"cleared_link_locale_text":[]})";
    return out;
}

// Built on the first call and then kept, so the benchmarks all read the same bytes. They call this
// ahead of their timed loops, which keeps the building out of the measurement.
const QByteArray& pageBytes() {
    static const QByteArray bytes = linksPageJson();
    return bytes;
}

void BM_BareParse(benchmark::State& state) {
    const QByteArray& bytes = pageBytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(bytes));
    // kIsRate divides the total by the measured time: 1000 pages in 2 seconds show as 250000 rows
    // per second.
    state.counters["rows_per_sec"] =
        benchmark::Counter(double(state.iterations()) * kRows, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareParse)->Unit(benchmark::kMicrosecond);

void BM_RecordsFromParsed(benchmark::State& state) {
    const QJsonObject object = QJsonDocument::fromJson(pageBytes()).object();
    // Without this check a page that failed to parse or lost rows would give a fast but
    // meaningless time. The trial conversion lies outside the timed loop.
    if (qm::MobileLinksPage::fromJson(object).data().size() != kRows)
        state.SkipWithError("the generated page does not read as 500 links");
    for (auto _ : state)
        benchmark::DoNotOptimize(qm::MobileLinksPage::fromJson(object));
    state.counters["rows_per_sec"] =
        benchmark::Counter(double(state.iterations()) * kRows, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecordsFromParsed)->Unit(benchmark::kMicrosecond);

void BM_ParseAndRecords(benchmark::State& state) {
    const QByteArray& bytes = pageBytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(qm::MobileLinksPage::fromJson(QJsonDocument::fromJson(bytes).object()));
    state.counters["rows_per_sec"] =
        benchmark::Counter(double(state.iterations()) * kRows, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseAndRecords)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's time per page so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With --benchmark_repetitions the median stands for the benchmark; otherwise its one run.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            // Lets single runs and the median through and drops other aggregates, such as the
            // mean. The iteration test also guards the division below.
            if ((run.run_type != Run::RT_Iteration && !median) || run.iterations == 0)
                continue;
            // CPU time: the machines these run on are shared, and wall time counts the neighbours.
            const double perPage = run.cpu_accumulated_time / double(run.iterations);
            const std::string name = run.benchmark_name();
            // Matched by substring because the reported name can carry a suffix, such as _median
            // for an aggregate.
            if (name.find("BareParse") != std::string::npos)
                g_parseSecondsPerPage = perPage;
            else if (name.find("RecordsFromParsed") != std::string::npos)
                g_recordsSecondsPerPage = perPage;
            else if (name.find("ParseAndRecords") != std::string::npos)
                g_bothSecondsPerPage = perPage;
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("page: %d rows, %lld bytes\n", kRows, static_cast<long long>(pageBytes().size()));
    // The bare parse is the divisor of both ratios, so without its time neither is printed. With 2
    // ms for the parse and 3 ms for the records the first line shows 1.50.
    if (g_parseSecondsPerPage > 0) {
        if (g_recordsSecondsPerPage > 0)
            std::printf("records from the parsed page / bare parse: %.2f (goal: below 2)\n",
                        g_recordsSecondsPerPage / g_parseSecondsPerPage);
        if (g_bothSecondsPerPage > 0)
            std::printf("parse and records / bare parse: %.2f\n",
                        g_bothSecondsPerPage / g_parseSecondsPerPage);
    }
    benchmark::Shutdown();
    return 0;
}
