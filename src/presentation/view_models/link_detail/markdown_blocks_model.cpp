#include "presentation/view_models/link_detail/markdown_blocks_model.h"

#include "presentation/view_models/link_detail/markdown_copy_job.h"
#include "presentation/view_models/link_detail/markdown_render_job.h"
#include "presentation/view_models/link_detail/markdown_split_job.h"
#include "presentation/base/program_clipboard.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cctype>

namespace qm {

namespace {

// Longer texts are cut into pieces away from the window's thread (a megabyte costs it tens of milliseconds).
constexpr int kSplitInPlaceSize = 20'000;
// How long one turn of the event loop may spend handing finished pieces to the view.
constexpr int kApplyBudgetMs = 6;
// Memory the kept pictures of one text may take (a screenful of a wide column is a few megabytes).
constexpr qint64 kPictureBudgetBytes = 48ll * 1024 * 1024;
// A copy of pieces of up to this many characters is made at once; a longer one on a worker.
constexpr int kCopyInPlaceSize = 20'000;

// Plain text written as Markdown that shows it as it stands, so that it is laid out, painted, selected and
// copied as Markdown pieces are: every mark Markdown reads is escaped, every line break is a hard one (an empty
// line too), and the blanks a line begins with are no-break spaces (an indent is no code block there; a copy
// gives them back as spaces).
QString plainAsMarkdown(QStringView plain) {
    QString out;
    out.reserve(plain.size() + plain.size() / 8);
    qsizetype end = plain.size();
    while (end > 0 && (plain[end - 1] == QLatin1Char('\n') || plain[end - 1] == QLatin1Char('\r')))
        --end;
    bool lineStart = true;
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = plain[i];
        if (c == QLatin1Char('\r') && i + 1 < end && plain[i + 1] == QLatin1Char('\n'))
            continue;
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator) {
            out += QStringLiteral("\\\n");
            lineStart = true;
            continue;
        }
        if (lineStart && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            out += c == QLatin1Char('\t') ? QString(4, QChar::Nbsp) : QString(QChar::Nbsp);
            continue;
        }
        lineStart = false;
        if (c.unicode() < 128 && std::ispunct(c.unicode()))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// Plain pieces of a text written as Markdown. Plain text is cut between paragraphs, and the empty line between
// them is not in either piece: the later one begins with it, so that the page and a copy keep it. A line cut
// inside goes on in the next piece as a Markdown paragraph does, the blanks at the cut in neither piece.
void writePlainAsMarkdown(const QString& text, QList<MarkdownPiece>& pieces) {
    qsizetype at = 0;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        MarkdownPiece& piece = pieces[i];
        const bool afterEmptyLine = at > 0 && QStringView(text).mid(at).startsWith(u"\n\n") &&
                                    QStringView(text).mid(at + 2).startsWith(piece.text);
        at += (afterEmptyLine ? 2 : 0) + piece.text.size();
        if (piece.continuation.paragraphGoesOn)
            at += piece.continuation.joinAfter.size();
        piece.text = (afterEmptyLine ? QStringLiteral("\\\n") : QString()) + plainAsMarkdown(piece.text);
        if (i > 0 && pieces.at(i - 1).continuation.paragraphGoesOn)
            piece.continuation.paragraphBefore = pieces.at(i - 1).text;
    }
}

// The pieces a text is shown in; plain ones as the Markdown that writes them.
QList<MarkdownPiece> piecesOf(const QString& text, bool markdown) {
    QList<MarkdownPiece> pieces = MarkdownSplitJob::piecesOf(text, markdown);
    if (!markdown)
        writePlainAsMarkdown(text, pieces);
    return pieces;
}

// The style a copy is made in: the page's faces and sizes in the colours of a light page. A copy is pasted into
// other programs, mostly onto white; the page's dark code background carries no text colour of its own (the
// pieces take theirs from the painter), so a dark copy would paste code as black on dark slate.
SafeMarkdownStyle copyStyleOf(const SafeMarkdownStyle& shown) {
    const SafeMarkdownStyle light;
    SafeMarkdownStyle style = shown;
    style.link = light.link;
    style.codeBackground = light.codeBackground;
    style.rule = light.rule;
    return style;
}

} // namespace

