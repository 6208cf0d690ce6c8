#pragma once

#include <QVariantMap>

namespace qm {

class ColorScheme;
class Typography;

// How each kind of control looks in one theme: colours from the scheme, text styles from the type scale,
// shapes and spacing fixed. Every screen takes these through the Theme singleton (Theme.card.radius,
// Theme.input.focusedBorderColor, ...) so that no screen restates a radius or a colour role.
//
// Each component is a map of plain values (colours, fonts, numbers, booleans) because QML reads a map's keys
// as properties and re-reads the whole map when the theme changes.
struct ComponentThemes {
    QVariantMap appBar;
    QVariantMap card;
    QVariantMap floatingActionButton;
    QVariantMap input;
    QVariantMap elevatedButton;
    QVariantMap listTile;
    QVariantMap chip;
    QVariantMap bottomSheet;
    QVariantMap dialog;
    QVariantMap searchBar;
    QVariantMap navigationBar;
    QVariantMap divider;
    QVariantMap snackBar;
    QVariantMap switchTheme;

    static ComponentThemes build(const ColorScheme& scheme, const Typography& type);
};

} // namespace qm
