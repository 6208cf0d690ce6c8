#include "presentation/view_models/link_detail/markdown_blocks_model.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThreadPool>

#include <deque>

namespace qm {

namespace {

constexpr int kPieceSize = 3000;
// How long one turn of the event loop may spend handing finished pieces to the view.
constexpr int kApplyBudgetMs = 6;

QThreadPool& renderPool() {
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(2);
        pool.setObjectName(QStringLiteral("MarkdownRender"));
        return true;
    }();
    (void)configured;
    return pool;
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

} // namespace

// The conversion of one text in one style, run on the render pool. The model posts to it what a view asks
// for; the worker posts each finished piece back while the model has not let go of the job.
struct MarkdownRenderJob {
    QMutex mutex;
    const QStringList pieces;
    const SafeMarkdownStyle style;
    MarkdownBlocksModel* model; // posted to only under the mutex and while not cancelled
    std::deque<int> urgent;     // asked for by a view, latest first
    int inOrder = 0;            // the next piece in reading order
    std::vector<bool> taken;
    bool running = false;
    bool cancelled = false;

    MarkdownRenderJob(QStringList p, SafeMarkdownStyle s, MarkdownBlocksModel* m)
        : pieces(std::move(p)), style(std::move(s)), model(m), taken(size_t(pieces.size()), false) {}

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
            QString html = SafeMarkdown::toHtml(job->pieces.at(row), job->style);
            QMutexLocker lock(&job->mutex);
            if (job->cancelled) {
                job->running = false;
                return;
            }
            MarkdownBlocksModel* model = job->model;
            // Delivered on the model's thread; a model deleted before that drops the call with its events.
            QMetaObject::invokeMethod(
                model,
                [model, job, row, html = std::move(html)]() mutable { model->accept(job.get(), row, std::move(html)); },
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
}

void MarkdownBlocksModel::setText(const QString& text, bool markdown) {
    if (text == m_source && markdown == m_markdown)
        return;
    const int before = count();
    beginResetModel();
    m_source = text;
    m_markdown = markdown;
    m_pieces = markdown ? SafeMarkdown::splitBlocks(text, kPieceSize) : plainPieces(text);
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
    if (!m_markdown || m_pieces.isEmpty()) {
        Q_EMIT completed();
        return;
    }
    m_job = std::make_shared<MarkdownRenderJob>(m_pieces, m_style, this);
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

void MarkdownBlocksModel::accept(const MarkdownRenderJob* job, int row, QString html) {
    if (job != m_job.get())
        return;
    m_arrived.emplace_back(row, std::move(html));
    if (!m_apply.isActive())
        m_apply.start();
}

void MarkdownBlocksModel::applyArrived() {
    QElapsedTimer spent;
    spent.start();
    size_t used = 0;
    while (used < m_arrived.size()) {
        auto& [row, html] = m_arrived[used++];
        m_rendered.insert(row, {std::move(html), m_generation});
        ++m_fresh;
        Q_EMIT dataChanged(index(row), index(row), {TextRole, PendingRole});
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
    return !m_markdown || m_fresh >= m_pieces.size();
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
    return it == m_rendered.constEnd() ? QString() : it->html;
}

QString MarkdownBlocksModel::pieceText(int row) const {
    if (row < 0 || row >= m_pieces.size())
        return {};
    if (!m_markdown)
        return m_pieces.at(row);
    const auto it = m_rendered.constFind(row);
    if (it != m_rendered.constEnd() && it->generation == m_generation)
        return it->html;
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
        return shownText(index.row());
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
    return {{TextRole, "text"}, {RichRole, "rich"}, {PendingRole, "pending"}, {LengthRole, "length"}};
}

} // namespace qm
