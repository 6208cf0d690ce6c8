#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <utility>

namespace qm {

class MarkdownBlocksModel;
class MarkdownPieceLayout;

// One ready Markdown piece shown as the picture the worker painted of it. A text editor builds a scene node
// for every block and every table cell border of its text and walks them all in every frame, and painting
// a piece with tables on the window's thread costs a frame or more; here the window only shows a ready
// picture (a node per strip of it). Where its text lies comes with the picture (`MarkdownPieceLayout`): the
// pointer turns to a hand over a link and a click opens it, a press and a drag select, over the pieces of
// the same text that are shown, and each piece shows its share of the text's selection over its text. A
// mouse drag held past the top or bottom edge of the view the pieces scroll in scrolls it, and the selection
// follows into the pieces that come into view.
class MarkdownPieceView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MarkdownBlocksModel* blocks READ blocks WRITE setBlocks NOTIFY blocksChanged)
    // The colour of the selection, laid over the selected text translucent so the text keeps its own colours.
    Q_PROPERTY(QColor selectionColor READ selectionColor WRITE setSelectionColor NOTIFY selectionColorChanged)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged)
    // Changes whenever a new look of the piece is ready (the model's revision role).
    Q_PROPERTY(int revision READ revision WRITE setRevision NOTIFY revisionChanged)
    // The piece's text without its formatting (what a screen reader reads).
    Q_PROPERTY(QString plainText READ plainText NOTIFY contentChanged)
    // Whether the piece's document is there to be shown.
    Q_PROPERTY(bool ready READ ready NOTIFY contentChanged)
    // Whether its picture is shown.
    Q_PROPERTY(bool painted READ painted NOTIFY paintedChanged)
public:
    explicit MarkdownPieceView(QQuickItem* parent = nullptr);
    ~MarkdownPieceView() override;

    MarkdownBlocksModel* blocks() const { return m_blocks; }
    void setBlocks(MarkdownBlocksModel* blocks);
    int index() const { return m_index; }
    void setIndex(int index);
    int revision() const { return m_revision; }
    void setRevision(int revision);
    QString plainText() const;
    bool ready() const;
    bool painted() const { return !m_picture.isEmpty(); }
    QColor selectionColor() const { return m_selectionColor; }
    void setSelectionColor(const QColor& color);
    // The picture shown, as strips from the top (for tests).
    QList<QImage> picture() const { return m_picture; }
    // The areas of the selection shown (for tests).
    QList<QRectF> selectionAreas() const { return m_marks; }

Q_SIGNALS:
    void blocksChanged();
    void indexChanged();
    void revisionChanged();
    void contentChanged();
    void paintedChanged();
    void selectionColorChanged();
    // A click on a link of the piece (its address as written).
    void linkActivated(const QString& link);

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;

private:
    class Drag;
    void refresh();
    void dropPicture();
    void showSelection();
    void showPointer(QPointF position);
    // The piece of a text shown in a window nearest to a point of its scene, and the position there.
    static std::pair<const MarkdownPieceView*, int> textAt(const MarkdownBlocksModel* blocks,
                                                           const QQuickWindow* window, QPointF scenePosition);

    QPointer<MarkdownBlocksModel> m_blocks;
    QMetaObject::Connection m_selectionWatch;
    int m_index = -1;
    int m_revision = 0;
    QList<QImage> m_picture;
    std::shared_ptr<const MarkdownPieceLayout> m_layout; // of the picture
    bool m_changed = true; // the picture is new to the scene graph
    QColor m_selectionColor{0x25, 0x63, 0xEB};
    QList<QRectF> m_marks;     // the areas of the selection shown
    bool m_marksChanged = false;
    // A press of the button, until it is let go.
    bool m_pressed = false;
    bool m_selecting = false; // moved past a click, or a double click: it selects
    QPointF m_pressedAt;      // in the scene
    QString m_pressedLink;
    QPointer<Drag> m_drag; // a mouse's drag, which outlives the piece it started on
};

} // namespace qm
