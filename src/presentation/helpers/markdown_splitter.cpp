#include "presentation/helpers/markdown_splitter.h"

#include "presentation/helpers/markdown_inline_spans.h"
#include "presentation/helpers/markdown_lines.h"
#include "presentation/helpers/markdown_table_sample.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qm {

namespace {

using namespace markdown_lines;

// A list item or table row this many times longer than a piece is cut inside after all: a degenerate text
// must not make one piece that costs seconds to lay out.
constexpr int kUnbrokenFactor = 8;

struct Bounds {
    int size;
    int lines;
    int cells;
};

// Where a line of code or a degenerate line is cut at or before `limit`: after the last sentence end, else at
// the last space, else at the limit (never between the halves of a surrogate pair).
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
    return text.at(limit - 1).isHighSurrogate() ? limit - 1 : limit;
}

// A character that may open or close a span, a link or an escape.
bool isMark(QChar c) {
    return QStringView(u"*_~`[]()<>!\\&").contains(c);
}

// A reference label as the reader of Markdown matches it: case and runs of blanks do not count.
QString labelKey(QStringView label) {
    return label.toString().simplified().toCaseFolded();
}

// Puts the units of a text into pieces, each piece ending before the unit that would take it past its bounds.
// A piece that a fence or table goes on from is closed and the next one opened as the construct asks.
class Packer {
public:
    explicit Packer(Bounds bounds) : m_bounds(bounds) {}

    // Blank lines stay between the units of a piece and go at its ends.
    void blank() { m_blank = true; }

    // A unit a piece may begin with: a heading, rule, definition, line of indented code or fence line.
    void block(const QString& line) {
        if (!unbreakable(line.size(), 1, 0)) {
            cutAnywhere({line});
            return;
        }
        makeRoom(line.size(), 1, 0);
        put(line, 1, 0);
    }

    // A whole item of a list (`number` is its number in an ordered list, 0 in a bullet list; `first` whether
    // it begins its list).
    void listItem(const QStringList& lines, int number, bool first) {
        const QString text = lines.join(QLatin1Char('\n'));
        if (!unbreakable(text.size(), int(lines.size()), 0)) {
            cutAnywhere(lines);
            return;
        }
        if (makeRoom(text.size(), int(lines.size()), 0) && number > 0 && !first)
            m_continuation.firstNumber = number;
        put(text, int(lines.size()), 0);
    }

    void fenceOpen(const QString& line, const QString& run) {
        makeRoom(line.size(), 1, 0);
        put(line, 1, 0);
        m_fenceOpening = line;
        m_fenceRun = run;
        m_fenceLines = 0;
    }
    void fenceLine(const QString& line) {
        // A line of code longer than a piece goes on as lines of its own.
        QStringView rest(line);
        do {
            const QStringView part = rest.left(rest.size() > m_bounds.size ? m_bounds.size : rest.size());
            rest = rest.mid(part.size());
            if (!fits(part.size() + m_fenceRun.size() + 1, 2, 0) && m_fenceLines > 0) {
                // The piece closes the fence and the next one opens it again.
                put(m_fenceRun, 1, 0, false);
                endPiece();
                put(m_fenceOpening, 1, 0, false);
                m_fenceLines = 0;
            }
            put(part.toString(), 1, 0);
            ++m_fenceLines;
        } while (!rest.isEmpty());
    }
    void fenceClose(const QString& line) {
        put(line, 1, 0);
        m_fenceRun.clear();
    }

