#include "presentation/view_models/link_detail/markdown_blocks_model.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QQuickTextDocument>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextDocument>
#include <QThreadPool>

#include <deque>

namespace qm {

namespace {

constexpr int kPieceSize = 3000;
// Longer texts are cut into pieces away from the window's thread (a megabyte costs it tens of milliseconds).
constexpr int kSplitInPlaceSize = 20'000;
// How long one turn of the event loop may spend handing finished pieces to the view.
constexpr int kApplyBudgetMs = 6;

QThreadPool& renderPool() {
    // Never destroyed: its threads lay text out with the application's fonts, and a thread that ended while
    // static objects are torn down, after the application, would free font caches that are gone.
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(2);
        made->setObjectName(QStringLiteral("MarkdownRender"));
        return made;
    }();
    return *pool;
}

// Where a long plain paragraph is cut: at a line break, else after a sentence, else at a space.
qsizetype plainBreak(QStringView text, qsizetype limit) {
    for (QChar mark : {QLatin1Char('\n'), QLatin1Char('.'), QLatin1Char(' ')}) {
        const qsizetype at = text.left(limit).lastIndexOf(mark);
        if (at > limit / 2)
            return at + 1;
    }
    return limit;
}

// Plain text is cut at paragraph breaks too (and a long paragraph within), so it is laid out piece by piece.
QStringList plainPieces(const QString& text) {
    QStringList pieces;
    QString current;
    for (const QString& paragraph : text.split(QStringLiteral("\n\n"))) {
        if (!current.isEmpty())
            current += QStringLiteral("\n\n");
        QStringView rest(paragraph);
        while (current.size() + rest.size() > 2 * kPieceSize) {
            const qsizetype at = plainBreak(rest, std::max<qsizetype>(kPieceSize - current.size(), kPieceSize / 2));
            current += rest.left(at);
            pieces.append(current);
            current.clear();
            rest = rest.mid(at);
        }
        current += rest;
        if (current.size() >= kPieceSize) {
            pieces.append(current);
            current.clear();
        }
    }
    if (!current.trimmed().isEmpty())
        pieces.append(current);
    return pieces;
}

QStringList piecesOf(const QString& text, bool markdown) {
    return markdown ? SafeMarkdown::splitBlocks(text, kPieceSize) : plainPieces(text);
}

} // namespace

// The cutting of one long text into pieces, run on the render pool; the result is posted back while the model
// has not let go of the job.
struct MarkdownSplitJob {
    QMutex mutex;
    MarkdownBlocksModel* model; // posted to only under the mutex and while not cancelled
    bool cancelled = false;

    explicit MarkdownSplitJob(MarkdownBlocksModel* m) : model(m) {}

    static void start(const std::shared_ptr<MarkdownSplitJob>& job, const QString& text, bool markdown) {
        renderPool().start([job, text, markdown] {
            QStringList pieces = piecesOf(text, markdown);
            QMutexLocker lock(&job->mutex);
            if (job->cancelled)
                return;
            MarkdownBlocksModel* model = job->model;
            QMetaObject::invokeMethod(
                model,
                [model, job, pieces = std::move(pieces)]() mutable {
                    if (model->m_split == job) {
                        model->m_split.reset();
                        model->showPieces(std::move(pieces));
                    }
                },
                Qt::QueuedConnection);
        });
    }

    void cancel() {
        QMutexLocker lock(&mutex);
        cancelled = true;
    }
};

// The conversion of one text in one style, run on the render pool. The model posts to it what a view asks
// for; the worker posts each finished piece back while the model has not let go of the job.
struct MarkdownRenderJob {
    QMutex mutex;
    const QStringList pieces;
    const SafeMarkdownStyle style;
    const qreal width; // laid out at this width when above 0
    MarkdownBlocksModel* model; // posted to only under the mutex and while not cancelled
    std::deque<int> urgent;     // asked for by a view, latest first
    int inOrder = 0;            // the next piece in reading order
    std::vector<bool> taken;
    bool running = false;
    bool cancelled = false;

    MarkdownRenderJob(QStringList p, SafeMarkdownStyle s, qreal w, MarkdownBlocksModel* m)
        : pieces(std::move(p)), style(std::move(s)), width(w), model(m), taken(size_t(pieces.size()), false) {}

    // Under the mutex.
    int next() {
        while (!urgent.empty()) {
            const int row = urgent.front();
            urgent.pop_front();
            if (!taken[size_t(row)])
                return row;
        }
        while (inOrder < pieces.size() && taken[size_t(inOrder)])
            ++inOrder;
        return inOrder < pieces.size() ? inOrder : -1;
    }

