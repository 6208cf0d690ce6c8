#pragma once

#include "presentation/helpers/markdown_splitter.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <functional>
#include <memory>

namespace qm {

// The cutting of one long text into pieces on the render pool (a megabyte costs the window's thread tens of
// milliseconds). The pieces are handed to `deliver` on the worker, under the job's lock, unless the job was
// cancelled first: a receiver that cancels before it goes is never called after.
class MarkdownSplitJob : public std::enable_shared_from_this<MarkdownSplitJob> {
public:
    using Deliver = std::function<void(QList<MarkdownPiece>)>;

    explicit MarkdownSplitJob(Deliver deliver);

    void start(QString text, bool markdown);
    void cancel();

    // The pieces of a text, cut on the calling thread.
    static QList<MarkdownPiece> piecesOf(const QString& text, bool markdown);

private:
    QMutex m_mutex;
    Deliver m_deliver;
    bool m_cancelled = false;
};

} // namespace qm
