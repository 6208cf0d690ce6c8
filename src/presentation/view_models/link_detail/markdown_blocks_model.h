#pragma once

#include "presentation/helpers/safe_markdown.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QTextDocument>
#include <QHash>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <utility>
#include <vector>

namespace qm {

struct MarkdownRenderJob;
struct MarkdownSplitJob;

// A long text as pieces that a list lays out one by one. Markdown pieces are converted to safe rich text on a
// worker thread (the ones a view asks for first, then the rest in reading order) and handed to the view
// when ready, a few per turn of the event loop, so that neither the conversion nor a flood of finished
// pieces holds up a frame; plain pieces are shown as they are. A finished piece is a ready document that
// the view's text editor copies in (`present`): parsing it again as rich text would cost the window's
// thread more than laying it out. Each piece is bounded in size, lines and table cells whatever the shape
// of the text. Given the width the view lays pieces out at, the worker lays each document out too, so that a
// view can paint a ready piece (`MarkdownPieceView`) without laying it out or building a node per block and
// table cell, which is what makes a long text in a text editor slow to scroll.
class MarkdownBlocksModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Text pieces belong to their view model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        TextRole = Qt::UserRole + 1, // a plain piece's text (a Markdown piece comes through `present`)
        RichRole,                    // true for a Markdown piece
        PendingRole,                 // true while the piece's rich text is being made
        LengthRole,                  // the piece's length in characters (for a placeholder's height)
        RevisionRole,                // changes whenever a new look of the piece is ready to be presented
    };

    explicit MarkdownBlocksModel(QObject* parent = nullptr);
    ~MarkdownBlocksModel() override;

    // Replaces the text; nothing changes when text and format are the ones shown. A long text is cut into
    // pieces on a worker thread: until they arrive the model has no rows and is not complete.
    void setText(const QString& text, bool markdown);
    // Whether the text holds anything but blanks (known at once, before a long text is cut).
    bool hasText() const { return m_hasText; }
    // Converts the pieces again in the new style; the pieces shown keep their old look until then.
    void setStyle(const SafeMarkdownStyle& style);
    const SafeMarkdownStyle& style() const { return m_style; }
    int count() const { return int(m_pieces.size()); }
    bool isMarkdown() const { return m_markdown; }
    // The piece as handed to the view, as rich text (HTML) in the current style, or empty while it is being
    // made.
    QString shownText(int index) const;
    // Replaces the content of a text editor's document (a TextEdit's `textDocument`) with the piece as it is
    // ready now; false while it is being made.
    Q_INVOKABLE bool present(QObject* textDocument, int index) const;
    // The width the view lays pieces out at (0: none known, pieces are laid out where they are shown).
    // A change converts the pieces again; the pieces shown keep their old look until then.
    Q_INVOKABLE void setLayoutWidth(qreal width);
    qreal layoutWidth() const { return m_layoutWidth; }
    // The ready document of a Markdown piece (the latest look), or null while it is being made. Only the
    // model's thread may touch it.
    QTextDocument* document(int index) const;
    // Every Markdown piece is converted in the current style and handed over.
    bool isComplete() const;
    // The piece converted at once on the calling thread (for tests and the benchmark).
    QString pieceText(int index) const;
    // The source text of one piece.
    QString sourcePiece(int index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();
    // Every piece is shown in the current style.
    void completed();

private:
    struct Rendered {
        std::shared_ptr<QTextDocument> document;
        int generation = 0;
    };
    void showPieces(QStringList pieces);
    void restart();
    void request(int row) const;
    void accept(const MarkdownRenderJob* job, int row, std::shared_ptr<QTextDocument> document);
    void applyArrived();

    QString m_source;
    bool m_markdown = false;
    bool m_hasText = false;
    std::shared_ptr<MarkdownSplitJob> m_split; // a long text being cut into pieces
    QStringList m_pieces;
    SafeMarkdownStyle m_style;
    int m_generation = 0;
    int m_fresh = 0; // pieces rendered in the current generation
    QHash<int, Rendered> m_rendered;
    std::shared_ptr<MarkdownRenderJob> m_job;
    std::vector<std::pair<int, std::shared_ptr<QTextDocument>>> m_arrived;
    qreal m_layoutWidth = 0;
    QTimer m_apply;

    friend struct MarkdownRenderJob;
    friend struct MarkdownSplitJob;
};

} // namespace qm
