/*
 * Checks how the settings screen's state gathers version, connection, link counts and backend
 * version, and what it does when a step fails, is overtaken or outlives the screen. The fixture
 * replaces the probe and the version fetch with coroutines that read its fields, so a test steers
 * them by changing fields and can hold either one at a gate. build() delivers everything but the
 * backend version, which follows on its own; built() therefore returns while a held fetch is still
 * waiting.
 */
#include "core/config/app_environment.h"
#include "core/errors/app_exception.h"
#include "core/services/app_mode_service.h"
#include "core/services/connectivity_service.h"
#include "core/utils/app_logger.h"
#include "domain/entities/user_entity.h"
#include "presentation/state/current_user.h"
#include "presentation/state/settings.h"

#include "fakes/backend/fake_api_backend.h"
#include "fakes/fake_link_repository.h"
#include "settings_fakes.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace qm;
using qmtest::FakeLinkRepository;

namespace {

// Nothing is sent to this address: the fixture's fetch only records it, so tests can compare it
// character for character.
const QString kApiBase = QStringLiteral("http://127.0.0.1:9/");

class SettingsStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppLogger::setDiagnosticSink([this](const AppLogger::Line& line) { logLines.append(line.message); });
        // The counts are chosen to add up, 2 + 4 + 1 + 2 = 9.
        links.processingStats = ProcessingStats{
            {"total", 9}, {"private_not_processed", 2}, {"processed", 4}, {"pending", 1}, {"failed", 2}};
    }
    void TearDown() override { AppLogger::setDiagnosticSink(nullptr); }

    // Creates the connectivity service and the settings on first use. The probe, the mode and the
    // fetch read the fixture's fields when they are called, so changes to those take effect at
    // once; a changed installation needs reset() first.
    Settings& settings() {
        if (!m_settings) {
            ConnectivityService::Options options;
            options.clock = &clock;
            options.monitor = std::make_shared<qmtest::SteadyInterfaceMonitor>();
            m_connectivity = std::make_unique<ConnectivityService>(
                [this]() -> QCoro::Task<bool> {
                    if (probeGate) {
                        // The awaiter keeps its own share of the gate, so a test may replace or
                        // clear the field while a coroutine still waits at the old gate.
                        qmtest::GateAwaiter wait{probeGate};
                        co_await wait;
                    }
                    co_return online;
                },
                options);
            auto fetch = [this](QString apiBaseUrl) -> QCoro::Task<std::optional<QString>> {
                // Recorded before the gate, so fetchedFrom counts fetches that have started,
                // including held ones.
                fetchedFrom.append(apiBaseUrl);
                if (fetchGate) {
                    qmtest::GateAwaiter wait{fetchGate};
                    co_await wait;
                }
                // Failure and version are read after the gate: a held fetch answers with what the
                // fields hold at its release. The failure is not cleared, so later fetches fail as
                // well.
                if (fetchFailure)
                    std::rethrow_exception(fetchFailure);
                co_return backendVersion;
            };
            m_settings = std::make_unique<Settings>(Settings::Collaborators{
                links, *m_connectivity, [this] { return mode; }, user, installation, fetch});
        }
        return *m_settings;
    }

    void reset() {
        // The settings go first because they were given a reference to the connectivity service.
        m_settings.reset();
        m_connectivity.reset();
    }

    SettingsData built() {
        qmtest::runTask(settings().build());
        EXPECT_EQ(settings().status(), Settings::Status::data);
        // A copy of the state at this moment; a version that arrives later shows only in
        // settings().data(). The empty fallback lets a failed build report through the check above
        // instead of reading a missing value.
        return settings().data().value_or(SettingsData{});
    }

    FakeLinkRepository links;
    CurrentUser user;
    qmtest::FakeClock clock;
    bool online = true;
    AppMode mode = AppMode::online;
    Settings::Installation installation{"2.3.1", "45", "develop", kApiBase};
    std::optional<QString> backendVersion = QStringLiteral("9.9.0");
    std::exception_ptr fetchFailure;
    std::shared_ptr<qmtest::Gate> probeGate;
    std::shared_ptr<qmtest::Gate> fetchGate;
    QStringList fetchedFrom;
    QStringList logLines;

private:
    std::unique_ptr<ConnectivityService> m_connectivity;
    std::unique_ptr<Settings> m_settings;
};

