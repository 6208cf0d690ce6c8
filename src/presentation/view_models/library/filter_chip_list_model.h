#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace qm {

// One chip of a filter row.
struct FilterChip {
    QString key; // what a tap reports back; "" for an "all" chip
    QString label;
    QString icon;           // a glyph name of the icon font, or empty
    bool selected = false;
    qreal fontSize = 0;     // 0: the chip's own size
    friend bool operator==(const FilterChip&, const FilterChip&) = default;
};

// The chips of one filter row. A new list with the same keys in the same order changes only the rows that
// differ (a tap that moves the selection redraws two chips); any other list resets the model.
class FilterChipListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The chips belong to their screen's view model")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role { KeyRole = Qt::UserRole + 1, LabelRole, IconRole, SelectedRole, FontSizeRole };
    Q_ENUM(Role)

    explicit FilterChipListModel(QObject* parent = nullptr);

    void setChips(QList<FilterChip> chips);
    const QList<FilterChip>& chips() const { return m_chips; }
    // The keys of the chips, and of the selected ones, in order (for tests and logs).
    QStringList keys() const;
    QStringList selectedKeys() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<FilterChip> m_chips;
};

} // namespace qm