    void tableStart(const QString& header, const QString& delimiter) {
        m_tableHeader = header + QLatin1Char('\n') + delimiter;
        m_tableHeaderCells = cellsOf(QStringView(header).trimmed());
        m_tableRows = 0;
        m_tableSample = std::make_shared<MarkdownTableSample>(header, delimiter);
        m_tableCuts.clear();
    }
    void tableRow(const QString& row) {
        const int cells = cellsOf(QStringView(row).trimmed());
        m_tableSample->addRow(row);
        if (m_tableRows++ == 0) {
            // The header stays with the first row.
            makeRoom(m_tableHeader.size() + 1 + row.size(), 3, m_tableHeaderCells + cells);
            put(m_tableHeader, 2, m_tableHeaderCells);
        } else if (!fits(row.size(), 1, cells) && m_own > 0 && unbreakable(row.size(), 1, cells)) {
            endPiece();
            m_tableCuts.push_back(m_pieces.size());
            put(m_tableHeader, 2, m_tableHeaderCells, false);
            m_continuation.tableGoesOn = true;
        }
        if (!unbreakable(row.size(), 1, cells)) {
            cutAnywhere({row});
            return;
        }
        put(row, 1, cells);
    }
    void tableEnd() {
        if (m_tableRows == 0 && !m_tableHeader.isEmpty())
            block(m_tableHeader);
        m_tableHeader.clear();
        // The pieces on either side of each cut take the whole table's columns.
        for (const qsizetype next : m_tableCuts) {
            continuationOf(next - 1).lastTable = m_tableSample;
            continuationOf(next).firstTable = m_tableSample;
        }
        m_tableSample.reset();
        m_tableCuts.clear();
    }

    // A paragraph, quote or heading made of lines, cut inside only where its spans allow when it is longer than
    // a piece (a heading never is).
    void paragraph(const QStringList& lines, bool quote, bool heading) {
        const QString text = lines.join(QLatin1Char('\n'));
        makeRoom(text.size(), int(lines.size()), 0);
        if (fits(text.size(), int(lines.size()), 0) || (heading && unbreakable(text.size(), int(lines.size()), 0))) {
            put(text, int(lines.size()), 0);
            return;
        }
        const MarkdownInlineSpans spans(text);
        const bool plainQuote = quote && isPlainQuote(lines);
        qsizetype start = 0;
        for (;;) {
            const QStringView rest = QStringView(text).mid(start);
            const int restLines = int(rest.count(QLatin1Char('\n'))) + 1;
            if (fits(rest.size(), restLines, 0))
                break;
            const qsizetype at = cutIn(text, spans, start, quote);
            if (at <= start || at >= text.size())
                break;
            const QStringView head = QStringView(text).mid(start, at - start).trimmed();
            put(head.toString(), int(head.count(QLatin1Char('\n'))) + 1, 0);
            qsizetype next = at;
            while (next < text.size() && text.at(next).isSpace())
                ++next;
            const qsizetype headEnd = (head.data() - text.constData()) + head.size();
            const std::optional<QString> join =
                heading || (quote && !plainQuote) ? std::nullopt : joinAt(text, headEnd, next, quote);
            const qsizetype ended = m_pieces.size();
            endPiece();
            if (join && m_pieces.size() > ended) {
                m_pieces.last().continuation.paragraphGoesOn = true;
                m_pieces.last().continuation.joinAfter = *join;
                m_continuation.joinBefore = *join;
            }
            start = next;
        }
        const QStringView rest = QStringView(text).mid(start);
        put(rest.toString(), int(rest.count(QLatin1Char('\n'))) + 1, 0);
    }

    QList<MarkdownPiece> finish() {
        endPiece();
        return std::move(m_pieces);
    }

private:
    bool fits(qsizetype size, int lines, int cells) const {
        return m_text.size() + size + 1 <= m_bounds.size && m_lines + lines <= m_bounds.lines &&
               m_cells + cells <= m_bounds.cells;
    }
    // Whether a unit is short enough to be kept whole.
    bool unbreakable(qsizetype size, int lines, int cells) const {
        return size <= kUnbrokenFactor * qsizetype(m_bounds.size) && lines <= kUnbrokenFactor * m_bounds.lines &&
               cells <= kUnbrokenFactor * m_bounds.cells;
    }
    // Ends the piece before a unit that would take it past its bounds, when it holds a unit of its own.
    bool makeRoom(qsizetype size, int lines, int cells) {
        if (m_own == 0 || fits(size, lines, cells))
            return false;
        endPiece();
        return true;
    }
    void put(const QString& text, int lines, int cells, bool own = true) {
        if (m_blank && !m_text.isEmpty()) {
            m_text += QLatin1Char('\n');
            ++m_lines;
        }
        m_blank = false;
        m_text += text;
        m_text += QLatin1Char('\n');
        m_lines += lines;
        m_cells += cells;
        if (own)
            ++m_own;
    }
    // How the piece at `index` goes on: one that ended, or the one being packed.
    MarkdownContinuation& continuationOf(qsizetype index) {
        return index < m_pieces.size() ? m_pieces[index].continuation : m_continuation;
    }
    void endPiece() {
        if (m_own > 0 && !isBlank(m_text))
            m_pieces.append({m_text, m_continuation});
        m_text.clear();
        m_lines = 0;
        m_cells = 0;
        m_own = 0;
        m_blank = false;
        m_continuation = {};
    }

