#pragma once

#include "app/theme/theme.h"

#include <QString>

#include <optional>

namespace qm {

class UserSettingsEntity;

// How dense the link list is drawn.
enum class ViewMode { compact, normal, detailed };

// The server's texts for the appearance settings, mapped to the local modes: "light" and "dark", else the
// system's; "compact" and "detailed", else normal.
Theme::Mode themeModeFromSetting(const QString& value);
ViewMode viewModeFromSetting(const QString& value);

// What the root view applies locally when the settings that follow the user across devices change: each
// field only when the new record has one that differs from the previous record's (no previous record counts
// as different) and only when the mapped mode differs from the local one, so an echo of the local choice
// writes no preference. Nothing is ever written back to the server.
struct AppearanceUpdate {
    std::optional<Theme::Mode> themeMode;
    std::optional<ViewMode> viewMode;
};
AppearanceUpdate appearanceUpdateFor(const UserSettingsEntity* previous, const UserSettingsEntity* next,
                                     Theme::Mode localThemeMode, ViewMode localViewMode);

} // namespace qm
