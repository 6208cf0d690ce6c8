#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <exception>

namespace qm {

class SyncConflictsState;
class SyncRepository;

// Resolves one server-side conflict, then fetches the list again. A failure of resolveConflict reaches the
// caller and leaves the list as it is; startResolve is the screens' form: one resolution at a time, the
// failure kept as errorMessage and reported by a signal, nothing escapes it.
class ConflictActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The conflict actions belong to the application state")
    Q_PROPERTY(bool busy READ isBusy NOTIFY changed)
    // The message of the last failed resolution; empty when it succeeded or none ran.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
public:
    ConflictActions(SyncRepository& repository, SyncConflictsState& conflicts, QObject* parent = nullptr);
    ~ConflictActions() override;

    // `resolution` is the choice of the conflicts screen (keep local or keep remote).
    QCoro::Task<void> resolveConflict(QString conflictId, QString resolution);

    bool isBusy() const { return m_busy; }
    QString errorMessage() const;

    // False (and nothing started) while another resolution runs.
    Q_INVOKABLE bool startResolve(const QString& conflictId, const QString& resolution);

Q_SIGNALS:
    void changed();
    void resolved(const QString& conflictId);
    void resolveFailed(const QString& conflictId, const QString& message);

private:
    QCoro::Task<void> runResolve(QString conflictId, QString resolution);

    SyncRepository& m_repository;
    SyncConflictsState& m_conflicts;
    bool m_busy = false;
    std::exception_ptr m_error;
};

} // namespace qm