    // What stands between the parts of a paragraph cut from `headEnd` to `restStart` as the paragraph shows it
    // (a blank, or nothing where text without blanks was cut), when the rest goes on as the same paragraph; none
    // where a line break the text asks for ends the part before, or the rest would begin a block of its own.
    static std::optional<QString> joinAt(QStringView text, qsizetype headEnd, qsizetype restStart, bool quote) {
        if (headEnd <= 0 || restStart >= text.size())
            return std::nullopt;
        const QStringView gap = text.mid(headEnd, restStart - headEnd);
        const qsizetype lineEnd = gap.indexOf(QLatin1Char('\n'));
        // A quote goes on only on its next line, under its marks.
        if (quote && lineEnd < 0)
            return std::nullopt;
        // Two blanks or a backslash at the end of a line break it there: the part before ends its line.
        if (lineEnd >= 0 &&
            (gap.left(lineEnd).count(QLatin1Char(' ')) >= 2 || text.at(headEnd - 1) == QLatin1Char('\\')))
            return std::nullopt;
        QStringView rest = text.mid(restStart);
        rest = rest.left(rest.indexOf(QLatin1Char('\n')));
        while (quote && rest.startsWith(QLatin1Char('>')))
            rest = rest.mid(1).trimmed();
        if (startsLikeBlock(rest))
            return std::nullopt;
        // A line break within a paragraph shows as a blank.
        return lineEnd >= 0 ? QStringLiteral(" ") : gap.toString();
    }

    // A quote of a single paragraph: every line quoted to the same depth, none blank inside the quote nor
    // beginning a block of its own there (a list, code, a heading or a quote within).
    static bool isPlainQuote(const QStringList& lines) {
        int depth = -1;
        for (const QString& line : lines) {
            QStringView content = QStringView(line).trimmed();
            int marks = 0;
            while (content.startsWith(QLatin1Char('>'))) {
                content = content.mid(1);
                if (content.startsWith(QLatin1Char(' ')))
                    content = content.mid(1);
                ++marks;
            }
            if (marks == 0 || (depth >= 0 && marks != depth) || isBlank(content) || indentOf(content) > 3 ||
                startsLikeBlock(content))
                return false;
            depth = marks;
        }
        return true;
    }

