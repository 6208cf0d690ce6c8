#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <vector>

class QTextDocument;

namespace qm {

// Where the text of a laid-out piece lies, as plain values: taken from the piece's document on the thread
// that lays it out and paints it, and read on the window's thread beside the piece's picture to find the
// character and the link under the pointer and the areas a selection covers, with no document there.
// Positions are those of the piece's document, which are those of its plain text.
class MarkdownPieceLayout {
public:
    // Taken from a document laid out at a width (on the thread that owns it).
    static MarkdownPieceLayout of(const QTextDocument& document);

    // The characters of the piece's text.
    int length() const { return m_length; }
    // The position between two characters nearest to a point (the nearest line, then the nearest edge).
    int positionAt(QPointF point) const;
    // The address of the link whose text is under a point, or an empty text.
    QString linkAt(QPointF point) const;
    // The areas of the text from one position to another, line by line.
    QList<QRectF> selectionRects(int from, int to) const;
    // Bytes it takes, about.
    qint64 bytes() const;

private:
    struct Line {
        QRectF rect;
        int start = 0;  // position of its first character
        int length = 0; // its characters
        int edges = 0;  // index of its first character's edge in m_edges (length + 1 of them)
    };
    struct Link {
        int start = 0;
        int end = 0;
        QString address;
    };
    // The line under a point, or -1.
    int lineAt(QPointF point) const;
    // The character of a line whose extent holds x, or -1.
    int characterAt(const Line& line, qreal x) const;

    std::vector<Line> m_lines;
    std::vector<float> m_edges; // x of each edge between the characters of each line
    std::vector<Link> m_links;
    int m_length = 0;
};

} // namespace qm
