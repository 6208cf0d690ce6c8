/*
 * Drives StartupSequence through fake steps on a fake clock and checks how each start-up ends.
 * FakeSteps turns a chosen behaviour per step into the StartupSteps callbacks, runToEnd moves the
 * clock until run() yields an outcome, and the tests compare its kind, phase and error text with
 * the log and with what the fakes recorded. A table covers the success and failure paths; separate
 * tests cover timing, overlapping runs and repeated runs. The loaded environment lives in the
 * AppEnvironment singleton, which outlasts a test, so the fixture clears it afterwards.
 */
#include "log_capture.h"

#include "core/bootstrap/startup_sequence.h"
#include "core/config/app_environment.h"
#include "core/config/app_flavor.h"
#include "core/config/environment_loader.h"
#include "core/errors/app_exception.h"
#include "core/storage/preference_store.h"

#include "support/fake_clock.h"
#include "support/temp_environment.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace qm;
using namespace std::chrono_literals;

namespace {

// Absent and Empty are kept apart because a missing file and a file without content must both lead
// to the define table.
enum class Asset { Present, Absent, Empty };
// Empty still lists both keys, with empty values, so the loader has to judge the values and not
// the number of entries.
enum class Defines { Empty, NonEmpty };
enum class Behaviour { Ok, Fail, Hang };
using Kind = StartupOutcome::Kind;

// Limits scaled down; a hanging step waits far beyond all of them.
const StartupLimits kLimits{80ms, 150ms, 150ms, 300ms, 150ms};
// The longest runToEnd here passes 100 s of fake time (1000 steps of 100 ms), so a hanging step
// never returns by itself during a test.
constexpr auto kHang = std::chrono::hours(10);

// Fakes of every step, each ok, failing or hanging, and what they saw.
struct FakeSteps {
    // The first member, so FakeSteps fakes{clock} binds it and leaves the rest at their defaults.
    // The sequence must get the same clock, or a hanging step and its limit would run on different
    // times.
    qmtest::FakeClock& clock;
    Asset asset = Asset::Present;
    Defines defines = Defines::NonEmpty;
    Behaviour backend = Behaviour::Ok;
    Behaviour preferences = Behaviour::Ok;
    Behaviour device = Behaviour::Ok;
    Behaviour crash = Behaviour::Ok;
    Behaviour proxy = Behaviour::Ok;
    Behaviour database = Behaviour::Ok;

    // Set only after behave() has returned, so a failing or hanging preference step leaves it
    // false.
    bool preferencesFinished = false;
    bool deviceRan = false;
    bool titleLockBound = false;
    int restores = 0;
    qint64 preferencesFinishedAtMs = -1;

    // Plays one behaviour as a coroutine, so a failure reaches the sequence when it awaits the
    // task, not when it calls the step. The text is taken by value because the coroutine can be
    // suspended after the caller's temporary string is gone. Ok returns without suspending and so
    // uses no clock time.
    QCoro::Task<void> behave(Behaviour b, QString error) {
        if (b == Behaviour::Hang)
            co_await sleepFor(clock, kHang);
        if (b == Behaviour::Fail)
            throw StorageException(error);
    }

