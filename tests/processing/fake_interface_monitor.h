#pragma once

#include "core/services/network_interface_monitor.h"

namespace proctest {

// One Wi-Fi interface that never changes: connectivity then follows the health probe and transport reports.
class FakeInterfaceMonitor final : public qm::NetworkInterfaceMonitor {
    Q_OBJECT
public:
    QCoro::Task<QList<qm::NetworkInterfaceKind>> currentInterfaces() override {
        co_return QList<qm::NetworkInterfaceKind>{qm::NetworkInterfaceKind::wifi};
    }
};

} // namespace proctest
