/*
 * Copies the service's mode once at construction, then records each announced change before
 * telling its own listeners.
 */
#include "presentation/providers/app_mode_state.h"

namespace qm {

AppModeState::AppModeState(AppModeService& service, QObject* parent)
    : QObject(parent), m_initial(service.currentMode()) {
    connect(&service, &AppModeService::modeChanged, this, [this](AppMode mode) {
        m_live = mode;
        Q_EMIT modeChanged();
    });
}

QString AppModeState::modeName() const {
    // Drops everything up to the first dot: "AppMode.offline" would give "offline".
    return toString(mode()).section(u'.', 1);
}

} // namespace qm
