#pragma once

namespace qm {

// Installs the makers of the screens' QML singletons: each is made over the services of the running
// application (AppShell's container) when QML first asks for it.
void installScreenSingletons();

} // namespace qm
