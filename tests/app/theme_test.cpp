/*
 * Pins the theme's values and the rules that derive them: palettes, interpolated colours, the type
 * scale, the component theme maps and the mapping of server settings to local modes. Most tests
 * build their own light and dark objects from the factories and compare exact ARGB numbers. The
 * mode tests go through the Theme singleton instead, which keeps its mode from one test to the
 * next, so they set the mode before they read from it.
 */
#include "app/theme/appearance_settings.h"
#include "app/theme/color_scheme.h"
#include "app/theme/component_themes.h"
#include "app/theme/theme.h"
#include "app/theme/typography.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QJSEngine>
#include <QMetaProperty>
#include <QPointer>

#include "domain/entities/user_settings_entity.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace qm;

namespace {

TEST(Theme, PalettesHoldTheGivenColours) {
    std::unique_ptr<ColorScheme> light(ColorScheme::makeLight());
    std::unique_ptr<ColorScheme> dark(ColorScheme::makeDark());
    // rgba() returns 0xAARRGGBB, so these comparisons cover the alpha as well: the leading FF
    // means opaque.
    EXPECT_EQ(light->primary.rgba(), 0xFF2563EBu);
    EXPECT_EQ(light->error.rgba(), 0xFFB91C1Cu);
    EXPECT_EQ(light->surface.rgba(), 0xFFF8FAFCu);
    EXPECT_EQ(dark->primary.rgba(), 0xFF60A5FAu);
    EXPECT_EQ(dark->error.rgba(), 0xFFF87171u);
    EXPECT_EQ(dark->surfaceContainerLowest.rgba(), 0xFF0C1220u);
    EXPECT_EQ(dark->inversePrimary.rgba(), 0xFF1D4ED8u);
    EXPECT_FALSE(light->dark);
    EXPECT_TRUE(dark->dark);
    // Every role is set in both schemes.
    for (const ColorScheme* scheme : {light.get(), dark.get()}) {
        // The colours are found through the meta-object, so a role added as a property is checked
        // without a change here. Starting at propertyOffset() skips what QObject declares itself,
        // and properties that are not a QColor are passed over.
        const QMetaObject* meta = scheme->metaObject();
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty p = meta->property(i);
            if (p.metaType().id() == QMetaType::QColor) {
                EXPECT_TRUE(p.read(scheme).value<QColor>().isValid()) << p.name();
            }
        }
    }
}

TEST(Theme, DerivedColours) {
    std::unique_ptr<ColorScheme> light(ColorScheme::makeLight());
    std::unique_ptr<ColorScheme> dark(ColorScheme::makeDark());
    EXPECT_EQ(anchoredPanelBackground(*light).rgba(), 0xFFF1F5F9u);
    EXPECT_EQ(anchoredPanelBackground(*dark).rgba(), 0xFF1E293Bu);
    // 62 % of the way from 0xFF5D6B80 to 0xFF1E293B.
    const QColor body = contentBodyForeground(*light);
    // Red goes from 93 to 30: 93 - 63 * 0.62 = 53.94, rounded to 54. Green gives 66.08 and so 66,
    // blue 85.22 and so 85. Truncating instead of rounding would make the red 53.
    EXPECT_EQ(body.red(), qRound(0x5D + (0x1E - 0x5D) * 0.62));
    EXPECT_EQ(body.green(), qRound(0x6B + (0x29 - 0x6B) * 0.62));
    EXPECT_EQ(body.blue(), qRound(0x80 + (0x3B - 0x80) * 0.62));
}

