#include "presentation/helpers/safe_markdown.h"

#include "core/utils/web_url_policy.h"
#include "presentation/helpers/markdown_list_starts.h"
#include "presentation/helpers/markdown_table_sample.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>

#include <cmath>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace qm {

namespace {

constexpr std::array<double, 6> kHeadingPixels{18.0, 16.0, 14.0, 13.5, 13.0, 12.5};

// Tables are drawn with hairline rules and this much room around the text of a cell.
constexpr qreal kTableRule = 1;
constexpr qreal kCellPadding = 4;
// A table with hairline rules is laid out with a pixel above its top rule and two below its bottom one. A
// piece of a table that goes on in the next piece leaves out the two below, and the piece that goes on leaves
// out the pixel and its own top rule: its first row then sits under the last rule of the piece before, where
// it sits in the whole table.
constexpr qreal kTablePieceJoin = 2;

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

// The importer can leave an empty paragraph at the top of a table's first cell (after a block quote) and set
// that cell's header text unbolded: such a cell drops the empty line and the header row is bold,
// as every other header cell is.
void tidyCells(QTextTable& table) {
    for (int row = 0; row < table.rows(); ++row) {
        for (int column = 0; column < table.columns(); ++column) {
            const QTextTableCell cell = table.cellAt(row, column);
            if (!cell.isValid() || cell.row() != row || cell.column() != column)
                continue;
            QTextCursor start = cell.firstCursorPosition();
            const QTextBlock first = start.block();
            if (first.text().isEmpty() && first.next().isValid() && first.next().position() <= cell.lastPosition()) {
                start.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
                start.removeSelectedText();
            }
            if (row == 0) {
                QTextCursor span = cell.firstCursorPosition();
                span.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                QTextCharFormat bold;
                bold.setFontWeight(QFont::Bold);
                span.mergeCharFormat(bold);
            }
        }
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
            format.setBorder(kTableRule);
            format.setBorderBrush(style.rule);
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            format.setBorderCollapse(true);
            format.setCellPadding(kCellPadding);
            table->setFormat(format);
            tidyCells(*table);
        }
    }
}

QTextTable* firstTable(const QTextDocument& doc) {
    for (QTextFrame* frame : doc.rootFrame()->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(frame))
            return table;
    }
    return nullptr;
}

QTextTable* lastTable(const QTextDocument& doc) {
    const QList<QTextFrame*> frames = doc.rootFrame()->childFrames();
    for (auto it = frames.crbegin(); it != frames.crend(); ++it) {
        if (auto* table = qobject_cast<QTextTable*>(*it))
            return table;
    }
    return nullptr;
}

// A table begun in an earlier piece: the copy of its header the piece begins with is not shown.
void dropRepeatedHeader(QTextDocument& doc) {
    if (QTextTable* table = firstTable(doc); table && table->rows() > 1)
        table->removeRows(0, 1);
}

// The widths of the columns of a whole table, from a table of its header and widest cells laid out at `width`.
QList<QTextLength> tableColumns(const MarkdownTableSample& whole, const SafeMarkdownStyle& style, qreal width) {
    const std::unique_ptr<QTextDocument> doc = SafeMarkdown::toDocument(whole.text(style), style);
    doc->setTextWidth(width);
    const QTextTable* table = firstTable(*doc);
    if (!table)
        return {};
    const QAbstractTextDocumentLayout* layout = doc->documentLayout();
    const auto textBox = [&](int column) {
        return layout->blockBoundingRect(table->cellAt(0, column).firstCursorPosition().block());
    };
    // A column is its text's width and the padding and rule beside it.
    const qreal besides = table->columns() > 1 ? textBox(1).left() - textBox(0).right()
                                               : 2 * kCellPadding + kTableRule;
    QList<QTextLength> columns;
    for (int column = 0; column < table->columns(); ++column) {
        const QRectF box = textBox(column);
        const qreal columnWidth =
            column + 1 < table->columns() ? textBox(column + 1).left() - box.left() : box.width() + besides;
        columns.append(QTextLength(QTextLength::FixedLength, columnWidth));
    }
    return columns;
}

