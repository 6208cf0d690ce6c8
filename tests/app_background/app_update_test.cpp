/*
 * Runs the update check from the HTTP answer up to the decision to show a banner. In the fixture
 * tests a local server returns whatever answer the test has set, the service turns it into a
 * result or none, and the banner state weighs that result against the version the user dismissed.
 * Plain tables cover the version, URL and banner rules without a server. The last test replaces
 * HTTP with numbered checks on a fake clock, to fix the order in which overlapping checks finish.
 */
#include "core/services/connectivity_service.h"
#include "core/services/network_interface_monitor.h"
#include "core/storage/preference_store.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "presentation/state/app_update.h"
#include "presentation/state/app_update_dismissed_version_notifier.h"
#include "presentation/state/app_update_service.h"
#include "presentation/state/update_banner_state.h"

#include "fakes/backend/fake_http_server.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include <QCoroSignal>
#include <QJsonObject>
#include <QMap>

#include <gtest/gtest.h>

using namespace qm;
using qmtest::FakeHttpResponse;
using qmtest::FakeHttpServer;

namespace {

// Must name the same method and path as the route registered in SetUp, since the request lookups
// and call counts below go by this key.
const QString kRoute =
    FakeHttpServer::routeKey(QStringLiteral("GET"), QStringLiteral("/api/v1/releases/version-check"));

// Keeps strings only. Reads of the other kinds answer nullopt and their writes are dropped, so
// containsKey knows nothing but strings.
class MemoryPreferences final : public PreferenceStore {
public:
    QMap<QString, QString> strings;
    // When set, setString throws before it touches the map, so the value stored earlier stays.
    bool failWrites = false;
    std::optional<QString> getString(const QString& key) const override {
        return strings.contains(key) ? std::optional<QString>(strings.value(key)) : std::nullopt;
    }
    std::optional<int> getInt(const QString&) const override { return std::nullopt; }
    std::optional<bool> getBool(const QString&) const override { return std::nullopt; }
    std::optional<QStringList> getStringList(const QString&) const override { return std::nullopt; }
    bool containsKey(const QString& key) const override { return strings.contains(key); }
    void setString(const QString& key, const QString& value) override {
        if (failWrites)
            throw std::runtime_error("disk full");
        strings.insert(key, value);
    }
    void setInt(const QString&, int) override {}
    void setBool(const QString&, bool) override {}
    void setStringList(const QString&, const QStringList&) override {}
    void remove(const QString& key) override { strings.remove(key); }
    void sync() override {}
};

class AppUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The writer captures the fixture, so TearDown has to take it out before the fixture is
        // destroyed.
        AppLogger::setConsoleWriter([this](const QString& line) { lines.append(line); });
        // The handler reads `answer` when a request arrives, so a test can change it between two
        // checks without registering the route again.
        server.route(QStringLiteral("GET"), QStringLiteral("/api/v1/releases/version-check"),
                     FakeHttpServer::Auth::None, [this](const qmtest::FakeHttpRequest&) { return answer; });
        ASSERT_TRUE(server.listen());
    }
    void TearDown() override { AppLogger::setConsoleWriter(nullptr); }

    AppUpdateService::Options options() const {
        AppUpdateService::Options o;
        o.apiBaseUrl = server.baseUrl().toString() + QStringLiteral("/");
        o.packageVersion = QStringLiteral("1.4.2");
        o.buildNumber = QStringLiteral("57");
        o.storeUrl = QStringLiteral("https://store.example/app");
        return o;
    }
    // The temporary service lives until the end of the return expression, and so outlasts the task
    // that runTask drives to its end.
    std::optional<AppUpdateCheckResult> check(AppUpdateService::Options o) {
        return qmtest::runTask(AppUpdateService(std::move(o)).checkForUpdate());
    }
    bool logged(const QString& text) const {
        return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(text); });
    }

    // Grows over the whole test. A test that looks for the same text twice must clear it in
    // between.
    QStringList lines;
    FakeHttpServer server;
    // An update to 2.1.0 with a download URL but no store or APK URL, so a store URL in a result
    // cannot have come from the server.
    FakeHttpResponse answer = FakeHttpResponse::json(
        QJsonObject{{QStringLiteral("updateAvailable"), true},
                    {QStringLiteral("currentVersion"), QStringLiteral("1.4.57")},
                    {QStringLiteral("latestVersion"), QStringLiteral("2.1.0")},
                    {QStringLiteral("downloadUrl"), QStringLiteral("https://example.com/download")}});
};

} // namespace