TEST(Theme, AppColorsInterpolate) {
    std::unique_ptr<AppColors> light(AppColors::makeLight());
    std::unique_ptr<AppColors> dark(AppColors::makeDark());
    // At 0 and 1 the result must equal the end palettes exactly, so a finished transition shows no
    // rounding remainder.
    const auto atZero = light->lerped(*dark, 0);
    const auto atOne = light->lerped(*dark, 1);
    const auto half = light->lerped(*dark, 0.5);
    EXPECT_EQ(atZero->success, light->success);
    EXPECT_EQ(atZero->chipBackground, light->chipBackground);
    EXPECT_EQ(atOne->success, dark->success);
    EXPECT_EQ(atOne->inactive, dark->inactive);
    EXPECT_EQ(half->mutedText, lerpColor(light->mutedText, dark->mutedText, 0.5));
    QObject other;
    // An object that is not an AppColors cannot be blended with, so lerp() gives back the source
    // itself instead of null or a new object.
    EXPECT_EQ(light->lerp(&other, 0.5), light.get());
}

// The frame asks for an interpolation on every animation step: none of them may stay behind.
TEST(Theme, InterpolationsAskedFromQmlAreCollected) {
    QJSEngine engine;
    std::unique_ptr<AppColors> light(AppColors::makeLight());
    std::unique_ptr<AppColors> dark(AppColors::makeDark());
    // Both palettes belong to a unique_ptr. Wrapping an object without a parent would otherwise
    // hand it to the JavaScript collector, and it would be deleted twice.
    QJSEngine::setObjectOwnership(light.get(), QJSEngine::CppOwnership);
    QJSEngine::setObjectOwnership(dark.get(), QJSEngine::CppOwnership);
    engine.globalObject().setProperty("light", engine.newQObject(light.get()));
    engine.globalObject().setProperty("dark", engine.newQObject(dark.get()));

    // A QPointer turns null when its object is deleted, so the results can be counted after the
    // collection without being kept alive.
    QList<QPointer<QObject>> made;
    QObject* probe = nullptr;
    {
        // The function handle lives in this inner block, so no QJSValue of the test refers to a
        // result when the collection starts.
        QJSValue step = engine.evaluate("(function (t) { return light.lerp(dark, t) })");
        // 21 calls, with t running from 0 to 1 in steps of 0.05. The last t is 20 / 20.0, exactly
        // 1, which is why the last result must carry the dark palette's colour.
        for (int i = 0; i <= 20; ++i) {
            QObject* result = step.call({i / 20.0}).toQObject();
            ASSERT_TRUE(qobject_cast<AppColors*>(result));
            made << result;
        }
        probe = made.last();
        EXPECT_EQ(qobject_cast<AppColors*>(probe)->success, dark->success);
    }
    // Nothing hangs on the source object, and the engine owns every result.
    EXPECT_TRUE(light->children().isEmpty());
    for (const QPointer<QObject>& object : made)
        EXPECT_EQ(QJSEngine::objectOwnership(object), QJSEngine::JavaScriptOwnership);
    // The collector does not delete a QObject on the spot but posts a deferred delete. No event
    // loop runs here, so the next line has to deliver those events before the survivors are
    // counted.
    engine.collectGarbage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto alive =
        std::count_if(made.begin(), made.end(), [](const QPointer<QObject>& p) { return !p.isNull(); });
    EXPECT_EQ(alive, 0);
}

TEST(Theme, ModeChoosesTheScheme) {
    // The singleton is shared with the later tests of this process; the test leaves it in light
    // mode.
    Theme& theme = Theme::instance();
    theme.setMode(Theme::Mode::Dark);
    EXPECT_TRUE(theme.isDark());
    EXPECT_EQ(theme.scheme()->surface.rgba(), 0xFF111827u);
    EXPECT_EQ(theme.appColors()->success.rgba(), 0xFF4ADE80u);
    theme.setMode(Theme::Mode::Light);
    EXPECT_FALSE(theme.isDark());
    EXPECT_EQ(theme.scheme()->surface.rgba(), 0xFFF8FAFCu);
    EXPECT_EQ(Theme::modeFromPreference(1), Theme::Mode::Light);
    EXPECT_EQ(Theme::modeFromPreference(2), Theme::Mode::Dark);
    // A number without a mode of its own, here 7, falls back to following the system.
    EXPECT_EQ(Theme::modeFromPreference(7), Theme::Mode::System);
}