// A piece of a table that runs over several pieces takes the whole table's columns, and meets the pieces
// before and after it on one rule.
void joinTablePieces(QTextDocument& doc, const SafeMarkdownStyle& style, const MarkdownContinuation& continuation,
                     qreal width) {
    // A piece inside a table begins and ends with the same one: its columns are found once.
    const MarkdownTableSample* measured = nullptr;
    QList<QTextLength> columns;
    const auto join = [&](QTextTable* table, const MarkdownTableSample* whole, bool top) {
        if (!table || !whole)
            return;
        QTextTableFormat format = table->format();
        if (width > 0) {
            if (whole != measured) {
                columns = tableColumns(*whole, style, width);
                measured = whole;
            }
            if (columns.size() == table->columns())
                format.setColumnWidthConstraints(columns);
        }
        if (top)
            format.setTopMargin(-kTablePieceJoin);
        else
            format.setBottomMargin(-kTablePieceJoin);
        table->setFormat(format);
    };
    if (continuation.tableGoesOn)
        join(firstTable(doc), continuation.firstTable.get(), true);
    join(lastTable(doc), continuation.lastTable.get(), false);
}

// The layout numbers every list from 1 (the reader of Markdown drops the number a list begins with): the items
// of a list that begins with another number leave the list for blocks at its indent whose numbers are text,
// set out into the margin where the layout draws a number: a space's width before the item's text, in the
// item's own font. The marker is written as the layout writes it for the item's direction (in a right-to-left
// item the suffix comes first), so that the bidirectional algorithm shows it as it shows the layout's own.
void numberFrom(QTextList& list, int first) {
    const QTextListFormat format = list.format();
    const QString suffix = format.hasProperty(QTextFormat::ListNumberSuffix) ? format.numberSuffix()
                                                                             : QStringLiteral(".");
    std::vector<QTextBlock> items;
    for (int i = 0; i < list.count(); ++i)
        items.push_back(list.item(i));
    int number = first;
    for (QTextBlock& item : items) {
        const bool rightToLeft = item.textDirection() == Qt::RightToLeft;
        // Out of the list, the block keeps the list's indent as its own.
        list.remove(item);
        const QString digits = QString::number(number++);
        const QString marker = (rightToLeft ? suffix + digits + format.numberPrefix()
                                            : format.numberPrefix() + digits + suffix) +
                               QLatin1Char(' ');
        const QTextCharFormat charFormat = item.charFormat();
        const QFontMetricsF metrics(charFormat.font());
        QTextBlockFormat blockFormat = item.blockFormat();
        blockFormat.setTextIndent(-metrics.horizontalAdvance(marker));
        QTextCursor cursor(item);
        cursor.setBlockFormat(blockFormat);
        cursor.insertText(marker, charFormat);
    }
}

// Every ordered list shows the number its first item was written with, and a list begun in an earlier piece
// (`continuedFrom` above 0) goes on with its numbers. Nested lists are left to the layout.
void numberLists(QTextDocument& doc, QStringView markdown, int continuedFrom) {
    std::vector<QTextList*> lists;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QTextList* list = block.textList();
        if (!list || list->item(0) != block || list->format().style() != QTextListFormat::ListDecimal ||
            list->format().indent() != 1)
            continue;
        lists.push_back(list);
    }
    if (lists.empty())
        return;
    std::vector<int> starts(lists.size(), 1);
    // The lists as the text writes them; should the two ever count them apart, each list is numbered from 1
    // rather than with another list's number.
    if (const QList<int> written = orderedListStarts(markdown); written.size() == qsizetype(lists.size()))
        std::copy(written.begin(), written.end(), starts.begin());
    if (continuedFrom > 0 && doc.begin().textList() == lists.front())
        starts.front() = continuedFrom;
    for (size_t i = 0; i < lists.size(); ++i) {
        if (starts[i] != 1)
            numberFrom(*lists[i], starts[i]);
    }
}

// The format of the text of a block outside its spans, as the import and the styling above give it: a blank
// put where a paragraph was cut takes it.
QTextCharFormat plainFormatOf(const QTextBlock& block) {
    QTextCharFormat format;
    if (block.blockFormat().intProperty(QTextFormat::BlockQuoteLevel) > 0)
        format.setFontItalic(true);
    return format;
}