TEST_F(SettingsStateTest, GathersTheFactsAndThenTheBackendVersion) {
    user.setId(QStringLiteral("user-a"));
    // Holds the version fetch, so that the other facts can be seen arriving without it.
    fetchGate = std::make_shared<qmtest::Gate>();
    const SettingsData data = built();
    EXPECT_EQ(data.versionText, "2.3.45");
    EXPECT_EQ(data.environmentName, "develop");
    EXPECT_TRUE(data.isConnected);
    EXPECT_EQ(data.apiBaseAddress, kApiBase);
    EXPECT_EQ(data.linksTotal, 9);
    EXPECT_EQ(data.linksPrivateUnprocessed, 2);
    EXPECT_EQ(data.linksProcessed, 4);
    EXPECT_EQ(data.linksPending, 1);
    EXPECT_EQ(data.linksFailed, 2);
    EXPECT_EQ(links.processingStatsUsers, QStringList{"user-a"});
    // The version comes after the rest.
    EXPECT_FALSE(data.backendVersion);
    EXPECT_EQ(fetchedFrom, QStringList{kApiBase});
    // release() resumes the fetch within this call, so the version is there on the next line
    // without running the event loop.
    fetchGate->release();
    EXPECT_EQ(settings().data()->backendVersion, "9.9.0");
    EXPECT_EQ(settings().backendVersion(), "9.9.0");
}

// The text is made of the first two parts of the version and the build number: 2.3.1 with build 45
// gives 2.3.45. Missing parts count as 0, so 7 with build 3 gives 7.0.3, and an empty version with
// build 1 gives 0.0.1. Counts absent from the statistics are 0 too.
TEST_F(SettingsStateTest, VersionTextAndMissingCounts) {
    struct Case {
        QString version;
        QString build;
        QString text;
    } cases[] = {{"2.3.1", "45", "2.3.45"}, {"7", "3", "7.0.3"}, {"", "1", "0.0.1"}};
    links.processingStats = ProcessingStats{{"pending", 3}};
    for (const Case& c : cases) {
        installation.packageVersion = c.version;
        installation.buildNumber = c.build;
        // Without this the settings made for the previous case would be used again, with its
        // version and build number.
        reset();
        const SettingsData data = built();
        EXPECT_EQ(data.versionText, c.text);
        EXPECT_EQ(data.linksTotal, 0);
        EXPECT_EQ(data.linksPending, 3);
        EXPECT_EQ(data.linksFailed, 0);
    }
    // Nobody signed in: the guest's links are counted.
    EXPECT_EQ(links.processingStatsUsers.back(), kGuestUserId);
}

// The build asks for the version only when the app mode is online, while an explicit refresh also
// asks during syncing. Neither asks when offline or without an address.
TEST_F(SettingsStateTest, TheBackendVersionIsAskedOnlyOnlineAndWithAnAddress) {
    struct Case {
        const char* name;
        bool online;
        AppMode mode;
        bool configured;
        bool fetchedByBuild;
        bool fetchedByRefresh;
    } cases[] = {
        {"online", true, AppMode::online, true, true, true},
        {"offline", false, AppMode::offline, true, false, false},
        {"still syncing", true, AppMode::syncing, true, false, true},
        {"no address", true, AppMode::online, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        online = c.online;
        mode = c.mode;
        installation.apiBaseUrl = c.configured ? std::optional<QString>(kApiBase) : std::nullopt;
        fetchedFrom.clear();
        reset();
        const SettingsData data = built();
        EXPECT_EQ(data.isConnected, c.online);
        EXPECT_EQ(data.apiBaseAddress, c.configured ? kApiBase : QStringLiteral("Not configured"));
        EXPECT_EQ(fetchedFrom.size(), c.fetchedByBuild ? 1 : 0);
        EXPECT_EQ(settings().data()->backendVersion.has_value(), c.fetchedByBuild);

        // Cleared so that the refresh is counted apart from the build.
        fetchedFrom.clear();
        qmtest::runTask(settings().refreshBackendVersion());
        EXPECT_EQ(fetchedFrom.size(), c.fetchedByRefresh ? 1 : 0);
        for (const QString& address : fetchedFrom)
            EXPECT_EQ(address, kApiBase);
        EXPECT_EQ(settings().data()->backendVersion.has_value(), c.fetchedByBuild || c.fetchedByRefresh);
    }
}

// The statistics are part of the value itself, so their failure replaces it with an error, and the
// version fetch is never started.
TEST_F(SettingsStateTest, AFailingStatisticsQueryMakesTheValueAnError) {
    links.failures.failNext(
        QStringLiteral("getProcessingStats"),
        std::make_exception_ptr(DatabaseException(QStringLiteral("Failed to get processing stats"))));
    qmtest::runTask(settings().build());
    EXPECT_EQ(settings().status(), Settings::Status::error);
    EXPECT_TRUE(settings().isFailed());
    EXPECT_FALSE(settings().data());
    EXPECT_TRUE(fetchedFrom.isEmpty());
}

// The build is suspended in the connectivity probe when the screen goes away. After the release it
// must stop before its next step: no statistics are queried, no version is fetched and the status
// stays at loading.
TEST_F(SettingsStateTest, LeavingTheScreenWhileTheBuildWaitsWritesNothing) {
    probeGate = std::make_shared<qmtest::Gate>();
    auto build = settings().build();
    settings().dispose();
    probeGate->release();
    qmtest::runTask(std::move(build));
    EXPECT_EQ(settings().status(), Settings::Status::loading);
    EXPECT_FALSE(settings().data());
    EXPECT_TRUE(links.processingStatsUsers.isEmpty());
    EXPECT_TRUE(fetchedFrom.isEmpty());
}

TEST_F(SettingsStateTest, AnAnswerForAnOverriddenBuildIsDropped) {
    fetchGate = std::make_shared<qmtest::Gate>();
    built();
    // Keeps the first build's gate reachable. With the field cleared, the second build's fetch
    // runs straight through and brings 1.0.0.
    const auto firstFetch = fetchGate;
    fetchGate = nullptr;
    backendVersion = QStringLiteral("1.0.0");
    // A change of user builds again; the earlier build's late answer is not this value's.
    user.setId(QStringLiteral("user-b"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings().status() == Settings::Status::data; }, 1000));
    ASSERT_EQ(settings().status(), Settings::Status::data);
    EXPECT_EQ(links.processingStatsUsers.back(), "user-b");
    EXPECT_EQ(settings().data()->backendVersion, "1.0.0");
    // The held fetch reads the version only on release, so it now answers 0.1.0. Had that late
    // answer been written, the check below would find it in place of 1.0.0.
    backendVersion = QStringLiteral("0.1.0");
    firstFetch->release();
    EXPECT_EQ(settings().data()->backendVersion, "1.0.0");
}