// The build number takes the third place of the version, and missing places become 0: "1.4.2" with
// build 57 gives 1.4.57, "7" with build 3 gives 7.0.3, and an empty version with build 1 gives
// 0.0.1.
TEST(AppUpdateServiceStatic, VersionAndRoot) {
    struct {
        QString version, build, expected;
    } versions[] = {
        {QStringLiteral("1.4.2"), QStringLiteral("57"), QStringLiteral("1.4.57")},
        {QStringLiteral("7"), QStringLiteral("3"), QStringLiteral("7.0.3")},
        {QStringLiteral("2.3"), QStringLiteral("45"), QStringLiteral("2.3.45")},
        {QString(), QStringLiteral("1"), QStringLiteral("0.0.1")},
    };
    for (const auto& c : versions)
        EXPECT_EQ(AppUpdateService::resolveCurrentVersion(c.version, c.build), c.expected)
            << c.version.toStdString();

    // Spaces and the trailing slash go, and /api/v1 is added only where it isn't there already. A
    // blank base stays empty instead of becoming a bare "/api/v1".
    struct {
        QString base, expected;
    } roots[] = {
        {QStringLiteral(" https://api.example.com/ "), QStringLiteral("https://api.example.com/api/v1")},
        {QStringLiteral("https://api.example.com/api/v1/"), QStringLiteral("https://api.example.com/api/v1")},
        {QStringLiteral("https://api.example.com/api/v1"), QStringLiteral("https://api.example.com/api/v1")},
        {QStringLiteral("  "), QString()},
    };
    for (const auto& c : roots)
        EXPECT_EQ(AppUpdateService::apiRoot(c.base), c.expected) << c.base.toStdString();
}

TEST_F(AppUpdateTest, SendsTheRunningVersionAndReadsTheAnswer) {
    auto o = options();
    o.packageVersion = QStringLiteral("7");
    o.buildNumber = QStringLiteral("3");
    const auto result = check(o);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->updateAvailable);
    EXPECT_EQ(result->latestVersion, QStringLiteral("2.1.0"));
    EXPECT_EQ(result->downloadUrl, QStringLiteral("https://example.com/download"));
    EXPECT_FALSE(result->storeUrl.has_value()) << "develop flavour";
    EXPECT_FALSE(result->apkUrl.has_value());
    const auto request = server.lastRequestTo(kRoute);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->queryValueOr(QStringLiteral("current")), QStringLiteral("7.0.3"));
    EXPECT_EQ(request->queryValueOr(QStringLiteral("platform")), QStringLiteral("macos"));

    // The same server answer with only the flavour changed: the store URL from the options is now
    // passed on, where the check above left it out.
    o.production = true;
    EXPECT_EQ(check(o)->storeUrl, QStringLiteral("https://store.example/app"));
}

