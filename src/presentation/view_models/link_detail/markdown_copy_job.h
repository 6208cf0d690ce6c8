#pragma once

#include "presentation/helpers/markdown_splitter.h"
#include "presentation/helpers/safe_markdown.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <functional>
#include <memory>

namespace qm {

// The part of one piece a copy takes: its characters from `from` to `to` (positions of its plain text; `to`
// past its end takes it to its end).
struct MarkdownCopySpan {
    MarkdownPiece piece;
    int from = 0;
    int to = 0;
};

// What a copy puts on the clipboard: the text as shown, once as plain text and once as rich text (HTML) made
// from a document of the same source as the pieces' pictures, in their colours and faces.
struct MarkdownCopy {
    QString plainText;
    QString html;
};

// The making of a copy of many pieces on the render pool (each piece's document costs the window's thread a
// little; the whole of a long text costs it seconds). The copy is handed to `deliver` on the worker, under
// the job's lock, unless the job was cancelled first: a receiver that cancels before it goes is never called
// after.
class MarkdownCopyJob : public std::enable_shared_from_this<MarkdownCopyJob> {
public:
    using Deliver = std::function<void(MarkdownCopy)>;

    explicit MarkdownCopyJob(Deliver deliver);

    void start(QList<MarkdownCopySpan> spans, SafeMarkdownStyle style);
    void cancel();

    // The copy of the spans, made on the calling thread (each document made, read and freed there). The
    // spans' plain texts are joined by line breaks, as their pieces are shown one under the other, but where a
    // paragraph runs on from one piece into the next; a list item's plain text begins with its number or
    // bullet, as the page draws it.
    static MarkdownCopy copyOf(const QList<MarkdownCopySpan>& spans, const SafeMarkdownStyle& style);

private:
    QMutex m_mutex;
    Deliver m_deliver;
    bool m_cancelled = false;
};

} // namespace qm
