#include "domain/text_rules.h"

namespace qm {

namespace {

bool isTrimmed(QChar c) {
    return c.isSpace() || c.unicode() == 0xFEFF;
}

} // namespace

QString trimmedText(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmed(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString nameMatchKey(const QString& name) {
    return trimmedText(name).toLower();
}

} // namespace qm