TEST(Theme, TypeScaleUsesInterOrTheFixedFallback) {
    const QString family = Theme::fontFamily();
    // Whether Inter is available depends on the machine, so the expected family is worked out here
    // and both outcomes can pass.
    const bool hasInter = QFontDatabase::families().contains("Inter");
    EXPECT_EQ(family, hasInter ? QString("Inter") : Theme::fallbackFontFamily);
    Typography type(family);
    EXPECT_EQ(type.displayLarge->font.pixelSize(), 57);
    EXPECT_DOUBLE_EQ(type.displayLarge->font.letterSpacing(), -0.25);
    EXPECT_EQ(type.headlineSmall->font.weight(), QFont::DemiBold);
    EXPECT_EQ(type.titleMedium->font.weight(), QFont::Medium);
    // A factor of the font size, not a pixel height.
    EXPECT_DOUBLE_EQ(type.bodyMedium->lineHeight, 1.43);
    EXPECT_EQ(type.labelSmall->font.pixelSize(), 11);
    EXPECT_EQ(type.bodyLarge->font.family(), family);
}

// Reads one colour of a component map as a number. A missing key gives a default QColor, which
// reads as opaque black, 0xFF000000. No row below expects that value, so a misspelt key fails even
// where full transparency, 0x00000000, is wanted.
QRgb rgbaOf(const QVariantMap& component, const char* key) {
    return component.value(QLatin1String(key)).value<QColor>().rgba();
}

