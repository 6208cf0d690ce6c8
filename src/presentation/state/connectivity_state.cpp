#include "presentation/state/connectivity_state.h"

#include "app/app_container.h"
#include "app/app_shell.h"
#include "core/services/connectivity_service.h"

#include <QQmlEngine>

namespace qm {

ConnectivityState::ConnectivityState(ConnectivityService* service, QObject* parent) : QObject(parent) {
    if (!service)
        return;
    m_online = service->isOnline();
    connect(service, &ConnectivityService::stateChanged, this,
            [this](AppConnectivityState state) { setOnline(state == AppConnectivityState::online); });
}

ConnectivityState* ConnectivityState::create(QQmlEngine*, QJSEngine*) {
    if (AppContainer* container = AppShell::instance().container()) {
        try {
            ConnectivityState* state = &container->connectivityState();
            QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
            return state;
        } catch (const std::exception&) {
            // Reported by the container's observer; the screens then show the offline state.
        }
    }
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