    // Where a long paragraph is cut after `start`, the piece being empty: the start of the next part. Best a
    // line end, then a sentence end, then a space, then (in text written without blanks, as Chinese and
    // Japanese are) after a sentence or where a line may break, outside the spans and not where the rest would
    // begin a block of its own; a part past the bounds rather than a cut inside a span, up to the length kept
    // unbroken.
    qsizetype cutIn(const QString& text, const MarkdownInlineSpans& spans, qsizetype start, bool quote) const {
        qsizetype limit = std::min<qsizetype>(text.size(), start + m_bounds.size - 1);
        qsizetype lineEnd = start;
        for (int line = 0; line < m_bounds.lines && lineEnd >= 0; ++line)
            lineEnd = text.indexOf(QLatin1Char('\n'), lineEnd + 1);
        if (lineEnd >= 0)
            limit = std::min(limit, lineEnd + 1);
        const QStringView view(text);
        const auto fitsAfter = [&](qsizetype at) {
            const QStringView before = view.mid(start, at - start).trimmed();
            if (before.isEmpty() || before.endsWith(QLatin1Char('\\')))
                return false;
            const QStringView after = view.mid(at);
            return quote ? after.trimmed().startsWith(QLatin1Char('>')) : !startsLikeBlock(after);
        };
        // A cut at `at` drops the blank before it.
        const auto acceptable = [&](qsizetype at) {
            const QChar blank = view.at(at - 1);
            if ((blank != QLatin1Char(' ') && blank != QLatin1Char('\n')) || spans.inside(at - 1))
                return false;
            return fitsAfter(at);
        };
        const auto sentenceEnd = [&](qsizetype at) {
            const QChar c = at >= 2 ? view.at(at - 2) : QChar();
            return c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?');
        };
        const qsizetype floor = start + (limit - start) / 2;
        for (int pass = 0; pass < 3; ++pass) {
            if (quote && pass > 0)
                break;
            for (qsizetype at = limit; at > floor + 1; --at) {
                const bool kind = pass == 0 ? view.at(at - 1) == QLatin1Char('\n')
                                            : view.at(at - 1) == QLatin1Char(' ') && (pass == 2 || sentenceEnd(at));
                if (kind && acceptable(at))
                    return at;
            }
        }
        if (!quote) {
            if (const qsizetype at = lineBreakIn(view, spans, floor + 2, limit, fitsAfter); at > 0)
                return at;
        }
        // No cut in the second half of the room: the first one after it, within the length kept unbroken.
        const qsizetype furthest =
            std::min<qsizetype>(text.size() - 1, start + kUnbrokenFactor * qsizetype(m_bounds.size));
        for (qsizetype at = limit + 1; at <= furthest; ++at) {
            const QChar c = view.at(at - 1);
            if ((c == QLatin1Char('\n') || (!quote && c == QLatin1Char(' '))) && acceptable(at))
                return at;
        }
        // A degenerate paragraph: cut as a line of code is, outside the spans where it can be.
        const qsizetype at = start + lastBreakBefore(view.mid(start), limit - start);
        for (qsizetype outside = at; outside > floor + 1; --outside) {
            if (!(spans.inside(outside - 1) && spans.inside(outside)) && !view.at(outside - 1).isHighSurrogate())
                return outside;
        }
        return at;
    }

    // A cut between `from` and `limit` where text without blanks may break a line (after a sentence best): not
    // within a span, nor beside a mark of Markdown that is text (cut off, it could pair anew), and with a
    // character beyond ASCII on one side (a break the line breaking of ASCII allows lies in a word, a number or
    // a web address). 0 when there is none.
    template<typename Accept>
    static qsizetype lineBreakIn(QStringView text, const MarkdownInlineSpans& spans, qsizetype from, qsizetype limit,
                                 const Accept& accept) {
        if (limit <= from)
            return 0;
        // A little context on either side decides the breaks at the ends.
        const qsizetype begin = std::max<qsizetype>(0, from - 8);
        const qsizetype end = std::min<qsizetype>(text.size(), limit + 8);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text.constData() + begin, end - begin);
        std::vector<qsizetype> breaks;
        finder.setPosition(limit - begin + 1);
        for (qsizetype at = finder.toPreviousBoundary(); at >= 0 && begin + at >= from; at = finder.toPreviousBoundary()) {
            const qsizetype cut = begin + at;
            if (cut > limit || cut >= text.size())
                continue;
            const QChar before = text.at(cut - 1);
            const QChar after = text.at(cut);
            if (before.isSpace() || after.isSpace() || (before.unicode() < 0x80 && after.unicode() < 0x80) ||
                (spans.inside(cut - 1) && spans.inside(cut)) || (isMark(before) && !spans.inside(cut - 1)) ||
                (isMark(after) && !spans.inside(cut)))
                continue;
            breaks.push_back(cut);
        }
        const auto sentenceEnd = [&](qsizetype cut) {
            static const QString marks = QStringLiteral("。！？｡．!?");
            return marks.contains(text.at(cut - 1));
        };
        for (const bool sentence : {true, false}) {
            for (const qsizetype cut : breaks) {
                if ((!sentence || sentenceEnd(cut)) && accept(cut))
                    return cut;
            }
        }
        return 0;
    }

    // A unit far longer than a piece: its lines go into pieces one by one, and a line longer than a piece is
    // cut after a sentence or at a space.
    void cutAnywhere(const QStringList& lines) {
        for (const QString& line : lines) {
            QStringView rest(line);
            while (rest.size() > m_bounds.size) {
                const qsizetype at = lastBreakBefore(rest, m_bounds.size);
                block(rest.left(at).toString());
                rest = rest.mid(at).trimmed();
            }
            block(rest.toString());
        }
    }

    const Bounds m_bounds;
    QList<MarkdownPiece> m_pieces;
    QString m_text;
    int m_lines = 0;
    int m_cells = 0;
    int m_own = 0; // units of its own (a repeated header or an opened fence is not one)
    bool m_blank = false;
    MarkdownContinuation m_continuation;
    QString m_fenceOpening;
    QString m_fenceRun;
    int m_fenceLines = 0; // lines of code in the piece since the fence was opened
    QString m_tableHeader;
    int m_tableHeaderCells = 0;
    int m_tableRows = 0;
    std::shared_ptr<MarkdownTableSample> m_tableSample;
    // The pieces that go on with the table being packed from the piece before.
    std::vector<qsizetype> m_tableCuts;
};

