/*
 * Classifies single lines of Markdown for the code that scans or cuts a text. The functions keep
 * nothing between calls, so callers combine the answers for neighbouring lines, as a table needs
 * both its header and its delimiter row. Those given a trimmed view can't see indentation, which
 * callers test separately with indentOf. listMarkerOf and startsLikeBlock build on the simpler
 * tests.
 */
#include "presentation/helpers/markdown_lines.h"

#include <QRegularExpression>

#include <algorithm>

namespace qm::markdown_lines {

int indentOf(QStringView line) {
    int columns = 0;
    for (const QChar c : line) {
        // A blank followed by a tab gives 4 columns: 1, then 4 - 1 % 4 = 3 more.
        if (c == QLatin1Char(' '))
            ++columns;
        else if (c == QLatin1Char('\t'))
            columns += 4 - columns % 4;
        else
            break;
    }
    return columns;
}

bool isBlank(QStringView line) {
    return line.trimmed().isEmpty();
}

bool isFenceLine(QStringView trimmed) {
    return trimmed.startsWith(QLatin1String("```")) || trimmed.startsWith(QLatin1String("~~~"));
}

QString fenceRunOf(QStringView trimmed) {
    qsizetype n = 0;
    // The size test comes first, so an empty view gives an empty run instead of reading at(0).
    while (n < trimmed.size() && trimmed.at(n) == trimmed.at(0))
        ++n;
    return trimmed.left(n).toString();
}

bool isTableDelimiter(QStringView trimmed) {
    if (trimmed.isEmpty() || !trimmed.contains(QLatin1Char('-')))
        return false;
    bool pipe = false;
    for (const QChar c : trimmed) {
        if (c == QLatin1Char('|'))
            pipe = true;
        else if (c != QLatin1Char('-') && c != QLatin1Char(':') && c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    }
    // Without a pipe, "---" stays an underline or a thematic break.
    return pipe;
}

bool isUnderline(QStringView trimmed) {
    if (trimmed.isEmpty() || (trimmed.at(0) != QLatin1Char('=') && trimmed.at(0) != QLatin1Char('-')))
        return false;
    const QChar mark = trimmed.at(0);
    // One mark is enough here, but a blank between marks fails, unlike in isThematicBreak.
    return std::all_of(trimmed.begin(), trimmed.end(), [mark](QChar c) { return c == mark; });
}

bool isThematicBreak(QStringView trimmed) {
    if (trimmed.isEmpty())
        return false;
    const QChar mark = trimmed.at(0);
    if (mark != QLatin1Char('-') && mark != QLatin1Char('*') && mark != QLatin1Char('_'))
        return false;
    int marks = 0;
    for (const QChar c : trimmed) {
        if (c == mark)
            ++marks;
        else if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    }
    return marks >= 3;
}

bool isAtxHeading(QStringView trimmed) {
    qsizetype n = 0;
    while (n < trimmed.size() && trimmed.at(n) == QLatin1Char('#'))
        ++n;
    // "#tag" and a run of seven marks are both text.
    return n >= 1 && n <= 6 && (n == trimmed.size() || trimmed.at(n).isSpace());
}

std::optional<ListMarker> listMarkerOf(QStringView line) {
    const int indent = indentOf(line);
    if (indent > 3)
        return std::nullopt;
    qsizetype at = 0;
    while (at < line.size() && line.at(at).isSpace())
        ++at;
    if (at == line.size())
        return std::nullopt;
    ListMarker marker;
    qsizetype end = at;
    const QChar first = line.at(at);
    if (first == QLatin1Char('-') || first == QLatin1Char('+') || first == QLatin1Char('*')) {
        // "* * *" would otherwise be read as a bullet item.
        if (isThematicBreak(line.trimmed()))
            return std::nullopt;
        marker.mark = first;
        end = at + 1;
    } else {
        // Stopping at nine digits keeps toInt within an int; a tenth digit then fails the test for
        // "." or ")".
        while (end < line.size() && end - at < 9 && line.at(end).isDigit())
            ++end;
        if (end == at || end == line.size() || (line.at(end) != QLatin1Char('.') && line.at(end) != QLatin1Char(')')))
            return std::nullopt;
        marker.ordered = true;
        marker.number = line.mid(at, end - at).toInt();
        marker.mark = line.at(end);
        ++end;
    }
    // For "  12. text" this is 2 + 3 = 5, and the one blank after the mark puts contentIndent at
    // 6.
    const int width = indent + int(end - at);
    if (end == line.size() || isBlank(line.mid(end))) {
        marker.empty = true;
        marker.contentIndent = width + 1;
        return marker;
    }
    if (!line.at(end).isSpace())
        return std::nullopt;
    // With more than four blanks, the text begins one column after the mark and the other blanks
    // belong to the content, as indented code.
    const int spaces = indentOf(line.mid(end));
    marker.contentIndent = width + (spaces > 4 ? 1 : spaces);
    return marker;
}

bool startsLikeBlock(QStringView rest) {
    rest = rest.trimmed();
    // Callers refuse a cut or join when this is true, so an empty rest never counts as continuing
    // text.
    if (rest.isEmpty())
        return true;
    const QChar c = rest.at(0);
    // A bullet or rule mark is taken as one, as is "*" or "_" (at worst a span mark, so a later cut is taken).
    if (c == QLatin1Char('#') || c == QLatin1Char('>') || c == QLatin1Char('=') || c == QLatin1Char('-') ||
        c == QLatin1Char('+') || c == QLatin1Char('*') || c == QLatin1Char('_') || isFenceLine(rest))
        return true;
    // Bullets have already returned, so this finds ordered items of any number.
    if (listMarkerOf(rest))
        return true;
    static const QRegularExpression definition(QStringLiteral("^\\[[^\\]\\n]+\\]:"));
    // A label is at most 999 characters long.
    return c == QLatin1Char('[') && definition.match(rest.left(1003).toString()).hasMatch();
}

int cellsOf(QStringView trimmed) {
    int cells = int(trimmed.count(QLatin1Char('|'))) + 1;
    // "| a | b |" has three pipes: 4 - 1 - 1 = 2 cells, the same as "a | b".
    if (trimmed.startsWith(QLatin1Char('|')))
        --cells;
    // The size test keeps a lone "|" from being subtracted twice.
    if (trimmed.endsWith(QLatin1Char('|')) && trimmed.size() > 1)
        --cells;
    return std::max(cells, 1);
}

} // namespace qm::markdown_lines
