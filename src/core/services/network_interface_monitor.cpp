/*
 * Turns Qt's reachability and transport medium into a list of interface kinds. Both of Qt's change
 * signals and currentInterfaces() go through snapshot(), so listeners and callers get answers made
 * by the same rules. The lists built here hold exactly one entry.
 */
#include "core/services/network_interface_monitor.h"

#include "core/utils/app_logger.h"

#include <QNetworkInformation>

#include <algorithm>

namespace qm {

NetworkInterfaceMonitor::~NetworkInterfaceMonitor() = default;

// all_of is true for an empty list, so {} counts as down just like {none}, while {none, wifi}
// counts as up.
bool NetworkInterfaceMonitor::interfaceDown(const QList<NetworkInterfaceKind>& kinds) {
    return std::all_of(kinds.begin(), kinds.end(),
                       [](NetworkInterfaceKind kind) { return kind == NetworkInterfaceKind::none; });
}

namespace {
bool loadBackendOnce() {
    // The static initialiser runs once per process, so a missing backend is logged a single time
    // and later calls reuse the result.
    static const bool loaded = [] {
        const bool ok = QNetworkInformation::instance() || QNetworkInformation::loadDefaultBackend();
        if (!ok)
            AppLogger::log(QStringLiteral("No network information backend; the health check alone decides"),
                           QStringLiteral("ConnectivityService"));
        return ok;
    }();
    return loaded;
}

NetworkInterfaceKind kindOf(QNetworkInformation::TransportMedium medium) {
    switch (medium) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return NetworkInterfaceKind::ethernet;
    case QNetworkInformation::TransportMedium::WiFi:
        return NetworkInterfaceKind::wifi;
    case QNetworkInformation::TransportMedium::Cellular:
        return NetworkInterfaceKind::cellular;
    case QNetworkInformation::TransportMedium::Bluetooth:
        return NetworkInterfaceKind::bluetooth;
    case QNetworkInformation::TransportMedium::Unknown:
        break;
    }
    return NetworkInterfaceKind::other;
}
} // namespace

SystemNetworkInterfaceMonitor::SystemNetworkInterfaceMonitor(QObject* parent)
    : NetworkInterfaceMonitor(parent) {
    if (!loadBackendOnce())
        return;
    QNetworkInformation* info = QNetworkInformation::instance();
    // Nothing is compared with the previous list: a move from local to online reachability on
    // Wi-Fi emits {wifi} again.
    const auto changed = [this] { Q_EMIT interfacesChanged(snapshot()); };
    connect(info, &QNetworkInformation::reachabilityChanged, this, changed);
    connect(info, &QNetworkInformation::transportMediumChanged, this, changed);
}

SystemNetworkInterfaceMonitor::~SystemNetworkInterfaceMonitor() = default;

QList<NetworkInterfaceKind> SystemNetworkInterfaceMonitor::snapshot() const {
    const QNetworkInformation* info = loadBackendOnce() ? QNetworkInformation::instance() : nullptr;
    // Unknown reachability (a backend that cannot tell) counts as up, like a missing backend.
    if (!info)
        return {NetworkInterfaceKind::other};
    // Only Disconnected counts as down; local or site reachability still reports the medium.
    if (info->reachability() == QNetworkInformation::Reachability::Disconnected)
        return {NetworkInterfaceKind::none};
    return {kindOf(info->transportMedium())};
}

QCoro::Task<QList<NetworkInterfaceKind>> SystemNetworkInterfaceMonitor::currentInterfaces() {
    co_return snapshot();
}

} // namespace qm