    // The callbacks hold this and read the behaviour fields when they are called, not when they
    // are built. A test can therefore change a field between two runs, but the FakeSteps object
    // must stay in place and outlive the sequence, which is why the tests declare it first.
    StartupSteps steps() {
        StartupSteps s;
        s.loadEnvironment = [this] {
            QString assetPath = qmtest::tempRoot() + "/missing.env";
            if (asset != Asset::Absent) {
                assetPath = qmtest::tempRoot() + "/asset.env";
                // WriteOnly truncates, so text from an earlier row does not survive in the Empty
                // case. The file closes when f leaves this block, before loadEnvironment reads it.
                QFile f(assetPath);
                f.open(QIODevice::WriteOnly);
                f.write(asset == Asset::Present ? "APP_NAME=From asset\n" : "");
            }
            DefineTable table(
                defines == Defines::Empty
                    ? QList<DefineTable::Entry>{{"APP_ENV", ""}, {"APP_NAME", ""}}
                    : QList<DefineTable::Entry>{{"APP_ENV", "develop"}, {"APP_NAME", "From defines"}});
            loadEnvironment({assetPath, table}, AppEnvironment::instance());
        };
        s.restoreDiagnosticLog = [this] { ++restores; };
        s.initCrashReporting = [this] { return behave(crash, "crash reporting down"); };
        // Only an Ok start leaves reporting on, so the failing and hanging rows must log that
        // Sentry is off.
        s.crashReportingEnabled = [this] { return crash == Behaviour::Ok; };
        s.environmentName = &AppFlavor::environment;
        s.installProxy = [this] { return behave(proxy, "proxy down"); };
        s.openPreferences = [this]() -> QCoro::Task<std::shared_ptr<PreferenceStore>> {
            co_await behave(preferences, "disk full");
            preferencesFinished = true;
            preferencesFinishedAtMs = clock.elapsedMs();
            co_return std::make_shared<SettingsPreferenceStore>(qmtest::tempRoot() + "/prefs.ini");
        };
        s.initBackend = [this] { return behave(backend, "backend down"); };
        s.openDatabase = [this] { return behave(database, "database is locked"); };
        s.bindTitleEditLock = [this](PreferenceStore&) { titleLockBound = true; };
        s.ensureDevice = [this]() -> QCoro::Task<void> {
            // Set before the wait, so it tells that the step was entered even when the device then
            // fails or hangs.
            deviceRan = true;
            co_await behave(device, "keychain locked");
        };
        return s;
    }
};

// Runs one start-up, moving the fake clock in steps until it has a result.
StartupOutcome runToEnd(StartupSequence& sequence, qmtest::FakeClock& clock, qint64* finishedAtMs = nullptr,
                        std::chrono::milliseconds step = 10ms) {
    std::optional<StartupOutcome> outcome;
    // The lambda is a coroutine that uses its captures after it has been suspended, so the lambda
    // and its task are named locals that live through the loop below.
    auto runner = [&]() -> QCoro::Task<void> { outcome = co_await sequence.run(); };
    auto task = runner();
    // At most 1000 steps: 10 s of fake time with the default step. A run that completes inside
    // runner() takes no step at all.
    for (int i = 0; i < 1000 && !outcome; ++i)
        clock.advance(step);
    if (finishedAtMs)
        *finishedAtMs = clock.elapsedMs();
    // Without a result the check fails and a default outcome is returned, so the caller never
    // reads an empty optional.
    EXPECT_TRUE(outcome.has_value()) << "the start-up never finished";
    return outcome.value_or(StartupOutcome{});
}

class StartupSequenceTest : public ::testing::Test {
protected:
    // A name left in the process-wide environment could let a later test pass without loading
    // anything.
    void TearDown() override { AppEnvironment::instance().clear(); }
    qmtest::FakeClock clock;
};

// One start-up: what the fakes do and what must come out. The rows use designated initialisers,
// which C++ accepts only in declaration order, so moving a field here can break them. Fields a row
// does not name keep these defaults, which describe a start-up that succeeds from the asset.
struct Row {
    const char* name;
    Asset asset = Asset::Present;
    Defines defines = Defines::NonEmpty;
    Behaviour backend = Behaviour::Ok;
    Behaviour preferences = Behaviour::Ok;
    Behaviour device = Behaviour::Ok;
    Behaviour crash = Behaviour::Ok;
    Behaviour proxy = Behaviour::Ok;
    Behaviour database = Behaviour::Ok;
    // expected
    Kind kind = Kind::Ready;
    QString phase;
    // Compared as a prefix; when it is empty, the outcome must carry no error text.
    QString error;                  // the failure's error text
    QStringList logs;               // lines that must be logged
    QStringList absentLogs;         // lines that must not be logged
    QString appName = "From asset"; // the loaded environment's application name (Ready rows)
};

TEST_F(StartupSequenceTest, TableOfStartups) {
    const QString aborted = "[Main] ERROR: Startup aborted during ";
    const QString deviceFailed = "Device bootstrap failed \u2014 continuing without a provisioned device id";
    const QString sentryFailed = "Sentry init failed or timed out \u2014 continuing without Sentry";
    // The hang rows expect texts such as "exceeded 30s" although kLimits is scaled down, so the
    // wording is fixed and not built from the limit in force. When backend and preferences both
    // hang, the preferences reach their 150 ms limit before the backend reaches its 300 ms, yet
    // the backend's phase is the one reported.
    const Row rows[] = {
        {.name = "all ok from the asset",
         .logs = {"[Main] App starting\u2026", "[Main] Sentry capturing (env=develop)",
                  "[Main] Supabase initialized from .env.develop", "[Main] Preference store loaded"},
         .absentLogs = {"ERROR"},
         .appName = "From asset"},
        {.name = "asset absent: define table", .asset = Asset::Absent, .appName = "From defines"},
        {.name = "asset empty: define table", .asset = Asset::Empty, .appName = "From defines"},
        {.name = "asset present, define table empty", .defines = Defines::Empty, .appName = "From asset"},
        {.name = "no environment at all",
         .asset = Asset::Absent,
         .defines = Defines::Empty,
         .kind = Kind::Failed,
         .phase = "environment load",
         .error = "Compile-time env is empty.",
         .logs = {aborted + "environment load"}},
        {.name = "empty asset, empty defines",
         .asset = Asset::Empty,
         .defines = Defines::Empty,
         .kind = Kind::Failed,
         .phase = "environment load",
         .error = "Compile-time env is empty."},
        {.name = "backend fails",
         .backend = Behaviour::Fail,
         .kind = Kind::Failed,
         .phase = "Supabase initialization",
         .error = "StorageException: backend down",
         .logs = {aborted + "Supabase initialization \u2014 StorageException: backend down"},
         .absentLogs = {"Supabase initialized"}},
        {.name = "backend hangs",
         .backend = Behaviour::Hang,
         .kind = Kind::Failed,
         .phase = "Supabase initialization",
         .error = "Supabase.initialize exceeded 30s (network or plugin hang)"},
        {.name = "preferences fail",
         .preferences = Behaviour::Fail,
         .kind = Kind::Failed,
         .phase = "preferences load",
         .error = "StorageException: disk full",
         .logs = {"Supabase initialized from .env.develop", aborted + "preferences load"}},
        {.name = "preferences hang",
         .preferences = Behaviour::Hang,
         .kind = Kind::Failed,
         .phase = "preferences load",
         .error = "Preference store load exceeded 15s"},
        {.name = "backend and preferences fail: the backend wins",
         .backend = Behaviour::Fail,
         .preferences = Behaviour::Fail,
         .kind = Kind::Failed,
         .phase = "Supabase initialization",
         .error = "StorageException: backend down",
         .absentLogs = {aborted + "preferences load"}},
        {.name = "both hang: the backend wins",
         .backend = Behaviour::Hang,
         .preferences = Behaviour::Hang,
         .kind = Kind::Failed,
         .phase = "Supabase initialization",
         .error = "Supabase.initialize exceeded 30s (network or plugin hang)"},
        {.name = "device fails: logged, app runs", .device = Behaviour::Fail, .logs = {deviceFailed}},
        {.name = "device hangs: logged, app runs", .device = Behaviour::Hang, .logs = {deviceFailed}},
        {.name = "crash reporting fails: runs without it",
         .crash = Behaviour::Fail,
         .logs = {sentryFailed, "[Main] Sentry off"}},
        {.name = "crash reporting hangs: runs without it",
         .crash = Behaviour::Hang,
         .logs = {sentryFailed, "[Main] Sentry off"}},
        {.name = "proxy fails: its own phase",
         .proxy = Behaviour::Fail,
         .kind = Kind::Failed,
         .phase = "proxy setup",
         .error = "StorageException: proxy down"},
        {.name = "proxy hangs: limited like the preference store",
         .proxy = Behaviour::Hang,
         .kind = Kind::Failed,
         .phase = "proxy setup",
         .error = "Proxy set-up exceeded 15s"},
        {.name = "database cannot be opened",
         .database = Behaviour::Fail,
         .kind = Kind::Failed,
         .phase = "database open",
         .error = "StorageException: database is locked",
         .logs = {aborted + "database open"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AppEnvironment::instance().clear();
        // A clock per row, so a wait left over from an earlier hang cannot end in this one.
        qmtest::FakeClock rowClock;
        FakeSteps fakes{rowClock};
        fakes.asset = row.asset;
        fakes.defines = row.defines;
        fakes.backend = row.backend;
        fakes.preferences = row.preferences;
        fakes.device = row.device;
        fakes.crash = row.crash;
        fakes.proxy = row.proxy;
        fakes.database = row.database;
        StartupSequence sequence(fakes.steps(), rowClock, kLimits);
        // Created before the run so that it sees the first line, and afresh for each row because
        // the counts below are per run.
        qmtest::LogCapture log;

        const StartupOutcome outcome = runToEnd(sequence, rowClock);

        EXPECT_EQ(outcome.kind, row.kind);
        EXPECT_EQ(outcome.failure.phase, row.phase);
        if (row.error.isEmpty())
            EXPECT_TRUE(outcome.failure.errorText.isEmpty()) << outcome.failure.errorText.toStdString();
        else
            EXPECT_TRUE(outcome.failure.errorText.startsWith(row.error))
                << outcome.failure.errorText.toStdString();
        for (const QString& line : row.logs)
            EXPECT_TRUE(log.contains(line)) << line.toStdString() << "\n"
                                            << log.lines().join('\n').toStdString();
        for (const QString& line : row.absentLogs)
            EXPECT_FALSE(log.contains(line)) << line.toStdString();
        if (row.kind == Kind::Ready) {
            EXPECT_TRUE(outcome.preferences);
            EXPECT_EQ(AppFlavor::appName(), row.appName);
            EXPECT_TRUE(fakes.titleLockBound);
            EXPECT_EQ(log.count("Startup aborted"), 0);
        } else {
            // Exactly one abort line, even in the rows where backend and preferences both go
            // wrong.
            EXPECT_EQ(log.count("Startup aborted during "), 1);
        }
        // Only an Ok preference step can set the flag, so rows with failing or hanging preferences
        // pass on the second half of the check. It bites in the two rows where the backend alone
        // goes wrong.
        if (row.phase == "Supabase initialization") {
            // The failure screen waits until the preference attempt has finished.
            EXPECT_TRUE(fakes.preferencesFinished || row.preferences != Behaviour::Ok);
        }
    }
}

// The preferences must be loaded although the backend never returns, so they cannot be waiting for
// it. With 10 ms steps the window admits the readings 300 and 310.
TEST_F(StartupSequenceTest, HangingBackendFailsAtItsLimitAfterThePreferencesHaveLoaded) {
    FakeSteps fakes{clock};
    fakes.backend = Behaviour::Hang;
    StartupSequence sequence(fakes.steps(), clock, kLimits);
    qint64 finishedAt = 0;
    const StartupOutcome outcome = runToEnd(sequence, clock, &finishedAt);
    EXPECT_EQ(outcome.failure.phase, "Supabase initialization");
    EXPECT_GE(finishedAt, 300);
    EXPECT_LT(finishedAt, 320);
    EXPECT_TRUE(fakes.preferencesFinished);
}

// The preferences end the run at their own 150 ms limit, not at the backend's 300 ms. The device
// step must not have been entered, since it follows a loaded preference store.
TEST_F(StartupSequenceTest, HangingPreferencesFailOnlyOnceTheBackendHasStarted) {
    FakeSteps fakes{clock};
    fakes.preferences = Behaviour::Hang;
    StartupSequence sequence(fakes.steps(), clock, kLimits);
    qint64 finishedAt = 0;
    const StartupOutcome outcome = runToEnd(sequence, clock, &finishedAt);
    EXPECT_EQ(outcome.failure.phase, "preferences load");
    EXPECT_GE(finishedAt, 150);
    EXPECT_LT(finishedAt, 170);
    EXPECT_FALSE(fakes.deviceRan);
}

// Leaves the limits argument out and so pins the defaults. The finish times are 100 times those of
// the scaled limits, for example 30000 ms against 300 ms for the backend.
TEST_F(StartupSequenceTest, TheBuiltInLimits) {
    struct LimitRow {
        const char* name;
        // A pointer to the behaviour field to set to Hang, so one loop can hang a different step
        // per row.
        Behaviour FakeSteps::*hanging;
        Kind kind;
        QString phase;
        qint64 finishesAtMs;
    };
    const LimitRow rows[] = {
        {"crash reporting: 8 s, then on", &FakeSteps::crash, Kind::Ready, "", 8000},
        {"proxy: 15 s", &FakeSteps::proxy, Kind::Failed, "proxy setup", 15000},
        {"preferences: 15 s", &FakeSteps::preferences, Kind::Failed, "preferences load", 15000},
        {"backend: 30 s", &FakeSteps::backend, Kind::Failed, "Supabase initialization", 30000},
        {"device: 15 s, then on", &FakeSteps::device, Kind::Ready, "", 15000},
    };
    for (const LimitRow& row : rows) {
        SCOPED_TRACE(row.name);
        qmtest::FakeClock rowClock;
        FakeSteps fakes{rowClock};
        fakes.*row.hanging = Behaviour::Hang;
        StartupSequence sequence(fakes.steps(), rowClock);
        qint64 finishedAt = 0;
        // The default 10 ms step would stop after 10 s, short of the 15 s and 30 s limits.
        const StartupOutcome outcome = runToEnd(sequence, rowClock, &finishedAt, 100ms);
        EXPECT_EQ(outcome.kind, row.kind);
        EXPECT_EQ(outcome.failure.phase, row.phase);
        EXPECT_GE(finishedAt, row.finishesAtMs);
        // The window is one step wide, so only the first reading at or after the limit fits: 30000
        // but not 30100 for the backend.
        EXPECT_LT(finishedAt, row.finishesAtMs + 100);
    }
}

TEST_F(StartupSequenceTest, ARunAskedForWhileOneIsGoingIsIgnored) {
    FakeSteps fakes{clock};
    fakes.backend = Behaviour::Hang;
    StartupSequence sequence(fakes.steps(), clock, kLimits);
    std::optional<StartupOutcome> first;
    auto runner = [&]() -> QCoro::Task<void> { first = co_await sequence.run(); };
    auto task = runner();
    // runner() has already run up to its first wait, on the hanging backend, without any movement
    // of the clock.
    ASSERT_TRUE(sequence.isRunning());

    std::optional<StartupOutcome> second;
    auto again = [&]() -> QCoro::Task<void> { second = co_await sequence.run(); };
    auto task2 = again();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->kind, Kind::Ignored);
    // The ignored call returned at once and did not touch the steps: the log was restored for the
    // first run only.
    EXPECT_EQ(fakes.restores, 1);

    // One jump past the 300 ms limit ends the first run. Its own failure shows that the ignored
    // call neither replaced nor cancelled it.
    clock.advance(400ms);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->kind, Kind::Failed);
    EXPECT_FALSE(sequence.isRunning());
}

TEST_F(StartupSequenceTest, EachRunStartsFromTheBeginning) {
    FakeSteps fakes{clock};
    fakes.backend = Behaviour::Fail;
    StartupSequence sequence(fakes.steps(), clock, kLimits);
    EXPECT_EQ(runToEnd(sequence, clock).kind, Kind::Failed);
    fakes.backend = Behaviour::Ok;
    fakes.asset = Asset::Absent; // the environment is loaded afresh
    const StartupOutcome outcome = runToEnd(sequence, clock);
    EXPECT_EQ(outcome.kind, Kind::Ready);
    EXPECT_EQ(fakes.restores, 2);
    // The environment was not cleared between the runs, so a name kept from the first load would
    // still read "From asset".
    EXPECT_EQ(AppFlavor::appName(), "From defines");
}

} // namespace