// Walks the lines of a text block by block, handing each unit to the packer and keeping the link definitions.
class Walker {
public:
    Walker(const QStringList& lines, Packer& packer) : m_lines(lines), m_packer(packer) {}

    void run() {
        qsizetype i = 0;
        while (i < m_lines.size())
            i = step(i);
    }

    // The definitions of link references, by label, in the order they came (the first of a label holds).
    QHash<QString, QString> definitions;

private:
    struct OpenList {
        bool ordered = false;
        QChar mark;
        int start = 0; // the number of its first item
        int items = 0;
    };

    qsizetype step(qsizetype i) {
        const QString& line = m_lines.at(i);
        if (isBlank(line)) {
            m_packer.blank();
            return i + 1;
        }
        const int indent = indentOf(line);
        const QStringView trimmed = QStringView(line).trimmed();
        const std::optional<ListMarker> marker = listMarkerOf(line);
        if (marker) {
            // An item goes on the list of its kind that the last item began, or begins a new one.
            if (!m_list || m_list->ordered != marker->ordered || m_list->mark != marker->mark)
                m_list = OpenList{marker->ordered, marker->mark, marker->number, 0};
            ++m_list->items;
            return takeItem(i, *marker);
        }
        m_list.reset();
        if (indent <= 3 && isFenceLine(trimmed))
            return takeFence(i);
        if (indent > 3 || isAtxHeading(trimmed) || isThematicBreak(trimmed)) {
            m_packer.block(line);
            return i + 1;
        }
        static const QRegularExpression definition(
            QStringLiteral("^ {0,3}\\[((?:[^\\]\\\\]|\\\\.){1,999})\\]:[ \\t]*\\S+(?:[ \\t]+(?:\"[^\"]*\"|'[^']*'|"
                           "\\([^)]*\\)))?[ \\t]*$"));
        if (const QRegularExpressionMatch match = definition.match(line); match.hasMatch()) {
            const QString key = labelKey(match.capturedView(1));
            if (!key.isEmpty() && !definitions.contains(key))
                definitions.insert(key, line);
            m_packer.block(line);
            return i + 1;
        }
        if (startsTable(i))
            return takeTable(i);
        return takeParagraph(i);
    }

    bool startsTable(qsizetype i) const {
        return i + 1 < m_lines.size() && m_lines.at(i).contains(QLatin1Char('|')) &&
               isTableDelimiter(QStringView(m_lines.at(i + 1)).trimmed());
    }

    // Whether a line right after a paragraph line begins a block of its own instead of going on with it.
    bool interrupts(qsizetype i) const {
        const QString& line = m_lines.at(i);
        if (indentOf(line) > 3)
            return false;
        const QStringView trimmed = QStringView(line).trimmed();
        if (isFenceLine(trimmed) || isAtxHeading(trimmed) || isThematicBreak(trimmed) ||
            trimmed.startsWith(QLatin1Char('>')) || startsTable(i))
            return true;
        // Only a bullet item or an item numbered 1 with text interrupts a paragraph.
        const std::optional<ListMarker> marker = listMarkerOf(line);
        return marker && !marker->empty && (!marker->ordered || marker->number == 1);
    }

