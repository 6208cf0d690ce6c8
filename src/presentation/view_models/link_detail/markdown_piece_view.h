#pragma once

#include <QColor>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace qm {

class MarkdownBlocksModel;

// One ready Markdown piece painted as a picture of its document. A text editor builds a scene node for every
// block and every table cell border of its text and walks them all in every frame; a piece painted once is a
// single node, and its document arrives laid out from the worker. The text cannot be selected here: a view
// swaps in an editor where the reader means to select or follow a link.
class MarkdownPieceView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MarkdownBlocksModel* blocks READ blocks WRITE setBlocks NOTIFY blocksChanged)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged)
    // Changes whenever a new look of the piece is ready (the model's revision role).
    Q_PROPERTY(int revision READ revision WRITE setRevision NOTIFY revisionChanged)
    // The colour of text that has none of its own.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // The piece's text without its formatting (what a screen reader reads).
    Q_PROPERTY(QString plainText READ plainText NOTIFY contentChanged)
    // Whether the piece's document is there to be painted.
    Q_PROPERTY(bool ready READ ready NOTIFY contentChanged)
public:
    explicit MarkdownPieceView(QQuickItem* parent = nullptr);

    MarkdownBlocksModel* blocks() const { return m_blocks; }
    void setBlocks(MarkdownBlocksModel* blocks);
    int index() const { return m_index; }
    void setIndex(int index);
    int revision() const { return m_revision; }
    void setRevision(int revision);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    QString plainText() const;
    bool ready() const;


Q_SIGNALS:
    void blocksChanged();
    void indexChanged();
    void revisionChanged();
    void colorChanged();
    void contentChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

private:
    void refresh();

    QPointer<MarkdownBlocksModel> m_blocks;
    int m_index = -1;
    int m_revision = 0;
    QColor m_color{Qt::black};
    bool m_dirty = true; // the picture is to be painted again
};

} // namespace qm
