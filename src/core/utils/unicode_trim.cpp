/*
 * Moves two indexes inwards past white space and U+FEFF; a blank text ends with both equal and
 * gives an empty result.
 */
#include "core/utils/unicode_trim.h"

namespace qm {

namespace {
bool isTrimmable(QChar c) {
    return c.isSpace() || c.unicode() == 0xFEFF;
}
} // namespace

QString unicodeTrimmed(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isTrimmable(text[start]))
        ++start;
    while (end > start && isTrimmable(text[end - 1]))
        --end;
    return start == 0 && end == text.size() ? text : text.sliced(start, end - start);
}

} // namespace qm
