#include "presentation/view_models/link_detail/markdown_render_job.h"

#include "presentation/view_models/link_detail/markdown_render_pool.h"

#include <QAbstractTextDocumentLayout>
#include <QMutexLocker>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

// A picture is cut into strips of at most this many device pixels, within what any scene graph takes as one
// texture.
constexpr int kTileHeight = 2048;

// The laid-out document painted in strips from the top, its text in the settings' colour where it has none
// of its own.
QList<QImage> paintPicture(QTextDocument& document, const MarkdownRenderSettings& settings) {
    QList<QImage> tiles;
    const qreal ratio = settings.devicePixelRatio;
    const qreal width = settings.width;
    const int pixelWidth = int(std::ceil(width * ratio));
    const int pixelHeight = int(std::ceil(document.size().height() * ratio));
    if (pixelWidth <= 0 || pixelHeight <= 0)
        return tiles;
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, settings.textColor);
    for (int top = 0; top < pixelHeight; top += kTileHeight) {
        QImage tile(pixelWidth, std::min(kTileHeight, pixelHeight - top), QImage::Format_ARGB32_Premultiplied);
        tile.setDevicePixelRatio(ratio);
        tile.fill(Qt::transparent);
        QPainter painter(&tile);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        const qreal y = top / ratio;
        painter.translate(0, -y);
        context.clip = QRectF(0, y, width, tile.height() / ratio);
        painter.setClipRect(context.clip);
        document.documentLayout()->draw(&painter, context);
        painter.end();
        tiles.append(std::move(tile));
    }
    return tiles;
}

} // namespace

MarkdownRenderResult renderMarkdownPiece(const MarkdownPiece& piece, const MarkdownRenderSettings& settings,
                                         bool paint) {
    MarkdownRenderResult result;
    result.piece = piece;
    int handedOn = 0;
    const std::unique_ptr<QTextDocument> document =
        SafeMarkdown::toDocument(piece.text, settings.style, piece.continuation, settings.width, &handedOn);
    if (piece.continuation.paragraphGoesOn)
        result.piece.continuation.lineToNext = handedOn;
    result.plainText = document->toPlainText();
    if (const MarkdownContinuation& goesOn = piece.continuation;
        !goesOn.paragraphBefore.isEmpty() && goesOn.lineFromBefore > 0) {
        // The line handed over runs from the given position of the last block of the piece before to its end.
        const std::unique_ptr<QTextDocument> before = SafeMarkdown::toDocument(goesOn.paragraphBefore, settings.style);
        const int length = before->lastBlock().length() - 1;
        result.ownFrom = length - std::min(goesOn.lineFromBefore, length) + int(goesOn.joinBefore.size());
    }
    if (settings.width > 0) {
        document->setTextWidth(settings.width);
        result.height = document->size().height();
        if (paint) {
            result.picture = paintPicture(*document, settings);
            result.layout = std::make_shared<const MarkdownPieceLayout>(MarkdownPieceLayout::of(*document));
        }
    }
    return result;
}

MarkdownRenderJob::MarkdownRenderJob(QList<MarkdownPiece> pieces, MarkdownRenderSettings settings, Deliver deliver)
    : m_pieces(std::move(pieces)), m_settings(std::move(settings)), m_deliver(std::move(deliver)),
      m_taken(size_t(m_pieces.size()), false), m_laidOut(size_t(m_pieces.size()), false),
      m_paintWanted(size_t(m_pieces.size()), false), m_handedOn(size_t(m_pieces.size())) {}

void MarkdownRenderJob::ask(int row, bool paint) {
    if (row < 0 || row >= m_pieces.size())
        return;
    QMutexLocker lock(&m_mutex);
    if (paint && m_settings.width > 0 && !m_paintWanted[size_t(row)]) {
        m_paintWanted[size_t(row)] = true;
        if (m_laidOut[size_t(row)])
            m_repaint.push_back(row);
    }
    if (!m_taken[size_t(row)])
        m_urgent.push_front(row);
    startIfIdle();
}

void MarkdownRenderJob::cancel() {
    QMutexLocker lock(&m_mutex);
    m_cancelled = true;
}

