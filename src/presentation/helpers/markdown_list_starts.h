#pragma once

#include <QList>
#include <QStringView>

namespace qm {

// The numbers the ordered lists of a Markdown text begin with, in the order the lists begin: the number its
// first item was written with, which the reader of Markdown keeps although it numbers every list from 1.
// Counts the lists that are not nested in a list item (those in block quotes too), and only those, found as
// the cutting into pieces finds them.
QList<int> orderedListStarts(QStringView markdown);

} // namespace qm
