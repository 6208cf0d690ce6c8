#pragma once

#include "presentation/base/theme_roles.h"

namespace qm {

// The screens' colour roles over the application's theme, process-wide like the theme itself.
class ThemeColorRoles final : public ThemeRoles {
    Q_OBJECT
public:
    static ThemeColorRoles& instance();

    QColor outline() const override;

private:
    ThemeColorRoles();
};

} // namespace qm