// The blanks a block now ends with ended a line inside the paragraph, where the layout draws nothing of them;
// at the end of a block it draws their underline, rule or background (of a link, struck or code text).
void undecorateTrailingBlanks(QTextDocument& doc, const QTextBlock& block) {
    const QString text = block.text();
    qsizetype blanks = text.size();
    while (blanks > 0 && text.at(blanks - 1).isSpace())
        --blanks;
    std::vector<std::pair<int, QTextCharFormat>> changes;
    QTextCursor cursor(&doc);
    for (qsizetype at = blanks; at < text.size(); ++at) {
        cursor.setPosition(block.position() + int(at) + 1);
        QTextCharFormat format = cursor.charFormat();
        format.setFontUnderline(false);
        format.setFontStrikeOut(false);
        format.setFontOverline(false);
        format.clearBackground();
        changes.emplace_back(block.position() + int(at), format);
    }
    for (const auto& [at, format] : changes) {
        cursor.setPosition(at);
        cursor.setPosition(at + 1, QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    }
}

// A paragraph cut between pieces reads as the whole paragraph. The piece that goes on with it begins with the
// line the piece before hands on and lays its text out from there; it then hands on its own last line, short
// where the cut fell, found so. Laid out from the start of a line of the whole paragraph, a piece breaks its
// lines where the whole paragraph does but for its last one: line by line, the pieces show the paragraph as
// the whole text does. Returns where the line handed on begins in the piece's own last block (0: none).
int joinParagraphPieces(QTextDocument& doc, const SafeMarkdownStyle& style, const MarkdownContinuation& continuation,
                        qreal width) {
    // The characters of the line handed over, and of what stood at the cut, in the piece's first block.
    int handedOver = 0;
    if (!continuation.paragraphBefore.isEmpty() && continuation.lineFromBefore > 0) {
        const std::unique_ptr<QTextDocument> before = SafeMarkdown::toDocument(continuation.paragraphBefore, style);
        const QTextBlock last = before->lastBlock();
        const int end = last.position() + last.length() - 1;
        QTextCursor line(before.get());
        line.setPosition(std::min(last.position() + continuation.lineFromBefore, end));
        line.setPosition(end, QTextCursor::KeepAnchor);
        QTextCursor cursor(&doc);
        cursor.setPosition(doc.begin().position());
        // Put at the start of a block, a fragment of a block's text takes the block's format away with it.
        const QTextBlockFormat paragraph = cursor.blockFormat();
        cursor.insertFragment(QTextDocumentFragment(line));
        cursor.setBlockFormat(paragraph);
        cursor.insertText(continuation.joinBefore, plainFormatOf(doc.begin()));
        handedOver = cursor.position() - doc.begin().position();
    }
    if (!continuation.paragraphGoesOn)
        return 0;
    const QTextBlock last = doc.lastBlock();
    // Positions of the piece's own last block in the document.
    const int own = last == doc.begin() ? handedOver : 0;
    int handedOn = 0;
    if (continuation.lineToNext) {
        handedOn = *continuation.lineToNext;
    } else if (width > 0) {
        doc.setTextWidth(width);
        // Lays the document out as far as the block.
        doc.documentLayout()->blockBoundingRect(last);
        const QTextLayout* layout = last.layout();
        // A last line that begins in what was handed over stays: the piece's own text is less than a line.
        if (layout && layout->lineCount() > 1)
            handedOn = std::max(0, layout->lineAt(layout->lineCount() - 1).textStart() - own);
    }
    QTextCursor cursor(&doc);
    cursor.setPosition(last.position() + last.length() - 1);
    if (handedOn > 0 && own + handedOn < last.length() - 1) {
        cursor.setPosition(last.position() + own + handedOn, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        undecorateTrailingBlanks(doc, last);
        return handedOn;
    }
    // The piece keeps its last line: what stood at the cut follows it, at the end of the line.
    cursor.insertText(continuation.joinAfter, plainFormatOf(last));
    return 0;
}

} // namespace

QFont SafeMarkdown::bodyFont(const SafeMarkdownStyle& style) {
    QFont body;
    if (!style.bodyFamily.isEmpty())
        body.setFamilies({style.bodyFamily});
    body.setPixelSize(std::max(1, int(std::lround(style.bodyPixelSize * style.scale))));
    return body;
}

std::unique_ptr<QTextDocument> SafeMarkdown::toDocument(const QString& markdown, const SafeMarkdownStyle& style,
                                                       const MarkdownContinuation& continuation, qreal width,
                                                       int* lineHandedOn) {
    auto doc = std::make_unique<QTextDocument>();
    doc->setDocumentMargin(0);
    // The body face and size go into the rich text itself: a text view would otherwise take the document's
    // own default over its font.
    doc->setDefaultFont(bodyFont(style));
    doc->setUndoRedoEnabled(false);
    // Never load anything the text names: there is no base address and images are removed below.
    doc->setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                               QTextDocument::MarkdownNoHTML));
    styleFragments(*doc, style);
    styleBlocks(*doc, style);
    if (continuation.tableGoesOn)
        dropRepeatedHeader(*doc);
    joinTablePieces(*doc, style, continuation, width);
    numberLists(*doc, markdown, continuation.firstNumber);
    const int handedOn = joinParagraphPieces(*doc, style, continuation, width);
    if (lineHandedOn)
        *lineHandedOn = handedOn;
    return doc;
}

QString SafeMarkdown::toHtml(const QString& markdown, const SafeMarkdownStyle& style,
                             const MarkdownContinuation& continuation) {
    return toDocument(markdown, style, continuation)->toHtml();
}

} // namespace qm
