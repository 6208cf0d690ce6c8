#pragma once

#include <QObject>

namespace qm {

// The theme mode as the screens choose it: the system's, light or dark. The values are the positions the
// preference "themeMode" stores and the settings screen offers (0, 1, 2); the application's theme follows
// them with its own mode.
class ThemeModes {
    Q_GADGET
public:
    enum class Mode { System, Light, Dark };
    Q_ENUM(Mode)
};

using ThemeMode = ThemeModes::Mode;

} // namespace qm
