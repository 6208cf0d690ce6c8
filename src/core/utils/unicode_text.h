#pragma once

#include <QString>

#include <optional>

namespace qm {

// Trims every character with the Unicode White_Space property and U+FEFF from both ends.
// (QString::trimmed() misses U+FEFF, which pasted and exported texts often start with.)
QString unicodeTrimmed(const QString& text);

// The trimmed text, or the empty text for none.
inline QString unicodeTrimmed(const std::optional<QString>& text) {
    return text ? unicodeTrimmed(*text) : QString();
}

// True when the text is empty after unicodeTrimmed().
bool isBlank(const QString& text);

} // namespace qm
