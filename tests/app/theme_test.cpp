#include "app/theme/color_scheme.h"
#include "app/theme/theme.h"
#include "app/theme/typography.h"

#include <QFontDatabase>
#include <QMetaProperty>

#include <gtest/gtest.h>

using namespace qm;

namespace {

TEST(Theme, PalettesHoldTheGivenColours) {
    std::unique_ptr<ColorScheme> light(ColorScheme::makeLight());
    std::unique_ptr<ColorScheme> dark(ColorScheme::makeDark());
    EXPECT_EQ(light->primary.rgba(), 0xFF2563EBu);
    EXPECT_EQ(light->error.rgba(), 0xFFDC2626u);
    EXPECT_EQ(light->surface.rgba(), 0xFFF8FAFCu);
    EXPECT_EQ(dark->primary.rgba(), 0xFF60A5FAu);
    EXPECT_EQ(dark->error.rgba(), 0xFFF87171u);
    EXPECT_EQ(dark->surfaceContainerLowest.rgba(), 0xFF0C1220u);
    EXPECT_EQ(dark->inversePrimary.rgba(), 0xFF1D4ED8u);
    EXPECT_FALSE(light->dark);
    EXPECT_TRUE(dark->dark);
    // Every role is set in both schemes.
    for (const ColorScheme* scheme : {light.get(), dark.get()}) {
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
    // 62 % of the way from 0xFF64748B to 0xFF1E293B.
    const QColor body = contentBodyForeground(*light);
    EXPECT_EQ(body.red(), qRound(0x64 + (0x1E - 0x64) * 0.62));
    EXPECT_EQ(body.green(), qRound(0x74 + (0x29 - 0x74) * 0.62));
    EXPECT_EQ(body.blue(), qRound(0x8B + (0x3B - 0x8B) * 0.62));
}

TEST(Theme, AppColorsInterpolate) {
    std::unique_ptr<AppColors> light(AppColors::makeLight());
    std::unique_ptr<AppColors> dark(AppColors::makeDark());
    auto* atZero = qobject_cast<AppColors*>(light->lerp(dark.get(), 0));
    auto* atOne = qobject_cast<AppColors*>(light->lerp(dark.get(), 1));
    auto* half = qobject_cast<AppColors*>(light->lerp(dark.get(), 0.5));
    ASSERT_TRUE(atZero && atOne && half);
    EXPECT_EQ(atZero->success, light->success);
    EXPECT_EQ(atOne->success, dark->success);
    EXPECT_EQ(atOne->inactive, dark->inactive);
    EXPECT_EQ(half->mutedText, lerpColor(light->mutedText, dark->mutedText, 0.5));
    QObject other;
    EXPECT_EQ(light->lerp(&other, 0.5), light.get());
}

TEST(Theme, ModeChoosesTheScheme) {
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
    EXPECT_EQ(Theme::modeFromPreference(7), Theme::Mode::System);
}

TEST(Theme, TypeScaleUsesInterOrTheFixedFallback) {
    const QString family = Theme::fontFamily();
    const bool hasInter = QFontDatabase::families().contains("Inter");
    EXPECT_EQ(family, hasInter ? QString("Inter") : Theme::fallbackFontFamily);
    Typography type(family);
    EXPECT_EQ(type.displayLarge->font.pixelSize(), 57);
    EXPECT_DOUBLE_EQ(type.displayLarge->font.letterSpacing(), -0.25);
    EXPECT_EQ(type.headlineSmall->font.weight(), QFont::DemiBold);
    EXPECT_EQ(type.titleMedium->font.weight(), QFont::Medium);
    EXPECT_DOUBLE_EQ(type.bodyMedium->lineHeight, 1.43);
    EXPECT_EQ(type.labelSmall->font.pixelSize(), 11);
    EXPECT_EQ(type.bodyLarge->font.family(), family);
}

} // namespace
