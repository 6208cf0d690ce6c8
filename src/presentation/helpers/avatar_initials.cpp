#include "presentation/helpers/avatar_initials.h"

namespace qm {

QString initialsWord(const QString& word) {
    qsizetype start = 0;
    while (start < word.size() && word.at(start).unicode() >= 0x0E40 && word.at(start).unicode() <= 0x0E44)
        ++start;
    return start < word.size() ? word.mid(start) : word;
}

} // namespace qm
