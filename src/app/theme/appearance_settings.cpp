/*
 * Turns the appearance texts of a settings record into local modes and works out which of them the
 * device still has to take over; it only computes, and the caller applies the result.
 */
#include "app/theme/appearance_settings.h"

#include "domain/entities/user_settings_entity.h"

namespace qm {

ThemeMode themeModeFromSetting(const QString& value) {
    if (value == QLatin1String("light"))
        return ThemeMode::Light;
    if (value == QLatin1String("dark"))
        return ThemeMode::Dark;
    // Unknown and empty texts end here too, so a new server value cannot fail.
    return ThemeMode::System;
}

ViewMode viewModeFromSetting(const QString& value) {
    if (value == QLatin1String("compact"))
        return ViewMode::compact;
    if (value == QLatin1String("detailed"))
        return ViewMode::detailed;
    return ViewMode::normal;
}

AppearanceUpdate appearanceUpdateFor(const UserSettingsEntity* previous, const UserSettingsEntity* next,
                                     ThemeMode localThemeMode, ViewMode localViewMode) {
    AppearanceUpdate update;
    if (!next)
        return update;
    // The texts are compared before mapping. With "light" before, "dark" now and a local Dark, the
    // record changed but the update stays empty.
    if (!previous || previous->themeMode() != next->themeMode()) {
        const ThemeMode mode = themeModeFromSetting(next->themeMode());
        if (mode != localThemeMode)
            update.themeMode = mode;
    }
    if (!previous || previous->viewMode() != next->viewMode()) {
        const ViewMode mode = viewModeFromSetting(next->viewMode());
        if (mode != localViewMode)
            update.viewMode = mode;
    }
    return update;
}

} // namespace qm
