#include "presentation/view_models/link_detail/markdown_piece_view.h"

#include "presentation/view_models/link_detail/markdown_blocks_model.h"

#include <QQuickWindow>
#include <QSGImageNode>

namespace qm {

MarkdownPieceView::MarkdownPieceView(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
    // Text to select once the editor takes the piece's place; the cursor says so without a pointer handler
    // of its own on every piece.
#if QT_CONFIG(cursor)
    setCursor(Qt::IBeamCursor);
#endif
}

void MarkdownPieceView::setBlocks(MarkdownBlocksModel* blocks) {
    if (m_blocks == blocks)
        return;
    m_blocks = blocks;
    dropPicture();
    Q_EMIT blocksChanged();
    if (m_blocks && window())
        m_blocks->setDevicePixelRatio(window()->effectiveDevicePixelRatio());
    refresh();
}

void MarkdownPieceView::setIndex(int index) {
    if (m_index == index)
        return;
    m_index = index;
    // A view used again for another piece shows nothing of the piece before.
    dropPicture();
    Q_EMIT indexChanged();
    refresh();
}

void MarkdownPieceView::dropPicture() {
    if (m_picture.isEmpty())
        return;
    m_picture.clear();
    m_changed = true;
    update();
}

void MarkdownPieceView::setRevision(int revision) {
    if (m_revision == revision)
        return;
    m_revision = revision;
    Q_EMIT revisionChanged();
    refresh();
}

QString MarkdownPieceView::plainText() const {
    return m_blocks ? m_blocks->plainText(m_index) : QString();
}

bool MarkdownPieceView::ready() const {
    return m_blocks && m_blocks->isReady(m_index);
}

void MarkdownPieceView::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    // The pictures are painted for the window's pixels.
    if ((change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged) && m_blocks && window())
        m_blocks->setDevicePixelRatio(window()->effectiveDevicePixelRatio());
}

void MarkdownPieceView::refresh() {
    const bool wasPainted = painted();
    QList<QImage> picture = m_blocks ? m_blocks->picture(m_index) : QList<QImage>();
    // Until the worker has painted the new look, the old one stays.
    if (!picture.isEmpty() && (m_picture.isEmpty() || picture.first().cacheKey() != m_picture.first().cacheKey())) {
        m_picture = std::move(picture);
        m_changed = true;
        update();
    } else if (!m_blocks || m_index < 0) {
        m_picture.clear();
        m_changed = true;
        update();
    }
    setImplicitHeight(m_blocks ? m_blocks->pieceHeight(m_index) : 0);
    Q_EMIT contentChanged();
    if (wasPainted != painted())
        Q_EMIT paintedChanged();
}

QSGNode* MarkdownPieceView::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    if (m_picture.isEmpty() || !window()) {
        delete old;
        m_changed = true;
        return nullptr;
    }
    if (old && !m_changed)
        return old;
    m_changed = false;
    // A node per strip, each showing its strip at the size it was painted for (an older look painted for
    // another width keeps its own size until the new one is there). A new picture gets a new node of its own:
    // the software renderer places strips swapped under a node it already shows at the window's origin. The
    // nodes of the old picture go with their textures.
    delete old;
    auto* root = new QSGNode;
    qreal y = 0;
    for (const QImage& tile : std::as_const(m_picture)) {
        QSGImageNode* node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setTexture(window()->createTextureFromImage(tile));
        const QSizeF size = tile.deviceIndependentSize();
        node->setRect(QRectF(QPointF(0, y), size));
        root->appendChildNode(node);
        y += size.height();
    }
    return root;
}

} // namespace qm
