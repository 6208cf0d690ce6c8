/*
 * Flattens a laid-out text document into arrays of lines, character edges and links, then answers
 * point and selection queries from those arrays alone. One walk over the blocks turns
 * block-relative offsets and coordinates into document-wide ones, so no query has to look up a
 * block. The edges of all lines share one array, and a line finds its own through a start index.
 * Point queries first choose a line, then compare x with that line's edges; selections cut a range
 * of positions at each line.
 */
#include "presentation/view_models/link_detail/markdown_piece_layout.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qm {

MarkdownPieceLayout MarkdownPieceLayout::of(const QTextDocument& document) {
    MarkdownPieceLayout made;
    // The character count includes the last block's closing separator, which the plain text lacks:
    // "abc" counts 4 and gives 3.
    made.m_length = std::max(0, document.characterCount() - 1);
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* text = block.layout();
        if (!text || !block.isVisible())
            continue;
        // Where the block lies in the document, its frames and table cells included; its lines lie relative to it.
        const QPointF origin = layout->blockBoundingRect(block).topLeft();
        for (int i = 0; i < text->lineCount(); ++i) {
            const QTextLine line = text->lineAt(i);
            Line kept;
            kept.rect = line.rect().translated(origin);
            kept.start = block.position() + line.textStart();
            kept.length = line.textLength();
            // Taken before this line's edges are added, so it is the index of the first of them.
            kept.edges = int(made.m_edges.size());
            // The bound is inclusive because n characters have n + 1 edges: "abc" stores 4. The
            // queries read index `edges + length`, which would belong to the next line without the
            // last one.
            for (int at = line.textStart(); at <= line.textStart() + line.textLength(); ++at)
                made.m_edges.push_back(float(origin.x() + line.cursorToX(at)));
            made.m_lines.push_back(kept);
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isAnchor() || format.anchorHref().isEmpty())
                continue;
            const int start = fragment.position();
            const int end = start + fragment.length();
            // A change of format inside a link splits it into several fragments. Touching ones
            // with the same address become one link: 5 to 8 and 8 to 12 are kept as 5 to 12. A
            // link that goes on in the next block stays apart, as the block separator takes a
            // position between them.
            if (!made.m_links.empty() && made.m_links.back().end == start &&
                made.m_links.back().address == format.anchorHref())
                made.m_links.back().end = end;
            else
                made.m_links.push_back({start, end, format.anchorHref()});
        }
    }
    return made;
}

// Gives -1 only when there are no lines; otherwise even a far point gets its nearest line. With
// equal distances the earlier line stays.
int MarkdownPieceLayout::lineAt(QPointF point) const {
    int best = -1;
    qreal bestDown = std::numeric_limits<qreal>::max();
    qreal bestAcross = std::numeric_limits<qreal>::max();
    for (int i = 0; i < int(m_lines.size()); ++i) {
        const QRectF& rect = m_lines[size_t(i)].rect;
        const qreal down = point.y() < rect.top() ? rect.top() - point.y()
                           : point.y() >= rect.bottom() ? point.y() - rect.bottom() : 0;
        const qreal across = point.x() < rect.left() ? rect.left() - point.x()
                             : point.x() > rect.right() ? point.x() - rect.right() : 0;
        // The nearest line up or down, and of lines side by side (table cells) the nearest across.
        if (down < bestDown || (down == bestDown && across < bestAcross)) {
            best = i;
            bestDown = down;
            bestAcross = across;
        }
    }
    return best;
}

int MarkdownPieceLayout::positionAt(QPointF point) const {
    const int index = lineAt(point);
    if (index < 0)
        return 0;
    const Line& line = m_lines[size_t(index)];
    int best = line.start;
    qreal nearest = std::numeric_limits<qreal>::max();
    // Includes the edge after the last character, so a point beyond left-to-right text gives the
    // line's end. With edges at 0, 8 and 16, x = 11 is nearest to 8 and gives start + 1.
    for (int i = 0; i <= line.length; ++i) {
        const qreal distance = std::abs(m_edges[size_t(line.edges + i)] - point.x());
        if (distance < nearest) {
            nearest = distance;
            best = line.start + i;
        }
    }
    return best;
}

int MarkdownPieceLayout::characterAt(const Line& line, qreal x) const {
    for (int i = 0; i < line.length; ++i) {
        const float a = m_edges[size_t(line.edges + i)];
        const float b = m_edges[size_t(line.edges + i + 1)];
        // Edges run downwards in right-to-left text, hence the min and max. The right side is
        // excluded, so a shared edge belongs to one character only. With edges at 0, 8 and 16, x =
        // 13 is in the second character, though the nearest edge is the third.
        if (x >= std::min(a, b) && x < std::max(a, b))
            return line.start + i;
    }
    return -1;
}

QString MarkdownPieceLayout::linkAt(QPointF point) const {
    const int index = lineAt(point);
    // The nearest line may lie well away from the point; without this check, a point in a margin
    // could find a link.
    if (index < 0 || !m_lines[size_t(index)].rect.contains(point))
        return {};
    const int at = characterAt(m_lines[size_t(index)], point.x());
    if (at < 0)
        return {};
    for (const Link& link : m_links) {
        if (at >= link.start && at < link.end)
            return link.address;
    }
    return {};
}

QList<QRectF> MarkdownPieceLayout::selectionRects(int from, int to) const {
    QList<QRectF> rects;
    if (from >= to)
        return rects;
    for (const Line& line : m_lines) {
        const int lo = std::max(from, line.start);
        const int hi = std::min(to, line.start + line.length);
        if (lo >= hi)
            continue;
        // Character by character, so that text of both directions on one line is covered where it is drawn;
        // neighbours are merged.
        qreal left = 0;
        // A right side smaller than the left means no run is open yet, so the first character
        // always begins one.
        qreal right = -1;
        for (int at = lo; at < hi; ++at) {
            const float a = m_edges[size_t(line.edges + at - line.start)];
            const float b = m_edges[size_t(line.edges + at - line.start + 1)];
            const qreal l = std::min(a, b);
            const qreal r = std::max(a, b);
            // Half a unit of slack joins neighbours whose edges do not quite meet. Edges 0, 8 and
            // 16 make one area from 0 to 16, while a jump in mixed-direction text closes the run
            // and opens another.
            if (right >= left && l <= right + 0.5 && r >= left - 0.5) {
                left = std::min(left, l);
                right = std::max(right, r);
                continue;
            }
            if (right > left)
                rects.append(QRectF(left, line.rect.top(), right - left, line.rect.height()));
            left = l;
            right = r;
        }
        // The loop stores a run only when the next one begins, so the line's last run is added
        // here; one without width is left out.
        if (right > left)
            rects.append(QRectF(left, line.rect.top(), right - left, line.rect.height()));
    }
    return rects;
}

// Counts the elements in use, not the vectors' spare capacity, and two bytes for each UTF-16 unit
// of an address.
qint64 MarkdownPieceLayout::bytes() const {
    qint64 total = qint64(sizeof(MarkdownPieceLayout)) + qint64(m_lines.size() * sizeof(Line)) +
                   qint64(m_edges.size() * sizeof(float));
    for (const Link& link : m_links)
        total += qint64(sizeof(Link)) + link.address.size() * 2;
    return total;
}

} // namespace qm