// A failed version fetch leaves the value as data without a version and only writes a log line.
TEST_F(SettingsStateTest, AFailedVersionFetchIsLoggedUnlessTheScreenIsGone) {
    fetchFailure = std::make_exception_ptr(NetworkException(QStringLiteral("refused")));
    built();
    EXPECT_FALSE(settings().data()->backendVersion);
    EXPECT_TRUE(
        logLines.contains(QStringLiteral("Failed to fetch backend version: NetworkException: refused")));

    // Drops the message of the first failure, so that an empty log afterwards speaks for the
    // second fetch alone. That one fails as well, since fetchFailure is still set, but only after
    // dispose().
    logLines.clear();
    fetchGate = std::make_shared<qmtest::Gate>();
    auto refresh = settings().refreshBackendVersion();
    settings().dispose();
    fetchGate->release();
    qmtest::runTask(std::move(refresh));
    EXPECT_TRUE(logLines.isEmpty());
}

// Uses the real fetch instead of the fixture's. It is handed an address ending in /api/v1/ and
// still has to reach the health endpoint exactly once.
TEST_F(SettingsStateTest, TheDefaultFetchAsksTheHealthEndpoint) {
    qmtest::FakeApiBackend api;
    ASSERT_TRUE(api.listen());
    api.setHealthVersion(QStringLiteral("4.5.6"));
    const Settings::BackendVersionFetch fetch = Settings::backendVersionFetch(nullptr);
    EXPECT_EQ(qmtest::runTask(fetch(api.baseUrl().toString() + QStringLiteral("/api/v1/"))), "4.5.6");
    EXPECT_EQ(api.callCount(qmtest::FakeApiBackend::healthKey()), 1);
}

// Without APP_ENV the name falls back to develop. Spaces around the address are removed, and an
// address that is empty or not given at all is reported as none rather than as an empty string.
TEST(SettingsInstallationTest, ReadsTheLoadedEnvironmentWithTheFlavourAsDefault) {
    struct Case {
        QString env;
        QString name;
        std::optional<QString> apiBase;
    } cases[] = {
        {"APP_NAME=Q\n", "develop", std::nullopt},
        {"APP_ENV=staging\nAPI_BASE_URL= https://api.example.test \n", "staging", "https://api.example.test"},
        {"APP_ENV=production\nAPI_BASE_URL=\n", "production", std::nullopt},
    };
    for (const Case& c : cases) {
        AppEnvironment::instance().load(c.env);
        const Settings::Installation installation = Settings::Installation::current(QStringLiteral("12"));
        EXPECT_EQ(installation.environmentName, c.name) << c.env.toStdString();
        EXPECT_EQ(installation.apiBaseUrl, c.apiBase) << c.env.toStdString();
        EXPECT_EQ(installation.buildNumber, "12");
    }
    // The environment is one instance for the whole process; left loaded, the last case's values
    // would reach tests that run later.
    AppEnvironment::instance().clear();
}

} // namespace