// Every case ends in no result, so the log line is what tells the causes apart. The text "true"
// does not count as a flag, and a latestVersion of the wrong kind discards the whole answer even
// though its flag is valid.
TEST_F(AppUpdateTest, MalformedOrFailedAnswersGiveNone) {
    struct Case {
        const char* name;
        FakeHttpResponse response;
        QString log;
    } cases[] = {
        {"missing flag",
         FakeHttpResponse::json(QJsonObject{{QStringLiteral("latestVersion"), QStringLiteral("2.0.0")}}),
         QStringLiteral("Version-check response missing updateAvailable")},
        {"flag as text",
         FakeHttpResponse::json(QJsonObject{{QStringLiteral("updateAvailable"), QStringLiteral("true")}}),
         QStringLiteral("Version-check response missing updateAvailable")},
        {"no body", FakeHttpResponse::empty(204), QStringLiteral("Version-check returned status 204")},
        {"wrong field kind",
         FakeHttpResponse::json(
             QJsonObject{{QStringLiteral("updateAvailable"), true}, {QStringLiteral("latestVersion"), 3}}),
         QStringLiteral("Unexpected error checking for app update")},
        {"server error", FakeHttpResponse::json(503, QJsonObject{}),
         QStringLiteral("Failed to check for app update: badResponse")},
    };
    for (Case& c : cases) {
        // The first two cases expect the same message, so without this the second could pass on
        // the line logged by the first.
        lines.clear();
        answer = c.response;
        EXPECT_FALSE(check(options()).has_value()) << c.name;
        EXPECT_TRUE(logged(c.log)) << c.name << ": " << lines.join(u'\n').toStdString();
    }
}

TEST_F(AppUpdateTest, NoBaseUrlSkipsTheRequest) {
    auto o = options();
    o.apiBaseUrl = QStringLiteral(" ");
    EXPECT_FALSE(check(o).has_value());
    EXPECT_TRUE(logged(QStringLiteral("No API base URL configured — skipping")));
    EXPECT_EQ(server.callCount(kRoute), 0);
}

TEST_F(AppUpdateTest, BannerFollowsTheAnswerAndTheDismissedVersion) {
    MemoryPreferences preferences;
    AppUpdate update([this] { return AppUpdateService(options()).checkForUpdate(); }, nullptr);
    AppUpdateDismissedVersionNotifier dismissed(preferences);
    UpdateBannerState banner(update, dismissed);
    EXPECT_FALSE(banner.shouldShow()) << "while loading";
    // Runs the event loop until the first check has reported. The request needs that loop to
    // complete.
    QCoro::waitFor(qCoro(&update, &AppUpdate::changed));
    EXPECT_TRUE(banner.shouldShow());

    qmtest::runTask(dismissed.dismiss(QStringLiteral("2.1.0")));
    EXPECT_FALSE(banner.shouldShow());
    EXPECT_EQ(preferences.strings.value(AppUpdateDismissedVersionNotifier::kPreferenceKey),
              QStringLiteral("2.1.0"));
    // A second notifier over the same store reads the dismissed version back, as a new start of
    // the app would.
    EXPECT_EQ(AppUpdateDismissedVersionNotifier(preferences).dismissedVersion(), QStringLiteral("2.1.0"));

    // Has to be set before invalidate, which leads to the next request. 2.2.0 differs from the
    // dismissed 2.1.0, so the banner returns: a dismissal covers one version, not later ones.
    answer = FakeHttpResponse::json(QJsonObject{{QStringLiteral("updateAvailable"), true},
                                                {QStringLiteral("latestVersion"), QStringLiteral("2.2.0")}});
    update.invalidate();
    QCoro::waitFor(qCoro(&update, &AppUpdate::changed));
    EXPECT_TRUE(banner.shouldShow());

    // A failed write neither escapes from dismiss nor undoes it: the banner hides for 2.2.0
    // although the store still holds 2.1.0.
    preferences.failWrites = true;
    EXPECT_NO_THROW(qmtest::runTask(dismissed.dismiss(QStringLiteral("2.2.0"))));
    EXPECT_FALSE(banner.shouldShow());
}

