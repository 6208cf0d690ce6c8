#pragma once

#include "presentation/state/current_user_reader.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include <memory>

namespace qm {

class SyncConflictEntity;
class SyncRepository;
template <typename T> class Watch;

// The server's unresolved sync conflicts for the conflicts screen: fetched on first read, fetched again
// when invalidated or when the user changes; empty for the guest or nobody. A fetch failure is the error
// state of the list.
class SyncConflictsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The sync conflicts belong to the application state")
    Q_PROPERTY(bool loading READ loading NOTIFY conflictsChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY conflictsChanged)
    // Maps with id, entityType, entityId, localVersion and remoteVersion.
    Q_PROPERTY(QVariantList items READ items NOTIFY conflictsChanged)
public:
    using ConflictList = QList<SyncConflictEntity>;

    SyncConflictsState(SyncRepository& repository, CurrentUserReader currentUser, QObject* parent = nullptr);
    ~SyncConflictsState() override;

    // The fetch for the current user; a fresh one (without a value until it ends) after every invalidation.
    std::shared_ptr<Watch<ConflictList>> conflicts();

    bool loading() const;
    QString errorText() const;
    QVariantList items() const;

public Q_SLOTS:
    // Drops the list; it is fetched again (at once when it had been read).
    void invalidate();
    // Reads the current user again; a different user gets a fresh list.
    void userChanged();

Q_SIGNALS:
    void conflictsChanged();

private:
    void build();

    SyncRepository& m_repository;
    CurrentUserReader m_currentUser;
    std::optional<QString> m_userId;
    std::shared_ptr<Watch<ConflictList>> m_watch;
    QMetaObject::Connection m_connection;
};

} // namespace qm
