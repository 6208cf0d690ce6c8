/*
 * Records a failed phase on a copy, so chained calls collect phases in order.
 */
#include "data/sync/sync_result.h"

namespace qm {

SyncResult SyncResult::withFailedPhase(const QString& phase) const {
    SyncResult copy = *this;
    copy.failedPhases.append(phase);
    copy.success = false;
    return copy;
}

} // namespace qm
