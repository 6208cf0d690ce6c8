#pragma once

#include <QString>

#include <optional>

class QNetworkProxy;
class QUrl;

namespace qm {

// Declared in this order; stored by name.
enum class DesktopProxyMode { none, system, custom };

// "none", "system", "custom".
QString desktopProxyModeName(DesktopProxyMode mode);
// The mode of that name, or nothing.
std::optional<DesktopProxyMode> desktopProxyModeFromName(const QString& name);
// "DesktopProxyMode.<name>".
QString desktopProxyModeText(DesktopProxyMode mode);

// The system proxy directives ("DIRECT" or "PROXY host:port") for plain HTTP and for HTTPS URLs.
struct SystemProxyDirectives {
    QString http = QStringLiteral("DIRECT");
    QString https = QStringLiteral("DIRECT");
};

// One consistent copy of the proxy setting, as every connection sees it.
struct DesktopProxySettings {
    DesktopProxyMode mode = DesktopProxyMode::system;
    QString host;
    int port = 8080;
    SystemProxyDirectives system;

    // "DIRECT" or "PROXY host:port" for a connection to `url`; loopback hosts always go direct.
    QString directiveFor(const QUrl& url) const;
    // The route the proxy test takes to `url`: the chosen proxy itself, also for a loopback address (a test
    // that went direct would call a proxy that does not exist "working").
    QString directiveForTest(const QUrl& url) const;
};

// localhost, 127.0.0.0/8 and ::1.
bool isLoopbackHost(const QString& host);

// The Qt proxy of a directive; "DIRECT" and anything that is no "PROXY host:port" give no proxy.
QNetworkProxy networkProxyForDirective(const QString& directive);

} // namespace qm
