/*
 * Reads one folder from disk into rows for a list view and words each row's detail line on
 * request. A load replaces the whole list inside one model reset, so a view never sees it half
 * filled; the other methods only read what the last load stored. The sort order and the wording
 * follow the language of the L10n singleton, which is looked up anew at each use.
 */
#include "presentation/base/file_chooser_entries.h"

#include "l10n/l10n.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace qm {

namespace {

QLocale personsLocale() {
    return QLocale(L10n::instance().localeName());
}

} // namespace

FileChooserEntries::FileChooserEntries(QObject* parent) : QAbstractListModel(parent) {
    // The detail line is in the person's language: it follows a change of language while the list is shown.
    connect(&L10n::instance(), &L10n::catalogChanged, this, [this] {
        // An empty list has no first or last row to name, so nothing is sent. Only the detail role
        // is refreshed: the rows keep the order of the language they were loaded in until the next
        // load.
        if (!m_entries.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_entries.size()) - 1), {DetailRole});
    });
}

bool FileChooserEntries::load(const QString& folder, const QStringList& patterns) {
    const int before = int(m_entries.size());
    beginResetModel();
    m_entries.clear();
    const QDir dir(folder);
    const bool readable = dir.exists() && dir.isReadable();
    if (readable) {
        const QFileInfoList folders =
            dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable, QDir::NoSort);
        // The patterns apply to files alone, so folders stay listed whatever the filter and the
        // person can walk through them.
        const QFileInfoList files = dir.entryInfoList(patterns, QDir::Files, QDir::NoSort);
        QCollator collator(personsLocale());
        // Digits compare as numbers: "file2" comes before "file10".
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        const auto byName = [&collator](const Entry& a, const Entry& b) {
            const int order = collator.compare(a.name, b.name);
            // Names the collator holds equal, such as "A.txt" and "a.txt", are told apart by a
            // plain comparison, which keeps their order the same from load to load.
            return order != 0 ? order < 0 : a.name < b.name;
        };
        QList<Entry> folderRows;
        for (const QFileInfo& info : folders)
            folderRows.append({info.fileName(), true, 0, info.lastModified()});
        QList<Entry> fileRows;
        for (const QFileInfo& info : files)
            fileRows.append({info.fileName(), false, info.size(), info.lastModified()});
        std::sort(folderRows.begin(), folderRows.end(), byName);
        std::sort(fileRows.begin(), fileRows.end(), byName);
        m_entries = folderRows + fileRows;
    }
    endResetModel();
    // Sent after the reset has ended, so a handler that reads the count gets the new one.
    if (before != int(m_entries.size()))
        Q_EMIT countChanged();
    return readable;
}

const FileChooserEntries::Entry* FileChooserEntries::at(int row) const {
    return row >= 0 && row < m_entries.size() ? &m_entries[row] : nullptr;
}

int FileChooserEntries::rowOf(const QString& name) const {
    for (int row = 0; row < m_entries.size(); ++row) {
        if (m_entries[row].name == name)
            return row;
    }
    return -1;
}

int FileChooserEntries::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant FileChooserEntries::data(const QModelIndex& index, int role) const {
    const Entry* entry = at(index.row());
    // The list is flat: an index with a parent has no data, just as rowCount gives such a parent
    // no rows.
    if (!entry || index.parent().isValid())
        return {};
    switch (role) {
    case NameRole:
        return entry->name;
    case FolderRole:
        return entry->folder;
    case DetailRole:
        return detailOf(*entry);
    default:
        return {};
    }
}

QHash<int, QByteArray> FileChooserEntries::roleNames() const {
    return {{NameRole, "name"}, {FolderRole, "folder"}, {DetailRole, "detail"}};
}

QString FileChooserEntries::detailOf(const Entry& entry) const {
    const QLocale locale = personsLocale();
    const QString changed =
        entry.modified.isValid() ? locale.toString(entry.modified.toLocalTime(), QLocale::ShortFormat) : QString();
    if (entry.folder)
        return changed;
    const QString size = locale.formattedDataSize(entry.size, 1, QLocale::DataSizeTraditionalFormat);
    return changed.isEmpty() ? size : size + QStringLiteral(" · ") + changed;
}

} // namespace qm
