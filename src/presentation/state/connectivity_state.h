#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace qm {

class ConnectivityService;

// The live connectivity for the screens. It has a value from the start (offline, like the service), so
// no screen has to guess while the first check runs; afterwards it follows every change of the service.
// QML reads the running application's instance as the singleton Connectivity.
class ConnectivityState : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Connectivity)
    QML_SINGLETON
    Q_PROPERTY(bool online READ online NOTIFY changed)
    // "offline" or "online".
    Q_PROPERTY(QString state READ state NOTIFY changed)
public:
    explicit ConnectivityState(ConnectivityService* service, QObject* parent = nullptr);

    static ConnectivityState* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    bool online() const { return m_online; }
    QString state() const;

Q_SIGNALS:
    void changed();

private:
    void setOnline(bool online);

    bool m_online = false;
};

} // namespace qm