// Checks selected colours of the component maps for both schemes, then sizes and fonts from the
// light one. The expected numbers are written out and not read from the scheme, so a changed
// palette value shows up here too.
TEST(ComponentThemes, TakeTheirRolesFromTheScheme) {
    std::unique_ptr<ColorScheme> light(ColorScheme::makeLight());
    std::unique_ptr<ColorScheme> dark(ColorScheme::makeDark());
    Typography type(Theme::fontFamily());
    const ComponentThemes l = ComponentThemes::build(*light, type);
    const ComponentThemes d = ComponentThemes::build(*dark, type);

    // A component map is chosen by a member pointer, so each row can be read from the light and
    // the dark themes alike.
    struct Row {
        const QVariantMap ComponentThemes::*component;
        const char* key;
        QRgb light;
        QRgb dark;
    };
    // The first byte is the alpha: 0x50 is the 80 of the input fill, and the 0x66 of the drag
    // handle is 102, or 40 % of 255. The selected track's outline has alpha 0 and is invisible in
    // both schemes.
    const Row rows[] = {
        {&ComponentThemes::card, "color", 0xFFFFFFFF, 0xFF1E293B},
        {&ComponentThemes::card, "borderColor", 0xFFE2E8F0, 0xFF1E293B},
        {&ComponentThemes::appBar, "background", 0xFFF8FAFC, 0xFF111827},
        {&ComponentThemes::floatingActionButton, "background", 0xFF2563EB, 0xFF60A5FA},
        {&ComponentThemes::floatingActionButton, "foreground", 0xFFFFFFFF, 0xFF1E293B},
        // Filled with surface container high at alpha 80; the hint at alpha 153 of on surface variant.
        {&ComponentThemes::input, "fillColor", 0x50F1F5F9, 0x50283548},
        {&ComponentThemes::input, "hintColor", 0xFF5D6B80, 0xFF94A3B8},
        {&ComponentThemes::input, "borderColor", 0xFFCBD5E1, 0xFF334155},
        {&ComponentThemes::input, "focusedBorderColor", 0xFF2563EB, 0xFF60A5FA},
        {&ComponentThemes::input, "errorBorderColor", 0xFFB91C1C, 0xFFF87171},
        {&ComponentThemes::chip, "background", 0xFFF1F5F9, 0xFF283548},
        {&ComponentThemes::chip, "selectedColor", 0xFFDBEAFE, 0xFF1E3A5F},
        {&ComponentThemes::bottomSheet, "dragHandleColor", 0x665D6B80, 0x6694A3B8},
        {&ComponentThemes::dialog, "background", 0xFFFFFFFF, 0xFF1E293B},
        {&ComponentThemes::searchBar, "background", 0xFFF1F5F9, 0xFF283548},
        {&ComponentThemes::navigationBar, "indicatorColor", 0xFFDBEAFE, 0xFF1E3A5F},
        {&ComponentThemes::divider, "color", 0xFFE2E8F0, 0xFF1E293B},
        {&ComponentThemes::snackBar, "background", 0xFF1E293B, 0xFFE2E8F0},
        {&ComponentThemes::snackBar, "actionColor", 0xFF93C5FD, 0xFF1D4ED8},
        {&ComponentThemes::snackBar, "contentColor", 0xFFF1F5F9, 0xFF1E293B},
        {&ComponentThemes::switchTheme, "trackSelected", 0xFF2563EB, 0xFF60A5FA},
        {&ComponentThemes::switchTheme, "track", 0xFFE2E8F0, 0xFF334155},
        {&ComponentThemes::switchTheme, "trackOutlineSelected", 0x00000000, 0x00000000},
        {&ComponentThemes::switchTheme, "thumb", 0xFF1E293B, 0xFFE2E8F0},
    };
    // The key is the only label in a failure message. Keys such as background occur in several
    // components, so the expected number helps to find the row.
    for (const Row& row : rows) {
        EXPECT_EQ(rgbaOf(l.*row.component, row.key), row.light) << row.key;
        EXPECT_EQ(rgbaOf(d.*row.component, row.key), row.dark) << row.key;
    }

    EXPECT_EQ(l.card.value("radius").toInt(), 12);
    EXPECT_EQ(l.card.value("marginHorizontal").toInt(), 16);
    EXPECT_EQ(l.card.value("marginVertical").toInt(), 4);
    EXPECT_EQ(l.floatingActionButton.value("radius").toInt(), 16);
    EXPECT_EQ(l.input.value("focusedBorderWidth").toInt(), 2);
    EXPECT_EQ(l.elevatedButton.value("minimumHeight").toInt(), 48);
    EXPECT_EQ(l.searchBar.value("radius").toInt(), 28);
    EXPECT_EQ(l.bottomSheet.value("topRadius").toInt(), 20);
    EXPECT_DOUBLE_EQ(l.switchTheme.value("trackOutlineWidth").toDouble(), 1.5);
    EXPECT_TRUE(l.snackBar.value("floating").toBool());
    EXPECT_EQ(l.dialog.value("titleFont").value<QFont>().pixelSize(), 24);
    EXPECT_EQ(l.chip.value("labelFont").value<QFont>().pixelSize(), 12);
    EXPECT_EQ(l.elevatedButton.value("font").value<QFont>().weight(), QFont::Medium);
}

TEST(ComponentThemes, UnsetRolesFallBackToSurfaceAndOnSurface) {
    std::unique_ptr<ColorScheme> scheme(ColorScheme::makeLight());
    // A default QColor is invalid and stands for a role that is not set. The roles are cleared
    // before build(), because the maps take their colours from the scheme there.
    scheme->surfaceContainerLow = QColor();
    scheme->outlineVariant = QColor();
    Typography type(Theme::fontFamily());
    const ComponentThemes t = ComponentThemes::build(*scheme, type);
    // The two roles fall back differently: a missing container colour becomes the surface, and a
    // missing outline becomes the text colour on it, so the border stays visible.
    EXPECT_EQ(rgbaOf(t.card, "color"), scheme->surface.rgba());
    EXPECT_EQ(rgbaOf(t.card, "borderColor"), scheme->onSurface.rgba());
}

