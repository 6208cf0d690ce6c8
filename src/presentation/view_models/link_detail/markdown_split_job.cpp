/*
 * Cuts a text into pieces on a pool thread and delivers them through a callback. The queued work
 * holds a shared pointer to its job, so the job must already be owned by one when start() is
 * called.
 */
#include "presentation/view_models/link_detail/markdown_split_job.h"

#include "presentation/view_models/link_detail/markdown_render_pool.h"

#include <QMutexLocker>

namespace qm {

namespace {

constexpr int kPieceSize = 3000;

} // namespace

MarkdownSplitJob::MarkdownSplitJob(Deliver deliver) : m_deliver(std::move(deliver)) {}

void MarkdownSplitJob::start(QString text, bool markdown) {
    MarkdownRenderPool::run([job = shared_from_this(), text = std::move(text), markdown] {
        MarkdownRenderPool::yieldToTheWindow();
        QList<MarkdownPiece> pieces = piecesOf(text, markdown);
        // Taken only after the cut, so cancel() never waits for the cutting, just for a delivery
        // under way.
        QMutexLocker lock(&job->m_mutex);
        if (!job->m_cancelled)
            job->m_deliver(std::move(pieces));
    });
}

void MarkdownSplitJob::cancel() {
    QMutexLocker lock(&m_mutex);
    m_cancelled = true;
}

QList<MarkdownPiece> MarkdownSplitJob::piecesOf(const QString& text, bool markdown) {
    if (markdown)
        return MarkdownSplitter::split(text, kPieceSize);
    return MarkdownSplitter::splitPlain(text, kPieceSize);
}

} // namespace qm
