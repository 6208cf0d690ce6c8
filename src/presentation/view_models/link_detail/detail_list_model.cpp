/*
 * Joins two models of text pieces into one flat list with a single sections row between them.
 * follow listens to each model and turns its resets into row removals and insertions, while data
 * maps a row back to its model and piece. The two row counters change only between the matching
 * begin and end calls, so rowCount agrees with what the views were told.
 */
#include "presentation/view_models/link_detail/detail_list_model.h"

#include "presentation/view_models/link_detail/markdown_blocks_model.h"

namespace qm {

DetailListModel::DetailListModel(MarkdownBlocksModel* summary, MarkdownBlocksModel* content, QObject* parent)
    : QAbstractListModel(parent), m_summary(summary), m_content(content) {
    follow(summary, m_summaryRows, true);
    follow(content, m_contentRows, false);
}

// The counter is taken by reference because the connected lambdas go on updating it; it must be
// one of this object's members.
void DetailListModel::follow(MarkdownBlocksModel* pieces, int& rows, bool summary) {
    rows = pieces->rowCount();
    // A part whose pieces are replaced loses its rows and gets the new ones: the rows of the other parts stay
    // (a reset of the whole list would put a scrolled view back at its top).
    const auto first = [this, summary] { return summary ? 0 : sectionsRow() + 1; };
    connect(pieces, &QAbstractItemModel::modelAboutToBeReset, this, [this, &rows, first] {
        if (rows == 0)
            return;
        beginRemoveRows({}, first(), first() + rows - 1);
        rows = 0;
        endRemoveRows();
    });
    connect(pieces, &QAbstractItemModel::modelReset, this, [this, pieces, &rows, first] {
        const int now = pieces->rowCount();
        if (now == 0)
            return;
        beginInsertRows({}, first(), first() + now - 1);
        rows = now;
        endInsertRows();
    });
    connect(pieces, &QAbstractItemModel::dataChanged, this,
            [this, &rows, first](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                // Changes to rows not yet announced, such as those between the two reset signals,
                // are dropped.
                if (from.row() >= rows || to.row() >= rows)
                    return;
                Q_EMIT dataChanged(index(first() + from.row()), index(first() + to.row()), roles);
            });
}

int DetailListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_summaryRows + 1 + m_contentRows;
}

QVariant DetailListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row();
    const Part part = row < m_summaryRows ? Summary : row == sectionsRow() ? Sections : Content;
    MarkdownBlocksModel* pieces = part == Summary ? m_summary.data() : part == Content ? m_content.data() : nullptr;
    // With 3 summary and 5 content rows, row 3 is the sections row and row 6 is content piece 6 -
    // 3 - 1 = 2.
    const int piece = part == Summary ? row : part == Content ? row - sectionsRow() - 1 : -1;
    switch (role) {
    case PartRole:
        return int(part);
    case BlocksRole:
        return QVariant::fromValue(pieces);
    case PieceRole:
        return piece;
    default:
        break;
    }
    // If the pieces model is already gone its pointer is null, and the row gets the empty values
    // below.
    if (pieces)
        return pieces->data(pieces->index(piece), role);
    // The sections row answers the pieces' roles with empty values.
    switch (role) {
    case MarkdownBlocksModel::PendingRole:
        return false;
    case MarkdownBlocksModel::LengthRole:
    case MarkdownBlocksModel::RevisionRole:
    case MarkdownBlocksModel::LinesRole:
        return 0;
    default:
        return {};
    }
}

QHash<int, QByteArray> DetailListModel::roleNames() const {
    // The content's names serve the summary's rows too. The pieces' own roles must not reach
    // Qt::UserRole + 100, or the inserts below would replace their names.
    QHash<int, QByteArray> names = m_content ? m_content->roleNames() : QHash<int, QByteArray>();
    names.insert(PartRole, "part");
    names.insert(BlocksRole, "blocks");
    names.insert(PieceRole, "piece");
    return names;
}

} // namespace qm
