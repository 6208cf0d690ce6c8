/*
 * Measures the contrast between text colours and the backgrounds they are shown on, and requires
 * the minimum for text. The main test gathers pairs for the light and the dark theme from the
 * scheme roles, the application colours and the component theme maps, then checks them in one
 * loop. Translucent colours are first blended with what lies behind them, since the ratio is
 * wanted for the colours as seen. Further tests cover the letter tiles and the ratio function
 * itself.
 */
#include "app/theme/color_scheme.h"
#include "app/theme/component_themes.h"
#include "core/utils/contrast.h"
#include "app/theme/theme.h"
#include "app/theme/typography.h"
#include "presentation/widgets/link/link_card_rules.h"

#include <QColor>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>

using namespace qm;
using namespace qm::link_card;

namespace {

// A colour of a translucent role as it shows on `background`.
QColor over(const QColor& colour, const QColor& background) {
    // Each channel is weighted by the colour's alpha and the rest comes from the background. A red
    // of 241 at alpha 80 of 255 over a red of 248 gives 241 * 0.314 + 248 * 0.686, about 245.8.
    // The result is opaque, and the background is taken as opaque too: its own alpha is not read.
    const double a = colour.alphaF();
    return QColor::fromRgbF(colour.redF() * a + background.redF() * (1 - a),
                            colour.greenF() * a + background.greenF() * (1 - a),
                            colour.blueF() * a + background.blueF() * (1 - a));
}

// Owns the two palettes of one theme, which the factories hand out as raw pointers.
struct Theme2 {
    const char* name;
    std::unique_ptr<ColorScheme> scheme;
    std::unique_ptr<AppColors> colours;
};

// Every text and badge colour the theme pairs with a background, in both themes. Disabled texts (faint text,
// 38 % opacity) are left out, as readability rules leave out inactive controls.
TEST(ThemeContrast, EveryLabelAndBadgePairIsReadableInBothThemes) {
    Theme2 themes[] = {{"light", std::unique_ptr<ColorScheme>(ColorScheme::makeLight()),
                        std::unique_ptr<AppColors>(AppColors::makeLight())},
                       {"dark", std::unique_ptr<ColorScheme>(ColorScheme::makeDark()),
                        std::unique_ptr<AppColors>(AppColors::makeDark())}};
    // The component themes need fonts to be built; the contrast checks do not read them.
    const Typography type(Theme::fontFamily());
    for (const Theme2& theme : themes) {
        SCOPED_TRACE(theme.name);
        const ColorScheme& s = *theme.scheme;
        const AppColors& c = *theme.colours;
        // The two names serve the failure message only; the colours are copies.
        struct Pair {
            const char* text;
            QColor foreground;
            const char* on;
            QColor background;
        };
        QList<Pair> pairs = {
            // The role pairs: each on-colour on its container (buttons, badges, the processing states).
            {"onPrimary", s.onPrimary, "primary", s.primary},
            {"onPrimaryContainer", s.onPrimaryContainer, "primaryContainer", s.primaryContainer},
            {"onSecondary", s.onSecondary, "secondary", s.secondary},
            {"onSecondaryContainer", s.onSecondaryContainer, "secondaryContainer", s.secondaryContainer},
            {"onTertiary", s.onTertiary, "tertiary", s.tertiary},
            {"onTertiaryContainer", s.onTertiaryContainer, "tertiaryContainer", s.tertiaryContainer},
            {"onError", s.onError, "error", s.error},
            {"onErrorContainer", s.onErrorContainer, "errorContainer", s.errorContainer},
            {"onInverseSurface", s.onInverseSurface, "inverseSurface", s.inverseSurface},
            // The application's own badge pairs.
            {"chipText", c.chipText, "chipBackground", c.chipBackground},
            {"accentText", c.accentText, "accentSurface", c.accentSurface},
            {"onSurface", s.onSurface, "surfaceContainerHigh", s.surfaceContainerHigh},
            {"onSurface", s.onSurface, "surfaceContainerHighest", s.surfaceContainerHighest},
            {"onSurfaceVariant", s.onSurfaceVariant, "surfaceContainerHigh", s.surfaceContainerHigh},
        };
        // Texts in a role colour on every page and card surface.
        const QList<std::pair<const char*, QColor>> texts = {
            {"onSurface", s.onSurface},   {"onSurfaceVariant", s.onSurfaceVariant}, {"mutedText", c.mutedText},
            {"primary", s.primary},       {"error", s.error},                       {"tertiary", s.tertiary},
            {"success", c.success},       {"contentBody", contentBodyForeground(s)},
        };
        const QList<std::pair<const char*, QColor>> surfaces = {
            {"surface", s.surface},
            {"surfaceContainerLowest", s.surfaceContainerLowest},
            {"surfaceContainerLow", s.surfaceContainerLow},
            {"surfaceContainer", s.surfaceContainer},
            {"anchoredPanel", anchoredPanelBackground(s)},
        };
        // Each text is paired with each surface, 8 * 5 = 40 pairs, so a colour added to either
        // list is checked against the whole other list.
        for (const auto& [text, foreground] : texts) {
            for (const auto& [on, background] : surfaces)
                pairs.append({text, foreground, on, background});
        }
        // The component themes' texts on their own backgrounds.
        const ComponentThemes t = ComponentThemes::build(s, type);
        // A key that is missing from the map gives an invalid colour, which the validity check in
        // the loop below reports.
        const auto colour = [](const QVariantMap& map, const char* key) { return map.value(key).value<QColor>(); };
        pairs.append({"appBar.title", colour(t.appBar, "titleColor"), "appBar", colour(t.appBar, "background")});
        pairs.append({"searchBar.text", colour(t.searchBar, "textColor"), "searchBar", colour(t.searchBar, "background")});
        pairs.append({"searchBar.hint", colour(t.searchBar, "hintColor"), "searchBar", colour(t.searchBar, "background")});
        pairs.append({"chip.label", colour(t.chip, "labelColor"), "chip", colour(t.chip, "background")});
        pairs.append({"snackBar.content", colour(t.snackBar, "contentColor"), "snackBar", colour(t.snackBar, "background")});
        pairs.append({"snackBar.action", colour(t.snackBar, "actionColor"), "snackBar", colour(t.snackBar, "background")});
        pairs.append({"navigationBar.label", colour(t.navigationBar, "labelColor"), "navigationBar",
                      colour(t.navigationBar, "background")});
        // No background is read from the list tile's map, so its subtitle is checked against the
        // page surface.
        pairs.append({"listTile.subtitle", colour(t.listTile, "subtitleColor"), "surface", s.surface});
        pairs.append({"dialog.content", colour(t.dialog, "contentColor"), "dialog", colour(t.dialog, "background")});
        pairs.append({"elevatedButton", colour(t.elevatedButton, "foreground"), "elevatedButton",
                      colour(t.elevatedButton, "background")});
        // A field's texts on its fill as it shows over the page.
        const QColor field = over(colour(t.input, "fillColor"), s.surface);
        pairs.append({"input.label", colour(t.input, "labelColor"), "input", field});
        // Blended in two layers: the fill over the page, then the hint over that result. For an
        // opaque hint the second blend changes nothing.
        pairs.append({"input.hint", over(colour(t.input, "hintColor"), field), "input", field});
        pairs.append({"onSurface", s.onSurface, "input", field});

        for (const Pair& pair : pairs) {
            // An invalid QColor reads as black and could reach a high ratio on a light background,
            // so validity comes first. A failure here ends the test, including a theme not yet
            // checked.
            ASSERT_TRUE(pair.foreground.isValid() && pair.background.isValid()) << pair.text << " on " << pair.on;
            EXPECT_GE(contrastRatio(pair.foreground, pair.background), kMinimumTextContrast)
                << pair.text << " " << pair.foreground.name().toStdString() << " on " << pair.on << " "
                << pair.background.name().toStdString() << ": "
                << contrastRatio(pair.foreground, pair.background);
        }
    }
}

// The letter tiles of links and documents ("PDF") take one of ten palette colours: the letter colour chosen
// for each stands out from it.
TEST(ThemeContrast, EveryLetterTileIsReadable) {
    // Goes through the ten palette indexes, 0 to 9. A palette that grows needs a higher bound
    // here, or its new colours go unchecked.
    for (int i = 0; i < 10; ++i) {
        const QColor tile = paletteColor(i);
        // The function returns whether the dark letter is wanted, not a colour, so the letter is
        // picked here.
        const QColor letter = letterOnSurfaceColour(tile) ? kDarkLetter : kLightLetter;
        EXPECT_GE(contrastRatio(letter, tile), kMinimumTextContrast) << tile.name().toStdString();
    }
}

TEST(ThemeContrast, RatiosRunFromOneToTwentyOne) {
    EXPECT_DOUBLE_EQ(contrastRatio(Qt::white, Qt::white), 1.0);
    // Black has luminance 0 and white 1, and 0.05 is added to both: 1.05 / 0.05 = 21. The next
    // check swaps the arguments, as the lighter colour must be the numerator in either order.
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
    // A published reference pair: #767676 on white is the lightest grey that reaches 4.5.
    EXPECT_NEAR(contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
}

} // namespace
