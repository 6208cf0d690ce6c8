#pragma once

#include <QCoroTask>
#include <QString>

namespace qm {

class SyncConflictsState;
class SyncRepository;

// Resolves one server-side conflict, then fetches the list again. A failure reaches the caller and leaves
// the list as it is.
class ConflictActions {
public:
    ConflictActions(SyncRepository& repository, SyncConflictsState& conflicts)
        : m_repository(repository), m_conflicts(conflicts) {}

    // `resolution` is the choice of the conflicts screen (keep local or keep remote).
    QCoro::Task<void> resolveConflict(QString conflictId, QString resolution);

private:
    SyncRepository& m_repository;
    SyncConflictsState& m_conflicts;
};

} // namespace qm
