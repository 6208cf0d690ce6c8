#pragma once

#include "presentation/helpers/markdown_splitter.h"
#include "presentation/helpers/safe_markdown.h"
#include "presentation/view_models/link_detail/markdown_piece_layout.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qm {

// How the pieces of one text are rendered.
struct MarkdownRenderSettings {
    SafeMarkdownStyle style;
    qreal width = 0; // laid out (and painted) at this width when above 0
    QColor textColor{Qt::black}; // of text that has no colour of its own
    qreal devicePixelRatio = 1;
};

// What rendering one piece hands to the window's thread: numbers, text and pixels, none of the text objects
// it was made with.
struct MarkdownRenderResult {
    int row = -1;
    // The piece as it was rendered: with the lines of a paragraph handed on between it and its neighbours at the
    // settings' width, so that a copy of its text makes the same document.
    MarkdownPiece piece;
    qreal height = 0; // laid out at the settings' width (0 without one)
    QString plainText;
    // Characters of the plain text before the piece's own: the line handed over from the piece before and
    // what stood at the cut (they change with the width; the piece's own text does not).
    int ownFrom = 0;
    QList<QImage> picture; // strips from the top; none when no picture was asked for
    // Where the painted text lies (with a picture only).
    std::shared_ptr<const MarkdownPieceLayout> layout;
};

// Renders one piece on the calling thread (a piece that goes on with a paragraph begins with the line
// `lineFromBefore` of its continuation says). Its document, with the fonts, layouts and shaping it uses, is made,
// laid out, painted and freed within the call, so no text object is ever touched by two threads: the font
// caches and shapers behind them belong to the thread that uses them.
MarkdownRenderResult renderMarkdownPiece(const MarkdownPiece& piece, const MarkdownRenderSettings& settings,
                                         bool paint);

// The rendering of the pieces of one text in one look, on the render pool. A view asks for the pieces it
// shows; the job renders those first (and paints them), then lays out the rest in reading order, so that every
// piece's height and text are known. A picture asked for again after it was let go is rendered again. Each
// result is handed to `deliver` on the worker, under the job's lock, unless the job was cancelled first: a
// receiver that cancels before it goes is never called after.
class MarkdownRenderJob : public std::enable_shared_from_this<MarkdownRenderJob> {
public:
    using Deliver = std::function<void(MarkdownRenderResult)>;

    MarkdownRenderJob(QList<MarkdownPiece> pieces, MarkdownRenderSettings settings, Deliver deliver);

    // A view shows the row: it goes first, with its picture when `paint` (and the settings have a width).
    void ask(int row, bool paint);
    void cancel();

private:
    int next();
    void startIfIdle();
    int lineHandedOn(int row);
    static void run(const std::shared_ptr<MarkdownRenderJob>& job);

    QMutex m_mutex;
    const QList<MarkdownPiece> m_pieces;
    const MarkdownRenderSettings m_settings;
    const Deliver m_deliver;
    std::deque<int> m_urgent;  // shown by a view, latest first
    std::deque<int> m_repaint; // laid out, and shown again after its picture was let go
    int m_inOrder = 0;         // the next piece in reading order
    std::vector<bool> m_taken; // being laid out or laid out
    std::vector<bool> m_laidOut;
    std::vector<bool> m_paintWanted;
    // The line of a paragraph each piece hands on to the next at the settings' width, once known (found in
    // reading order, each from the one before; touched by the worker that runs the job only).
    std::vector<std::optional<int>> m_handedOn;
    bool m_running = false;
    bool m_cancelled = false;
};

} // namespace qm
