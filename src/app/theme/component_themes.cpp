/*
 * Builds the look of every control for one scheme as maps of plain values. Colours pass through
 * one of two fallback helpers and fonts are copied out of the type scale, while sizes are literals
 * that do not depend on the scheme. The result is a snapshot: it keeps no link to the scheme or
 * the type scale, so a later change to either needs a new build. The keys are the names QML reads,
 * so renaming one here means renaming it there as well.
 */
#include "app/theme/component_themes.h"

#include "app/theme/color_scheme.h"
#include "app/theme/typography.h"

#include <QColor>
#include <QFont>

namespace qm {

namespace {
// Works on its own copy, so the scheme's colour stays as it is. The alpha, 0 to 255, replaces the
// old one instead of scaling it.
QColor withAlpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}
} // namespace

ComponentThemes ComponentThemes::build(const ColorScheme& scheme, const Typography& type) {
    // A role the scheme leaves unset falls back to surface, or to on surface for what is drawn on top.
    const auto back = [&](const QColor& role) { return role.isValid() ? role : scheme.surface; };
    // Borders, dividers and outlines use this one as well: falling back to surface would make them
    // vanish against it.
    const auto fore = [&](const QColor& role) { return role.isValid() ? role : scheme.onSurface; };
    // The style pointer is followed without a check, so the type scale must have every style used
    // below.
    const auto font = [](const TextStyle* style) { return QVariant::fromValue(style->font); };

    ComponentThemes t;
    t.appBar = {
        {"background", back(scheme.surface)},
        {"foreground", fore(scheme.onSurface)},
        {"elevation", 0},
        {"scrolledUnderElevation", 2},
        {"centerTitle", false},
        {"titleFont", font(type.titleLarge)},
        {"titleColor", fore(scheme.onSurface)},
    };
    // With no elevation there is no shadow, so the border and the container colour alone set the
    // card apart from the page.
    t.card = {
        {"color", back(scheme.surfaceContainerLow)},
        {"elevation", 0},
        {"marginHorizontal", 16},
        {"marginVertical", 4},
        {"radius", 12},
        {"borderColor", fore(scheme.outlineVariant)},
        {"borderWidth", 1},
    };
    t.floatingActionButton = {
        {"background", back(scheme.primary)},
        {"foreground", fore(scheme.onPrimary)},
        {"elevation", 2},
        {"radius", 16},
    };
    // The fill's alpha of 80 out of 255 is about 31 %, so what lies beneath shows through and the
    // field's final colour depends on its background. A focused error has its own width but no
    // colour key; errorBorderColor is the only error colour here.
    t.input = {
        {"filled", true},
        {"fillColor", withAlpha(back(scheme.surfaceContainerHigh), 80)},
        {"paddingHorizontal", 16},
        {"paddingVertical", 12},
        {"radius", 12},
        {"borderColor", fore(scheme.outline)},
        {"borderWidth", 1},
        {"focusedBorderColor", fore(scheme.primary)},
        {"focusedBorderWidth", 2},
        {"errorBorderColor", fore(scheme.error)},
        {"errorBorderWidth", 1},
        {"focusedErrorBorderWidth", 2},
        {"labelFont", font(type.bodyLarge)},
        {"labelColor", fore(scheme.onSurfaceVariant)},
        {"hintFont", font(type.bodyLarge)},
        // Opaque: a translucent hint falls below readable contrast on the field.
        {"hintColor", fore(scheme.onSurfaceVariant)},
        {"dense", false},
    };
    // The minimum of 48 by 48 keeps a button with a very short label large enough to touch.
    t.elevatedButton = {
        {"background", back(scheme.primary)},
        {"foreground", fore(scheme.onPrimary)},
        {"radius", 12},
        {"elevation", 1},
        {"paddingHorizontal", 24},
        {"paddingVertical", 12},
        {"minimumWidth", 48},
        {"minimumHeight", 48},
        {"font", font(type.labelLarge)},
    };
    t.listTile = {
        {"radius", 8},
        {"titleFont", font(type.bodyLarge)},
        {"titleColor", fore(scheme.onSurface)},
        {"subtitleFont", font(type.bodyMedium)},
        {"subtitleColor", fore(scheme.onSurfaceVariant)},
        {"paddingHorizontal", 16},
        {"paddingVertical", 4},
        {"minVerticalPadding", 8},
    };
    // There is one label colour for both states, so it has to stay readable on the plain
    // background and on selectedColor.
    t.chip = {
        {"background", back(scheme.surfaceContainerHigh)},
        {"selectedColor", back(scheme.primaryContainer)},
        {"paddingHorizontal", 8},
        {"paddingVertical", 4},
        {"borderColor", fore(scheme.outlineVariant)},
        {"radius", 8},
        {"labelFont", font(type.labelMedium)},
        {"labelColor", fore(scheme.onSurfaceVariant)},
    };
    // Only the top corners have a radius. The handle's alpha of 102 out of 255 is 40 %.
    t.bottomSheet = {
        {"background", back(scheme.surface)},
        {"topRadius", 20},
        {"showDragHandle", true},
        {"dragHandleColor", withAlpha(fore(scheme.onSurfaceVariant), 102)},
    };
    t.dialog = {
        {"background", back(scheme.surfaceContainerLow)}, {"radius", 20},
        {"titleFont", font(type.headlineSmall)},          {"titleColor", fore(scheme.onSurface)},
        {"contentFont", font(type.bodyMedium)},           {"contentColor", fore(scheme.onSurfaceVariant)},
    };
    t.searchBar = {
        {"elevation", 0},
        {"background", back(scheme.surfaceContainerHigh)},
        {"radius", 28},
        {"paddingHorizontal", 16},
        {"paddingVertical", 0},
        {"textFont", font(type.bodyLarge)},
        {"textColor", fore(scheme.onSurface)},
        {"hintFont", font(type.bodyLarge)},
        {"hintColor", fore(scheme.onSurfaceVariant)},
    };
    t.navigationBar = {
        {"background", back(scheme.surface)},
        {"elevation", 2},
        {"indicatorColor", back(scheme.primaryContainer)},
        {"labelFont", font(type.labelMedium)},
        {"labelColor", fore(scheme.onSurface)},
        {"iconSize", 24},
        {"iconColor", fore(scheme.onSurfaceVariant)},
    };
    // Space equals thickness, so the line takes up no room beyond itself; gaps around it must come
    // from the layout.
    t.divider = {
        {"color", fore(scheme.outlineVariant)},
        {"space", 1},
        {"thickness", 1},
    };
    // Uses the inverse roles, so the bar contrasts with the page in both themes: dark on the light
    // one, light on the dark one. The action takes inversePrimary because primary is chosen for
    // the normal surface.
    t.snackBar = {
        {"background", back(scheme.inverseSurface)},
        {"actionColor", fore(scheme.inversePrimary)},
        {"contentFont", font(type.bodyMedium)},
        {"contentColor", fore(scheme.onInverseSurface)},
        {"radius", 8},
        {"floating", true},
    };
    // The selected track has a transparent outline, since its fill already marks it. The enum is
    // wrapped in QColor so that the map holds a colour. The outline width is the only fractional
    // number in these maps; read as an integer it would lose its half.
    t.switchTheme = {
        {"thumbSelected", fore(scheme.onPrimary)},
        {"thumb", fore(scheme.onSurface)},
        {"trackSelected", back(scheme.primary)},
        {"track", back(scheme.surfaceContainerHighest)},
        {"trackOutlineSelected", QColor(Qt::transparent)},
        {"trackOutline", fore(scheme.outline)},
        {"trackOutlineWidth", 1.5},
    };
    return t;
}

} // namespace qm
