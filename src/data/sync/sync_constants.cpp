#include "data/sync/sync_constants.h"

namespace qm {

std::optional<QDateTime> SyncConstants::maxDateTime(const std::optional<QDateTime>& a,
                                                    const std::optional<QDateTime>& b) {
    if (!a)
        return b;
    if (!b)
        return a;
    return *a > *b ? a : b;
}

QDateTime SyncConstants::syncCursorWatermark(const std::optional<QDateTime>& maxRemoteUpdatedAt,
                                             const std::optional<QDateTime>& previousCursor,
                                             const std::optional<QDateTime>& serverTime,
                                             const QDateTime& runStart) {
    const QDateTime reference = serverTime.value_or(runStart).addSecs(-cursorSafetyMarginSeconds);
    const std::optional<QDateTime> candidate = maxDateTime(maxRemoteUpdatedAt, reference);
    return *maxDateTime(previousCursor, candidate);
}

} // namespace qm
