#pragma once

#include "presentation/base/theme_mode.h"
#include "presentation/state/display_preferences.h"

#include <QString>

#include <optional>

namespace qm {

class UserSettingsEntity;

// The server's texts for the appearance settings, mapped to the local modes: "light" and "dark", else the
// system's; "compact" and "detailed", else normal.
ThemeMode themeModeFromSetting(const QString& value);
ViewMode viewModeFromSetting(const QString& value);

// What the root view applies locally when the settings that follow the user across devices change: each
// field only when the new record has one that differs from the previous record's (no previous record counts
// as different) and only when the mapped mode differs from the local one, so an echo of the local choice
// writes no preference. Nothing is ever written back to the server.
struct AppearanceUpdate {
    std::optional<ThemeMode> themeMode;
    std::optional<ViewMode> viewMode;
};
AppearanceUpdate appearanceUpdateFor(const UserSettingsEntity* previous, const UserSettingsEntity* next,
                                     ThemeMode localThemeMode, ViewMode localViewMode);

} // namespace qm
