#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// What a line of Markdown begins, as far as cutting a text into pieces needs to know: the block syntax of
// CommonMark and of GitHub's tables, read one line at a time.
namespace qm::markdown_lines {

// The columns of a line's leading blanks (a tab reaches the next multiple of four).
int indentOf(QStringView line);
bool isBlank(QStringView line);
bool isFenceLine(QStringView trimmed);
// The leading run of fence marks of a fence line.
QString fenceRunOf(QStringView trimmed);
// A table's delimiter row: cells of dashes with optional alignment colons, at least one "|" and one "-".
bool isTableDelimiter(QStringView trimmed);
// "===" or "---" under paragraph lines makes them a heading.
bool isUnderline(QStringView trimmed);
// Three or more of "-", "*" or "_", blanks between them allowed.
bool isThematicBreak(QStringView trimmed);
bool isAtxHeading(QStringView trimmed);

struct ListMarker {
    bool ordered = false;
    QChar mark; // the bullet, or the "." or ")" after the number
    int number = 0;
    int contentIndent = 0; // where the item's own lines begin
    bool empty = false;
};

// The list item a line begins (at most three blanks in), if any.
std::optional<ListMarker> listMarkerOf(QStringView line);
// Whether text that starts a piece would start a block of its own there instead of going on as the text of
// a paragraph: a heading, quote, list item, fence, rule, underline or link definition.
bool startsLikeBlock(QStringView rest);
// The cells of a table row: the pipes between them, and the cell before the first and after the last pipe
// when the row has no pipe at its edge.
int cellsOf(QStringView trimmed);

} // namespace qm::markdown_lines
