#include "presentation/helpers/safe_markdown.h"

#include "core/utils/web_url_policy.h"

#include <QFont>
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
            format.setBorder(1);
            format.setBorderBrush(style.rule);
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            format.setBorderCollapse(true);
            format.setCellPadding(4);
            table->setFormat(format);
            tidyCells(*table);
        }
    }
}

bool isFenceLine(const QString& trimmed) {
    return trimmed.startsWith(QLatin1String("```")) || trimmed.startsWith(QLatin1String("~~~"));
}

// The leading run of fence marks of a fence line.
QString fenceRunOf(const QString& trimmed) {
    qsizetype n = 0;
    while (n < trimmed.size() && trimmed.at(n) == trimmed.at(0))
        ++n;
    return trimmed.left(n);
}

// A table's delimiter row: cells of dashes with optional alignment colons, at least one "|" or "-".
bool isTableDelimiter(const QString& trimmed) {
    if (trimmed.isEmpty() || !trimmed.contains(QLatin1Char('-')))
        return false;
    bool pipe = false;
    for (const QChar c : trimmed) {
        if (c == QLatin1Char('|'))
            pipe = true;
        else if (c != QLatin1Char('-') && c != QLatin1Char(':') && c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    }
    return pipe;
}

// "===" or "---" under a line makes it a heading: the two stay together.
bool isUnderline(const QString& trimmed) {
    if (trimmed.isEmpty())
        return false;
    const QChar mark = trimmed.at(0);
    if (mark != QLatin1Char('=') && mark != QLatin1Char('-'))
        return false;
    return std::all_of(trimmed.begin(), trimmed.end(), [mark](QChar c) { return c == mark || c == QLatin1Char(' '); });
}

// Where to cut a long line at or before `limit`: after the last sentence end, else at the last space, else
// at the limit.
qsizetype lastBreakBefore(QStringView text, qsizetype limit) {
    const qsizetype floor = limit / 2;
    for (qsizetype i = limit - 1; i > floor; --i) {
        const QChar c = text.at(i - 1);
        if (text.at(i) == QLatin1Char(' ') &&
            (c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?')))
            return i;
    }
    for (qsizetype i = limit - 1; i > floor; --i) {
        if (text.at(i) == QLatin1Char(' '))
            return i;
    }
    return limit;
}

} // namespace

QFont SafeMarkdown::bodyFont(const SafeMarkdownStyle& style) {
    QFont body;
    if (!style.bodyFamily.isEmpty())
        body.setFamilies({style.bodyFamily});
    body.setPixelSize(std::max(1, int(std::lround(style.bodyPixelSize * style.scale))));
    return body;
}

std::unique_ptr<QTextDocument> SafeMarkdown::toDocument(const QString& markdown, const SafeMarkdownStyle& style) {
    auto doc = std::make_unique<QTextDocument>();
    // The body face and size go into the rich text itself: a text view would otherwise take the document's
    // own default over its font.
    doc->setDefaultFont(bodyFont(style));
    doc->setUndoRedoEnabled(false);
    // Never load anything the text names: there is no base address and images are removed below.
    doc->setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                               QTextDocument::MarkdownNoHTML));
    styleFragments(*doc, style);
    styleBlocks(*doc, style);
    return doc;
}

QString SafeMarkdown::toHtml(const QString& markdown, const SafeMarkdownStyle& style) {
    return toDocument(markdown, style)->toHtml();
}