    // Under the mutex.
    static void startIfIdle(const std::shared_ptr<MarkdownRenderJob>& job) {
        if (job->running || job->cancelled)
            return;
        job->running = true;
        renderPool().start([job] { run(job); });
    }

    static void run(const std::shared_ptr<MarkdownRenderJob>& job) {
        for (;;) {
            int row = -1;
            {
                QMutexLocker lock(&job->mutex);
                if (!job->cancelled)
                    row = job->next();
                if (row < 0) {
                    job->running = false;
                    return;
                }
                job->taken[size_t(row)] = true;
            }
            std::shared_ptr<QTextDocument> document = SafeMarkdown::toDocument(job->pieces.at(row), job->style);
            if (job->width > 0) {
                // Laid out here in full, so that the view only paints it.
                document->setTextWidth(job->width);
                (void)document->size();
            }
            QMutexLocker lock(&job->mutex);
            if (job->cancelled) {
                job->running = false;
                return;
            }
            MarkdownBlocksModel* model = job->model;
            // From here on only the model's thread touches the document (and the objects it makes as it is
            // read belong there).
            document->moveToThread(model->thread());
            // Delivered on the model's thread; a model deleted before that drops the call with its events.
            QMetaObject::invokeMethod(
                model,
                [model, job, row, document = std::move(document)]() mutable {
                    model->accept(job.get(), row, std::move(document));
                },
                Qt::QueuedConnection);
        }
    }

    void cancel() {
        QMutexLocker lock(&mutex);
        cancelled = true;
    }
};

MarkdownBlocksModel::MarkdownBlocksModel(QObject* parent) : QAbstractListModel(parent) {
    m_apply.setSingleShot(true);
    m_apply.setInterval(0);
    connect(&m_apply, &QTimer::timeout, this, &MarkdownBlocksModel::applyArrived);
}

MarkdownBlocksModel::~MarkdownBlocksModel() {
    if (m_job)
        m_job->cancel();
    if (m_split)
        m_split->cancel();
}

void MarkdownBlocksModel::setText(const QString& text, bool markdown) {
    if (text == m_source && markdown == m_markdown)
        return;
    m_source = text;
    m_markdown = markdown;
    m_hasText = !text.trimmed().isEmpty();
    if (m_split)
        m_split->cancel();
    m_split.reset();
    if (text.size() <= kSplitInPlaceSize) {
        showPieces(piecesOf(text, markdown));
        return;
    }
    m_split = std::make_shared<MarkdownSplitJob>(this);
    showPieces({});
    MarkdownSplitJob::start(m_split, text, markdown);
}

void MarkdownBlocksModel::showPieces(QStringList pieces) {
    const int before = count();
    beginResetModel();
    m_pieces = std::move(pieces);
    m_rendered.clear();
    restart();
    endResetModel();
    if (before != count())
        Q_EMIT countChanged();
}

void MarkdownBlocksModel::setStyle(const SafeMarkdownStyle& style) {
    m_style = style;
    restart();
}

void MarkdownBlocksModel::restart() {
    if (m_job)
        m_job->cancel();
    m_job.reset();
    m_arrived.clear();
    ++m_generation;
    m_fresh = 0;
    if (m_split)
        return;
    if (!m_markdown || m_pieces.isEmpty()) {
        Q_EMIT completed();
        return;
    }
    m_job = std::make_shared<MarkdownRenderJob>(m_pieces, m_style, m_layoutWidth, this);
    QMutexLocker lock(&m_job->mutex);
    MarkdownRenderJob::startIfIdle(m_job);
}

void MarkdownBlocksModel::request(int row) const {
    if (!m_job)
        return;
    QMutexLocker lock(&m_job->mutex);
    if (m_job->taken[size_t(row)])
        return;
    m_job->urgent.push_front(row);
    MarkdownRenderJob::startIfIdle(m_job);
}

void MarkdownBlocksModel::setLayoutWidth(qreal width) {
    width = std::max<qreal>(0, width);
    if (qFuzzyCompare(width + 1, m_layoutWidth + 1))
        return;
    m_layoutWidth = width;
    restart();
}

QTextDocument* MarkdownBlocksModel::document(int row) const {
    if (row < 0 || row >= m_pieces.size() || !m_markdown)
        return nullptr;
    const auto it = m_rendered.constFind(row);
    if (it == m_rendered.constEnd() || it->generation != m_generation)
        request(row);
    return it == m_rendered.constEnd() ? nullptr : it->document.get();
}

