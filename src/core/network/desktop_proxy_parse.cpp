/*
 * Turns the text of a scutil dump into a proxy directive by searching it for single keys.
 * directiveForMac() picks the HTTPS or HTTP entries for a scheme and builds the directive from
 * their host and port; proxyOrDirect() serves its last fallback. A missing key reads as empty or
 * as nothing, which counts as not enabled.
 */
#include "core/network/desktop_proxy_parse.h"

#include <QRegularExpression>

namespace qm::DesktopProxyParse {

namespace {

const QString kDirect = QStringLiteral("DIRECT");

// The first capture of "<key>\s*:\s*(<value>)"; the key is matched literally.
QString firstValue(const QString& text, const QString& key, const QString& valuePattern) {
    // The search isn't anchored to a line start, yet HTTPEnable can't match inside HTTPSEnable
    // because the S breaks the key.
    const QRegularExpression pattern(QRegularExpression::escape(key) + QStringLiteral("\\s*:\\s*(") +
                                     valuePattern + QLatin1Char(')'));
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

std::optional<int> scutilInt(const QString& text, const QString& key) {
    const QString digits = firstValue(text, key, QStringLiteral("\\d+"));
    bool ok = false;
    // Fails on the empty string of a missing key and on digits too large for an int, so both give
    // nothing.
    const int value = digits.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QString scutilString(const QString& text, const QString& key) {
    return firstValue(text, key, QStringLiteral("\\S+")).trimmed();
}

QString proxyOrDirect(const QString& text) {
    QString rest = text;
    for (const QLatin1String scheme : {QLatin1String("http://"), QLatin1String("https://")}) {
        if (rest.startsWith(scheme)) {
            rest = rest.mid(scheme.size());
            break;
        }
    }
    rest = rest.section(QLatin1Char(';'), 0, 0).trimmed();
    if (!rest.isEmpty() && rest.contains(QLatin1Char(':')))
        return QStringLiteral("PROXY ") + rest;
    return kDirect;
}

QString directiveForMac(const QString& scheme, const QString& scutilOutput) {
    // The HTTPS entries count for https URLs alone; with only HTTPS enabled, an http URL goes
    // direct.
    const bool httpsOn = scutilInt(scutilOutput, QStringLiteral("HTTPSEnable")) == 1 && scheme == u"https";
    const bool httpOn = scutilInt(scutilOutput, QStringLiteral("HTTPEnable")) == 1;
    if (!httpsOn && !httpOn)
        return kDirect;

    const QString host =
        scutilString(scutilOutput, httpsOn ? QStringLiteral("HTTPSProxy") : QStringLiteral("HTTPProxy"));
    const std::optional<int> port =
        scutilInt(scutilOutput, httpsOn ? QStringLiteral("HTTPSPort") : QStringLiteral("HTTPPort"));
    if (!host.isEmpty() && port && *port > 0)
        return QStringLiteral("PROXY ") + host + QLatin1Char(':') + QString::number(*port);
    if (!(httpsOn && httpOn))
        return kDirect;

    // Both enabled but the HTTPS proxy is incomplete: fall back to the HTTP proxy.
    const std::optional<int> httpPort = scutilInt(scutilOutput, QStringLiteral("HTTPPort"));
    return proxyOrDirect(scutilString(scutilOutput, QStringLiteral("HTTPProxy")) + QLatin1Char(':') +
                         (httpPort ? QString::number(*httpPort) : QString()));
}

} // namespace qm::DesktopProxyParse