QStringList SafeMarkdown::splitBlocks(const QString& markdown, int targetSize, int maxLines, int maxTableCells) {
    const int target = std::max(targetSize, 64);
    const int lineLimit = std::max(maxLines, 8);
    const int cellLimit = std::max(maxTableCells, 8);
    QStringList pieces;
    QString current;
    int currentLines = 0;
    int currentCells = 0;
    // The open fence: its opening line and its run of marks (``` or ~~~, maybe longer).
    bool inFence = false;
    QString fenceOpening;
    QString fenceRun;
    // The open table: its header and delimiter rows, repeated at the top of each piece it goes on in.
    QString tableHeader;
    int tableHeaderCells = 0;
    QString previousLine;

    // Whether the piece has reached its bound, or `factor` times its bound.
    const auto full = [&](int factor = 1) {
        return current.size() >= factor * target || currentLines >= factor * lineLimit ||
               currentCells >= factor * cellLimit;
    };
    const auto append = [&](const QString& line) {
        current += line;
        current += QLatin1Char('\n');
        ++currentLines;
    };
    const auto cut = [&] {
        if (!current.trimmed().isEmpty())
            pieces.append(current);
        current.clear();
        currentLines = 0;
        currentCells = 0;
    };
    // The cells of a table row: the pipes between them, and the cell before the first and after the last
    // pipe when the row has no pipe at its edge.
    const auto cellsOf = [](const QString& trimmed) {
        int cells = int(trimmed.count(QLatin1Char('|'))) + 1;
        if (trimmed.startsWith(QLatin1Char('|')))
            --cells;
        if (trimmed.endsWith(QLatin1Char('|')) && trimmed.size() > 1)
            --cells;
        return std::max(cells, 1);
    };
    const auto addLine = [&](const QString& line) {
        const QString trimmed = line.trimmed();
        if (isFenceLine(trimmed)) {
            const QString run = fenceRunOf(trimmed);
            if (!inFence) {
                inFence = true;
                fenceOpening = line;
                fenceRun = run;
            } else if (run.at(0) == fenceRun.at(0) && run.size() >= fenceRun.size() && run.size() == trimmed.size()) {
                inFence = false;
            }
            append(line);
            previousLine = line;
            return;
        }
        if (inFence) {
            if (full()) {
                // The piece closes the fence and the next one opens it again.
                append(fenceRun);
                cut();
                append(fenceOpening);
            }
            append(line);
            previousLine = line;
            return;
        }
        if (trimmed.isEmpty()) {
            tableHeader.clear();
            if (full())
                cut();
            else if (!current.isEmpty())
                append(QString());
            previousLine = line;
            return;
        }
        if (!tableHeader.isEmpty() && !trimmed.contains(QLatin1Char('|')))
            tableHeader.clear();
        if (tableHeader.isEmpty() && isTableDelimiter(trimmed) && previousLine.contains(QLatin1Char('|')) &&
            current.endsWith(previousLine + QLatin1Char('\n'))) {
            tableHeader = previousLine + QLatin1Char('\n') + line + QLatin1Char('\n');
            tableHeaderCells = cellsOf(previousLine.trimmed());
            currentCells += tableHeaderCells;
        } else if (full() && !isUnderline(trimmed) && !isTableDelimiter(trimmed)) {
            // No blank line came in time: the piece ends before this row, item or line. An indented line
            // continues the item above it, so it is cut only when the piece has grown twice as long.
            const bool continuation = line.at(0).isSpace();
            if (!tableHeader.isEmpty()) {
                const QString header = tableHeader;
                cut();
                current = header;
                currentLines = 2;
                currentCells = tableHeaderCells;
            } else if (!continuation || full(2)) {
                cut();
            }
        }
        if (!tableHeader.isEmpty() && !isTableDelimiter(trimmed))
            currentCells += cellsOf(trimmed);
        append(line);
        previousLine = line;
    };

    QStringList lines = markdown.split(QLatin1Char('\n'));
    // The end of the last line is no line of its own (it would open an empty piece).
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QString& line : lines) {
        if (line.size() <= target) {
            addLine(line);
            continue;
        }
        // One very long line: code is cut anywhere, text at sentence ends or spaces, as lines of the same
        // paragraph.
        QStringView rest(line);
        while (rest.size() > target) {
            qsizetype at = inFence ? target : lastBreakBefore(rest, target);
            addLine(rest.left(at).toString());
            rest = rest.mid(at);
            if (!inFence) {
                while (!rest.isEmpty() && rest.front() == QLatin1Char(' '))
                    rest = rest.mid(1);
            }
        }
        addLine(rest.toString());
    }
    cut();
    return pieces;
}

} // namespace qm