MarkdownBlocksModel::MarkdownBlocksModel(QObject* parent) : QAbstractListModel(parent) {
    m_apply.setSingleShot(true);
    m_apply.setInterval(0);
    connect(&m_apply, &QTimer::timeout, this, &MarkdownBlocksModel::applyArrived);
    m_start.setSingleShot(true);
    m_start.setInterval(0);
    connect(&m_start, &QTimer::timeout, this, &MarkdownBlocksModel::startJob);
}

MarkdownBlocksModel::~MarkdownBlocksModel() {
    // No job calls back once cancelled; a worker still running lets go of its job itself. Jobs replaced
    // earlier were cancelled then.
    if (m_split)
        m_split->cancel();
    if (m_job)
        m_job->cancel();
    if (m_copy)
        m_copy->cancel();
}

void MarkdownBlocksModel::setText(const QString& text, bool markdown) {
    if (text == m_source && markdown == m_sourceIsMarkdown)
        return;
    m_source = text;
    m_sourceIsMarkdown = markdown;
    m_hasText = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return !c.isSpace(); });
    if (m_split)
        m_split->cancel();
    m_split.reset();
    if (text.size() <= kSplitInPlaceSize) {
        showPieces(piecesOf(text, markdown));
        return;
    }
    const quint64 serial = ++m_splitSerial;
    auto split = std::make_shared<MarkdownSplitJob>([this, serial, markdown, text](QList<MarkdownPiece> pieces) {
        // Plain pieces are written as Markdown here, on the worker.
        if (!markdown)
            writePlainAsMarkdown(text, pieces);
        // Delivered on this thread; a model deleted before that drops the call with its events. The pieces of
        // a text replaced since may still arrive (cut before the cutting was cancelled): they are dropped, and
        // the cutting under way stays the one the model holds, and cancels when it goes.
        QMetaObject::invokeMethod(
            this,
            [this, serial, pieces = std::move(pieces)]() mutable {
                if (serial != m_splitSerial || !m_split)
                    return;
                m_split.reset();
                showPieces(std::move(pieces));
            },
            Qt::QueuedConnection);
    });
    m_split = split;
    showPieces({});
    split->start(text, markdown);
}

void MarkdownBlocksModel::showPieces(QList<MarkdownPiece> pieces) {
    const int before = count();
    beginResetModel();
    m_pieces = std::move(pieces);
    // Asked for each row a view makes as it scrolls: counted once.
    m_lineCounts.clear();
    m_lineCounts.reserve(m_pieces.size());
    for (const MarkdownPiece& piece : std::as_const(m_pieces))
        m_lineCounts.append(int(piece.text.count(QLatin1Char('\n'))) + 1);
    m_rendered.clear();
    m_pictures.clear();
    m_pictureBytes = 0;
    m_early.clear();
    m_anchor = m_cursor = {};
    if (m_copy)
        m_copy->cancel();
    m_copy.reset();
    m_copyWaiting.reset();
    restart();
    endResetModel();
    Q_EMIT selectionChanged();
    if (before != count())
        Q_EMIT countChanged();
}

void MarkdownBlocksModel::setStyle(const SafeMarkdownStyle& style) {
    m_style = style;
    restart();
}

void MarkdownBlocksModel::restart() {
    // The pieces of the old look stay shown until the new ones replace them.
    if (m_job)
        m_job->cancel();
    m_job.reset();
    m_arrived.clear();
    ++m_generation;
    m_fresh = 0;
    m_painted.clear();
    if (m_split)
        return;
    if (m_pieces.isEmpty()) {
        m_start.stop();
        Q_EMIT completed();
        return;
    }
    // The text, its style, the column's width and the colours change together as a page opens or the theme
    // changes: one rendering starts once they are all in.
    m_start.start();
}

