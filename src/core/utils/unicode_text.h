#pragma once

#include <QString>

namespace qm {

// Trims every character with the Unicode White_Space property and U+FEFF from both ends.
// (QString::trimmed() misses U+FEFF, which pasted and exported texts often start with.)
QString unicodeTrimmed(const QString& text);

// True when the text is empty after unicodeTrimmed().
bool isBlank(const QString& text);

} // namespace qm
