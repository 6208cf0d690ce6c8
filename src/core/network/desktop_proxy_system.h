#pragma once

#include "core/network/desktop_proxy_settings.h"

#include <QCoroTask>
#include <QString>

#include <chrono>

namespace qm {

class Clock;

// Runs `program --proxy` (scutil on macOS: no shell, no input) and reads its output with
// DesktopProxyParse. A program that is missing, fails or outlives `limit` gives "DIRECT" for both schemes.
QCoro::Task<SystemProxyDirectives> readScutilProxy(QString program, Clock* clock,
                                                   std::chrono::milliseconds limit);

// The platform proxy that Qt reports for the API's host (environment, desktop settings or a PAC script),
// asked off the UI thread because a PAC lookup may download. Only HTTP proxies are taken; anything else, a
// failure or a lookup beyond `limit` gives "DIRECT".
QCoro::Task<SystemProxyDirectives> readQtSystemProxy(QString apiBaseUrl, Clock* clock,
                                                     std::chrono::milliseconds limit);

// readScutilProxy on macOS, readQtSystemProxy elsewhere.
QCoro::Task<SystemProxyDirectives> readPlatformSystemProxy(QString apiBaseUrl, Clock* clock,
                                                           std::chrono::milliseconds limit);

} // namespace qm