void MarkdownBlocksModel::startJob() {
    if (m_job || m_split || m_pieces.isEmpty())
        return;
    const quint64 serial = ++m_jobSerial;
    m_job = std::make_shared<MarkdownRenderJob>(
        m_pieces, MarkdownRenderSettings{m_style, m_layoutWidth, m_textColor, m_devicePixelRatio},
        [this, serial](MarkdownRenderResult result) {
            // Delivered on this thread; a model deleted before that drops the call with its events.
            QMetaObject::invokeMethod(
                this, [this, serial, result = std::move(result)]() mutable { accept(serial, std::move(result)); },
                Qt::QueuedConnection);
        });
    // The first row shown goes first.
    for (auto it = m_early.rbegin(); it != m_early.rend(); ++it)
        m_job->ask(it->first, it->second);
    m_early.clear();
    m_job->ask(0, false);
}

void MarkdownBlocksModel::request(int row, bool paint) const {
    if (!m_job) {
        // Shown before the rendering started: these rows go first once it starts.
        if (m_start.isActive())
            m_early.emplace_back(row, paint);
        return;
    }
    m_job->ask(row, paint);
}

void MarkdownBlocksModel::setLayoutWidth(qreal width) {
    width = std::max<qreal>(0, width);
    if (qFuzzyCompare(width + 1, m_layoutWidth + 1))
        return;
    m_layoutWidth = width;
    restart();
}

void MarkdownBlocksModel::setTextColor(const QColor& color) {
    if (color == m_textColor)
        return;
    m_textColor = color;
    restart();
}

void MarkdownBlocksModel::setDevicePixelRatio(qreal ratio) {
    if (ratio <= 0 || qFuzzyCompare(ratio, m_devicePixelRatio))
        return;
    m_devicePixelRatio = ratio;
    restart();
}

bool MarkdownBlocksModel::isReady(int row) const {
    if (row < 0 || row >= m_pieces.size())
        return false;
    const auto it = m_rendered.constFind(row);
    if (it == m_rendered.constEnd() || it->generation != m_generation)
        request(row, false);
    return it != m_rendered.constEnd();
}

QString MarkdownBlocksModel::plainText(int row) const {
    const auto it = m_rendered.constFind(row);
    return it == m_rendered.constEnd() ? QString() : it->plainText;
}

qreal MarkdownBlocksModel::pieceHeight(int row) const {
    const auto it = m_rendered.constFind(row);
    return it == m_rendered.constEnd() ? 0 : it->height;
}

QList<QImage> MarkdownBlocksModel::picture(int row) const {
    if (row < 0 || row >= m_pieces.size())
        return {};
    const auto rendered = m_rendered.constFind(row);
    const auto it = m_pictures.find(row);
    if (it != m_pictures.end())
        it->used = ++m_useClock;
    const bool current = it != m_pictures.end() && it->generation == m_generation;
    // A piece laid out to nothing has no picture to wait for.
    if (!current && !(rendered != m_rendered.constEnd() && rendered->generation == m_generation &&
                      rendered->height <= 0))
        request(row, true);
    return it == m_pictures.end() ? QList<QImage>() : it->tiles;
}

std::shared_ptr<const MarkdownPieceLayout> MarkdownBlocksModel::pictureLayout(int row) const {
    const auto it = m_pictures.constFind(row);
    return it == m_pictures.constEnd() ? nullptr : it->layout;
}

void MarkdownBlocksModel::accept(quint64 serial, MarkdownRenderResult result) {
    if (!m_job || serial != m_jobSerial)
        return;
    m_arrived.push_back(std::move(result));
    if (!m_apply.isActive())
        m_apply.start();
}

