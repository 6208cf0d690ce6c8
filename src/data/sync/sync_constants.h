#pragma once

#include <QDateTime>

#include <optional>

namespace qm {

// Time arithmetic shared by the full and the differential sync.
class SyncConstants {
public:
    // How far the stored cursor stays behind the server clock, so rows committed during a run are seen again.
    static constexpr qint64 cursorSafetyMarginSeconds = 120;

    // The later of two times; the present one when the other is absent; the second when they are equal.
    static std::optional<QDateTime> maxDateTime(const std::optional<QDateTime>& a,
                                                const std::optional<QDateTime>& b);

    // The workspace's next last_sync_at: the later of the previous cursor and the later of the newest remote
    // update and (server time, else the run start) minus the safety margin.
    static QDateTime syncCursorWatermark(const std::optional<QDateTime>& maxRemoteUpdatedAt,
                                         const std::optional<QDateTime>& previousCursor,
                                         const std::optional<QDateTime>& serverTime,
                                         const QDateTime& runStart);
};

} // namespace qm
