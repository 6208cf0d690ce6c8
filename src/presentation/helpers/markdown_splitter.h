#pragma once

#include "presentation/helpers/safe_markdown.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace qm {

// One piece of a long text: its source, and how it goes on from the pieces before it.
struct MarkdownPiece {
    QString text;
    MarkdownContinuation continuation;

    friend bool operator==(const MarkdownPiece&, const MarkdownPiece&) = default;
};

// Cuts a long text into pieces of about `targetSize` characters, so that it is converted, laid out and shown
// piece by piece and no piece costs much whatever the shape of the text. Shown one under the other, the
// pieces of Markdown read as the whole text would: a piece ends between blocks (at a blank line, before a
// heading, a list item or a table row), never inside a list item, a table row, an inline span or a link. A
// long paragraph ends a piece between its lines or, in a long line, after a sentence or at a space outside
// its spans, and in text without blanks (Chinese, Japanese) where a line may break outside its spans. A piece also ends after about `maxLines` lines, and a table piece after about `maxTableCells`
// cells, since laying out a table costs by the cell rather than by the character. A table goes on under its
// header (repeated for the reader, hidden when shown), an ordered list with the numbers it had, a fence
// closed at the end of a piece and opened again in the next, a paragraph cut inside with the piece before
// (so that, laid out, the pieces break its lines where the whole text does), and each piece carries the
// definitions of the link references it uses. Only a list item or table row far longer than a piece, a
// degenerate text, is cut inside. Short text stays one piece; empty text gives none.
class MarkdownSplitter {
public:
    static QList<MarkdownPiece> split(const QString& markdown, int targetSize = 3000, int maxLines = 150,
                                      int maxTableCells = 100);
    // Plain text, cut at paragraph breaks, and a long paragraph within at a line break, after a sentence or
    // at a space. A line cut inside goes on in the next piece as one paragraph (`paragraphGoesOn`, with the
    // blanks that stood at the cut as its join): no piece begins with those blanks.
    static QList<MarkdownPiece> splitPlain(const QString& text, int targetSize = 3000);
};

} // namespace qm
