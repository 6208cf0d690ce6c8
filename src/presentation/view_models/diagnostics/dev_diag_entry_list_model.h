#pragma once

#include "core/diagnostics/dev_diag_entry.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QtQml/qqmlregistration.h>

namespace qm {

// The rows of the diagnostics log viewer: the filtered entries, newest first. A new list that only adds
// entries at the top and drops old ones at the bottom (the log growing past its cap) is applied as row
// insertions and removals, so the view keeps its place; any other change resets the rows.
//
// Roles: "entryId", "heading" (local time, category and tag joined by " · "), "message", "detail" (empty
// when none), "isError" and "selected".
class DevDiagEntryListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The log viewer's rows are made by its view model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { EntryIdRole = Qt::UserRole + 1, HeadingRole, MessageRole, DetailRole, IsErrorRole, SelectedRole };

    explicit DevDiagEntryListModel(QObject* parent = nullptr);

    int count() const { return static_cast<int>(m_entries.size()); }
    const QList<DevDiagEntry>& entries() const { return m_entries; }
    // How many times the rows were reset (the viewer's batching is measured by it).
    int resetCount() const { return m_resets; }

    void setEntries(QList<DevDiagEntry> entries);
    void setSelection(const QSet<qint64>* selection);
    // The row of one entry changed its selection.
    void selectionChanged(qint64 id);
    // Every heading and every error's sentence is written again (the language changed).
    void relabel();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // "HH:mm:ss · <category label> · <tag>" in local time.
    static QString heading(const DevDiagEntry& entry);
    static QString categoryLabel(DevDiagCategory category);

Q_SIGNALS:
    void countChanged();

private:
    bool applyAsEdges(const QList<DevDiagEntry>& next);

    QList<DevDiagEntry> m_entries;
    const QSet<qint64>* m_selection = nullptr;
    int m_resets = 0;
};

} // namespace qm