void MarkdownBlocksModel::applyArrived() {
    QElapsedTimer spent;
    spent.start();
    size_t used = 0;
    while (used < m_arrived.size()) {
        MarkdownRenderResult& made = m_arrived[used++];
        auto it = m_rendered.find(made.row);
        if (it == m_rendered.end() || it->generation != m_generation) {
            m_rendered.insert(made.row, {made.height, std::move(made.plainText), made.ownFrom, std::move(made.piece),
                                         m_generation, ++m_revision});
            ++m_fresh;
        } else {
            it->revision = ++m_revision;
        }
        if (!made.picture.isEmpty()) {
            if (m_painted.contains(made.row))
                ++m_repainted;
            m_painted.insert(made.row);
            keepPicture(made.row, std::move(made.picture), std::move(made.layout));
        }
        // A view that shows the row presents it now.
        Q_EMIT dataChanged(index(made.row), index(made.row), {PendingRole, RevisionRole});
        if (spent.elapsed() >= kApplyBudgetMs)
            break;
    }
    m_arrived.erase(m_arrived.begin(), m_arrived.begin() + qsizetype(used));
    if (m_copyWaiting && !layingOutBetween(m_copyWaiting->first, m_copyWaiting->second, false)) {
        const auto [anchor, cursor] = *std::exchange(m_copyWaiting, std::nullopt);
        copyBetween(anchor, cursor);
    }
    if (!m_arrived.empty())
        m_apply.start();
    else if (isComplete())
        Q_EMIT completed();
}

namespace {

qint64 bytesOf(const QList<QImage>& tiles, const std::shared_ptr<const MarkdownPieceLayout>& layout) {
    qint64 bytes = layout ? layout->bytes() : 0;
    for (const QImage& tile : tiles)
        bytes += tile.sizeInBytes();
    return bytes;
}

} // namespace

void MarkdownBlocksModel::keepPicture(int row, QList<QImage> tiles, std::shared_ptr<const MarkdownPieceLayout> layout) {
    const qint64 bytes = bytesOf(tiles, layout);
    if (auto old = m_pictures.constFind(row); old != m_pictures.constEnd())
        m_pictureBytes -= bytesOf(old->tiles, old->layout);
    m_pictures.insert(row, {std::move(tiles), std::move(layout), m_generation, ++m_useClock});
    m_pictureBytes += bytes;
    // The pictures shown longest ago go first; the one just made stays.
    while (m_pictureBytes > kPictureBudgetBytes && m_pictures.size() > 1) {
        auto oldest = m_pictures.end();
        for (auto it = m_pictures.begin(); it != m_pictures.end(); ++it) {
            if (it.key() != row && (oldest == m_pictures.end() || it->used < oldest->used))
                oldest = it;
        }
        m_pictureBytes -= bytesOf(oldest->tiles, oldest->layout);
        m_pictures.erase(oldest);
    }
}

bool MarkdownBlocksModel::isComplete() const {
    return !m_split && m_fresh >= m_pieces.size();
}

QString MarkdownBlocksModel::shownText(int row) const {
    if (row < 0 || row >= m_pieces.size())
        return {};
    return isReady(row) ? pieceText(row) : QString();
}

MarkdownBlocksModel::TextPoint MarkdownBlocksModel::sourceOf(int row, int position) const {
    if (position == kPieceEnd)
        return {row, position};
    const auto it = m_rendered.constFind(row);
    return {row, position - (it == m_rendered.constEnd() ? 0 : it->ownFrom)};
}

MarkdownBlocksModel::TextPoint MarkdownBlocksModel::shownOf(TextPoint source) const {
    if (source.row < 0 || source.position == kPieceEnd)
        return source;
    const auto it = m_rendered.constFind(source.row);
    if (it == m_rendered.constEnd())
        return {source.row, std::max(0, source.position)};
    const int position = source.position + it->ownFrom;
    if (position < 0) {
        // Before the line this piece now begins with: the piece before shows it, at its end.
        const auto before = m_rendered.constFind(source.row - 1);
        if (before == m_rendered.constEnd())
            return {source.row, 0};
        return {source.row - 1, std::max(0, int(before->plainText.size()) + position)};
    }
    const int shown = int(it->plainText.size());
    if (position > shown && it->piece.continuation.paragraphGoesOn && source.row + 1 < m_pieces.size()) {
        // In the line this piece now hands on: the next piece begins with it.
        const auto after = m_rendered.constFind(source.row + 1);
        if (after != m_rendered.constEnd())
            return {source.row + 1, std::min(position - shown, int(after->plainText.size()))};
    }
    return {source.row, position};
}