void MarkdownBlocksModel::accept(const MarkdownRenderJob* job, int row, std::shared_ptr<QTextDocument> document) {
    if (job != m_job.get())
        return;
    m_arrived.emplace_back(row, std::move(document));
    if (!m_apply.isActive())
        m_apply.start();
}

void MarkdownBlocksModel::applyArrived() {
    QElapsedTimer spent;
    spent.start();
    size_t used = 0;
    while (used < m_arrived.size()) {
        auto& [row, document] = m_arrived[used++];
        m_rendered.insert(row, {std::move(document), m_generation});
        ++m_fresh;
        // A view that shows the row presents it now.
        Q_EMIT dataChanged(index(row), index(row), {PendingRole, RevisionRole});
        if (spent.elapsed() >= kApplyBudgetMs)
            break;
    }
    m_arrived.erase(m_arrived.begin(), m_arrived.begin() + qsizetype(used));
    if (!m_arrived.empty())
        m_apply.start();
    else if (isComplete())
        Q_EMIT completed();
}

bool MarkdownBlocksModel::isComplete() const {
    return !m_split && (!m_markdown || m_fresh >= m_pieces.size());
}

QString MarkdownBlocksModel::shownText(int row) const {
    if (row < 0 || row >= m_pieces.size())
        return {};
    if (!m_markdown)
        return m_pieces.at(row);
    const auto it = m_rendered.constFind(row);
    if (it == m_rendered.constEnd() || it->generation != m_generation)
        request(row);
    // A piece in an older style stays shown until its new look is ready.
    if (it == m_rendered.constEnd())
        return {};
    QTextDocument doc;
    doc.setDefaultFont(SafeMarkdown::bodyFont(m_style));
    doc.setUndoRedoEnabled(false);
    QTextCursor(&doc).insertFragment(QTextDocumentFragment(it->document.get()));
    return doc.toHtml();
}

bool MarkdownBlocksModel::present(QObject* textDocument, int row) const {
    auto* quickDocument = qobject_cast<QQuickTextDocument*>(textDocument);
    QTextDocument* doc = quickDocument ? quickDocument->textDocument() : nullptr;
    if (!doc || row < 0 || row >= m_pieces.size() || !m_markdown)
        return false;
    const auto it = m_rendered.constFind(row);
    if (it == m_rendered.constEnd() || it->generation != m_generation)
        request(row);
    if (it == m_rendered.constEnd())
        return false;
    // Nothing to undo in a piece that is only read, and one change for the view to lay out.
    doc->setUndoRedoEnabled(false);
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    cursor.insertFragment(QTextDocumentFragment(it->document.get()));
    cursor.endEditBlock();
    return true;
}

QString MarkdownBlocksModel::pieceText(int row) const {
    if (row < 0 || row >= m_pieces.size())
        return {};
    if (!m_markdown)
        return m_pieces.at(row);
    const auto it = m_rendered.constFind(row);
    if (it != m_rendered.constEnd() && it->generation == m_generation)
        return shownText(row);
    return SafeMarkdown::toHtml(m_pieces.at(row), m_style);
}

QString MarkdownBlocksModel::sourcePiece(int row) const {
    return row >= 0 && row < m_pieces.size() ? m_pieces.at(row) : QString();
}

int MarkdownBlocksModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_pieces.size());
}

QVariant MarkdownBlocksModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_pieces.size())
        return {};
    switch (role) {
    case TextRole:
        return m_markdown ? QString() : m_pieces.at(index.row());
    case RevisionRole: {
        if (!m_markdown)
            return 0;
        // Asking for the look of a row is what puts it first in the worker's queue.
        const auto it = m_rendered.constFind(index.row());
        if (it == m_rendered.constEnd() || it->generation != m_generation)
            request(index.row());
        return it == m_rendered.constEnd() ? 0 : it->generation;
    }
    case RichRole:
        return m_markdown;
    case PendingRole:
        return m_markdown && !m_rendered.contains(index.row());
    case LengthRole:
        return int(m_pieces.at(index.row()).size());
    default:
        return {};
    }
}

QHash<int, QByteArray> MarkdownBlocksModel::roleNames() const {
    return {{TextRole, "text"},
            {RichRole, "rich"},
            {PendingRole, "pending"},
            {LengthRole, "length"},
            {RevisionRole, "revision"}};
}

} // namespace qm