// The first row is the plain case that shows the banner. Each row expecting false departs from it
// in one input, so a failure points at a single rule. An available update without a version number
// is not shown.
TEST(UpdateBanner, Table) {
    const auto result = [](bool available, std::optional<QString> latest) {
        AppUpdateCheckResult r;
        r.updateAvailable = available;
        r.latestVersion = std::move(latest);
        return std::optional<AppUpdateCheckResult>(r);
    };
    const QString v = QStringLiteral("3.0.0");
    EXPECT_TRUE(shouldShowUpdateBanner(false, result(true, v), std::nullopt));
    EXPECT_TRUE(shouldShowUpdateBanner(false, result(true, v), QStringLiteral("2.9.0")));
    EXPECT_FALSE(shouldShowUpdateBanner(false, result(true, v), v));
    EXPECT_FALSE(shouldShowUpdateBanner(true, result(true, v), std::nullopt));
    EXPECT_FALSE(shouldShowUpdateBanner(false, result(false, v), std::nullopt));
    EXPECT_FALSE(shouldShowUpdateBanner(false, result(true, std::nullopt), std::nullopt));
    EXPECT_FALSE(shouldShowUpdateBanner(false, std::nullopt, std::nullopt));
}

namespace {

// Interfaces always up, so only the probe and the transport reports decide.
class UpInterfaces final : public NetworkInterfaceMonitor {
public:
    QCoro::Task<QList<NetworkInterfaceKind>> currentInterfaces() override {
        const QList<NetworkInterfaceKind> kinds{NetworkInterfaceKind::wifi};
        co_return kinds;
    }
};

} // namespace

TEST(AppUpdateState, ChecksAgainOnReconnectAndKeepsTheNewestAnswer) {
    qmtest::FakeClock clock;
    ConnectivityService::Options connectivityOptions;
    connectivityOptions.clock = &clock;
    connectivityOptions.monitor = std::make_shared<UpInterfaces>();
    // The probe always answers false, so the reconnects below come from reportTransport alone.
    ConnectivityService connectivity([]() -> QCoro::Task<bool> { co_return false; }, connectivityOptions);

    // Each check answers its own number as the latest version, after the delay given for it.
    QList<std::chrono::milliseconds> delays{std::chrono::milliseconds(0)};
    int checks = 0;
    // Declared after the clock, the delays, the counter and the connectivity service it uses, so
    // it is destroyed before them.
    AppUpdate update(
        [&]() -> QCoro::Task<std::optional<AppUpdateCheckResult>> {
            // Number and delay are taken before the sleep. Read after it, `checks` would already
            // be 3 for both overlapping checks, and they could not be told apart.
            const int number = ++checks;
            const std::chrono::milliseconds delay = delays.value(number - 1);
            co_await sleepFor(clock, delay);
            AppUpdateCheckResult result;
            result.updateAvailable = true;
            result.latestVersion = QString::number(number);
            co_return result;
        },
        &connectivity);
    // Two calls in a row must start one check only. Its delay is 0, so runDue is enough to finish
    // it.
    update.ensureLoaded();
    update.ensureLoaded();
    clock.runDue();
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(update.latestVersion(), QStringLiteral("1"));

    // Offline, then back: a slow check, overtaken by the check of a second reconnect.
    delays << std::chrono::milliseconds(10'000) << std::chrono::milliseconds(1'000);
    // Going from offline to online starts check 2, due after 10,000 ms. The second round starts
    // check 3, due after 1,000 ms, while check 2 is still asleep.
    connectivity.reportTransport(false);
    connectivity.reportTransport(true);
    EXPECT_EQ(checks, 2);
    EXPECT_TRUE(update.loading());
    EXPECT_EQ(update.latestVersion(), QStringLiteral("1")) << "kept until the next check completes";
    connectivity.reportTransport(false);
    connectivity.reportTransport(true);
    EXPECT_EQ(checks, 3);
    // Passes both due times. Check 3 finishes first with "3", then check 2 with "2", which must be
    // ignored: if the last to finish won, the version would fall back to "2".
    clock.advance(std::chrono::milliseconds(20'000));
    EXPECT_FALSE(update.loading());
    EXPECT_EQ(update.latestVersion(), QStringLiteral("3"));
}
