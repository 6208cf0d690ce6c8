#pragma once

#include <QImage>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace qm {

class MarkdownBlocksModel;

// One ready Markdown piece shown as the picture the worker painted of it. A text editor builds a scene node
// for every block and every table cell border of its text and walks them all in every frame, and painting
// a piece with tables on the window's thread costs a frame or more; here the window only shows a ready
// picture (a node per strip of it). The text cannot be selected here: a view swaps in an editor where the
// reader means to select or follow a link.
class MarkdownPieceView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MarkdownBlocksModel* blocks READ blocks WRITE setBlocks NOTIFY blocksChanged)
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

    MarkdownBlocksModel* blocks() const { return m_blocks; }
    void setBlocks(MarkdownBlocksModel* blocks);
    int index() const { return m_index; }
    void setIndex(int index);
    int revision() const { return m_revision; }
    void setRevision(int revision);
    QString plainText() const;
    bool ready() const;
    bool painted() const { return !m_picture.isEmpty(); }
    // The picture shown, as strips from the top (for tests).
    QList<QImage> picture() const { return m_picture; }

Q_SIGNALS:
    void blocksChanged();
    void indexChanged();
    void revisionChanged();
    void contentChanged();
    void paintedChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

private:
    void refresh();
    void dropPicture();

    QPointer<MarkdownBlocksModel> m_blocks;
    int m_index = -1;
    int m_revision = 0;
    QList<QImage> m_picture;
    bool m_changed = true; // the picture is new to the scene graph
};

} // namespace qm