void MarkdownBlocksModel::setSelection(TextPoint anchor, TextPoint cursor) {
    if (anchor == m_anchor && cursor == m_cursor)
        return;
    m_anchor = anchor;
    m_cursor = cursor;
    Q_EMIT selectionChanged();
}

void MarkdownBlocksModel::startSelection(int row, int position) {
    if (row < 0 || row >= m_pieces.size())
        return;
    const TextPoint at = sourceOf(row, std::max(0, position));
    setSelection(at, at);
    Q_EMIT selectionStarted();
}

void MarkdownBlocksModel::extendSelection(int row, int position) {
    if (row < 0 || row >= m_pieces.size())
        return;
    if (m_anchor.row < 0)
        startSelection(row, position);
    else
        setSelection(m_anchor, sourceOf(row, std::max(0, position)));
}

void MarkdownBlocksModel::selectWord(int row, int position) {
    const QString text = plainText(row);
    if (text.isEmpty() || position < 0 || position > text.size())
        return;
    // The word (or the blanks or mark between two words) that holds the character at the position.
    const int at = std::clamp(position, 0, int(text.size()) - 1);
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(at);
    const int start = words.isAtBoundary() ? at : int(words.toPreviousBoundary());
    words.setPosition(at);
    const int end = int(words.toNextBoundary());
    if (start < 0 || end <= start)
        return;
    setSelection(sourceOf(row, start), sourceOf(row, end));
}

bool MarkdownBlocksModel::selectAll() {
    if (m_pieces.isEmpty())
        return false;
    setSelection({0, 0}, {int(m_pieces.size()) - 1, kPieceEnd});
    return true;
}

bool MarkdownBlocksModel::clearSelection() {
    const bool had = hasSelection();
    setSelection({}, {});
    return had;
}

bool MarkdownBlocksModel::hasSelection() const {
    return m_anchor.row >= 0 && m_anchor != m_cursor;
}

std::pair<int, int> MarkdownBlocksModel::spanIn(int row, TextPoint first, TextPoint last) {
    if (row < first.row || row > last.row)
        return {0, 0};
    return {row == first.row ? first.position : 0, row == last.row ? last.position : kPieceEnd};
}

std::pair<int, int> MarkdownBlocksModel::selectionIn(int row) const {
    if (!hasSelection())
        return {0, 0};
    const TextPoint anchor = shownOf(m_anchor);
    const TextPoint cursor = shownOf(m_cursor);
    return spanIn(row, std::min(anchor, cursor), std::max(anchor, cursor));
}

bool MarkdownBlocksModel::layingOutBetween(TextPoint anchor, TextPoint cursor, bool ask) const {
    const int from = std::max(0, std::min(anchor.row, cursor.row) - 1);
    const int to = std::min(int(m_pieces.size()) - 1, std::max(anchor.row, cursor.row) + 1);
    bool waiting = false;
    for (int row = to; row >= from; --row) {
        const auto it = m_rendered.constFind(row);
        if (it != m_rendered.constEnd() && it->generation != m_generation) {
            if (!ask)
                return true;
            request(row, false);
            waiting = true;
        }
    }
    return waiting;
}

void MarkdownBlocksModel::copySelection() {
    if (!hasSelection())
        return;
    if (m_copy)
        m_copy->cancel();
    m_copy.reset();
    ++m_copySerial;
    m_copyWaiting.reset();
    // A selection is kept in the source, and each piece shows its share through the layout it has: laid out
    // at another width, a piece hands another line to the next. Right after a change of width some pieces
    // have the new layout and some the old; read side by side, a copy would take a line twice or miss one.
    // It waits until the pieces it spans are all laid out anew.
    if (layingOutBetween(m_anchor, m_cursor, true)) {
        m_copyWaiting.emplace(m_anchor, m_cursor);
        return;
    }
    copyBetween(m_anchor, m_cursor);
}

