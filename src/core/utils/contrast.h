#pragma once

#include <QColor>

namespace qm {

// The contrast ratio of two opaque colours by their relative luminance, from 1 (same) to 21 (black on
// white). Text and badges need at least kMinimumTextContrast against what they stand on.
double contrastRatio(const QColor& a, const QColor& b);
double relativeLuminance(const QColor& colour);

inline constexpr double kMinimumTextContrast = 4.5;

} // namespace qm
