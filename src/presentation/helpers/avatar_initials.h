#pragma once

#include <QString>

namespace qm {

// A word as an avatar's initials are taken from it: without the Thai vowels that are written before the
// consonant they follow in speech (U+0E40 to U+0E44), so that "ใจดี" starts with its consonant "จ". A word
// of such vowels alone stays as it is.
QString initialsWord(const QString& word);

// The initials of a name, upper-cased: "?" for a blank name; a single word gives its first `oneWordLength`
// characters (the whole word when it is shorter), two or more words the first character of each of the first
// two. Each word counts as initialsWord says. A character is a whole code point: one outside the Basic
// Multilingual Plane ("😀 Ada" gives "😀A") is never split into half a surrogate pair.
QString initialsOfName(const QString& name, int oneWordLength);

} // namespace qm
