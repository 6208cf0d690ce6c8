#include "presentation/helpers/safe_markdown.h"

#include "core/utils/web_url_policy.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextTable>

#include <cmath>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace qm {

namespace {

constexpr std::array<double, 6> kHeadingPixels{18.0, 16.0, 14.0, 13.5, 13.0, 12.5};

void styleFragments(QTextDocument& doc, const SafeMarkdownStyle& style) {
    struct Change {
        int start;
        int length;
        QTextCharFormat format;
        bool remove;
    };
    std::vector<Change> changes;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat()) {
                changes.push_back({fragment.position(), fragment.length(), {}, true});
                continue;
            }
            bool changed = false;
            if (format.isAnchor() || format.hasProperty(QTextFormat::AnchorHref)) {
                if (isSafeWebUrl(format.anchorHref())) {
                    format.setForeground(style.link);
                    format.setFontUnderline(true);
                } else {
                    // Not a web address: the text stays, the link goes.
                    format.clearProperty(QTextFormat::AnchorHref);
                    format.clearProperty(QTextFormat::AnchorName);
                    format.clearProperty(QTextFormat::IsAnchor);
                    format.clearForeground();
                    format.setFontUnderline(false);
                }
                changed = true;
            }
            if (format.fontFixedPitch()) {
                format.setFontFamilies({style.monospaceFamily});
                format.setBackground(style.codeBackground);
                changed = true;
            }
            if (changed)
                changes.push_back({fragment.position(), fragment.length(), format, false});
        }
    }
    QTextCursor cursor(&doc);
    // Back to front, so removing an image does not move the positions still to come.
    for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
        cursor.setPosition(it->start);
        cursor.setPosition(it->start + it->length, QTextCursor::KeepAnchor);
        if (it->remove)
            cursor.removeSelectedText();
        else
            cursor.setCharFormat(it->format);
    }
}

void styleBlocks(QTextDocument& doc, const SafeMarkdownStyle& style) {
    QTextCursor cursor(&doc);
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat blockFormat = block.blockFormat();
        const int level = blockFormat.headingLevel();
        const bool code = blockFormat.hasProperty(QTextFormat::BlockCodeFence) ||
                          blockFormat.hasProperty(QTextFormat::BlockCodeLanguage) ||
                          blockFormat.nonBreakableLines();
        if (!code && style.lineHeight > 0 && std::abs(style.lineHeight - 1.0) > 0.001) {
            blockFormat.setLineHeight(style.lineHeight * 100.0, QTextBlockFormat::ProportionalHeight);
            cursor.setPosition(block.position());
            cursor.setBlockFormat(blockFormat);
        }
        if (blockFormat.intProperty(QTextFormat::BlockQuoteLevel) > 0 && !code) {
            // Block quotes are set in italics (rich text has no rule beside a block).
            cursor.setPosition(block.position());
            cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
            QTextCharFormat quote;
            quote.setFontItalic(true);
            cursor.mergeCharFormat(quote);
        }
        if (level < 1 && !code)
            continue;
        cursor.setPosition(block.position());
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        if (level >= 1 && level <= 6) {
            format.setProperty(QTextFormat::FontPixelSize,
                               qRound(kHeadingPixels[level - 1] * style.scale));
            format.setFontWeight(level <= 5 ? QFont::Bold : QFont::DemiBold);
        }
        if (code) {
            format.setFontFamilies({style.monospaceFamily});
            blockFormat.setBackground(style.codeBackground);
            cursor.setBlockFormat(blockFormat);
        }
        cursor.mergeCharFormat(format);
        if (level >= 1) {
            // Drawn as a plain block with the sizes above: a heading tag or the importer's relative size would
            // win over the pixel size when the rich text is read back.
            std::vector<std::pair<int, int>> spans;
            for (auto it = block.begin(); !it.atEnd(); ++it)
                spans.emplace_back(it.fragment().position(), it.fragment().length());
            for (const auto& [start, length] : spans) {
                QTextCursor span(&doc);
                span.setPosition(start);
                span.setPosition(start + length, QTextCursor::KeepAnchor);
                QTextCharFormat own = span.charFormat();
                own.clearProperty(QTextFormat::FontSizeAdjustment);
                own.setProperty(QTextFormat::FontPixelSize, qRound(kHeadingPixels[std::min(level, 6) - 1] * style.scale));
                own.setFontWeight(level <= 5 ? QFont::Bold : QFont::DemiBold);
                span.setCharFormat(own);
            }
            QTextBlockFormat plain = block.blockFormat();
            plain.setHeadingLevel(0);
            plain.setTopMargin(8);
            plain.setBottomMargin(4);
            cursor.setPosition(block.position());
            cursor.setBlockFormat(plain);
        }
    }

    // Tables get hairline borders in the rule colour.
    for (QTextFrame* frame : doc.rootFrame()->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(frame)) {
            QTextTableFormat format = table->format();
            format.setBorder(1);
            format.setBorderBrush(style.rule);
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            format.setBorderCollapse(true);
            format.setCellPadding(4);
            table->setFormat(format);
        }
    }
}

} // namespace

QString SafeMarkdown::toHtml(const QString& markdown, const SafeMarkdownStyle& style) {
    QTextDocument doc;
    // Never load anything the text names: there is no base address and images are removed below.
    doc.setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                              QTextDocument::MarkdownNoHTML));
    styleFragments(doc, style);
    styleBlocks(doc, style);
    return doc.toHtml();
}

QStringList SafeMarkdown::splitBlocks(const QString& markdown, int targetSize) {
    QStringList pieces;
    QString current;
    bool inFence = false;
    QString fenceMarker;
    const QStringList lines = markdown.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("```")) || trimmed.startsWith(QLatin1String("~~~"))) {
            const QString marker = trimmed.left(3);
            if (!inFence) {
                inFence = true;
                fenceMarker = marker;
            } else if (marker == fenceMarker) {
                inFence = false;
            }
        }
        if (!inFence && trimmed.isEmpty() && current.size() >= targetSize) {
            pieces.append(current);
            current.clear();
            continue;
        }
        if (!current.isEmpty() || !trimmed.isEmpty()) {
            current += line;
            current += QLatin1Char('\n');
        }
    }
    if (!current.trimmed().isEmpty())
        pieces.append(current);
    return pieces;
}

} // namespace qm
