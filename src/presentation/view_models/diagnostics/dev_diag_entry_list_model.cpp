/*
 * Keeps the rows of the log viewer and answers the view's role queries, building headings and
 * error details at the moment they are read, so a language change needs only a repaint signal. A
 * new list goes through setEntries(), which first tries to express it as removals at the bottom
 * and insertions at the top, then checks whether it is the same list, and resets the model as a
 * last resort. Entry ids alone decide whether two rows are the same. Selection is read live from a
 * set owned elsewhere, so its owner must report each change through selectionChanged().
 */
#include "presentation/view_models/diagnostics/dev_diag_entry_list_model.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "presentation/helpers/user_error_text.h"

namespace qm {

DevDiagEntryListModel::DevDiagEntryListModel(QObject* parent) : QAbstractListModel(parent) {}

QString DevDiagEntryListModel::categoryLabel(DevDiagCategory category) {
    const AppLocalizations& texts = L10n::instance().current();
    switch (category) {
    case DevDiagCategory::Timer:
        return texts.devDiagFilterTimer();
    case DevDiagCategory::Communication:
        return texts.devDiagFilterCommunication();
    case DevDiagCategory::Sync:
        return texts.devDiagFilterSync();
    case DevDiagCategory::Share:
        return texts.devDiagFilterShare();
    case DevDiagCategory::BackendError:
        return texts.devDiagFilterBackend();
    case DevDiagCategory::AppError:
        return texts.devDiagFilterApp();
    }
    return {};
}

QString DevDiagEntryListModel::heading(const DevDiagEntry& entry) {
    return entry.at.toLocalTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" \u00b7 ") +
           categoryLabel(entry.category) + QStringLiteral(" \u00b7 ") + entry.tag;
}

// Returns false without touching the rows when the lists do not fit this shape. With old ids 5, 4,
// 3 and new ids 6, 5, 4, the first old id is found at position 1, so added is 1 and kept is 2: row
// 2 is removed, then row 0 is inserted.
bool DevDiagEntryListModel::applyAsEdges(const QList<DevDiagEntry>& next) {
    // The old rows must reappear as one run in the new list: new entries above it, dropped ones below.
    if (m_entries.isEmpty() || next.isEmpty())
        return false;
    const qint64 firstOld = m_entries.first().id;
    qsizetype added = 0;
    while (added < next.size() && next[added].id != firstOld)
        ++added;
    if (added == next.size())
        return false;
    const qsizetype kept = next.size() - added;
    if (kept > m_entries.size())
        return false;
    for (qsizetype i = 0; i < kept; ++i) {
        if (m_entries[i].id != next[added + i].id)
            return false;
    }
    // Removing first leaves exactly the kept run, so the insertion that follows brings the row
    // count to the size of the new list, as the begin and end calls announce.
    if (kept < m_entries.size()) {
        beginRemoveRows({}, static_cast<int>(kept), static_cast<int>(m_entries.size() - 1));
        m_entries.resize(kept);
        endRemoveRows();
    }
    if (added > 0) {
        beginInsertRows({}, 0, static_cast<int>(added - 1));
        m_entries = next;
        endInsertRows();
    } else {
        m_entries = next;
    }
    return true;
}

void DevDiagEntryListModel::setEntries(QList<DevDiagEntry> entries) {
    const int before = count();
    if (!applyAsEdges(entries)) {
        // Two empty lists also end up here, because applyAsEdges() refuses empty input; they
        // compare as the same and cause no reset.
        bool same = entries.size() == m_entries.size();
        for (qsizetype i = 0; same && i < entries.size(); ++i)
            same = entries[i].id == m_entries[i].id;
        if (same)
            return;
        beginResetModel();
        m_entries = std::move(entries);
        endResetModel();
        ++m_resets;
    }
    // One entry added and one dropped leave the count as it was, so no signal is sent.
    if (count() != before)
        Q_EMIT countChanged();
}

// The set is borrowed, not copied: it must outlive its use here or be replaced with nullptr.
void DevDiagEntryListModel::setSelection(const QSet<qint64>* selection) {
    m_selection = selection;
}

// An id that the current filter hides has no row, and the call then does nothing.
void DevDiagEntryListModel::selectionChanged(qint64 id) {
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].id == id) {
            const QModelIndex at = index(static_cast<int>(i));
            Q_EMIT dataChanged(at, at, {SelectedRole});
            return;
        }
    }
}

void DevDiagEntryListModel::relabel() {
    // An empty model has no last row, so the range would be made of invalid indexes.
    if (!m_entries.isEmpty())
        Q_EMIT dataChanged(index(0), index(count() - 1), {HeadingRole, DetailRole, SelectedRole});
}

int DevDiagEntryListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : count();
}

QVariant DevDiagEntryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count())
        return {};
    const DevDiagEntry& entry = m_entries[index.row()];
    switch (role) {
    case EntryIdRole:
        return entry.id;
    case HeadingRole:
        return heading(entry);
    case MessageRole:
        return entry.message;
    case DetailRole:
        return entry.isError ? errorTextWithoutTypeName(entry.detail.value_or(QString()))
                             : entry.detail.value_or(QString());
    case IsErrorRole:
        return entry.isError;
    case SelectedRole:
        return m_selection && m_selection->contains(entry.id);
    default:
        return {};
    }
}

QHash<int, QByteArray> DevDiagEntryListModel::roleNames() const {
    return {{EntryIdRole, "entryId"}, {HeadingRole, "heading"}, {MessageRole, "message"},
            {DetailRole, "detail"},   {IsErrorRole, "isError"}, {SelectedRole, "selected"}};
}

} // namespace qm