// Under the lock: the next piece to lay out for the first time, or -1.
int MarkdownRenderJob::next() {
    while (!m_urgent.empty()) {
        const int row = m_urgent.front();
        m_urgent.pop_front();
        if (!m_taken[size_t(row)])
            return row;
    }
    while (m_inOrder < m_pieces.size() && m_taken[size_t(m_inOrder)])
        ++m_inOrder;
    return m_inOrder < m_pieces.size() ? m_inOrder : -1;
}

// On the worker, outside the lock: the line the piece at `row` hands on, found from the pieces before it that go
// on with the same paragraph (back to the first whose line is known) when not known yet; 0 once cancelled.
int MarkdownRenderJob::lineHandedOn(int row) {
    int first = row;
    while (!m_handedOn[size_t(first)] && first > 0 && !m_pieces.at(first).continuation.paragraphBefore.isEmpty() &&
           !m_handedOn[size_t(first) - 1])
        --first;
    for (int k = first; k <= row; ++k) {
        if (m_handedOn[size_t(k)])
            continue;
        {
            QMutexLocker lock(&m_mutex);
            if (m_cancelled || MarkdownRenderPool::closing())
                return 0;
        }
        const MarkdownPiece& piece = m_pieces.at(k);
        int handedOn = 0;
        if (piece.continuation.paragraphGoesOn && m_settings.width > 0) {
            MarkdownContinuation continuation = piece.continuation;
            if (k > 0 && !continuation.paragraphBefore.isEmpty())
                continuation.lineFromBefore = m_handedOn[size_t(k) - 1].value_or(0);
            SafeMarkdown::toDocument(piece.text, m_settings.style, continuation, m_settings.width, &handedOn);
        }
        m_handedOn[size_t(k)] = handedOn;
    }
    return m_handedOn[size_t(row)].value_or(0);
}

// Under the lock.
void MarkdownRenderJob::startIfIdle() {
    if (m_running || m_cancelled)
        return;
    // Refused while the application closes: nothing is rendered then.
    m_running = MarkdownRenderPool::run([job = shared_from_this()] {
        MarkdownRenderPool::yieldToTheWindow();
        run(job);
    });
}

void MarkdownRenderJob::run(const std::shared_ptr<MarkdownRenderJob>& job) {
    for (;;) {
        int row = -1;
        bool paint = false;
        {
            QMutexLocker lock(&job->m_mutex);
            if (!job->m_cancelled && !MarkdownRenderPool::closing()) {
                while (!job->m_repaint.empty() && row < 0) {
                    const int asked = job->m_repaint.front();
                    job->m_repaint.pop_front();
                    if (job->m_paintWanted[size_t(asked)])
                        row = asked;
                }
                if (row < 0) {
                    row = job->next();
                    if (row >= 0)
                        job->m_taken[size_t(row)] = true;
                }
            }
            if (row < 0) {
                job->m_running = false;
                return;
            }
            paint = job->m_paintWanted[size_t(row)];
            job->m_paintWanted[size_t(row)] = false;
        }
        MarkdownPiece piece = job->m_pieces.at(row);
        if (row > 0 && !piece.continuation.paragraphBefore.isEmpty())
            piece.continuation.lineFromBefore = job->lineHandedOn(row - 1);
        if (piece.continuation.paragraphGoesOn)
            piece.continuation.lineToNext = job->m_handedOn[size_t(row)];
        MarkdownRenderResult result = renderMarkdownPiece(piece, job->m_settings, paint);
        result.row = row;
        if (piece.continuation.paragraphGoesOn)
            job->m_handedOn[size_t(row)] = result.piece.continuation.lineToNext;
        QMutexLocker lock(&job->m_mutex);
        if (job->m_cancelled) {
            job->m_running = false;
            return;
        }
        job->m_laidOut[size_t(row)] = true;
        // Shown while it was being laid out without a picture: painted next.
        if (job->m_paintWanted[size_t(row)])
            job->m_repaint.push_front(row);
        job->m_deliver(std::move(result));
    }
}

} // namespace qm
