#include "presentation/view_models/link_detail/markdown_piece_view.h"

#include "presentation/view_models/link_detail/markdown_blocks_model.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QTextDocument>

#include <cmath>

namespace qm {

namespace {

// Pieces that became ready together are painted over several frames: a frame paints pieces until this many
// milliseconds have gone, the others wait for the next one.
constexpr qint64 kPaintBudgetMs = 8;

// Painting time spent in the frame being made (a gap between paintings starts a new frame).
struct PaintBudget {
    QElapsedTimer sinceLast;
    qint64 spent = 0;

    bool exhausted() {
        if (!sinceLast.isValid() || sinceLast.elapsed() > kPaintBudgetMs)
            spent = 0;
        return spent >= kPaintBudgetMs;
    }
    void add(qint64 ms) {
        spent += ms;
        sinceLast.restart();
    }
};

PaintBudget& paintBudget() {
    static thread_local PaintBudget budget;
    return budget;
}

} // namespace

MarkdownPieceView::MarkdownPieceView(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
}

void MarkdownPieceView::setBlocks(MarkdownBlocksModel* blocks) {
    if (m_blocks == blocks)
        return;
    m_blocks = blocks;
    Q_EMIT blocksChanged();
    refresh();
}

void MarkdownPieceView::setIndex(int index) {
    if (m_index == index)
        return;
    m_index = index;
    Q_EMIT indexChanged();
    refresh();
}

void MarkdownPieceView::setRevision(int revision) {
    if (m_revision == revision)
        return;
    m_revision = revision;
    Q_EMIT revisionChanged();
    refresh();
}

void MarkdownPieceView::setColor(const QColor& color) {
    if (m_color == color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
    m_dirty = true;
    update();
}

QString MarkdownPieceView::plainText() const {
    QTextDocument* doc = m_blocks ? m_blocks->document(m_index) : nullptr;
    return doc ? doc->toPlainText() : QString();
}

bool MarkdownPieceView::ready() const {
    return m_blocks && m_blocks->document(m_index);
}

void MarkdownPieceView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (!qFuzzyCompare(newGeometry.width(), oldGeometry.width()))
        refresh();
    else if (!qFuzzyCompare(newGeometry.height(), oldGeometry.height()))
        m_dirty = true;
}

void MarkdownPieceView::refresh() {
    QTextDocument* doc = m_blocks ? m_blocks->document(m_index) : nullptr;
    if (doc && width() > 0 && !qFuzzyCompare(doc->textWidth(), width())) {
        // Laid out for another width (the view's width changed and the worker has not caught up yet).
        doc->setTextWidth(width());
    }
    setImplicitHeight(doc ? doc->size().height() : 0);
    Q_EMIT contentChanged();
    m_dirty = true;
    update();
}

QSGNode* MarkdownPieceView::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<QSGImageNode*>(old);
    QTextDocument* doc = m_blocks ? m_blocks->document(m_index) : nullptr;
    if (!doc || width() <= 0 || height() <= 0 || !window()) {
        delete node;
        m_dirty = true;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        m_dirty = true;
    }
    if (m_dirty && paintBudget().exhausted()) {
        // Painted in a later frame; the old picture stays until then.
        QMetaObject::invokeMethod(this, [self = QPointer<MarkdownPieceView>(this)] {
            if (self)
                self->update();
        }, Qt::QueuedConnection);
        if (!node->texture()) {
            delete node;
            return nullptr;
        }
    } else if (m_dirty) {
        QElapsedTimer painting;
        painting.start();
        // Painted once into a picture of its own (a shared one would be copied before each painting).
        m_dirty = false;
        if (!qFuzzyCompare(doc->textWidth(), width()))
            doc->setTextWidth(width());
        const qreal ratio = window()->effectiveDevicePixelRatio();
        QImage image(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, m_color);
        context.clip = QRectF(0, 0, width(), height());
        doc->documentLayout()->draw(&painter, context);
        painter.end();
        node->setTexture(window()->createTextureFromImage(image));
        paintBudget().add(painting.elapsed());
    }
    node->setRect(QRectF(0, 0, width(), height()));
    return node;
}

} // namespace qm
