#pragma once

#include "presentation/state/current_user_reader.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace qm {

class SyncRepository;
class SyncStatusEntity;
template <typename T> class Watch;

// The live sync status for the screens and the link-health scheduler: the engine's status for a signed-in
// user, a single idle status (never syncing) for the guest or nobody. Rebuilt when the user changes.
class SyncStatusState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The sync status belongs to the application state")
    Q_PROPERTY(bool syncing READ syncing NOTIFY statusChanged)
    Q_PROPERTY(QString currentPhase READ currentPhase NOTIFY statusChanged)
    Q_PROPERTY(double progress READ progress NOTIFY statusChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY statusChanged)
    Q_PROPERTY(QDateTime lastSyncAt READ lastSyncAt NOTIFY statusChanged)
public:
    SyncStatusState(SyncRepository& repository, CurrentUserReader currentUser, QObject* parent = nullptr);
    ~SyncStatusState() override;

    // The stream for the current user; replaced (watchReplaced) when the user changes.
    std::shared_ptr<Watch<SyncStatusEntity>> watch();

    bool syncing() const;
    QString currentPhase() const;
    double progress() const;
    QString errorMessage() const;
    // The workspaces ("workspace:<id>") that the last run could not sync although the run itself ended.
    QStringList failedPhases() const;
    QDateTime lastSyncAt() const;

public Q_SLOTS:
    // Reads the current user again; a different user gets a fresh stream.
    void userChanged();

Q_SIGNALS:
    void statusChanged();
    void watchReplaced();

private:
    void build();
    const SyncStatusEntity* status() const;

    SyncRepository& m_repository;
    CurrentUserReader m_currentUser;
    bool m_built = false;
    std::optional<QString> m_userId;
    std::shared_ptr<Watch<SyncStatusEntity>> m_watch;
    QMetaObject::Connection m_connection;
};

} // namespace qm
