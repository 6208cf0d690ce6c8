#pragma once

#include <QString>

namespace qm {

// A word as an avatar's initials are taken from it: without the Thai vowels that are written before the
// consonant they follow in speech (U+0E40 to U+0E44), so that "ใจดี" starts with its consonant "จ". A word
// of such vowels alone stays as it is.
QString initialsWord(const QString& word);

} // namespace qm
