#pragma once

#include <QString>

#include <optional>

namespace qm {

// Reading the proxy settings that macOS prints with `scutil --proxy` ("HTTPEnable : 1" lines inside a
// dictionary dump). Pure text functions, so they are tested on captured outputs on every platform.
namespace DesktopProxyParse {

// The proxy directive for URLs of `scheme` ("http" or "https"): "DIRECT" or "PROXY host:port".
// With only HTTP enabled, HTTPS URLs use the HTTP proxy too.
QString directiveForMac(const QString& scheme, const QString& scutilOutput);

// The integer after the first "<key> : <digits>", or nothing.
std::optional<int> scutilInt(const QString& text, const QString& key);
// The trimmed non-blank word after the first "<key> : ", or "".
QString scutilString(const QString& text, const QString& key);
// "PROXY host:port" from "[http[s]://]host:port[;...]", or "DIRECT" when no host and port remain.
QString proxyOrDirect(const QString& text);

} // namespace DesktopProxyParse

} // namespace qm
