/*
 * Mirrors the connectivity service for QML: the constructor copies the current value, and from
 * then on stateChanged drives setOnline, which emits changed only when the value flips.
 */
#include "presentation/state/connectivity_state.h"

#include "core/services/connectivity_service.h"
#include "core/utils/qml_factory_singleton.h"
#include "presentation/base/qml_singleton_source.h"

#include <QQmlEngine>

namespace qm {

ConnectivityState::ConnectivityState(ConnectivityService* service, QObject* parent) : QObject(parent) {
    if (!service)
        return;
    m_online = service->isOnline();
    connect(service, &ConnectivityService::stateChanged, this,
            [this](AppConnectivityState state) { setOnline(state == AppConnectivityState::online); });
}

QM_QML_FACTORY_SINGLETON(ConnectivityState);

ConnectivityState* ConnectivityState::create(QQmlEngine*, QJSEngine*) {
    // The running application's state; without one the screens show the offline state.
    if (ConnectivityState* state = QmlSingletonSource<ConnectivityState>::make()) {
        // The engine would otherwise take ownership of an object returned by a singleton factory
        // and delete the application's instance.
        QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
        return state;
    }
    // Without a service nothing is connected, so this instance stays offline; it has no parent and
    // is left to the engine to delete.
    return new ConnectivityState(nullptr);
}

QString ConnectivityState::state() const {
    return m_online ? QStringLiteral("online") : QStringLiteral("offline");
}

void ConnectivityState::setOnline(bool online) {
    if (m_online == online)
        return;
    m_online = online;
    Q_EMIT changed();
}

} // namespace qm
