#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>

namespace qm {

// One kind of active network interface; `none` stands for "no interface at all".
enum class NetworkInterfaceKind { none, ethernet, wifi, cellular, bluetooth, other };

// The platform's view of the network interfaces: the current list of active kinds and a notification
// whenever it changes. The connectivity service treats an empty list, or one of only `none`, as down.
class NetworkInterfaceMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~NetworkInterfaceMonitor() override;

    virtual QCoro::Task<QList<NetworkInterfaceKind>> currentInterfaces() = 0;

    // True when the list holds no usable interface.
    static bool interfaceDown(const QList<NetworkInterfaceKind>& kinds);

Q_SIGNALS:
    void interfacesChanged(const QList<qm::NetworkInterfaceKind>& kinds);
    void errorOccurred(const QString& error);
};

// QNetworkInformation's reachability and transport medium. Where no backend of it loads (headless Linux,
// containers) the interface counts as up, so the backend health check alone decides.
class SystemNetworkInterfaceMonitor final : public NetworkInterfaceMonitor {
    Q_OBJECT
public:
    explicit SystemNetworkInterfaceMonitor(QObject* parent = nullptr);
    ~SystemNetworkInterfaceMonitor() override;

    QCoro::Task<QList<NetworkInterfaceKind>> currentInterfaces() override;

private:
    QList<NetworkInterfaceKind> snapshot() const;
};

} // namespace qm
