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

// An ordinary long article: headings over paragraphs of several sentences with emphasis, code and links.
inline QString article(int size) {
    QString text;
    for (int part = 1; text.size() < size; ++part) {
        text += QStringLiteral("## Part %1\n\n").arg(part);
        for (int paragraph = 0; paragraph < 4; ++paragraph)
            text += QStringLiteral("Paragraph %1.%2 reads on: quiet tools wait until they are needed, then do one "
                                   "thing well. A *small* habit with `code` and a [link](https://example.org/%1) "
                                   "goes a long way, and **reading slowly** is better for it.\n\n")
                        .arg(part)
                        .arg(paragraph);
    }
    return text;
}

// A numbered list of `steps` items, each a long line, so that the list runs over several pieces.
inline QString steps(int steps) {
    QString text = QStringLiteral("The steps:\n\n");
    for (int step = 1; step <= steps; ++step)
        text += QStringLiteral("%1. Step %1: check the settings, write down what changed and why, and keep the "
                               "notes with the project for the next person who reads them.\n")
                    .arg(step);
    return text;
}

// Paragraphs that link through references whose definitions come once, at the very end.
inline QString references(int size) {
    QString text;
    for (int n = 0; text.size() < size; ++n)
        text += QStringLiteral("Paragraph %1 cites [the survey][survey], the [Report][] and [notes] once more.\n\n")
                    .arg(n);
    text += QStringLiteral("[survey]: https://example.org/survey\n[report]: https://example.org/report \"The "
                           "report\"\n[notes]: https://example.org/notes\n");
    return text;
}

// A short opening, then a code fence of `size` characters that is never closed.
inline QString unclosedFence(int size) {
    QString text = QStringLiteral("# Dump\n\nWhat the tool printed:\n\n```text\n");
    for (int n = 0; text.size() < size; ++n)
        text += QStringLiteral("line %1 of the output, never closed\n").arg(n);
    return text;
}

} // namespace qmtest::hostile_markdown
