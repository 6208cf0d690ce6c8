#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace qm {

// The rows of the program's own file dialog: the folders of one folder first, then the files its name
// patterns let through, each group in the order of the person's language (numbers by value, case ignored).
// Hidden entries are left out. Each row has its name, whether it is a folder, and a detail line (a file's
// size and the date it was changed) in the person's language.
class FileChooserEntries : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read it from a FileChooser")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role { NameRole = Qt::UserRole + 1, FolderRole, DetailRole };

    struct Entry {
        QString name;
        bool folder = false;
        qint64 size = 0;
        QDateTime modified;
    };

    explicit FileChooserEntries(QObject* parent = nullptr);

    // Lists `folder`, keeping the files that match one of `patterns` ("*.json"; none keeps every file);
    // false when the folder cannot be read, and the list is then empty.
    bool load(const QString& folder, const QStringList& patterns);
    // The row's entry, or null outside the list.
    const Entry* at(int row) const;
    // The row of the entry with this name, or -1.
    Q_INVOKABLE int rowOf(const QString& name) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QString detailOf(const Entry& entry) const;

    QList<Entry> m_entries;
};

} // namespace qm
