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
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qm {

namespace {

// The piece views there are (all on the window's thread): a drag that starts on one piece goes on over the
// pieces of the same text that are shown.
QList<MarkdownPieceView*>& allViews() {
    static QList<MarkdownPieceView*> views;
    return views;
}

// How much of the selection's colour covers the selected text.
constexpr qreal kSelectionOpacity = 0.3;
// A pointer held this far inside the scrolling view's top or bottom edge, or past it, scrolls the view (a
// window filling the screen has no room past its edge).
constexpr qreal kScrollEdge = 8;
// How often a held drag scrolls, and the most it moves the view each time.
constexpr int kScrollIntervalMs = 16;
constexpr qreal kMostScrollStep = 60;

// The areas of a selection, line by line, each reaching down to the line under it, as a text view fills the
// space between the lines it selects.
QList<QRectF> filledLines(QList<QRectF> areas) {
    for (qsizetype i = 0; i + 1 < areas.size(); ++i) {
        for (qsizetype j = i + 1; j < areas.size(); ++j) {
            if (areas[j].top() <= areas[i].top())
                continue; // more of the same line
            const qreal gap = areas[j].top() - areas[i].bottom();
            if (gap > 0 && gap < areas[i].height())
                areas[i].setBottom(areas[j].top());
            break;
        }
    }
    return areas;
}

// The view an item scrolls in, or null.
QQuickItem* scrollingAncestor(QQuickItem* item) {
    for (QQuickItem* up = item ? item->parentItem() : nullptr; up; up = up->parentItem()) {
        if (up->inherits("QQuickFlickable"))
            return up;
    }
    return nullptr;
}

} // namespace

// A press of the mouse that selects, from the press until the button is let go. It watches the window's
// mouse events rather than the piece's: the piece pressed on may scroll out of view and be used again for
// another piece, or go, while the drag goes on. While the pointer is held at or past the scrolling view's top
// or bottom edge, the view scrolls, faster the farther out the pointer is, and the selection follows to the
// text at the edge; at a piece whose picture is not there yet the view waits for it.
class MarkdownPieceView::Drag : public QObject {
public:
    Drag(QQuickWindow* window, MarkdownBlocksModel* blocks, QQuickItem* scrolling, QPointF pressedAt, bool selecting)
        : QObject(window), m_window(window), m_blocks(blocks), m_scrolling(scrolling), m_pressedAt(pressedAt),
          m_at(pressedAt), m_selecting(selecting) {
        m_scroll.setInterval(kScrollIntervalMs);
        m_scroll.callOnTimeout(this, &Drag::scroll);
        window->installEventFilter(this);
    }

    bool selecting() const { return m_selecting; }
    void setSelecting() { m_selecting = true; }
    // Done: the button was let go, or another press began.
    void end() {
        m_scroll.stop();
        if (m_window)
            m_window->removeEventFilter(this);
        deleteLater();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::MouseMove: {
            auto* move = static_cast<QMouseEvent*>(event);
            if (!(move->buttons() & Qt::LeftButton)) {
                end(); // let go where the window did not see it
                return false;
            }
            m_at = move->scenePosition();
            if (!m_selecting &&
                QLineF(m_at, m_pressedAt).length() < QGuiApplication::styleHints()->startDragDistance())
                return true;
            m_selecting = true;
            follow();
            if (scrollStep() != 0) {
                if (!m_scroll.isActive())
                    m_scroll.start();
            } else {
                m_scroll.stop();
            }
            // The drag is this one's: neither the piece under the pointer nor the view scrolls by it.
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                end(); // the piece pressed on still sees the release, to tell a click from a drag
            return false;
        case QEvent::FocusOut:
            end();
            return false;
        default:
            return false;
        }
    }

private:
    // The scene's area the scrolling view shows.
    QRectF shownArea() const {
        if (!m_scrolling)
            return {};
        return m_scrolling->mapRectToScene(QRectF(0, 0, m_scrolling->width(), m_scrolling->height()));
    }
    // How far to scroll now: up when negative.
    qreal scrollStep() const {
        const QRectF shown = shownArea();
        if (shown.isEmpty() || !m_selecting)
            return 0;
        qreal out = 0;
        if (m_at.y() < shown.top() + kScrollEdge)
            out = m_at.y() - (shown.top() + kScrollEdge);
        else if (m_at.y() > shown.bottom() - kScrollEdge)
            out = m_at.y() - (shown.bottom() - kScrollEdge);
        if (out == 0)
            return 0;
        const qreal step = std::min(kMostScrollStep, 2 + std::abs(out) / 3);
        return out < 0 ? -step : step;
    }
    // The selection runs to the text under the pointer, or, with the pointer out of the view, to the text
    // shown at its edge (not the text kept beyond it for later).
    void follow() {
        if (!m_blocks || !m_window)
            return;
        QPointF at = m_at;
        if (const QRectF shown = shownArea(); !shown.isEmpty())
            at.setY(std::clamp(at.y(), shown.top(), shown.bottom() - 1));
        if (const auto [view, position] = textAt(m_blocks, m_window, at); view)
            m_blocks->extendSelection(view->m_index, position);
    }
    // Whether the pieces of the text in the view are all laid out: one coming into view waits for its picture
    // (painted on a worker, late on a busy machine), and until then the text at the edge is not known.
    bool shownTextLaidOut() const {
        const QRectF shown = shownArea();
        for (const MarkdownPieceView* view : std::as_const(allViews())) {
            if (view->m_layout || view->m_blocks.data() != m_blocks || view->window() != m_window ||
                !view->isVisible() || !view->isEnabled() || view->m_index < 0)
                continue;
            const QRectF area = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
            if (area.bottom() > shown.top() && area.top() < shown.bottom())
                return false;
        }
        return true;
    }
    void scroll() {
        const qreal step = scrollStep();
        if (step == 0 || !m_scrolling || !m_blocks) {
            m_scroll.stop();
            return;
        }
        // The page goes on only over text it shows: scrolled on past a piece still waiting for its picture,
        // the selection would stay with the text before it and trail behind the page. It goes on once the
        // piece is there.
        if (!shownTextLaidOut()) {
            follow();
            return;
        }
        const qreal top = m_scrolling->property("originY").toReal();
        const qreal end = std::max(top, top + m_scrolling->property("contentHeight").toReal() - m_scrolling->height());
        const qreal y = m_scrolling->property("contentY").toReal();
        const qreal next = std::clamp(y + step, top, end);
        if (next != y)
            m_scrolling->setProperty("contentY", next);
        follow();
    }

    QPointer<QQuickWindow> m_window;
    QPointer<MarkdownBlocksModel> m_blocks;
    QPointer<QQuickItem> m_scrolling;
    QPointF m_pressedAt; // in the scene
    QPointF m_at;        // where the pointer is now
    bool m_selecting = false;
    QTimer m_scroll;
};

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
        // The selection is a veil over the text: every colour of the text (links, code, quotes) shows through
        // it, and it shows over the backgrounds the picture has of its own (code, tables).
        QColor veil = m_selectionColor;
        veil.setAlphaF(veil.alphaF() * kSelectionOpacity);
        auto* marks = new QSGNode;
        for (const QRectF& area : filledLines(m_marks)) {
            QSGRectangleNode* node = window()->createRectangleNode();
            node->setRect(area);
            node->setColor(veil);
            marks->appendChildNode(node);
        }
        root->appendChildNode(marks);
        m_changed = false;
        m_marksChanged = false;
    }
    return root;
}

std::pair<const MarkdownPieceView*, int> MarkdownPieceView::textAt(const MarkdownBlocksModel* blocks,
                                                                   const QQuickWindow* window,
                                                                   QPointF scenePosition) {
    const MarkdownPieceView* nearest = nullptr;
    qreal distance = std::numeric_limits<qreal>::max();
    for (const MarkdownPieceView* view : std::as_const(allViews())) {
        // Rows a list keeps aside for later are disabled.
        if (!blocks || view->m_blocks.data() != blocks || view->window() != window || !view->isVisible() ||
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
    if (m_drag)
        m_drag->end();
    if (event->pointingDevice() && event->pointingDevice()->type() == QInputDevice::DeviceType::Mouse) {
        setKeepMouseGrab(true);
        if (window())
            m_drag = new Drag(window(), m_blocks, scrollingAncestor(this), m_pressedAt, m_selecting);
    }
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
    if (const auto [view, position] = textAt(m_blocks, window(), event->scenePosition()); view)
        m_blocks->extendSelection(view->m_index, position);
}

void MarkdownPieceView::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_pressed) {
        event->ignore();
        return;
    }
    const bool click = !m_selecting && !(m_drag && m_drag->selecting());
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
    if (m_drag)
        m_drag->setSelecting();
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
