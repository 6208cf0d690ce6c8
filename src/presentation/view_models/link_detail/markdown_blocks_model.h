#pragma once

#include "presentation/helpers/markdown_splitter.h"
#include "presentation/helpers/safe_markdown.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <compare>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qm {

class MarkdownCopyJob;
class MarkdownPieceLayout;
class MarkdownRenderJob;
class MarkdownSplitJob;
struct MarkdownCopy;
struct MarkdownRenderResult;

// A long text as pieces that a list lays out one by one. Markdown pieces are rendered on worker threads (the
// ones a view shows first, then the rest in reading order) and handed to the view when ready, a few per turn
// of the event loop, so that neither the rendering nor a flood of finished pieces holds up a frame. Plain text
// is cut into pieces at its paragraphs and each is written as the Markdown that shows it as it stands, so it
// reads, selects and copies as Markdown does. Each piece is bounded in size, lines and table cells whatever the shape of
// the text. Given the width the view lays pieces out at, a worker lays each piece out (its height and text
// come back as plain values) and paints the pieces a view shows into pictures (`picture`), so that the
// window's thread only shows a ready picture: painting a piece with tables costs tens of milliseconds, and a
// text editor builds and walks a node per block and table cell in every frame. Every document a worker makes
// stays on its thread and is gone when the piece is rendered. Pictures take memory by the pixel: only the
// ones shown last are kept, up to a bound, and a dropped one is rendered again when it is shown again. With
// each picture comes where its text lies (`pictureLayout`), for the links under the pointer and for the
// selection.
// The text reads as one: one selection runs over its pieces, from a position in one piece's text to a
// position in another's, each piece showing its share of it, and a copy takes the selected text of every
// piece it spans.
class MarkdownBlocksModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Text pieces belong to their view model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
public:
    enum Role {
        PendingRole = Qt::UserRole + 1, // true until the piece's height and text are known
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
    // Where the text of the picture `picture` gives lies (none while there is no picture).
    std::shared_ptr<const MarkdownPieceLayout> pictureLayout(int index) const;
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

    // A selection position past the end of a piece's text: its end.
    static constexpr int kPieceEnd = std::numeric_limits<int>::max();
    // A press at a position of a piece: the selection starts there, empty.
    Q_INVOKABLE void startSelection(int index, int position);
    // The selection runs from where it started to a position of a piece (or starts there).
    Q_INVOKABLE void extendSelection(int index, int position);
    // The word at a position of a ready piece is selected.
    Q_INVOKABLE void selectWord(int index, int position);
    // The whole text is selected; false when it has no Markdown to select.
    Q_INVOKABLE bool selectAll();
    // Whether there was a selection to clear.
    Q_INVOKABLE bool clearSelection();
    bool hasSelection() const;
    // The share of a piece in the selection: its characters from `first` to `second` (at most kPieceEnd), or
    // an empty range.
    std::pair<int, int> selectionIn(int index) const;
    // Puts the selected text on the clipboard, as plain text and as rich text, as shown. A selection over
    // many pieces is made on a worker: the clipboard has it once `copied` is emitted. While the pieces are laid
    // out again (after a change of width) the copy waits for the ones the selection spans.
    Q_INVOKABLE void copySelection();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();
    // Every piece is shown in the current look.
    void completed();
    // The selection or its place changed.
    void selectionChanged();
    // A selection was started in this text (a press on one of its pieces).
    void selectionStarted();
    // A copy reached the clipboard.
    void copied();

private:
    struct Rendered {
        qreal height = 0;
        QString plainText;
        int ownFrom = 0; // characters before the piece's own text (handed over from the piece before)
        MarkdownPiece piece; // as rendered, with the lines handed on between pieces (a copy makes its text so)
        int generation = 0;
        int revision = 0;
    };
    struct Picture {
        QList<QImage> tiles;
        std::shared_ptr<const MarkdownPieceLayout> layout;
        int generation = 0;
        quint64 used = 0; // when it was last asked for
    };
    void showPieces(QList<MarkdownPiece> pieces);
    void restart();
    void startJob();
    void request(int row, bool paint) const;
    void accept(quint64 serial, MarkdownRenderResult result);
    void applyArrived();
    void keepPicture(int row, QList<QImage> tiles, std::shared_ptr<const MarkdownPieceLayout> layout);
    struct TextPoint {
        int row = -1;
        int position = 0;
        friend auto operator<=>(const TextPoint&, const TextPoint&) = default;
    };
    // The selection is kept in the pieces' own text, which stays as it is whatever the width: a paragraph that
    // runs on over a cut hands a line to the next piece, longer or shorter as the width changes. A point of
    // the source is the piece and a position from the start of its own text (negative: in the line of the
    // piece before that it begins with, or kPieceEnd); a point shown is the piece and a position of its plain
    // text as shown now.
    TextPoint sourceOf(int row, int position) const;
    TextPoint shownOf(TextPoint source) const;
    void setSelection(TextPoint anchor, TextPoint cursor);
    // The share of a row in the text between two points shown.
    static std::pair<int, int> spanIn(int row, TextPoint first, TextPoint last);
    // Rows that the text between two points of the source touches (with the neighbours a point may be shown
    // in) and whose layout is of an earlier look; `ask` puts them first.
    bool layingOutBetween(TextPoint anchor, TextPoint cursor, bool ask) const;
    void copyBetween(TextPoint anchor, TextPoint cursor);
    void deliverCopy(MarkdownCopy copy);

    QString m_source;
    bool m_sourceIsMarkdown = false;
    bool m_hasText = false;
    std::shared_ptr<MarkdownSplitJob> m_split; // a long text being cut into pieces
    quint64 m_splitSerial = 0;                  // of the latest cutting; an earlier one's pieces are dropped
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
    TextPoint m_anchor; // where the selection started (a point of the source)
    TextPoint m_cursor; // where it ends now (a point of the source)
    std::shared_ptr<MarkdownCopyJob> m_copy;
    quint64 m_copySerial = 0;
    // A copy asked for while rows it spans were being laid out again: the selection then (points of the source).
    std::optional<std::pair<TextPoint, TextPoint>> m_copyWaiting;
};

} // namespace qm
