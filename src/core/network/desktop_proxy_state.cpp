/*
 * Publishes the proxy setting as immutable snapshots behind an atomic pointer, so a reader's copy
 * stays unchanged during an update.
 */
#include "core/network/desktop_proxy_state.h"

namespace qm {

DesktopProxyState::DesktopProxyState() : m_settings(std::make_shared<const DesktopProxySettings>()) {}

std::shared_ptr<const DesktopProxySettings> DesktopProxyState::settings() const {
    return m_settings.load();
}

void DesktopProxyState::update(const std::function<void(DesktopProxySettings&)>& change) {
    // Two overlapping updates would copy the same snapshot and lose one change.
    auto next = std::make_shared<DesktopProxySettings>(*m_settings.load());
    change(*next);
    m_settings.store(std::move(next));
}

} // namespace qm
