#pragma once

#include "presentation/state/current_user_reader.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <exception>

namespace qm {

class SyncRepository;

// The full sync a person asks for: of everything (list text mode, the profile's sync button) or since each
// workspace's cursor (invite acceptance). Failures of triggerFullSync reach the caller, which shows its own message; startFullSync is the screens' form: one
// run at a time, the failure kept as errorMessage and reported by a signal, nothing escapes it.
class SyncActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The sync actions belong to the application state")
    Q_PROPERTY(bool busy READ isBusy NOTIFY changed)
    // The message of the last failed run; empty when it succeeded or none ran.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
public:
    SyncActions(SyncRepository& repository, CurrentUserReader currentUser, QObject* parent = nullptr);
    ~SyncActions() override;

    // Does nothing for the guest or a signed-out user.
    QCoro::Task<void> triggerFullSync();

    bool isBusy() const { return m_busy; }
    QString errorMessage() const;

    // False (and nothing started) while a run is under way.
    Q_INVOKABLE bool startFullSync();
    // As startFullSync, pulling only what changed since each workspace's cursor (a workspace without one, such
    // as a team just joined, comes whole).
    bool startFullSyncSinceCursor();

Q_SIGNALS:
    void changed();
    void fullSyncFinished();
    void fullSyncFailed(const QString& message);

private:
    QCoro::Task<void> trigger(bool sinceCursor);
    bool start(bool sinceCursor);
    QCoro::Task<void> runFullSync(bool sinceCursor);

    SyncRepository& m_repository;
    CurrentUserReader m_currentUser;
    bool m_busy = false;
    std::exception_ptr m_error;
};

} // namespace qm