void MarkdownBlocksModel::copyBetween(TextPoint anchor, TextPoint cursor) {
    const TextPoint first = std::min(shownOf(anchor), shownOf(cursor));
    const TextPoint last = std::max(shownOf(anchor), shownOf(cursor));
    QList<MarkdownCopySpan> spans;
    qsizetype size = 0;
    for (int row = first.row; row <= last.row; ++row) {
        const auto [from, to] = spanIn(row, first, last);
        const auto rendered = m_rendered.constFind(row);
        MarkdownPiece piece = rendered != m_rendered.constEnd() ? rendered->piece : m_pieces.at(row);
        // A piece not laid out yet knows no line handed on between it and its neighbour: the neighbour's says.
        if (!spans.isEmpty() && !piece.continuation.paragraphBefore.isEmpty()) {
            MarkdownContinuation& before = spans.last().piece.continuation;
            if (before.lineToNext)
                piece.continuation.lineFromBefore = *before.lineToNext;
            else
                before.lineToNext = piece.continuation.lineFromBefore;
        }
        spans.append({std::move(piece), from, to});
        size += m_pieces.at(row).text.size();
    }
    const quint64 serial = m_copySerial;
    if (size <= kCopyInPlaceSize) {
        deliverCopy(MarkdownCopyJob::copyOf(spans, copyStyleOf(m_style)));
        return;
    }
    m_copy = std::make_shared<MarkdownCopyJob>([this, serial](MarkdownCopy copy) {
        // Delivered on this thread; a model deleted before that drops the call with its events.
        QMetaObject::invokeMethod(
            this,
            [this, serial, copy = std::move(copy)]() mutable {
                if (serial != m_copySerial || !m_copy)
                    return;
                m_copy.reset();
                deliverCopy(std::move(copy));
            },
            Qt::QueuedConnection);
    });
    m_copy->start(std::move(spans), copyStyleOf(m_style));
}

void MarkdownBlocksModel::deliverCopy(MarkdownCopy copy) {
    auto* mime = new QMimeData;
    mime->setText(copy.plainText);
    mime->setHtml(copy.html);
    ProgramClipboard::setMimeData(mime);
    Q_EMIT copied();
}

QString MarkdownBlocksModel::pieceText(int row) const {
    if (row < 0 || row >= m_pieces.size())
        return {};
    const MarkdownPiece& piece = m_pieces.at(row);
    return SafeMarkdown::toHtml(piece.text, m_style, piece.continuation);
}

QString MarkdownBlocksModel::sourcePiece(int row) const {
    return row >= 0 && row < m_pieces.size() ? m_pieces.at(row).text : QString();
}

int MarkdownBlocksModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_pieces.size());
}

QVariant MarkdownBlocksModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_pieces.size())
        return {};
    switch (role) {
    case RevisionRole: {
        // Asking for the look of a row is what puts it first in the worker's queue, painted: a view shows it.
        const auto it = m_rendered.constFind(index.row());
        if (it == m_rendered.constEnd() || it->generation != m_generation)
            request(index.row(), true);
        return it == m_rendered.constEnd() ? 0 : it->revision;
    }
    case PendingRole:
        return !m_rendered.contains(index.row());
    case LengthRole:
        return int(m_pieces.at(index.row()).text.size());
    case LinesRole:
        return m_lineCounts.at(index.row());
    default:
        return {};
    }
}

QHash<int, QByteArray> MarkdownBlocksModel::roleNames() const {
    return {{PendingRole, "pending"},
            {LengthRole, "length"},
            {LinesRole, "lines"},
            {RevisionRole, "revision"}};
}

} // namespace qm
