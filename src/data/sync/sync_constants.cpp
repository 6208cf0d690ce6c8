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
    // A row stamped in the server's future (a bad clock or bad data) must not move the cursor past the
    // server's own time, or every change made until then would be skipped for good.
    std::optional<QDateTime> newest = maxRemoteUpdatedAt;
    if (newest && serverTime && *newest > *serverTime)
        newest = serverTime;
    const std::optional<QDateTime> candidate = maxDateTime(newest, reference);
    return *maxDateTime(previousCursor, candidate);
}

} // namespace qm
