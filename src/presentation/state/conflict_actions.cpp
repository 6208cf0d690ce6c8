/*
 * Resolves a conflict through the repository and then invalidates the conflict list. startResolve
 * marks the object busy and launches runResolve, which awaits resolveConflict, stores the outcome
 * and emits changed before resolved or resolveFailed.
 */
#include "presentation/state/conflict_actions.h"

#include "domain/repositories/sync_repository.h"
#include "presentation/state/failure_message.h"
#include "presentation/state/sync_conflicts_state.h"

#include <QPointer>

namespace qm {

ConflictActions::ConflictActions(SyncRepository& repository, SyncConflictsState& conflicts, QObject* parent)
    : QObject(parent), m_repository(repository), m_conflicts(conflicts) {}

ConflictActions::~ConflictActions() = default;

QCoro::Task<void> ConflictActions::resolveConflict(QString conflictId, QString resolution) {
    co_await m_repository.resolveConflict(std::move(conflictId), std::move(resolution));
    m_conflicts.invalidate();
}

QString ConflictActions::errorMessage() const {
    return m_error ? failureMessage(m_error) : QString();
}

bool ConflictActions::startResolve(const QString& conflictId, const QString& resolution) {
    if (m_busy)
        return false;
    // Set before runResolve is called, because the coroutine runs at once up to its first
    // suspension and may even finish inside this call.
    m_busy = true;
    m_error = nullptr;
    Q_EMIT changed();
    runResolve(conflictId, resolution);
    return true;
}

QCoro::Task<void> ConflictActions::runResolve(QString conflictId, QString resolution) {
    QPointer<ConflictActions> self(this);
    std::exception_ptr failure;
    try {
        co_await resolveConflict(conflictId, std::move(resolution));
    } catch (...) {
        failure = std::current_exception();
    }
    // The coroutine can outlive the object, so the guard is checked before state is written or
    // signals are emitted.
    if (!self)
        co_return;
    m_busy = false;
    m_error = failure;
    Q_EMIT changed();
    // Uses the local failure, not m_error: a slot of changed may already have started another
    // resolution, which clears m_error.
    if (failure)
        Q_EMIT resolveFailed(conflictId, failureMessage(failure));
    else
        Q_EMIT resolved(conflictId);
}

} // namespace qm
