#pragma once

#include "core/network/desktop_proxy_settings.h"

#include <atomic>
#include <functional>
#include <memory>

namespace qm {

// The proxy setting shared between DesktopProxy and the application proxy factory. Qt may ask the factory
// from a network thread, so readers take an immutable copy and writers publish a new one.
class DesktopProxyState {
public:
    DesktopProxyState();

    std::shared_ptr<const DesktopProxySettings> settings() const;
    // Publishes a changed copy of the current setting; called on the UI thread only.
    void update(const std::function<void(DesktopProxySettings&)>& change);

private:
    std::atomic<std::shared_ptr<const DesktopProxySettings>> m_settings;
};

} // namespace qm
