/*
 * Runs the update check against a loopback HTTP server and follows its outcome through AppUpdate
 * and the dismissed-version notifier to the banner's shouldShow(). The route hands out whatever
 * the fixture's reply field holds when a request arrives, so answer() has to come before the check
 * that should see it. Log lines are collected through the console writer, and the service's time
 * limits run on a fake clock.
 */
#include "core/storage/preference_store.h"
#include "core/utils/app_logger.h"
#include "presentation/state/app_update.h"
#include "presentation/state/app_update_dismissed_version_notifier.h"
#include "presentation/state/app_update_service.h"
#include "presentation/state/update_banner_state.h"

#include "loopback_http_server.h"
#include "support/fake_clock.h"
#include "support/temp_environment.h"

#include <QCoroSignal>
#include <QTest>

#include <gtest/gtest.h>

using namespace qm;
using namespace std::chrono_literals;
using qmtest::LoopbackHttpServer;

namespace {

class AppUpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppLogger::setConsoleWriter([this](const QString& line) { lines.append(line); });
        server.route(QStringLiteral("/api/v1/releases/version-check"), [this](const auto&) { return reply; });
    }
    // The writer is global and its lambda points at this fixture, so it must be taken away before
    // the fixture is destroyed.
    void TearDown() override { AppLogger::setConsoleWriter(nullptr); }

    AppUpdateService service() {
        AppUpdateService::Options o;
        o.apiBaseUrl = server.url(QString());
        // The installed version is 7, yet a test below expects a banner for 2.1.0: the server's
        // flag decides, not a comparison of the two numbers.
        o.packageVersion = QStringLiteral("7");
        o.buildNumber = QStringLiteral("3");
        o.clock = &clock;
        return AppUpdateService(o);
    }
    void answer(int status, const QByteArray& json) {
        // Starts from a fresh reply because headers are appended: a second call would otherwise
        // send two Content-Type headers, and an earlier hang flag would stay set.
        reply = LoopbackHttpServer::Reply();
        reply.status = status;
        reply.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
        reply.body = json;
    }
    bool logged(const QString& text) const {
        return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(text); });
    }

    QStringList lines;
    LoopbackHttpServer server;
    qmtest::FakeClock clock;
    LoopbackHttpServer::Reply reply;
};

} // namespace

TEST_F(AppUpdateCheckTest, AnswersThatNameNoUsableUpdateNeverShowTheBanner) {
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        // Empty means that the case asks nothing of the log.
        QString log;
    } cases[] = {
        {"no flag", 200, R"({"latestVersion":"9.0.0"})", QStringLiteral("missing updateAvailable")},
        {"flag as text", 200, R"({"updateAvailable":"true","latestVersion":"9.0.0"})",
         QStringLiteral("missing updateAvailable")},
        {"no latest version", 200, R"({"updateAvailable":true})", QString()},
        {"accepted, not answered", 202, R"({"updateAvailable":true,"latestVersion":"9.0.0"})",
         QStringLiteral("Version-check returned status 202")},
    };
    SettingsPreferenceStore preferences(qmtest::tempRoot() + QStringLiteral("/prefs.ini"));
    AppUpdateDismissedVersionNotifier dismissed(preferences);
    for (const Case& c : cases) {
        // The first two cases expect the same message, so a line left from one could satisfy the
        // other.
        lines.clear();
        answer(c.status, c.body);
        AppUpdate update([this] { return service().checkForUpdate(); }, nullptr);
        UpdateBannerState banner(update, dismissed);
        QCoro::waitFor(qCoro(&update, &AppUpdate::changed));
        EXPECT_FALSE(update.loading()) << c.name;
        EXPECT_FALSE(banner.shouldShow()) << c.name;
        EXPECT_TRUE(c.log.isEmpty() || logged(c.log)) << c.name << ": " << lines.join(u'\n').toStdString();
        EXPECT_EQ(server.requests().last().path, QStringLiteral("/api/v1/releases/version-check"));
    }
}

TEST_F(AppUpdateCheckTest, DismissedVersionSurvivesARestartAndANewerOneShowsAgain) {
    const QString file = qmtest::tempRoot() + QStringLiteral("/prefs.ini");
    answer(200, R"({"updateAvailable":true,"latestVersion":"2.1.0","downloadUrl":"https://example.test/d"})");
    {
        // The end of this block destroys the store, the notifier and the banner, which plays the
        // part of closing the app. The objects built after it share only the file.
        SettingsPreferenceStore preferences(file);
        AppUpdateDismissedVersionNotifier dismissed(preferences);
        AppUpdate update([this] { return service().checkForUpdate(); }, nullptr);
        UpdateBannerState banner(update, dismissed);
        QCoro::waitFor(qCoro(&update, &AppUpdate::changed));
        EXPECT_TRUE(banner.shouldShow());
        dismissed.dismissVersion(QStringLiteral("2.1.0"));
        EXPECT_FALSE(banner.shouldShow());
    }
    SettingsPreferenceStore preferences(file);
    AppUpdateDismissedVersionNotifier dismissed(preferences);
    EXPECT_EQ(dismissed.dismissedVersion(), QStringLiteral("2.1.0"));
    AppUpdate update([this] { return service().checkForUpdate(); }, nullptr);
    UpdateBannerState banner(update, dismissed);
    // Waiting for the answer matters here: before it, the banner would be hidden for lack of an
    // update and not because of the dismissal.
    QCoro::waitFor(qCoro(&update, &AppUpdate::changed));
    EXPECT_FALSE(banner.shouldShow()) << "the dismissed version stays hidden after a restart";
    answer(200, R"({"updateAvailable":true,"latestVersion":"2.2.0"})");
    // The same AppUpdate and banner go on; only the server's reply has changed, from the dismissed
    // 2.1.0 to 2.2.0.
    update.invalidate();
    QCoro::waitFor(qCoro(&update, &AppUpdate::changed));
    EXPECT_TRUE(banner.shouldShow());
}

TEST_F(AppUpdateCheckTest, AServerThatNeverAnswersGivesNothingAfterFiveSeconds) {
    reply.hang = true;
    // The outer optional tells whether the check has ended, the inner one is its answer. After
    // 4,999 ms the outer is empty; after 5,000 ms it holds an empty inner one.
    std::optional<std::optional<AppUpdateCheckResult>> result;
    // The service is a by-value parameter so that the coroutine frame owns it across the wait.
    // Lambda captures would not be copied into the frame.
    auto run = [](AppUpdateService check,
                  std::optional<std::optional<AppUpdateCheckResult>>* out) -> QCoro::Task<void> {
        out->emplace(co_await check.checkForUpdate());
    };
    run(service(), &result);
    // The clock may move only once the request is under way, so that the time limit counts from
    // the point the test assumes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount() == 1; }, 5000));
    clock.advance(4'999ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(result.has_value());
    clock.advance(1ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    EXPECT_FALSE(result->has_value());
    // Connect and answer limits are both 5 seconds: whichever phase the request was in, it ends now.
    EXPECT_TRUE(logged(QStringLiteral("Failed to check for app update: receiveTimeout")) ||
                logged(QStringLiteral("Failed to check for app update: connectionTimeout")))
        << lines.join(u'\n').toStdString();
}
