#pragma once

#include <QString>

#include <functional>

namespace qm {

// For a text that was worded from the catalogue of the interface language (a plain message, or one with its
// texts filled in), the way to word it in whichever language is current when asked: the same message, with the
// same texts filled in. Empty for a text that is no message of the catalogue (a server's words, a name).
std::function<QString()> catalogueTextWording(const QString& text);

} // namespace qm
