#pragma once

// Markdown shapes that cost Qt's Markdown import more than linear time, each far longer than one piece of the
// detail page: shared by the Markdown tests and the detail page benchmark, so both measure the same text.
#include <QString>

namespace qmtest::hostile_markdown {

// One table: a header, a delimiter row with an alignment, and rows until `size` characters.
inline QString table(int size) {
    QString text = QStringLiteral("| Key | Value | Note |\n|---|:---:|---|\n");
    for (int row = 0; text.size() < size; ++row)
        text += QStringLiteral("| r%1 | %1 | a note about row %1 |\n").arg(row);
    return text;
}

// One ordered list whose items go on over an indented second line.
inline QString list(int size) {
    QString text;
    for (int item = 0; text.size() < size; ++item)
        text += QStringLiteral("%1. item %1 with a few words\n   and a second line\n").arg(item + 1);
    return text;
}

// Sentences without a blank line between them, each ended by `lineEnd` ("\n": one long paragraph of lines,
// " ": one long line).
inline QString paragraph(int size, const QString& lineEnd = QStringLiteral("\n")) {
    QString text;
    for (int n = 0; text.size() < size; ++n)
        text += QStringLiteral("Sentence %1 goes on without a blank line.").arg(n) + lineEnd;
    return text;
}

// Headings, paragraphs, lists and small tables for the first half, then a code fence that is never closed.
inline QString mixedWithUnclosedFence(int size) {
    QString text = QStringLiteral("# Notes\n\n");
    while (text.size() < size / 2)
        text += QStringLiteral("Words and *emphasis* with a [link](https://example.org).\n\n- a\n- b\n\n"
                               "| x | y |\n|---|---|\n| 1 | 2 |\n\n");
    text += QStringLiteral("```cpp\n");
    for (int n = 0; text.size() < size; ++n)
        text += QStringLiteral("int value%1 = %1; // never closed\n").arg(n);
    return text;
}

} // namespace qmtest::hostile_markdown
