#include "presentation/helpers/markdown_inline_spans.h"

#include <QHash>

#include <algorithm>

namespace qm {

namespace {

bool isMarkdownPunctuation(QChar c) {
    return c.isPunct() || c.isSymbol() ||
           (c.unicode() < 128 && QStringView(u"!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~").contains(c));
}

// A run of emphasis marks may open a span when it leans on the text after it and close one when it leans on
// the text before it; underscores inside a word do neither.
struct Flanks {
    bool open = false;
    bool close = false;
};

Flanks flanksOf(QStringView text, qsizetype start, qsizetype end) {
    const QChar before = start > 0 ? text.at(start - 1) : QLatin1Char(' ');
    const QChar after = end < text.size() ? text.at(end) : QLatin1Char(' ');
    const bool left = !after.isSpace() &&
                      (!isMarkdownPunctuation(after) || before.isSpace() || isMarkdownPunctuation(before));
    const bool right = !before.isSpace() &&
                       (!isMarkdownPunctuation(before) || after.isSpace() || isMarkdownPunctuation(after));
    if (text.at(start) == QLatin1Char('_'))
        return {left && (!right || isMarkdownPunctuation(before)), right && (!left || isMarkdownPunctuation(after))};
    return {left, right};
}

// The matching ")" of a link target opened at `open`, or -1.
qsizetype closingParen(QStringView text, qsizetype open) {
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\')) {
            ++i;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')') && --depth == 0) {
            return i;
        }
    }
    return -1;
}

} // namespace

MarkdownInlineSpans::MarkdownInlineSpans(QStringView paragraph)
    : m_change(size_t(paragraph.size()) + 1, 0), m_code(size_t(paragraph.size()), false) {
    scanCode(paragraph);
    scanRest(paragraph);
    m_depth.resize(size_t(paragraph.size()));
    int depth = 0;
    for (size_t i = 0; i < m_depth.size(); ++i) {
        depth += m_change[i];
        m_depth[i] = depth;
    }
    m_change = {};
}

bool MarkdownInlineSpans::inside(qsizetype position) const {
    return position >= 0 && size_t(position) < m_depth.size() && m_depth[size_t(position)] > 0;
}

void MarkdownInlineSpans::mark(qsizetype from, qsizetype to) {
    ++m_change[size_t(from)];
    --m_change[size_t(to)];
}

void MarkdownInlineSpans::scanCode(QStringView text) {
    // A run of backticks opens a code span that the next run of the same length closes; a run with no such
    // partner is text. The runs are found once, and each length keeps its own place in the list of its runs.
    struct Run {
        qsizetype start;
        qsizetype length;
    };
    std::vector<Run> runs;
    for (qsizetype i = 0; i < text.size();) {
        if (text.at(i) != QLatin1Char('`')) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && text.at(end) == QLatin1Char('`'))
            ++end;
        // An escaped first mark is text outside code.
        const qsizetype start = i > 0 && text.at(i - 1) == QLatin1Char('\\') ? i + 1 : i;
        if (end > start)
            runs.push_back({start, end - start});
        i = end;
    }
    QHash<qsizetype, std::vector<size_t>> byLength;
    for (size_t k = 0; k < runs.size(); ++k)
        byLength[runs[k].length].push_back(k);
    QHash<qsizetype, size_t> nextOfLength;
    for (size_t k = 0; k < runs.size();) {
        const std::vector<size_t>& same = byLength[runs[k].length];
        size_t& next = nextOfLength[runs[k].length];
        while (next < same.size() && same[next] <= k)
            ++next;
        if (next == same.size()) {
            ++k;
            continue;
        }
        const size_t closer = same[next];
        const qsizetype from = runs[k].start;
        const qsizetype to = runs[closer].start + runs[closer].length;
        mark(from, to);
        std::fill(m_code.begin() + from, m_code.begin() + to, true);
        k = closer + 1;
    }
}

void MarkdownInlineSpans::scanRest(QStringView text) {
    struct Delimiter {
        QChar mark;
        qsizetype start;
        qsizetype length;
    };
    std::vector<Delimiter> delimiters; // open emphasis runs, innermost last
    std::vector<qsizetype> brackets;   // open "[" (or "![") of link texts, innermost last
    for (qsizetype i = 0; i < text.size();) {
        if (m_code[size_t(i)]) {
            ++i;
            continue;
        }
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\')) {
            i += 2;
        } else if (c == QLatin1Char('[')) {
            brackets.push_back(i > 0 && text.at(i - 1) == QLatin1Char('!') ? i - 1 : i);
            ++i;
        } else if (c == QLatin1Char(']')) {
            if (brackets.empty()) {
                ++i;
                continue;
            }
            const qsizetype open = brackets.back();
            brackets.pop_back();
            qsizetype end = i + 1;
            if (end < text.size() && text.at(end) == QLatin1Char('(')) {
                // An inline link: its target belongs to it too.
                if (const qsizetype paren = closingParen(text, end); paren >= 0)
                    end = paren + 1;
            } else if (end < text.size() && text.at(end) == QLatin1Char('[')) {
                // A full reference: its label belongs to it too.
                const qsizetype label = text.indexOf(QLatin1Char(']'), end + 1);
                if (label >= 0 && text.mid(end + 1, label - end - 1).indexOf(QLatin1Char('[')) < 0)
                    end = label + 1;
            }
            mark(open, end);
            i = end;
        } else if (c == QLatin1Char('*') || c == QLatin1Char('_') || c == QLatin1Char('~')) {
            qsizetype end = i;
            while (end < text.size() && text.at(end) == c)
                ++end;
            const Flanks flanks = flanksOf(text, i, end);
            const qsizetype length = end - i;
            bool closed = false;
            if (flanks.close) {
                for (size_t k = delimiters.size(); k-- > 0;) {
                    const Delimiter& opener = delimiters[k];
                    if (opener.mark != c || (c == QLatin1Char('~') && opener.length != length))
                        continue;
                    mark(opener.start, end);
                    // Marks opened inside the pair and never closed are text.
                    delimiters.resize(k);
                    closed = true;
                    break;
                }
            }
            // Strikethrough takes one or two tildes.
            if (!closed && flanks.open && (c != QLatin1Char('~') || length <= 2))
                delimiters.push_back({c, i, length});
            i = end;
        } else {
            ++i;
        }
    }
}

} // namespace qm
