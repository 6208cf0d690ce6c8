#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace qm {

// The colour of a category's stored colour text: six hexadecimal digits give an opaque colour, eight give
// the colour of their last six with the alpha of their first two; a leading "#" and surrounding blanks are
// ignored. Anything else (no text, other lengths, non-hexadecimal characters) gives none, and so does a fully
// transparent colour: a category is never drawn invisible.
std::optional<QColor> parseCategoryColor(const QString& text);

// The colour to draw for a category: its own when it reads, else `fallback` (the theme's outline colour).
QColor resolveCategoryColor(const std::optional<QString>& text, const QColor& fallback);

} // namespace qm
