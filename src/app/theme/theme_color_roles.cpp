/*
 * Passes the application theme's change signal on as its own and reads the outline colour from the
 * current scheme at each call, keeping no copy.
 */
#include "app/theme/theme_color_roles.h"

#include "app/theme/color_scheme.h"
#include "app/theme/theme.h"

namespace qm {

ThemeColorRoles& ThemeColorRoles::instance() {
    // Never destroyed, like the theme it follows.
    static auto* roles = new ThemeColorRoles;
    return *roles;
}

ThemeColorRoles::ThemeColorRoles() {
    connect(&Theme::instance(), &Theme::changed, this, &ThemeRoles::changed);
}

QColor ThemeColorRoles::outline() const {
    return Theme::instance().scheme()->outline;
}

} // namespace qm
