#include "presentation/view_models/link_detail/markdown_blocks_model.h"

namespace qm {

namespace {

// Plain text is cut at paragraph breaks too, so a long plain text is laid out piece by piece as well.
QStringList plainPieces(const QString& text) {
    QStringList pieces;
    QString current;
    for (const QString& paragraph : text.split(QStringLiteral("\n\n"))) {
        if (!current.isEmpty())
            current += QStringLiteral("\n\n");
        current += paragraph;
        if (current.size() >= 3000) {
            pieces.append(current);
            current.clear();
        }
    }
    if (!current.trimmed().isEmpty())
        pieces.append(current);
    return pieces;
}

} // namespace

MarkdownBlocksModel::MarkdownBlocksModel(QObject* parent) : QAbstractListModel(parent) {}

void MarkdownBlocksModel::setText(const QString& text, bool markdown) {
    if (text == m_source && markdown == m_markdown)
        return;
    const int before = count();
    beginResetModel();
    m_source = text;
    m_markdown = markdown;
    m_pieces = markdown ? SafeMarkdown::splitBlocks(text) : plainPieces(text);
    m_rendered.clear();
    endResetModel();
    if (before != count())
        Q_EMIT countChanged();
}

void MarkdownBlocksModel::setStyle(const SafeMarkdownStyle& style) {
    m_style = style;
    m_rendered.clear();
    if (m_markdown && !m_pieces.isEmpty())
        Q_EMIT dataChanged(index(0), index(count() - 1), {TextRole});
}

QString MarkdownBlocksModel::pieceText(int row) const {
    if (row < 0 || row >= m_pieces.size())
        return {};
    if (!m_markdown)
        return m_pieces.at(row);
    auto it = m_rendered.constFind(row);
    if (it == m_rendered.constEnd())
        it = m_rendered.insert(row, SafeMarkdown::toHtml(m_pieces.at(row), m_style));
    return *it;
}

int MarkdownBlocksModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_pieces.size());
}

QVariant MarkdownBlocksModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_pieces.size())
        return {};
    switch (role) {
    case TextRole:
        return pieceText(index.row());
    case RichRole:
        return m_markdown;
    default:
        return {};
    }
}

QHash<int, QByteArray> MarkdownBlocksModel::roleNames() const {
    return {{TextRole, "text"}, {RichRole, "rich"}};
}

} // namespace qm
