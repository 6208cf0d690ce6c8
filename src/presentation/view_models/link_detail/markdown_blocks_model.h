#pragma once

#include "presentation/helpers/markdown_splitter.h"
#include "presentation/helpers/safe_markdown.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <utility>
#include <vector>

namespace qm {

class MarkdownRenderJob;
class MarkdownSplitJob;
struct MarkdownRenderResult;

// A long text as pieces that a list lays out one by one. Markdown pieces are rendered on worker threads (the
// ones a view shows first, then the rest in reading order) and handed to the view when ready, a few per turn
// of the event loop, so that neither the rendering nor a flood of finished pieces holds up a frame; plain
// pieces are shown as they are. Each piece is bounded in size, lines and table cells whatever the shape of
// the text. Given the width the view lays pieces out at, a worker lays each piece out (its height and text
// come back as plain values) and paints the pieces a view shows into pictures (`picture`), so that the
// window's thread only shows a ready picture: painting a piece with tables costs tens of milliseconds, and a
// text editor builds and walks a node per block and table cell in every frame. Every document a worker makes
// stays on its thread and is gone when the piece is rendered. Pictures take memory by the pixel: only the
// ones shown last are kept, up to a bound, and a dropped one is rendered again when it is shown again. The
// view's text editor, which takes a piece's place for selecting and links, is filled on the window's thread
// (`present`).
class MarkdownBlocksModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Text pieces belong to their view model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        TextRole = Qt::UserRole + 1, // a plain piece's text (a Markdown piece comes through `present`)
        RichRole,                    // true for a Markdown piece
        PendingRole,                 // true until the piece's height and text are known
        LengthRole,                  // the piece's length in characters (for a placeholder's height)
        RevisionRole,                // changes whenever a new look of the piece is ready to be presented
        LinesRole,                   // the lines of the piece's source (for a placeholder's height)
    };

    explicit MarkdownBlocksModel(QObject* parent = nullptr);
    ~MarkdownBlocksModel() override;

    // Replaces the text; nothing changes when text and format are the ones shown. A long text is cut into
    // pieces on a worker thread: until they arrive the model has no rows and is not complete.
    void setText(const QString& text, bool markdown);
    // Whether the text holds anything but blanks (known at once, before a long text is cut).
    bool hasText() const { return m_hasText; }
    // Renders the pieces again in the new style; the pieces shown keep their old look until then.
    void setStyle(const SafeMarkdownStyle& style);
    const SafeMarkdownStyle& style() const { return m_style; }
    int count() const { return int(m_pieces.size()); }
    bool isMarkdown() const { return m_markdown; }
    // Replaces the content of a text editor's document (a TextEdit's `textDocument`) with the piece, made on
    // this thread in the current style and laid out as its picture, but drawing nothing of its own: the editor
    // goes over the picture to select and follow links. False while the piece is not ready.
    Q_INVOKABLE bool present(QObject* textDocument, int index) const;
    // The width the view lays pieces out at (0: none known; pieces are then neither laid out nor painted).
    // A change renders the pieces again; the pieces shown keep their old look until then.
    Q_INVOKABLE void setLayoutWidth(qreal width);
    qreal layoutWidth() const { return m_layoutWidth; }
    // The colour of text that has none of its own in the pictures (the theme's body text).
    Q_INVOKABLE void setTextColor(const QColor& color);
    QColor textColor() const { return m_textColor; }
    // Device pixels per pixel of the pictures (the window's).
    Q_INVOKABLE void setDevicePixelRatio(qreal ratio);
    // Whether a Markdown piece's height and text are known (in its latest look); asking puts it first.
    bool isReady(int index) const;
    // The text of a ready Markdown piece without its formatting (what a screen reader reads).
    QString plainText(int index) const;
    // The height of a ready Markdown piece laid out at the width it was made for (0 while it is being made).
    qreal pieceHeight(int index) const;
    // The picture of a ready Markdown piece (the latest look there is) as strips from the top, or none while
    // a worker paints it; asking puts it first in the worker's queue.
    QList<QImage> picture(int index) const;
    // Bytes the kept pictures take (bounded; the ones shown longest ago are dropped first).
    qint64 pictureBytes() const { return m_pictureBytes; }
    // Pictures painted again in the current look after they were dropped.
    int repaintedPictures() const { return m_repainted; }
    // Every Markdown piece is laid out in the current look and handed over.
    bool isComplete() const;
    // The rich text (HTML) of a ready piece in the current style, made on the calling thread; empty while
    // the piece is not ready (for tests).
    QString shownText(int index) const;
    // The piece converted at once on the calling thread (for tests and the benchmark).
    QString pieceText(int index) const;
    // The source text of one piece.
    QString sourcePiece(int index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();
    // Every piece is shown in the current look.
    void completed();

private:
    struct Rendered {
        qreal height = 0;
        QString plainText;
        int generation = 0;
        int revision = 0;
    };
    struct Picture {
        QList<QImage> tiles;
        int generation = 0;
        quint64 used = 0; // when it was last asked for
    };
    void showPieces(QList<MarkdownPiece> pieces);
    void restart();
    void startJob();
    void request(int row, bool paint) const;
    void accept(quint64 serial, MarkdownRenderResult result);
    void applyArrived();
    void keepPicture(int row, QList<QImage> tiles);

    QString m_source;
    bool m_markdown = false;
    bool m_hasText = false;
    std::shared_ptr<MarkdownSplitJob> m_split; // a long text being cut into pieces
    QList<MarkdownPiece> m_pieces;
    QList<int> m_lineCounts; // the lines of each piece's source
    SafeMarkdownStyle m_style;
    int m_generation = 0;
    int m_fresh = 0; // pieces rendered in the current generation
    int m_revision = 0;
    QHash<int, Rendered> m_rendered;
    mutable QHash<int, Picture> m_pictures;
    mutable quint64 m_useClock = 0;
    qint64 m_pictureBytes = 0;
    QSet<int> m_painted; // rows painted in the current generation
    int m_repainted = 0;
    std::shared_ptr<MarkdownRenderJob> m_job;
    quint64 m_jobSerial = 0;
    std::vector<MarkdownRenderResult> m_arrived;
    qreal m_layoutWidth = 0;
    QColor m_textColor{Qt::black};
    qreal m_devicePixelRatio = 1;
    QTimer m_apply;
    QTimer m_start; // starts the rendering once the changes of one turn are in
    mutable std::vector<std::pair<int, bool>> m_early; // rows shown before it started (painted when true)
};

} // namespace qm
