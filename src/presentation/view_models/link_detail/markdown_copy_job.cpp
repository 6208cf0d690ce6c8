#include "presentation/view_models/link_detail/markdown_copy_job.h"

#include "presentation/view_models/link_detail/markdown_render_pool.h"

#include <QMutexLocker>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <algorithm>

namespace qm {

MarkdownCopyJob::MarkdownCopyJob(Deliver deliver) : m_deliver(std::move(deliver)) {}

void MarkdownCopyJob::start(QList<MarkdownCopySpan> spans, SafeMarkdownStyle style) {
    MarkdownRenderPool::run([job = shared_from_this(), spans = std::move(spans), style = std::move(style)] {
        MarkdownRenderPool::yieldToTheWindow();
        MarkdownCopy copy = copyOf(spans, style);
        QMutexLocker lock(&job->m_mutex);
        if (!job->m_cancelled)
            job->m_deliver(std::move(copy));
    });
}

void MarkdownCopyJob::cancel() {
    QMutexLocker lock(&m_mutex);
    m_cancelled = true;
}

MarkdownCopy MarkdownCopyJob::copyOf(const QList<MarkdownCopySpan>& spans, const SafeMarkdownStyle& style) {
    MarkdownCopy copy;
    QTextDocument whole;
    QTextCursor end(&whole);
    bool first = true;
    bool runsOn = false; // the piece before ends with a paragraph that this one goes on with
    for (const MarkdownCopySpan& span : spans) {
        const std::unique_ptr<QTextDocument> document =
            SafeMarkdown::toDocument(span.piece.text, style, span.piece.continuation);
        const QString text = document->toPlainText();
        const int from = std::clamp(span.from, 0, int(text.size()));
        const int to = std::clamp(span.to, from, int(text.size()));
        if (first)
            whole.setDefaultFont(document->defaultFont()); // the body face, which the pieces' text takes
        if (!first && !runsOn) {
            copy.plainText += QLatin1Char('\n');
            end.insertBlock();
        }
        first = false;
        runsOn = span.piece.continuation.paragraphGoesOn;
        copy.plainText += QStringView(text).mid(from, to - from);
        QTextCursor part(document.get());
        part.setPosition(from);
        part.setPosition(to, QTextCursor::KeepAnchor);
        end.insertFragment(QTextDocumentFragment(part));
    }
    copy.html = whole.toHtml();
    return copy;
}

} // namespace qm
