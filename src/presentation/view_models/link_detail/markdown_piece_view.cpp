#include "presentation/view_models/link_detail/markdown_piece_view.h"

#include "presentation/view_models/link_detail/markdown_blocks_model.h"
#include "presentation/view_models/link_detail/markdown_piece_layout.h"

#include <QGuiApplication>
#include <QLineF>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRectangleNode>
#include <QStyleHints>

#include <limits>

namespace qm {

namespace {

// The piece views there are (all on the window's thread): a drag that starts on one piece goes on over the
// pieces of the same text that are shown.
QList<MarkdownPieceView*>& allViews() {
    static QList<MarkdownPieceView*> views;
    return views;
}

} // namespace

MarkdownPieceView::MarkdownPieceView(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
    setAcceptedMouseButtons(Qt::LeftButton);
    // The pointer shows a hand over a link at once; a watch of the item's own, for no handler per piece.
    setAcceptHoverEvents(true);
#if QT_CONFIG(cursor)
    setCursor(Qt::IBeamCursor);
#endif
    allViews().append(this);
}

MarkdownPieceView::~MarkdownPieceView() {
    allViews().removeOne(this);
}

void MarkdownPieceView::setBlocks(MarkdownBlocksModel* blocks) {
    if (m_blocks == blocks)
        return;
    QObject::disconnect(m_selectionWatch);
    m_blocks = blocks;
    dropPicture();
    if (m_blocks)
        m_selectionWatch = connect(m_blocks, &MarkdownBlocksModel::selectionChanged, this, &MarkdownPieceView::showSelection);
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

void MarkdownPieceView::setSelectionColor(const QColor& color) {
    if (m_selectionColor == color)
        return;
    m_selectionColor = color;
    m_marksChanged = true;
    update();
    Q_EMIT selectionColorChanged();
}

void MarkdownPieceView::dropPicture() {
    m_layout.reset();
    m_pressed = false;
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
    // Until the worker has painted the new look, the old one stays, with where its text lies.
    if (!picture.isEmpty() && (m_picture.isEmpty() || picture.first().cacheKey() != m_picture.first().cacheKey())) {
        m_picture = std::move(picture);
        m_layout = m_blocks->pictureLayout(m_index);
        m_changed = true;
        update();
    } else if (!m_blocks || m_index < 0) {
        m_picture.clear();
        m_layout.reset();
        m_changed = true;
        update();
    }
    setImplicitHeight(m_blocks ? m_blocks->pieceHeight(m_index) : 0);
    showSelection();
    Q_EMIT contentChanged();
    if (wasPainted != painted())
        Q_EMIT paintedChanged();
}

void MarkdownPieceView::showSelection() {
    QList<QRectF> marks;
    if (m_blocks && m_layout) {
        const auto [from, to] = m_blocks->selectionIn(m_index);
        marks = m_layout->selectionRects(from, std::min(to, m_layout->length()));
    }
    if (marks == m_marks)
        return;
    m_marks = std::move(marks);
    m_marksChanged = true;
    update();
}

QSGNode* MarkdownPieceView::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    if (m_picture.isEmpty() || !window()) {
        delete old;
        m_changed = true;
        return nullptr;
    }
    QSGNode* root = old;
    if (!root || m_changed || m_marksChanged) {
        // A node per strip, each showing its strip at the size it was painted for (an older look painted for
        // another width keeps its own size until the new one is there). A new picture or a new selection gets
        // a new tree of its own: the software renderer places nodes added or swapped under a node it already
        // shows at the window's origin. The nodes of the old tree go with their textures.
        delete old;
        root = new QSGNode;
        auto* marks = new QSGNode; // the selection, under the text
        for (const QRectF& area : std::as_const(m_marks)) {
            QSGRectangleNode* node = window()->createRectangleNode();
            node->setRect(area);
            node->setColor(m_selectionColor);
            marks->appendChildNode(node);
        }
        root->appendChildNode(marks);
        auto* strips = new QSGNode;
        qreal y = 0;
        for (const QImage& tile : std::as_const(m_picture)) {
            QSGImageNode* node = window()->createImageNode();
            node->setOwnsTexture(true);
            node->setTexture(window()->createTextureFromImage(tile));
            const QSizeF size = tile.deviceIndependentSize();
            node->setRect(QRectF(QPointF(0, y), size));
            strips->appendChildNode(node);
            y += size.height();
        }
        root->appendChildNode(strips);
        m_changed = false;
        m_marksChanged = false;
    }
    return root;
}

std::pair<const MarkdownPieceView*, int> MarkdownPieceView::textAt(QPointF scenePosition) const {
    const MarkdownPieceView* nearest = nullptr;
    qreal distance = std::numeric_limits<qreal>::max();
    for (const MarkdownPieceView* view : std::as_const(allViews())) {
        // Rows a list keeps aside for later are disabled.
        if (view->m_blocks.data() != m_blocks.data() || view->window() != window() || !view->isVisible() ||
            !view->isEnabled() || !view->m_layout || view->m_index < 0)
            continue;
        const qreal y = view->mapFromScene(scenePosition).y();
        const qreal off = y < 0 ? -y : y > view->height() ? y - view->height() : 0;
        if (off < distance) {
            distance = off;
            nearest = view;
        }
    }
    if (!nearest)
        return {nullptr, 0};
    return {nearest, nearest->m_layout->positionAt(nearest->mapFromScene(scenePosition))};
}

void MarkdownPieceView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_blocks || !m_layout) {
        event->ignore();
        return;
    }
    m_pressed = true;
    m_selecting = false;
    m_pressedAt = event->scenePosition();
    m_pressedLink = m_layout->linkAt(event->position());
    const int position = m_layout->positionAt(event->position());
    if (event->modifiers() & Qt::ShiftModifier) {
        m_selecting = true;
        m_blocks->extendSelection(m_index, position);
    } else {
        m_blocks->startSelection(m_index, position);
    }
    // A mouse drags a selection here rather than the page (a finger still moves the page).
    if (event->pointingDevice() && event->pointingDevice()->type() == QInputDevice::DeviceType::Mouse)
        setKeepMouseGrab(true);
    event->accept();
}

