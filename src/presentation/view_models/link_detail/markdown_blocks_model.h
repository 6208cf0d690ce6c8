#pragma once

#include "presentation/helpers/safe_markdown.h"

#include <QAbstractListModel>
#include <QHash>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace qm {

// A long text as pieces that a list lays out one by one, so only the visible pieces are rendered. Markdown
// pieces are rendered to safe rich text when first shown (and kept); plain pieces are shown as they are.
class MarkdownBlocksModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Text pieces belong to their view model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        TextRole = Qt::UserRole + 1, // the piece: rich text (Markdown) or plain text
        RichRole,                    // true when TextRole is rich text
    };

    explicit MarkdownBlocksModel(QObject* parent = nullptr);

    // Replaces the text; nothing changes when text and format are the ones shown.
    void setText(const QString& text, bool markdown);
    void setStyle(const SafeMarkdownStyle& style);
    int count() const { return int(m_pieces.size()); }
    bool isMarkdown() const { return m_markdown; }
    // The rendered piece (for tests and the benchmark).
    QString pieceText(int index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QString m_source;
    bool m_markdown = false;
    QStringList m_pieces;
    SafeMarkdownStyle m_style;
    mutable QHash<int, QString> m_rendered;
};

} // namespace qm
