#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <memory>

class QTextDocument;

namespace qm {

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

// Markdown from servers and pages turned into rich text that is safe to show: raw HTML is not interpreted
// (it shows as the characters it is), images are left out so nothing is ever fetched, and only links to web
// addresses (http or https with a host) stay links; every other target becomes plain text.
class SafeMarkdown {
public:
    // The rich text (Qt's HTML subset) of the Markdown, its body set in the style's face and size. Safe to
    // call on any thread.
    static QString toHtml(const QString& markdown, const SafeMarkdownStyle& style = {});
    // The same as a document, ready to be copied into a text view without parsing rich text again; its
    // default font is the body font of the style. Safe to call on any thread.
    static std::unique_ptr<QTextDocument> toDocument(const QString& markdown, const SafeMarkdownStyle& style = {});
    // The style's body face at its size times the text-size factor.
    static QFont bodyFont(const SafeMarkdownStyle& style);

    // Cuts long Markdown into pieces of about `targetSize` characters, so that a long text is converted and
    // laid out piece by piece and no piece costs much whatever its shape. A piece also ends after about
    // `maxLines` lines, and a table piece after about `maxTableCells` cells, since laying out a table costs by
    // the cell rather than by the character. Pieces end at blank lines outside fenced code where they can; a
    // long table goes on by rows (each piece repeats its header), a long list by items, a long fence by lines
    // (each piece closes and reopens it), a long paragraph by lines and a long line at sentence ends or
    // spaces. Short text stays one piece; empty text gives none.
    static QStringList splitBlocks(const QString& markdown, int targetSize = 3000, int maxLines = 150,
                                   int maxTableCells = 100);
};

} // namespace qm