    // The item at `i` with the lines that belong to it: indented at least to its text, after blank lines too,
    // and lines of its paragraph that are not indented.
    qsizetype takeItem(qsizetype i, const ListMarker& marker) {
        qsizetype end = i + 1;
        while (end < m_lines.size()) {
            const QString& line = m_lines.at(end);
            if (isBlank(line)) {
                qsizetype next = end;
                while (next < m_lines.size() && isBlank(m_lines.at(next)))
                    ++next;
                if (next < m_lines.size() && indentOf(m_lines.at(next)) >= marker.contentIndent) {
                    end = next;
                    continue;
                }
                break;
            }
            if (indentOf(line) >= marker.contentIndent) {
                ++end;
                continue;
            }
            if (listMarkerOf(line) || interrupts(end))
                break;
            ++end;
        }
        // An ordered list counts on from the number its first item was written with, whatever its other items say.
        m_packer.listItem(m_lines.mid(i, end - i), marker.ordered ? m_list->start + m_list->items - 1 : 0,
                          m_list->items == 1);
        return end;
    }

    qsizetype takeFence(qsizetype i) {
        const QStringView opening = QStringView(m_lines.at(i)).trimmed();
        const QString run = fenceRunOf(opening);
        m_packer.fenceOpen(m_lines.at(i), run);
        for (qsizetype end = i + 1; end < m_lines.size(); ++end) {
            const QString& line = m_lines.at(end);
            const QStringView trimmed = QStringView(line).trimmed();
            if (indentOf(line) <= 3 && trimmed.startsWith(run) && trimmed.size() >= run.size() &&
                std::all_of(trimmed.begin(), trimmed.end(), [&](QChar c) { return c == run.at(0); })) {
                m_packer.fenceClose(line);
                return end + 1;
            }
            m_packer.fenceLine(line);
        }
        // Never closed: code to the end, as the whole text shows it.
        return m_lines.size();
    }

    qsizetype takeTable(qsizetype i) {
        m_packer.tableStart(m_lines.at(i), m_lines.at(i + 1));
        qsizetype end = i + 2;
        while (end < m_lines.size() && !isBlank(m_lines.at(end)) && m_lines.at(end).contains(QLatin1Char('|')))
            m_packer.tableRow(m_lines.at(end++));
        m_packer.tableEnd();
        return end;
    }

    // A paragraph (or a quote) with its lines, up to a blank line or a block that interrupts it; a paragraph
    // that an underline ends is a heading.
    qsizetype takeParagraph(qsizetype i) {
        const bool quote = QStringView(m_lines.at(i)).trimmed().startsWith(QLatin1Char('>'));
        qsizetype end = i + 1;
        bool heading = false;
        while (end < m_lines.size() && !isBlank(m_lines.at(end))) {
            const QString& line = m_lines.at(end);
            if (!quote && indentOf(line) <= 3 && isUnderline(QStringView(line).trimmed())) {
                heading = true;
                ++end;
                break;
            }
            if (interrupts(end) && !(quote && QStringView(line).trimmed().startsWith(QLatin1Char('>'))))
                break;
            ++end;
        }
        m_packer.paragraph(m_lines.mid(i, end - i), quote, heading);
        return end;
    }

    const QStringList& m_lines;
    Packer& m_packer;
    std::optional<OpenList> m_list;
};

