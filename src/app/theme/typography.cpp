/*
 * Builds the type scale: a lambda turns each row of numbers into a TextStyle in the one given
 * family. The styles are QObject children of the Typography, which deletes them with itself.
 */
#include "app/theme/typography.h"

namespace qm {

TextStyle::TextStyle(const QString& family, int size, qreal height, int weight, qreal spacing,
                     QObject* parent)
    : QObject(parent), lineHeight(height) {
    font.setFamily(family);
    font.setPixelSize(size);
    font.setWeight(QFont::Weight(weight));
    // Zero leaves the font's spacing setting untouched. Other values are absolute pixels, so -0.25
    // tightens each gap by a quarter pixel.
    if (spacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
}

Typography::Typography(const QString& family, QObject* parent) : QObject(parent) {
    const auto style = [&](int size, qreal height, int weight = 400, qreal spacing = 0) {
        return new TextStyle(family, size, height, weight, spacing, this);
    };
    // Size in pixels, then the line height as a factor: 57 at 1.12 gives lines of about 64 pixels.
    displayLarge = style(57, 1.12, 400, -0.25);
    displayMedium = style(45, 1.16);
    displaySmall = style(36, 1.22);
    headlineLarge = style(32, 1.25, 600);
    headlineMedium = style(28, 1.29, 600);
    headlineSmall = style(24, 1.33, 600);
    titleLarge = style(22, 1.27, 500);
    titleMedium = style(16, 1.5, 500, 0.15);
    titleSmall = style(14, 1.43, 500, 0.1);
    bodyLarge = style(16, 1.5, 400, 0.5);
    bodyMedium = style(14, 1.43, 400, 0.25);
    bodySmall = style(12, 1.33, 400, 0.4);
    labelLarge = style(14, 1.43, 500, 0.1);
    labelMedium = style(12, 1.33, 500, 0.5);
    labelSmall = style(11, 1.45, 500, 0.5);
}

} // namespace qm
