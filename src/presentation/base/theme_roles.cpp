/*
 * Defines the theme colour interface's destructor out of line.
 */
#include "presentation/base/theme_roles.h"

namespace qm {

ThemeRoles::~ThemeRoles() = default;

} // namespace qm