// Every piece that uses a link reference defined elsewhere begins with its definition (a definition shows
// nothing, and the first one of a label holds, as in the whole text).
void addDefinitions(QList<MarkdownPiece>& pieces, const QHash<QString, QString>& definitions) {
    if (definitions.isEmpty())
        return;
    for (MarkdownPiece& piece : pieces) {
        QStringList needed;
        QSet<QString> seen;
        const QString& text = piece.text;
        for (qsizetype open = text.indexOf(QLatin1Char('[')); open >= 0;
             open = text.indexOf(QLatin1Char('['), open + 1)) {
            // A label is at most 999 characters long.
            const qsizetype close = QStringView(text).mid(open + 1, 1000).indexOf(QLatin1Char(']'));
            if (close <= 0)
                continue;
            const QStringView label = QStringView(text).mid(open + 1, close);
            if (label.contains(QLatin1Char('[')))
                continue;
            const QString key = labelKey(label);
            const auto definition = definitions.constFind(key);
            if (definition != definitions.constEnd() && !seen.contains(key)) {
                seen.insert(key);
                if (!text.contains(*definition))
                    needed.append(*definition);
            }
        }
        if (!needed.isEmpty())
            piece.text = needed.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + piece.text;
    }
}

// Where a long plain paragraph is cut: at a line break, else after a sentence, else at a space.
qsizetype plainBreak(QStringView text, qsizetype limit) {
    for (QChar mark : {QLatin1Char('\n'), QLatin1Char('.'), QLatin1Char(' ')}) {
        const qsizetype at = text.left(limit).lastIndexOf(mark);
        if (at > limit / 2)
            return at + 1;
    }
    return limit;
}

} // namespace

QList<MarkdownPiece> MarkdownSplitter::split(const QString& markdown, int targetSize, int maxLines, int maxTableCells) {
    Packer packer({std::max(targetSize, 64), std::max(maxLines, 8), std::max(maxTableCells, 8)});
    QStringList lines = markdown.split(QLatin1Char('\n'));
    // The end of the last line is no line of its own.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    Walker walker(lines, packer);
    walker.run();
    QList<MarkdownPiece> pieces = packer.finish();
    addDefinitions(pieces, walker.definitions);
    // A piece that goes on with a paragraph lays out the part before as that piece does, definitions and all.
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        if (pieces.at(i - 1).continuation.paragraphGoesOn)
            pieces[i].continuation.paragraphBefore = pieces.at(i - 1).text;
    }
    return pieces;
}

QList<MarkdownPiece> MarkdownSplitter::splitPlain(const QString& text, int targetSize) {
    const qsizetype target = std::max(targetSize, 64);
    QList<MarkdownPiece> pieces;
    QString current;
    MarkdownContinuation continuation;
    const auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    for (const QString& paragraph : text.split(QStringLiteral("\n\n"))) {
        if (!current.isEmpty())
            current += QStringLiteral("\n\n");
        QStringView rest(paragraph);
        while (current.size() + rest.size() > 2 * target) {
            const qsizetype at = plainBreak(rest, std::max<qsizetype>(target - current.size(), target / 2));
            QStringView head = rest.left(at);
            rest = rest.mid(at);
            if (head.endsWith(QLatin1Char('\n'))) {
                // Cut at a line break: the next piece begins a line of its own.
                pieces.append({current + head.toString(), std::exchange(continuation, {})});
                current.clear();
                continue;
            }
            // Cut inside a line: the blanks at the cut begin no piece (they would show as an indent); they
            // stand between the two parts, which go on as one line.
            qsizetype headEnd = head.size();
            while (headEnd > 0 && isBlank(head[headEnd - 1]))
                --headEnd;
            qsizetype restStart = 0;
            while (restStart < rest.size() && isBlank(rest[restStart]))
                ++restStart;
            const QString join = head.mid(headEnd).toString() + rest.left(restStart).toString();
            head = head.left(headEnd);
            rest = rest.mid(restStart);
            MarkdownPiece piece{current + head.toString(), std::exchange(continuation, {})};
            if (!head.isEmpty() && !rest.isEmpty()) {
                piece.continuation.paragraphGoesOn = true;
                piece.continuation.joinAfter = join;
                continuation.joinBefore = join;
            }
            pieces.append(std::move(piece));
            current.clear();
        }
        current += rest;
        if (current.size() >= target) {
            pieces.append({std::exchange(current, {}), std::exchange(continuation, {})});
        }
    }
    if (!current.trimmed().isEmpty())
        pieces.append({current, continuation});
    return pieces;
}

} // namespace qm
