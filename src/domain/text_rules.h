#pragma once

#include <QString>

namespace qm {

// Removes every character with the Unicode White_Space property and U+FEFF from both ends.
// QString::trimmed() covers White_Space but keeps the byte-order mark that pasted texts often start with.
QString trimmedText(const QString& text);

// The key under which names of tags and categories match: trimmed and lower-cased in full (every script).
QString nameMatchKey(const QString& name);

} // namespace qm
