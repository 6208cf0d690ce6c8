#pragma once

#include <QString>

namespace qm {

// Names of the channels between the host program and the application library. They are build settings
// (CMake cache variables), so both sides always agree.
QString shareMethodChannelName();
QString shareEventChannelName();
QString appLinksEventChannelName();

// Operations of the share method channel.
inline constexpr auto kGetInitialMediaMethod = "getInitialMedia";
inline constexpr auto kResetMethod = "reset";

} // namespace qm
