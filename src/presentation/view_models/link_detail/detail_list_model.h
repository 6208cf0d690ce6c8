#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace qm {

class MarkdownBlocksModel;

// The rows of the detail page's list under its header: the pieces of the summary, one row for the sections
// between summary and content (actions, notices, tags and the rest), then the pieces of the content. A long
// summary is shown through the same windowed list, with its pictures in the same bounds, as a long content.
// A row names its part, the pieces it comes from and its place among them, and carries their roles.
class DetailListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The rows belong to the detail page's view model")
public:
    enum Part { Summary, Sections, Content };
    Q_ENUM(Part)
    enum Role {
        PartRole = Qt::UserRole + 100,
        BlocksRole, // the pieces model of a piece's row (null for the sections)
        PieceRole,  // the piece's place in it (-1 for the sections)
    };

    DetailListModel(MarkdownBlocksModel* summary, MarkdownBlocksModel* content, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void follow(MarkdownBlocksModel* pieces, int& rows, bool summary);
    int sectionsRow() const { return m_summaryRows; }

    QPointer<MarkdownBlocksModel> m_summary;
    QPointer<MarkdownBlocksModel> m_content;
    // The rows of each part as this model last announced them.
    int m_summaryRows = 0;
    int m_contentRows = 0;
};

} // namespace qm
