// The long run of the seeded sync simulation that the sync tests run for a few seeds only:
//   bench_sync_simulation [--seeds FIRST-LAST] [--rounds N] [--steps N] [--quiet] [--trace] [--no-KIND ...]
// runs every seed of the range (default 1-50, 4 rounds of 40 steps), prints each failure with its seed and
// step, and ends with one line: the seeds run, the failing seeds and the time taken. A seed makes the same
// choices every time it runs with the same rounds and steps, but runs that overlap (two installations at once,
// a kill or a quit inside a run) meet at points that depend on the machine's timing, so a rare failure may
// take a few reruns to show again (--trace prints every step, the engine's log between them; --no-KIND leaves
// out one kind of trouble: language, kills, edits-during-runs, concurrent-runs, device-skews,
// colliding-tag-names, duplicate-addresses, quits, lost-relabels, processing-polls, account-switches,
// editor-pushes, address-edits, twin-deletes, more-fields; with the last three left out a seed runs as it did
// before they existed, and with the last eight as before those). Exits 1 when any seed failed.
#include "sync_engine/simulation/sync_simulation.h"

#include "core/utils/app_logger.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Range {
    quint32 first = 1;
    quint32 last = 50;
};

bool parseRange(const char* text, Range& range) {
    const QString value = QString::fromLocal8Bit(text);
    const QStringList parts = value.split(u'-');
    bool ok = false;
    range.first = parts.value(0).toUInt(&ok);
    if (!ok)
        return false;
    range.last = parts.size() > 1 ? parts.value(1).toUInt(&ok) : range.first;
    return ok && range.last >= range.first;
}

int usage() {
    std::fprintf(stderr, "usage: bench_sync_simulation [--seeds FIRST-LAST] [--rounds N] [--steps N] [--quiet] [--trace] "
                         "[--no-language] [--no-kills] [--no-edits-during-runs] [--no-concurrent-runs] "
                         "[--no-device-skews] [--no-colliding-tag-names] [--no-duplicate-addresses] [--no-quits] "
                         "[--no-lost-relabels] [--no-processing-polls] [--no-account-switches] [--no-editor-pushes] "
                         "[--no-address-edits] [--no-twin-deletes] [--no-more-fields]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Range seeds;
    int rounds = 4;
    int steps = 40;
    bool quiet = false;
    bool trace = false;
    qmtest::SimulationFaults faults;
    QStringList left; // the --no-KIND options given, for the replay command
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--seeds") == 0 && hasValue) {
            if (!parseRange(argv[++i], seeds))
                return usage();
        } else if (std::strcmp(argv[i], "--rounds") == 0 && hasValue) {
            rounds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--steps") == 0 && hasValue) {
            steps = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--quiet") == 0) {
            quiet = true;
        } else if (std::strcmp(argv[i], "--trace") == 0) {
            trace = true;
        } else if (std::strncmp(argv[i], "--no-", 5) == 0) {
            const QString kind = QString::fromLatin1(argv[i] + 5);
            bool* flag = kind == u"language"_s               ? &faults.languageChanges
                         : kind == u"kills"_s                ? &faults.kills
                         : kind == u"edits-during-runs"_s    ? &faults.editsDuringRuns
                         : kind == u"concurrent-runs"_s      ? &faults.concurrentRuns
                         : kind == u"device-skews"_s         ? &faults.deviceSkews
                         : kind == u"colliding-tag-names"_s  ? &faults.collidingTagNames
                         : kind == u"duplicate-addresses"_s  ? &faults.duplicateAddresses
                         : kind == u"quits"_s                ? &faults.quits
                         : kind == u"lost-relabels"_s        ? &faults.lostRelabels
                         : kind == u"processing-polls"_s     ? &faults.processingPolls
                         : kind == u"account-switches"_s     ? &faults.accountSwitches
                         : kind == u"editor-pushes"_s        ? &faults.editorPushes
                         : kind == u"address-edits"_s        ? &faults.addressEdits
                         : kind == u"twin-deletes"_s         ? &faults.twinDeletes
                         : kind == u"more-fields"_s          ? &faults.moreFields
                                                             : nullptr;
            if (!flag)
                return usage();
            *flag = false;
            left.append(QString::fromLatin1(argv[i]));
        } else {
            return usage();
        }
    }
    if (rounds < 1 || steps < 1)
        return usage();
    // The engine logs every run; only the simulation's own lines are wanted here.
    if (quiet) {
        qputenv("QT_LOGGING_RULES", "*.debug=false;*.info=false;*.warning=false");
        qm::AppLogger::setConsoleWriter([](const QString&) {});
    }
    QGuiApplication app(argc, argv);

    QElapsedTimer timer;
    timer.start();
    QStringList failing;
    quint64 acknowledged = 0;
    int overtaken = 0;
    int merged = 0;
    int otherwise = 0;
    int lost = 0;
    int kills = 0;
    int quits = 0;
    int switches = 0;
    const QString leftOut = left.isEmpty() ? QString() : u' ' + left.join(u' ');
    for (quint32 seed = seeds.first; seed <= seeds.last; ++seed) {
        QTemporaryDir root;
        if (!root.isValid()) {
            std::fprintf(stderr, "no temporary folder\n");
            return 2;
        }
        int shown = 0;
        qmtest::SyncSimulation simulation(root.path(), [&shown](const QString& failure) {
            if (shown++ < 20) {
                std::printf("FAIL %s\n", qPrintable(failure));
                std::fflush(stdout); // seen at once, even when the seed then hangs
            }
        });
        simulation.setFaults(faults);
        if (trace)
            simulation.traceSteps([](const QString& step) { std::fprintf(stderr, "STEP %s\n", qPrintable(step)); });
        simulation.simulate(seed, rounds, steps);
        acknowledged += simulation.acknowledged();
        overtaken += simulation.overtaken();
        merged += simulation.merged();
        otherwise += simulation.otherwiseExcused();
        lost += simulation.lost();
        kills += simulation.kills();
        quits += simulation.quits();
        switches += simulation.accountSwitches();
        if (simulation.failed()) {
            failing.append(QString::number(seed));
            std::printf("seed %u failed (%d failures, %d changes lost): rerun with bench_sync_simulation --seeds %u "
                        "--rounds %d --steps %d%s\n",
                        seed, simulation.failures(), simulation.lost(), seed, rounds, steps, qPrintable(leftOut));
        } else if (!quiet) {
            std::printf("seed %u ok (%llu changes acknowledged)\n", seed,
                        static_cast<unsigned long long>(simulation.acknowledged()));
        }
        std::fflush(stdout);
        if (seed == seeds.last)
            break;
    }
    const quint32 count = seeds.last - seeds.first + 1;
    std::printf("sync simulation: %u seeds (%u-%u) x %d rounds x %d steps%s, %llu changes acknowledged, %d lost, %d "
                "taken over by the conflict rule, %d taken by the duplicate merge, %d excused otherwise, %d installations "
                "killed inside a run, %d quit inside a run, %d account switches inside a run, %lld s; failing seeds: "
                "%s\n",
                count, seeds.first, seeds.last, rounds, steps, qPrintable(leftOut),
                static_cast<unsigned long long>(acknowledged), lost, overtaken, merged, otherwise, kills, quits,
                switches,
                static_cast<long long>(timer.elapsed() / 1000),
                failing.isEmpty() ? "none" : qPrintable(failing.join(u' ')));
    return failing.isEmpty() ? 0 : 1;
}
