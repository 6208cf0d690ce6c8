#include "presentation/view_models/link_detail/markdown_blocks_model.h"

#include <QAbstractEventDispatcher>
#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPointer>
#include <QQuickTextDocument>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextDocument>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <functional>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace qm {

namespace {

constexpr int kPieceSize = 3000;
// Longer texts are cut into pieces away from the window's thread (a megabyte costs it tens of milliseconds).
constexpr int kSplitInPlaceSize = 20'000;
// How long one turn of the event loop may spend handing finished pieces to the view.
constexpr int kApplyBudgetMs = 6;
// Memory the kept pictures of one text may take (a screenful of a wide column is a few megabytes).
constexpr qint64 kPictureBudgetBytes = 48ll * 1024 * 1024;

// The workers give way to the window's thread where both want a processor: a frame matters more than a
// piece further down the text.
void yieldToTheWindow() {
    static thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
#ifdef Q_OS_LINUX
    // Threads of the usual scheduling class have no priorities on Linux, only a niceness of their own.
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
    // Named, so that a look at the process tells these threads apart from the other pools'.
    prctl(PR_SET_NAME, "qm-markdown", 0, 0, 0);
#else
    QThread::currentThread()->setPriority(QThread::LowPriority);
#endif
}

// The threads that cut, convert, lay out and paint text. They lay text out with the application's fonts, so
// they end when the application is about to quit, while its fonts are still there (a thread that ended after
// the application would free font caches that are gone). Work asked for later starts a new pool.
QMutex s_poolMutex;
QThreadPool* s_pool = nullptr; // under the mutex
std::atomic<bool> s_closing{false};

void closeRenderPool() {
    QThreadPool* pool = nullptr;
    {
        QMutexLocker lock(&s_poolMutex);
        pool = std::exchange(s_pool, nullptr);
    }
    if (!pool)
        return;
    // Conversions stop after their current piece; freeing and cutting run to their end (both are short).
    s_closing = true;
    pool->waitForDone();
    delete pool;
    s_closing = false;
}

// Runs the work on the render pool, made when there is none and `make` says so; false when it was not run.
bool runOnRenderPool(std::function<void()> work, bool make = true) {
    QMutexLocker lock(&s_poolMutex);
    if (!s_pool) {
        if (!make)
            return false;
        s_pool = new QThreadPool;
        s_pool->setMaxThreadCount(2);
        s_pool->setObjectName(QStringLiteral("MarkdownRender"));
        static bool hooked = false;
        if (auto* app = QCoreApplication::instance(); app && !hooked) {
            hooked = true;
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, &closeRenderPool, Qt::DirectConnection);
        }
    }
    s_pool->start(std::move(work));
    return true;
}

// A picture is cut into strips of at most this many device pixels, within what any scene graph takes as
// one texture.
constexpr int kTileHeight = 2048;

// Lays the document out in full at the width, on the calling thread.
void layOut(QTextDocument& document, qreal width) {
    document.setTextWidth(width);
    (void)document.size();
    // A layout that has finished reports its new size from a timer of this thread. It reports here, so that
    // no timer of the document outlives this step: no other thread could stop it.
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        QObject* layout = document.documentLayout();
        for (const auto& timer : dispatcher->registeredTimers(layout)) {
            QTimerEvent event(timer.timerId);
            QCoreApplication::sendEvent(layout, &event);
        }
    }
}

