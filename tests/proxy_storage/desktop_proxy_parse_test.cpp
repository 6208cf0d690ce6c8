#include "core/network/desktop_proxy_parse.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace qm;

namespace {

QString fixture(const char* name) {
    QFile file(QStringLiteral(QM_TEST_DATA_DIR "/scutil/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing fixture " << name;
    return QString::fromUtf8(file.readAll());
}

} // namespace

TEST(DesktopProxyParse, DirectivesOfCapturedScutilOutputs) {
    struct Case {
        const char* file;
        const char* http;
        const char* https;
    };
    const Case cases[] = {
        // With only HTTP enabled, HTTPS URLs use the HTTP proxy too.
        {"http_only.txt", "PROXY p1:3128", "PROXY p1:3128"},
        // HTTPS on without a host and HTTP off: nothing to go through.
        {"https_enabled_without_host.txt", "DIRECT", "DIRECT"},
        // Both on, HTTPS incomplete: HTTPS falls back to the HTTP proxy.
        {"both_enabled_https_incomplete.txt", "PROXY p1:3128", "PROXY p1:3128"},
        {"both_enabled_complete.txt", "PROXY p1.corp.example:3128", "PROXY s1.corp.example:8443"},
        {"https_only.txt", "DIRECT", "PROXY s1:8443"},
        {"http_disabled.txt", "DIRECT", "DIRECT"},
        {"no_proxy.txt", "DIRECT", "DIRECT"},
        {"http_port_zero.txt", "DIRECT", "DIRECT"},
        // The fall-back keeps what the HTTP fields give, even without a port.
        {"both_enabled_http_port_missing.txt", "DIRECT", "PROXY p1:"},
        // Only the fall-back path strips a scheme from the host.
        {"both_enabled_http_proxy_with_scheme.txt", "PROXY http://p1:3128", "PROXY p1:3128"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString output = fixture(c.file);
        EXPECT_EQ(DesktopProxyParse::directiveForMac(QStringLiteral("http"), output), QLatin1String(c.http));
        EXPECT_EQ(DesktopProxyParse::directiveForMac(QStringLiteral("https"), output),
                  QLatin1String(c.https));
    }
}

TEST(DesktopProxyParse, ReadsValuesWithOrWithoutSpacesAroundTheColon) {
    const QString text =
        QStringLiteral("HTTPPort:8080\nHTTPProxy   :   proxy.example  \nHTTPSPort : 99999999999\n");
    EXPECT_EQ(DesktopProxyParse::scutilInt(text, QStringLiteral("HTTPPort")), 8080);
    EXPECT_EQ(DesktopProxyParse::scutilString(text, QStringLiteral("HTTPProxy")),
              QStringLiteral("proxy.example"));
    // Digits that do not fit an integer read as nothing.
    EXPECT_EQ(DesktopProxyParse::scutilInt(text, QStringLiteral("HTTPSPort")), std::nullopt);
    EXPECT_EQ(DesktopProxyParse::scutilInt(text, QStringLiteral("HTTPSEnable")), std::nullopt);
    EXPECT_EQ(DesktopProxyParse::scutilString(text, QStringLiteral("HTTPSProxy")), QString());
    // A key is matched literally, never as a pattern.
    EXPECT_EQ(DesktopProxyParse::scutilInt(QStringLiteral("HTTPXPort : 1"), QStringLiteral("HTTP.Port")),
              std::nullopt);
}

TEST(DesktopProxyParse, ProxyOrDirect) {
    struct Case {
        const char* text;
        const char* directive;
    };
    const Case cases[] = {
        {"p1:3128", "PROXY p1:3128"},
        {"http://p1:3128", "PROXY p1:3128"},
        {"https://p1:3128;p2:80", "PROXY p1:3128"},
        {"  p1:3128  ", "PROXY p1:3128"},
        {"p1", "DIRECT"},
        {"", "DIRECT"},
        {"http://", "DIRECT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DesktopProxyParse::proxyOrDirect(QLatin1String(c.text)), QLatin1String(c.directive));
    }
}
