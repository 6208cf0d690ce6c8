#include "presentation/helpers/markdown_table_sample.h"

#include "presentation/helpers/safe_markdown.h"

#include <QFontMetricsF>
#include <QMutexLocker>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace qm {

namespace {

// How many cells of each kind a column keeps: the measure below reads the text without its marks, so the
// layout of the small table settles between cells that come close.
constexpr int kKept = 3;

// The cells of a table row, split at the pipes that are not escaped, without the pipes at its edges.
QList<QStringView> cellsOfRow(QStringView row) {
    QStringView rest = row.trimmed();
    if (rest.startsWith(QLatin1Char('|')))
        rest = rest.mid(1);
    QList<QStringView> cells;
    qsizetype start = 0;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest.at(i) == QLatin1Char('\\')) {
            ++i;
        } else if (rest.at(i) == QLatin1Char('|')) {
            cells.append(rest.mid(start, i - start).trimmed());
            start = i + 1;
        }
    }
    if (start < rest.size())
        cells.append(rest.mid(start).trimmed());
    return cells;
}

// What a cell shows, roughly: its text without emphasis marks, escapes and link addresses.
QString shownText(QStringView cell) {
    QString shown;
    shown.reserve(cell.size());
    for (qsizetype i = 0; i < cell.size(); ++i) {
        const QChar c = cell.at(i);
        if (c == QLatin1Char(']') && i + 1 < cell.size() && cell.at(i + 1) == QLatin1Char('(')) {
            const qsizetype close = cell.indexOf(QLatin1Char(')'), i + 2);
            if (close > 0) {
                i = close;
                continue;
            }
        }
        if (c == QLatin1Char('\\') && i + 1 < cell.size()) {
            shown += cell.at(++i);
            continue;
        }
        if (c == QLatin1Char('*') || c == QLatin1Char('_') || c == QLatin1Char('`') || c == QLatin1Char('~') ||
            c == QLatin1Char('[') || c == QLatin1Char(']'))
            continue;
        shown += c;
    }
    return shown;
}

struct Candidate {
    qreal width = 0;
    QString cell; // as written
};

void keep(QList<Candidate>& kept, qreal width, QStringView cell) {
    if (kept.size() == kKept && width <= kept.last().width)
        return;
    const auto at = std::find_if(kept.begin(), kept.end(), [&](const Candidate& c) { return c.width < width; });
    kept.insert(at, Candidate{width, cell.toString()});
    if (kept.size() > kKept)
        kept.removeLast();
}

// The widest run of a text that a line cannot break.
qreal widestRun(const QString& text, const QFontMetricsF& metrics) {
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    qreal widest = 0;
    qsizetype start = 0;
    for (qsizetype at = breaks.toNextBoundary(); at > 0; at = breaks.toNextBoundary()) {
        widest = std::max(widest, metrics.horizontalAdvance(QStringView(text).mid(start, at - start).trimmed().toString()));
        start = at;
    }
    return widest;
}

} // namespace

MarkdownTableSample::MarkdownTableSample(const QString& header, const QString& delimiter)
    : m_header(header + QLatin1Char('\n') + delimiter + QLatin1Char('\n')),
      m_columns(std::max<qsizetype>(1, cellsOfRow(header).size())) {}

void MarkdownTableSample::addRow(const QString& row) {
    m_rows.append(row);
}

QString MarkdownTableSample::text(const SafeMarkdownStyle& style) const {
    const QFont font = SafeMarkdown::bodyFont(style);
    const QString face = font.key();
    {
        QMutexLocker lock(&m_mutex);
        if (face == m_measuredFor)
            return m_text;
    }
    // Measured outside the lock: the window's thread asking meanwhile measures too rather than wait.
    const QFontMetricsF metrics(font);
    QList<QList<Candidate>> widest(m_columns);
    QList<QList<Candidate>> longestRuns(m_columns);
    for (const QString& row : m_rows) {
        const QList<QStringView> cells = cellsOfRow(row);
        // Cells past the header's are not shown; a short row leaves its last columns empty.
        for (qsizetype column = 0; column < std::min(cells.size(), m_columns); ++column) {
            const QString shown = shownText(cells.at(column));
            if (shown.isEmpty())
                continue;
            const qreal natural = metrics.horizontalAdvance(shown);
            keep(widest[column], natural, cells.at(column));
            // No run of a cell is wider than the cell: most cells need not be broken up.
            QList<Candidate>& runs = longestRuns[column];
            if (runs.size() < kKept || natural > runs.last().width)
                keep(runs, widestRun(shown, metrics), cells.at(column));
        }
    }
    QString table = m_header;
    const auto rows = [&](const QList<QList<Candidate>>& kept) {
        for (int row = 0; row < kKept; ++row) {
            QString line = QStringLiteral("|");
            bool any = false;
            for (qsizetype column = 0; column < m_columns; ++column) {
                if (row < kept.at(column).size()) {
                    line += QLatin1Char(' ') + kept.at(column).at(row).cell + QLatin1Char(' ');
                    any = true;
                }
                line += QLatin1Char('|');
            }
            if (any)
                table += line + QLatin1Char('\n');
        }
    };
    rows(widest);
    rows(longestRuns);
    QMutexLocker lock(&m_mutex);
    m_measuredFor = face;
    m_text = table;
    return table;
}

} // namespace qm
