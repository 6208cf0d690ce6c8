#include "presentation/state/conflict_actions.h"

#include "domain/repositories/sync_repository.h"
#include "presentation/state/sync_conflicts_state.h"

namespace qm {

QCoro::Task<void> ConflictActions::resolveConflict(QString conflictId, QString resolution) {
    co_await m_repository.resolveConflict(std::move(conflictId), std::move(resolution));
    m_conflicts.invalidate();
}

} // namespace qm