// The laid-out document painted in strips from the top, its text in `color` where it has none of its own.
QList<QImage> paintPicture(QTextDocument& document, qreal width, qreal height, qreal ratio, const QColor& color) {
    QList<QImage> tiles;
    const int pixelWidth = int(std::ceil(width * ratio));
    const int pixelHeight = int(std::ceil(height * ratio));
    if (pixelWidth <= 0 || pixelHeight <= 0)
        return tiles;
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, color);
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
        runOnRenderPool([job, text, markdown] {
            yieldToTheWindow();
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

// The conversion of one text in one style, run on the render pool. The model posts to it the pieces a view
// shows; the worker converts those first (and paints them), then the rest in reading order, and posts each
// finished piece back while the model has not let go of the job. The worker keeps the documents it laid
// out, to paint a piece again whose picture the model dropped; only one run of the job touches them at a
// time.
struct MarkdownRenderJob {
    QMutex mutex;
    // Tells the job's deliveries apart from those of a job the model let go of (they hold no reference: the
    // last one is let go of on a worker, with the documents).
    const quint64 serial;
    const QStringList pieces;
    const SafeMarkdownStyle style;
    const qreal width; // laid out (and painted) at this width when above 0
    const QColor textColor;
    const qreal ratio;
    MarkdownBlocksModel* model; // posted to only under the mutex and while not cancelled
    std::deque<int> urgent;     // shown by a view, latest first
    std::deque<int> repaint;    // converted, and shown again after the model dropped the picture
    int inOrder = 0;            // the next piece in reading order
    std::vector<bool> taken;      // being converted or converted
    std::vector<bool> converted;  // its document is there to paint
    std::vector<bool> paintWanted;
    std::vector<std::unique_ptr<QTextDocument>> documents; // only the running worker touches these
    bool running = false;
    bool cancelled = false;

    MarkdownRenderJob(QStringList p, SafeMarkdownStyle s, qreal w, QColor c, qreal r, MarkdownBlocksModel* m)
        : serial(nextSerial()), pieces(std::move(p)), style(std::move(s)), width(w), textColor(c), ratio(r), model(m),
          taken(size_t(pieces.size()), false), converted(size_t(pieces.size()), false),
          paintWanted(size_t(pieces.size()), false),
          documents(size_t(pieces.size())) {}

    static quint64 nextSerial() {
        static std::atomic<quint64> last{0};
        return ++last;
    }

    // Under the mutex: the next piece to convert, or -1.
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

    // Under the mutex: a view shows the row (and wants its picture when `paint`).
    void ask(int row, bool paint) {
        if (paint && !paintWanted[size_t(row)]) {
            paintWanted[size_t(row)] = true;
            if (converted[size_t(row)])
                repaint.push_back(row);
        }
        if (!taken[size_t(row)])
            urgent.push_front(row);
    }

    // Under the mutex.
    static void startIfIdle(const std::shared_ptr<MarkdownRenderJob>& job) {
        if (job->running || job->cancelled)
            return;
        job->running = true;
        runOnRenderPool([job] {
            yieldToTheWindow();
            run(job);
        });
    }

    QList<QImage> paint(QTextDocument& document) const {
        if (width <= 0)
            return {};
        return paintPicture(document, width, document.size().height(), ratio, textColor);
    }

    static void run(const std::shared_ptr<MarkdownRenderJob>& job) {
        for (;;) {
            int row = -1;
            bool convert = false;
            bool paint = false;
            {
                QMutexLocker lock(&job->mutex);
                if (!job->cancelled && !s_closing) {
                    while (!job->repaint.empty() && row < 0) {
                        const int asked = job->repaint.front();
                        job->repaint.pop_front();
                        if (job->paintWanted[size_t(asked)])
                            row = asked;
                    }
                    if (row < 0) {
                        row = job->next();
                        convert = row >= 0;
                    }
                }
                if (row < 0) {
                    job->running = false;
                    return;
                }
                if (convert)
                    job->taken[size_t(row)] = true;
                paint = job->paintWanted[size_t(row)];
                job->paintWanted[size_t(row)] = false;
            }
            MarkdownBlocksModel::Made made;
            made.row = row;
            std::unique_ptr<QTextDocument>& document = job->documents[size_t(row)];
            if (convert) {
                document = SafeMarkdown::toDocument(job->pieces.at(row), job->style);
                if (job->width > 0)
                    layOut(*document, job->width);
                made.height = job->width > 0 ? document->size().height() : 0;
                // The window's copy: the text without its layout, so that nothing of it starts timers or
                // lays out again on the window's thread.
                made.document.reset(document->clone());
            } else {
                made.height = document->size().height();
            }
            if (paint)
                made.picture = job->paint(*document);
            QMutexLocker lock(&job->mutex);
            if (job->cancelled) {
                job->running = false;
                return;
            }
            job->converted[size_t(row)] = true;
            // Shown while it was being converted without a picture: painted next.
            if (job->paintWanted[size_t(row)])
                job->repaint.push_front(row);
            MarkdownBlocksModel* model = job->model;
            if (made.document)
                made.document->moveToThread(model->thread());
            // Delivered on the model's thread; a model deleted before that drops the call with its events.
            QMetaObject::invokeMethod(
                model,
                [model, serial = job->serial, made = std::move(made)]() mutable {
                    model->accept(serial, std::move(made));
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
    m_start.setSingleShot(true);
    m_start.setInterval(0);
    connect(&m_start, &QTimer::timeout, this, &MarkdownBlocksModel::startJob);
}

MarkdownBlocksModel::~MarkdownBlocksModel() {
    if (m_split)
        m_split->cancel();
    m_apply.stop();
    m_start.stop();
    letGo(std::exchange(m_job, nullptr));
    letGoOfPieces();
}

void MarkdownBlocksModel::letGoOfPieces() {
    Leftovers leftovers;
    leftovers.documents.reserve(size_t(m_rendered.size() + qsizetype(m_arrived.size())));
    for (Rendered& rendered : m_rendered)
        leftovers.documents.push_back(std::move(rendered.document));
    for (Made& made : m_arrived)
        leftovers.documents.push_back(std::move(made.document));
    for (Picture& picture : m_pictures)
        leftovers.pictures.append(std::move(picture.tiles));
    m_rendered.clear();
    m_arrived.clear();
    m_pictures.clear();
    m_pictureBytes = 0;
    letGo(std::move(leftovers));
}

void MarkdownBlocksModel::letGo(std::shared_ptr<MarkdownRenderJob> job) {
    if (!job)
        return;
    job->cancel();
    Leftovers leftovers;
    leftovers.job = std::move(job);
    letGo(std::move(leftovers));
}

void MarkdownBlocksModel::letGo(Leftovers leftovers) {
    // A long text leaves hundreds of documents: freeing them holds a thread for a good part of a second, so
    // that is done on a worker. A document of this thread leaves it first (an object is deleted on its own
    // thread or on none).
    for (const auto& document : leftovers.documents) {
        if (document && document->thread() == QThread::currentThread())
            document->moveToThread(nullptr);
    }
    // With no pool (the application is quitting) they go here.
    auto shared = std::make_shared<Leftovers>(std::move(leftovers));
    runOnRenderPool([shared]() mutable { shared.reset(); }, false);
}

void MarkdownBlocksModel::setText(const QString& text, bool markdown) {
    if (text == m_source && markdown == m_markdown)
        return;
    m_source = text;
    m_markdown = markdown;
    m_hasText = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return !c.isSpace(); });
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
    letGoOfPieces();
    m_early.clear();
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
    // The documents of the old look stay until the new ones replace them; the job's own go with it.
    letGo(std::exchange(m_job, nullptr));
    if (!m_arrived.empty()) {
        Leftovers leftovers;
        for (Made& made : m_arrived)
            leftovers.documents.push_back(std::move(made.document));
        m_arrived.clear();
        letGo(std::move(leftovers));
    }
    ++m_generation;
    m_fresh = 0;
    if (m_split)
        return;
    if (!m_markdown || m_pieces.isEmpty()) {
        m_start.stop();
        Q_EMIT completed();
        return;
    }
    // The text, its style, the column's width and the colours change together as a page opens or the theme
    // changes: one conversion starts once they are all in.
    m_start.start();
}

void MarkdownBlocksModel::startJob() {
    if (m_job || m_split || !m_markdown || m_pieces.isEmpty())
        return;
    m_job = std::make_shared<MarkdownRenderJob>(m_pieces, m_style, m_layoutWidth, m_textColor, m_devicePixelRatio,
                                                this);
    QMutexLocker lock(&m_job->mutex);
    // The first row shown goes first.
    for (auto it = m_early.rbegin(); it != m_early.rend(); ++it)
        m_job->ask(it->first, it->second && m_layoutWidth > 0);
    m_early.clear();
    MarkdownRenderJob::startIfIdle(m_job);
}

void MarkdownBlocksModel::request(int row, bool paint) const {
    if (!m_job) {
        // Shown before the conversion started: these rows go first once it starts.
        if (m_start.isActive())
            m_early.emplace_back(row, paint);
        return;
    }
    QMutexLocker lock(&m_job->mutex);
    m_job->ask(row, paint && m_layoutWidth > 0);
    MarkdownRenderJob::startIfIdle(m_job);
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

QTextDocument* MarkdownBlocksModel::document(int row) const {
    if (row < 0 || row >= m_pieces.size() || !m_markdown)
        return nullptr;
    const auto it = m_rendered.constFind(row);
    if (it == m_rendered.constEnd() || it->generation != m_generation)
        request(row, false);
    return it == m_rendered.constEnd() ? nullptr : it->document.get();
}

qreal MarkdownBlocksModel::pieceHeight(int row) const {
    const auto it = m_rendered.constFind(row);
    return it == m_rendered.constEnd() ? 0 : it->height;
}

QList<QImage> MarkdownBlocksModel::picture(int row) const {
    if (row < 0 || row >= m_pieces.size() || !m_markdown)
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

void MarkdownBlocksModel::accept(quint64 serial, Made made) {
    if (!m_job || m_job->serial != serial) {
        Leftovers leftovers;
        leftovers.documents.push_back(std::move(made.document));
        letGo(std::move(leftovers));
        return;
    }
    m_arrived.push_back(std::move(made));
    if (!m_apply.isActive())
        m_apply.start();
}

void MarkdownBlocksModel::applyArrived() {
    QElapsedTimer spent;
    spent.start();
    size_t used = 0;
    while (used < m_arrived.size()) {
        Made& made = m_arrived[used++];
        if (made.document) {
            m_rendered.insert(made.row, {std::move(made.document), made.height, m_generation, ++m_revision});
            ++m_fresh;
        } else if (auto it = m_rendered.find(made.row); it != m_rendered.end()) {
            it->revision = ++m_revision;
        }
        if (!made.picture.isEmpty())
            keepPicture(made.row, std::move(made.picture));
        // A view that shows the row presents it now.
        Q_EMIT dataChanged(index(made.row), index(made.row), {PendingRole, RevisionRole});
        if (spent.elapsed() >= kApplyBudgetMs)
            break;
    }
    m_arrived.erase(m_arrived.begin(), m_arrived.begin() + qsizetype(used));
    if (!m_arrived.empty())
        m_apply.start();
    else if (isComplete())
        Q_EMIT completed();
}

void MarkdownBlocksModel::keepPicture(int row, QList<QImage> tiles) {
    qint64 bytes = 0;
    for (const QImage& tile : tiles)
        bytes += tile.sizeInBytes();
    if (auto old = m_pictures.constFind(row); old != m_pictures.constEnd()) {
        for (const QImage& tile : old->tiles)
            m_pictureBytes -= tile.sizeInBytes();
    }
    m_pictures.insert(row, {std::move(tiles), m_generation, ++m_useClock});
    m_pictureBytes += bytes;
    // The pictures shown longest ago go first; the one just made stays.
    while (m_pictureBytes > kPictureBudgetBytes && m_pictures.size() > 1) {
        auto oldest = m_pictures.end();
        for (auto it = m_pictures.begin(); it != m_pictures.end(); ++it) {
            if (it.key() != row && (oldest == m_pictures.end() || it->used < oldest->used))
                oldest = it;
        }
        for (const QImage& tile : oldest->tiles)
            m_pictureBytes -= tile.sizeInBytes();
        m_pictures.erase(oldest);
    }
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
        request(row, false);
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
        request(row, false);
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
        // Asking for the look of a row is what puts it first in the worker's queue, painted: a view shows it.
        const auto it = m_rendered.constFind(index.row());
        if (it == m_rendered.constEnd() || it->generation != m_generation)
            request(index.row(), true);
        return it == m_rendered.constEnd() ? 0 : it->revision;
    }
    case RichRole:
        return m_markdown;
    case PendingRole:
        return m_markdown && !m_rendered.contains(index.row());
    case LengthRole:
        return int(m_pieces.at(index.row()).size());
    case LinesRole:
        return int(m_pieces.at(index.row()).count(QLatin1Char('\n'))) + 1;
    default:
        return {};
    }
}

QHash<int, QByteArray> MarkdownBlocksModel::roleNames() const {
    return {{TextRole, "text"},
            {RichRole, "rich"},
            {PendingRole, "pending"},
            {LengthRole, "length"},
            {LinesRole, "lines"},
            {RevisionRole, "revision"}};
}

} // namespace qm