// The singleton must hand out maps that belong to the current mode; maps built once and kept would
// still show the dark card after the switch to light.
TEST(ComponentThemes, TheSingletonFollowsTheMode) {
    Theme& theme = Theme::instance();
    theme.setMode(Theme::Mode::Dark);
    EXPECT_EQ(rgbaOf(theme.card(), "color"), 0xFF1E293Bu);
    theme.setMode(Theme::Mode::Light);
    EXPECT_EQ(rgbaOf(theme.card(), "color"), 0xFFFFFFFFu);
}

// A record with just the user id and the two appearance texts, all that the comparison tests need.
UserSettingsEntity settings(const QString& themeMode, const QString& viewMode) {
    UserSettingsEntity::Fields fields;
    fields.userId = "u1";
    fields.themeMode = themeMode;
    fields.viewMode = viewMode;
    return UserSettingsEntity(fields);
}

TEST(AppearanceSettings, ServerTextsMapToLocalModes) {
    EXPECT_EQ(themeModeFromSetting("light"), ThemeMode::Light);
    EXPECT_EQ(themeModeFromSetting("dark"), ThemeMode::Dark);
    // The match is exact and case-sensitive, so "Dark" counts as unknown. Unknown and empty texts
    // give the system mode, and so does "system" itself.
    for (const char* other : {"system", "", "Dark", "sepia"})
        EXPECT_EQ(themeModeFromSetting(other), ThemeMode::System) << other;
    EXPECT_EQ(viewModeFromSetting("compact"), ViewMode::compact);
    EXPECT_EQ(viewModeFromSetting("detailed"), ViewMode::detailed);
    for (const char* other : {"normal", "", "COMPACT", "grid"})
        EXPECT_EQ(viewModeFromSetting(other), ViewMode::normal) << other;
}

// The function gets the previous record, the new one and the two local modes. A field is set in
// the update only when it changed between the records and also differs from the local mode; an
// unset field means there is nothing to write.
TEST(AppearanceSettings, AppliesOnlyRealChanges) {
    const UserSettingsEntity darkCompact = settings("dark", "compact");
    const UserSettingsEntity darkNormal = settings("dark", "normal");
    const UserSettingsEntity lightNormal = settings("light", "normal");

    // No new record: nothing.
    auto update = appearanceUpdateFor(&darkCompact, nullptr, ThemeMode::Light, ViewMode::normal);
    // Tests whether either field is set, not which mode it holds.
    EXPECT_FALSE(update.themeMode || update.viewMode);

    // A first record applies what differs from the local modes.
    update = appearanceUpdateFor(nullptr, &darkCompact, ThemeMode::Light, ViewMode::normal);
    // With no previous record both fields count as changed, and dark and compact both differ from
    // the local light and normal.
    EXPECT_EQ(update.themeMode, ThemeMode::Dark);
    EXPECT_EQ(update.viewMode, ViewMode::compact);

    // Dark arriving while the local mode is already dark writes nothing.
    update = appearanceUpdateFor(&lightNormal, &darkNormal, ThemeMode::Dark, ViewMode::normal);
    // The theme changed from light to dark on the server, but the local mode is already dark. The
    // view is normal in both records.
    EXPECT_FALSE(update.themeMode);
    EXPECT_FALSE(update.viewMode);

    // A field that did not change on the server is left alone even when the local mode differs.
    update = appearanceUpdateFor(&darkNormal, &darkCompact, ThemeMode::Light, ViewMode::normal);
    // The theme is dark in both records, so the user's local light mode is kept. The view went
    // from normal to compact and is applied.
    EXPECT_FALSE(update.themeMode);
    EXPECT_EQ(update.viewMode, ViewMode::compact);

    // Each field on its own.
    update = appearanceUpdateFor(&darkNormal, &lightNormal, ThemeMode::Dark, ViewMode::detailed);
    // The theme went from dark to light and is applied. The view is normal in both records, so the
    // local detailed view stays as it is.
    EXPECT_EQ(update.themeMode, ThemeMode::Light);
    EXPECT_FALSE(update.viewMode);
}

} // namespace
