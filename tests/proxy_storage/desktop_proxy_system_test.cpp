/*
 * Runs the two readers of the system's proxy settings to their end and compares the directives
 * they give for http and https.
 */
#include "core/network/desktop_proxy_system.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace std::chrono_literals;

TEST(DesktopProxySystem, AMissingScutilGoesDirect) {
    qmtest::FakeClock clock;
    const SystemProxyDirectives directives =
        qmtest::runTask(readScutilProxy(QStringLiteral("/nonexistent/scutil"), &clock, 3000ms));
    EXPECT_EQ(directives.http, QStringLiteral("DIRECT"));
    EXPECT_EQ(directives.https, QStringLiteral("DIRECT"));
}

TEST(DesktopProxySystem, QtsSystemProxyForTheApiHost) {
    // Two different ports show that each scheme takes its own variable.
    qputenv("http_proxy", "http://127.0.0.1:3128");
    qputenv("https_proxy", "http://127.0.0.1:3129");
    qmtest::FakeClock clock;
    const SystemProxyDirectives directives =
        qmtest::runTask(readQtSystemProxy(QStringLiteral("https://api.example.com/"), &clock, 3000ms));
    // Taken out again so that later tests in this process do not inherit a proxy.
    qunsetenv("http_proxy");
    qunsetenv("https_proxy");
    EXPECT_EQ(directives.http, QStringLiteral("PROXY 127.0.0.1:3128"));
    EXPECT_EQ(directives.https, QStringLiteral("PROXY 127.0.0.1:3129"));
}