void MarkdownPieceView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressed || !m_blocks) {
        event->ignore();
        return;
    }
    if (!m_selecting &&
        QLineF(event->scenePosition(), m_pressedAt).length() < QGuiApplication::styleHints()->startDragDistance())
        return;
    m_selecting = true;
    if (const auto [view, position] = textAt(event->scenePosition()); view)
        m_blocks->extendSelection(view->m_index, position);
}

void MarkdownPieceView::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_pressed) {
        event->ignore();
        return;
    }
    const bool click = !m_selecting;
    const QString link = std::exchange(m_pressedLink, QString());
    m_pressed = false;
    m_selecting = false;
    setKeepMouseGrab(false);
    // A click on a link (pressed and let go on it, without a drag) opens it.
    if (click && !link.isEmpty() && m_layout && m_layout->linkAt(event->position()) == link)
        Q_EMIT linkActivated(link);
}

void MarkdownPieceView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_blocks || !m_layout) {
        event->ignore();
        return;
    }
    m_blocks->selectWord(m_index, m_layout->positionAt(event->position()));
    // The release that follows selected; it opens nothing.
    m_selecting = true;
}

void MarkdownPieceView::mouseUngrabEvent() {
    m_pressed = false;
    m_selecting = false;
    m_pressedLink.clear();
    setKeepMouseGrab(false);
}

void MarkdownPieceView::hoverEnterEvent(QHoverEvent* event) {
    showPointer(event->position());
}

void MarkdownPieceView::hoverMoveEvent(QHoverEvent* event) {
    showPointer(event->position());
}

void MarkdownPieceView::showPointer(QPointF position) {
#if QT_CONFIG(cursor)
    const bool overLink = m_layout && !m_layout->linkAt(position).isEmpty();
    setCursor(overLink ? Qt::PointingHandCursor : Qt::IBeamCursor);
#else
    Q_UNUSED(position);
#endif
}

} // namespace qm
