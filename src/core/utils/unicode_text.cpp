/*
 * Trims white space and U+FEFF from both ends of a text, and tells blank texts by the same
 * character test, so isBlank() agrees with an empty unicodeTrimmed() result.
 */
#include "core/utils/unicode_text.h"

namespace qm {

namespace {
bool isTrimmable(QChar c) {
    return c.isSpace() || c.unicode() == 0xFEFF;
}
} // namespace

QString unicodeTrimmed(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmable(text[begin]))
        ++begin;
    while (end > begin && isTrimmable(text[end - 1]))
        --end;
    // An untouched text is returned as it is, which shares its data instead of copying characters.
    return (begin == 0 && end == text.size()) ? text : text.mid(begin, end - begin);
}

bool isBlank(const QString& text) {
    for (const QChar c : text) {
        if (!isTrimmable(c))
            return false;
    }
    return true;
}

} // namespace qm
