#pragma once

#include "core/services/processing_queue_control.h"

#include <QMetaType>
#include <QString>

#include <functional>
#include <optional>

namespace qm {

// "QueueState.idle", "QueueState.processing", ...
QString toString(QueueState state);

// Where the processing queue stands: the counts of the current (or last) run, the link in hand and the state.
struct QueueProgress {
    int totalPending = 0;
    int processedCount = 0;
    int failedCount = 0;
    std::optional<QString> currentEntryId;
    QueueState state = QueueState::idle;

    struct Changes {
        std::optional<int> totalPending;
        std::optional<int> processedCount;
        std::optional<int> failedCount;
        // Given: its result replaces the current entry (nothing clears it).
        std::function<std::optional<QString>()> currentEntryId;
        std::optional<QueueState> state;
    };
    QueueProgress copyWith(const Changes& changes) const;

    bool operator==(const QueueProgress&) const = default;
};

} // namespace qm

Q_DECLARE_METATYPE(qm::QueueProgress)
