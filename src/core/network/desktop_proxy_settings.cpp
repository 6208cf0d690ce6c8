/*
 * Maps the proxy setting to a directive string and that string to a Qt proxy. directiveFor() lets
 * loopback hosts bypass the setting and leaves other hosts to directiveForTest(), which applies
 * the mode. networkProxyForDirective() then parses the text, and what it can't parse becomes a
 * direct connection, not an error.
 */
#include "core/network/desktop_proxy_settings.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QUrl>

namespace qm {

namespace {

const QString kDirect = QStringLiteral("DIRECT");
const QString kProxyPrefix = QStringLiteral("PROXY ");

} // namespace

QString desktopProxyModeName(DesktopProxyMode mode) {
    switch (mode) {
    case DesktopProxyMode::none:
        return QStringLiteral("none");
    case DesktopProxyMode::system:
        return QStringLiteral("system");
    case DesktopProxyMode::custom:
        return QStringLiteral("custom");
    }
    // Reached only by a value outside the enum, which takes the name of the default mode.
    return QStringLiteral("system");
}

std::optional<DesktopProxyMode> desktopProxyModeFromName(const QString& name) {
    for (const DesktopProxyMode mode :
         {DesktopProxyMode::none, DesktopProxyMode::system, DesktopProxyMode::custom}) {
        // The match is exact and case-sensitive: "Custom" gives nothing.
        if (desktopProxyModeName(mode) == name)
            return mode;
    }
    return std::nullopt;
}

QString desktopProxyModeText(DesktopProxyMode mode) {
    return QStringLiteral("DesktopProxyMode.") + desktopProxyModeName(mode);
}

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // QHostAddress parses address literals and does no name lookup, so localhost needs its own
    // comparison above, and any other name counts as not loopback.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString DesktopProxySettings::directiveFor(const QUrl& url) const {
    if (isLoopbackHost(url.host()))
        return kDirect;
    return directiveForTest(url);
}

QString DesktopProxySettings::directiveForTest(const QUrl& url) const {
    switch (mode) {
    case DesktopProxyMode::custom: {
        const QString trimmedHost = host.trimmed();
        // An incomplete custom entry, such as a blank host or port 0, goes direct.
        if (!trimmedHost.isEmpty() && port >= 1 && port <= 65535)
            return kProxyPrefix + trimmedHost + QLatin1Char(':') + QString::number(port);
        return kDirect;
    }
    case DesktopProxyMode::system:
        return url.scheme() == u"https" ? system.https : system.http;
    case DesktopProxyMode::none:
        return kDirect;
    }
    return kDirect;
}

QNetworkProxy networkProxyForDirective(const QString& directive) {
    if (!directive.startsWith(kProxyPrefix))
        return QNetworkProxy(QNetworkProxy::NoProxy);
    const QString address = directive.mid(kProxyPrefix.size()).trimmed();
    // The port follows the last colon, so a bare IPv6 host keeps its own colons.
    const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
    // For "PROXY [::1]:8080" the last colon is at index 5 of the address, giving host "[::1]" and
    // port 8080; the brackets come off below.
    QString host = address.left(colon);
    bool ok = false;
    const int port = address.mid(colon + 1).toInt(&ok);
    // A colon index of -1 means no port and 0 means no host. The check must precede any use of
    // host, because left(-1) returns the whole text.
    if (colon <= 0 || !ok || port < 1 || port > 65535)
        return QNetworkProxy(QNetworkProxy::NoProxy);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    return QNetworkProxy(QNetworkProxy::HttpProxy, host, quint16(port));
}

} // namespace qm
