#pragma once

#include <QString>

#include <optional>

namespace qm {

// A plain-text field reads the text it was filled with in its own way: a no-break space comes back as a
// space, a line or paragraph separator or a lone "\r" as "\n", and "\r\n" as "\n". Applies the person's
// change of the field's text (`shown` became `edited`) to `stored`, the text the field was filled with, so
// what they did not touch keeps every byte. The change is the part between the longest common start and end
// of the two field texts; what they typed is kept as typed. None when `shown` is no such reading of `stored`.
std::optional<QString> applyShownEdit(const QString& stored, const QString& shown, const QString& edited);

} // namespace qm
