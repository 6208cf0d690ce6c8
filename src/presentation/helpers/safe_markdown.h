#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <memory>
#include <optional>

class QTextDocument;

namespace qm {

class MarkdownTableSample;

// How rendered Markdown looks: the theme's colours and the text size the reader chose.
struct SafeMarkdownStyle {
    QColor link{0x1E, 0x63, 0xD6};
    QColor codeBackground{0xEE, 0xF0, 0xF4};
    QColor rule{0xD0, 0xD4, 0xDC};
    QString monospaceFamily = QStringLiteral("JetBrains Mono");
    // The theme's text face; empty: the application's default face.
    QString bodyFamily;
    // Pixel size of body text (lists and tables too) before the reader's text-size factor; headings scale
    // from the same factor.
    double bodyPixelSize = 13.0;
    double scale = 1.0;
    // Line height of the text blocks as a multiple of the font's (code blocks keep their own).
    double lineHeight = 1.0;
};

// How a piece of a longer text goes on from the pieces before it (see `MarkdownSplitter`), so that the pieces
// shown one under the other read as the whole text would.
struct MarkdownContinuation {
    // The piece begins with the item of this number of an ordered list begun in an earlier piece (0: none).
    int firstNumber = 0;
    // The piece begins with the rows of a table begun in an earlier piece, under a copy of its header that
    // is there for the reader of Markdown only and is not shown.
    bool tableGoesOn = false;
    // A table that runs over several pieces takes in each of them the columns it has as a whole, found from
    // its cells: `firstTable` is the table the piece begins with when `tableGoesOn`, `lastTable` the table it
    // ends with when that goes on in the next piece; none otherwise.
    std::shared_ptr<const MarkdownTableSample> firstTable;
    std::shared_ptr<const MarkdownTableSample> lastTable;
    // A paragraph cut between two pieces is shown as the whole paragraph is, its lines running on over the cut:
    // laid out at a width, the piece before hands its last line, short where the cut fell, to the piece after,
    // which begins with it. The piece ends with a paragraph that the next piece goes on with, after `joinAfter`.
    bool paragraphGoesOn = false;
    // The piece begins by going on with the paragraph the piece before ends with: that piece's Markdown (empty
    // otherwise), and what stood between the two.
    QString paragraphBefore;
    // What stood where a paragraph was cut, as shown: a blank, or nothing in text written without blanks.
    QString joinBefore;
    QString joinAfter;
    // The lines handed on at one width (positions in the last block of a piece's own document, that is of its
    // Markdown alone; 0: none): the line the piece before hands to this one, which begins where that piece's
    // paragraph begins a line laid out at the width after the line the piece before that handed to it; and the
    // line this piece hands on, found so when not given.
    int lineFromBefore = 0;
    std::optional<int> lineToNext;

    friend bool operator==(const MarkdownContinuation&, const MarkdownContinuation&) = default;
};

// Markdown from servers and pages turned into rich text that is safe to show: raw HTML is not interpreted
// (it shows as the characters it is), images are left out so nothing is ever fetched, and only links to web
// addresses (http or https with a host) stay links; every other target becomes plain text. An ordered list
// shows the number its first item was written with.
class SafeMarkdown {
public:
    // The rich text (Qt's HTML subset) of the Markdown, its body set in the style's face and size. Safe to
    // call on any thread.
    static QString toHtml(const QString& markdown, const SafeMarkdownStyle& style = {},
                          const MarkdownContinuation& continuation = {});
    // The same as a document, ready to be copied into a text view without parsing rich text again; its
    // default font is the body font of the style, and it has no margin of its own, so that its text lines up
    // with the plain text beside it. The document belongs to the calling thread: safe to call on any thread,
    // as long as the document is laid out, painted and freed on that thread alone. Given the width it will be
    // laid out at, a piece of a table that goes on over several pieces gets the whole table's columns, and
    // meets the pieces before and after it on a single rule; and a piece that ends with a paragraph going on
    // in the next piece hands its last line on (`lineHandedOn`, when given, is where it begins in the piece's
    // own document: the next piece's `lineFromBefore`).
    static std::unique_ptr<QTextDocument> toDocument(const QString& markdown, const SafeMarkdownStyle& style = {},
                                                     const MarkdownContinuation& continuation = {},
                                                     qreal width = 0, int* lineHandedOn = nullptr);
    // The style's body face at its size times the text-size factor.
    static QFont bodyFont(const SafeMarkdownStyle& style);
};

} // namespace qm
