#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

namespace qm {

// How rendered Markdown looks: the theme's colours and the text size the reader chose.
struct SafeMarkdownStyle {
    QColor link{0x1E, 0x63, 0xD6};
    QColor codeBackground{0xEE, 0xF0, 0xF4};
    QColor rule{0xD0, 0xD4, 0xDC};
    QString monospaceFamily = QStringLiteral("JetBrains Mono");
    // Pixel size of body text; headings scale from the same text-size factor.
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
    // The rich text (Qt's HTML subset) of the Markdown.
    static QString toHtml(const QString& markdown, const SafeMarkdownStyle& style = {});

    // Cuts long Markdown into pieces of about `targetSize` characters at blank lines outside fenced code,
    // so a long text can be laid out piece by piece. Short text stays one piece; empty text gives none.
    static QStringList splitBlocks(const QString& markdown, int targetSize = 3000);
};

} // namespace qm
