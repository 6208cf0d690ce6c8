/*
 * Holds one row of filter chips and serves it to QML by role name. The owner hands over a complete
 * list through setChips, which compares it with the held copy and announces the smallest change
 * the views need; data, keys and selectedKeys then read that copy. Nothing here changes a
 * selection: a new selected flag arrives only with the next list.
 */
#include "presentation/view_models/library/filter_chip_list_model.h"

namespace qm {

FilterChipListModel::FilterChipListModel(QObject* parent) : QAbstractListModel(parent) {}

void FilterChipListModel::setChips(QList<FilterChip> chips) {
    // The sizes are compared first because this form of std::equal reads m_chips for as long as
    // chips lasts and would run past the end of a shorter one.
    const bool sameKeys = chips.size() == m_chips.size() &&
                          std::equal(chips.begin(), chips.end(), m_chips.begin(),
                                     [](const FilterChip& a, const FilterChip& b) { return a.key == b.key; });
    if (!sameKeys) {
        // Taken before the move, so that replacing five chips by five others resets the model
        // without a countChanged.
        const int before = m_chips.size();
        beginResetModel();
        m_chips = std::move(chips);
        endResetModel();
        if (before != m_chips.size())
            Q_EMIT countChanged();
        return;
    }
    // Equal keys imply equal lengths here, so the same row is valid in both lists.
    for (int row = 0; row < chips.size(); ++row) {
        if (chips[row] == m_chips[row])
            continue;
        m_chips[row] = chips[row];
        Q_EMIT dataChanged(index(row), index(row));
    }
}

QStringList FilterChipListModel::keys() const {
    QStringList keys;
    for (const FilterChip& chip : m_chips)
        keys << chip.key;
    return keys;
}

QStringList FilterChipListModel::selectedKeys() const {
    QStringList keys;
    for (const FilterChip& chip : m_chips)
        if (chip.selected)
            keys << chip.key;
    return keys;
}

int FilterChipListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a chip, and a chip has no children.
    return parent.isValid() ? 0 : int(m_chips.size());
}

QVariant FilterChipListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= m_chips.size())
        return {};
    const FilterChip& chip = m_chips[index.row()];
    switch (role) {
    case KeyRole:
        return chip.key;
    case Qt::DisplayRole:
    case LabelRole:
        return chip.label;
    case IconRole:
        return chip.icon;
    case SelectedRole:
        return chip.selected;
    case FontSizeRole:
        return chip.fontSize;
    default:
        return {};
    }
}

QHash<int, QByteArray> FilterChipListModel::roleNames() const {
    return {{KeyRole, "key"},
            {LabelRole, "label"},
            {IconRole, "iconName"},
            {SelectedRole, "selected"},
            {FontSizeRole, "fontSize"}};
}

} // namespace qm
