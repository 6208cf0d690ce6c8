#include "presentation/helpers/markdown_list_starts.h"

#include "presentation/helpers/markdown_lines.h"

#include <QStringList>

#include <algorithm>
#include <optional>

namespace qm {

namespace {

using namespace markdown_lines;

bool startsTable(const QList<QStringView>& lines, qsizetype i) {
    return i + 1 < lines.size() && lines.at(i).contains(QLatin1Char('|')) &&
           isTableDelimiter(lines.at(i + 1).trimmed());
}

bool isQuoteLine(QStringView line) {
    return indentOf(line) <= 3 && line.trimmed().startsWith(QLatin1Char('>'));
}

// A quote line without its mark (and the blank after it).
QStringView unquoted(QStringView line) {
    QStringView rest = line.trimmed().mid(1);
    if (rest.startsWith(QLatin1Char(' ')))
        rest = rest.mid(1);
    return rest;
}

// Whether a line right after a paragraph line begins a block of its own instead of going on with it.
bool interrupts(const QList<QStringView>& lines, qsizetype i) {
    const QStringView line = lines.at(i);
    if (indentOf(line) > 3)
        return false;
    const QStringView trimmed = line.trimmed();
    if (isFenceLine(trimmed) || isAtxHeading(trimmed) || isThematicBreak(trimmed) ||
        trimmed.startsWith(QLatin1Char('>')) || startsTable(lines, i))
        return true;
    // Only a bullet item or an item numbered 1 with text interrupts a paragraph.
    const std::optional<ListMarker> marker = listMarkerOf(line);
    return marker && !marker->empty && (!marker->ordered || marker->number == 1);
}

void scan(const QList<QStringView>& lines, QList<int>& starts) {
    std::optional<ListMarker> open; // the kind of the list the last item went on
    qsizetype i = 0;
    while (i < lines.size()) {
        const QStringView line = lines.at(i);
        if (isBlank(line)) {
            ++i;
            continue;
        }
        if (const std::optional<ListMarker> marker = listMarkerOf(line)) {
            if (!open || open->ordered != marker->ordered || open->mark != marker->mark) {
                open = marker;
                if (marker->ordered)
                    starts.append(marker->number);
            }
            // The item's own lines: indented to its text, after blank lines too, and lazy lines of its paragraph.
            ++i;
            while (i < lines.size()) {
                if (isBlank(lines.at(i))) {
                    qsizetype next = i;
                    while (next < lines.size() && isBlank(lines.at(next)))
                        ++next;
                    if (next < lines.size() && indentOf(lines.at(next)) >= marker->contentIndent) {
                        i = next;
                        continue;
                    }
                    break;
                }
                if (indentOf(lines.at(i)) < marker->contentIndent && (listMarkerOf(lines.at(i)) || interrupts(lines, i)))
                    break;
                ++i;
            }
            continue;
        }
        open.reset();
        const QStringView trimmed = line.trimmed();
        if (indentOf(line) <= 3 && isFenceLine(trimmed)) {
            const QString run = fenceRunOf(trimmed);
            for (++i; i < lines.size(); ++i) {
                const QStringView inside = lines.at(i).trimmed();
                if (indentOf(lines.at(i)) <= 3 && inside.startsWith(run) &&
                    std::all_of(inside.begin(), inside.end(), [&](QChar c) { return c == run.at(0); })) {
                    ++i;
                    break;
                }
            }
            continue;
        }
        if (indentOf(line) > 3 || isAtxHeading(trimmed) || isThematicBreak(trimmed)) {
            ++i;
            continue;
        }
        if (startsTable(lines, i)) {
            i += 2;
            while (i < lines.size() && !isBlank(lines.at(i)) && lines.at(i).contains(QLatin1Char('|')))
                ++i;
            continue;
        }
        if (isQuoteLine(line)) {
            // A quote holds blocks of its own: its lines without their mark are read as a text of their own.
            QList<QStringView> quoted;
            for (; i < lines.size() && !isBlank(lines.at(i)); ++i) {
                if (isQuoteLine(lines.at(i)))
                    quoted.append(unquoted(lines.at(i)));
                else if (interrupts(lines, i))
                    break;
                else
                    quoted.append(lines.at(i));
            }
            scan(quoted, starts);
            continue;
        }
        // A paragraph, up to a blank line, a block that interrupts it or the underline that makes it a heading.
        for (++i; i < lines.size() && !isBlank(lines.at(i)); ++i) {
            if (indentOf(lines.at(i)) <= 3 && isUnderline(lines.at(i).trimmed())) {
                ++i;
                break;
            }
            if (interrupts(lines, i))
                break;
        }
    }
}

} // namespace

QList<int> orderedListStarts(QStringView markdown) {
    const QList<QStringView> lines = markdown.split(QLatin1Char('\n'));
    QList<int> starts;
    scan(lines, starts);
    return starts;
}

} // namespace qm
