/*
 * Derives avatar initials by splitting a name at whitespace, skipping the leading Thai vowels of a
 * word and cutting whole code points from the rest.
 */
#include "presentation/helpers/avatar_initials.h"

#include <QRegularExpression>
#include <QStringList>

namespace qm {

namespace {

// The first `count` code points of `text`, each whole.
QString leadingCharacters(const QString& text, int count) {
    // Counts UTF-16 units, as left() does: for "😀A" and a count of 1 it ends at 2. A lone
    // surrogate advances by one, so the loop still ends.
    qsizetype end = 0;
    for (int taken = 0; taken < count && end < text.size(); ++taken)
        end += text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate() ? 2 : 1;
    return text.left(end);
}

} // namespace

QString initialsWord(const QString& word) {
    qsizetype start = 0;
    while (start < word.size() && word.at(start).unicode() >= 0x0E40 && word.at(start).unicode() <= 0x0E44)
        ++start;
    return start < word.size() ? word.mid(start) : word;
}

QString initialsOfName(const QString& name, int oneWordLength) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = name.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("?");
    // Upper-casing follows the cut and can lengthen the result: "ß" cut to one character gives
    // "SS".
    if (words.size() == 1)
        return leadingCharacters(initialsWord(words.constFirst()), oneWordLength).toUpper();
    return (leadingCharacters(initialsWord(words.at(0)), 1) + leadingCharacters(initialsWord(words.at(1)), 1))
        .toUpper();
}

} // namespace qm
