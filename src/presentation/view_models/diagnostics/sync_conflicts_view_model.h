#pragma once

#include "domain/entities/sync_conflict_entity.h"
#include "presentation/base/view_model.h"

#include <QAbstractListModel>
#include <QSet>

namespace qm {

class ConflictActions;
class SyncConflictsState;

// The unresolved conflicts as the conflicts screen lists them, in the server's order.
// Roles: "conflictId", "entityLabel", "localTitle", "remoteTitle" and "busy" (its resolution is under way).
class SyncConflictListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The conflicts are listed by their screen's view model")
public:
    enum Role { ConflictIdRole = Qt::UserRole + 1, EntityLabelRole, LocalTitleRole, RemoteTitleRole, BusyRole };

    explicit SyncConflictListModel(const QSet<QString>& busy, QObject* parent = nullptr);

    void setConflicts(QList<SyncConflictEntity> conflicts);
    void busyChanged(const QString& conflictId);
    const QList<SyncConflictEntity>& conflicts() const { return m_conflicts; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The version's "title", else its "name", else the entity id.
    static QString versionTitle(const QVariantMap& version, const QString& entityId);
    // The chip of an entity type: link, category and tag by name, any other type as it stands.
    static QString entityLabel(const QString& entityType);

private:
    const QSet<QString>& m_busy;
    QList<SyncConflictEntity> m_conflicts;
};

// The sync conflicts screen: loading, the load failure, the empty state or the list; each conflict is settled
// by keeping the version on this device ("local_wins") or the server's ("remote_wins"). Each tile is busy on
// its own while its resolution runs; a failure is a snack bar and the tile gets its buttons back.
class SyncConflictsViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the router for the conflicts screen")
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY stateChanged)
    Q_PROPERTY(qm::SyncConflictListModel* conflicts READ conflicts CONSTANT)
public:
    SyncConflictsViewModel(SyncConflictsState& state, ConflictActions& actions, Prompter& prompter,
                           PlatformActions& platform, QObject* parent = nullptr);

    bool loading() const;
    // "Failed to load conflicts: <error>", empty while it did not fail.
    QString errorText() const;
    bool empty() const;
    SyncConflictListModel* conflicts() { return &m_rows; }

    Q_INVOKABLE void keepLocal(const QString& conflictId);
    Q_INVOKABLE void keepRemote(const QString& conflictId);

Q_SIGNALS:
    void stateChanged();

private:
    void refresh();
    void resolve(const QString& conflictId, const QString& resolution);
    QCoro::Task<void> runResolve(QString conflictId, QString resolution);

    SyncConflictsState& m_state;
    ConflictActions& m_actions;
    QSet<QString> m_busy;
    SyncConflictListModel m_rows;
};

} // namespace qm
