#pragma once

#include <QString>
#include <QStringList>

namespace qm {

// The processing states of a link ("ai_processing_state"). "pending", "pending_reprocess" and "processing"
// are unfinished; "none", "completed", "partial" and "failed" are final.
namespace LinkProcessingState {

inline const QString none = QStringLiteral("none");
inline const QString pending = QStringLiteral("pending");
inline const QString pendingReprocess = QStringLiteral("pending_reprocess");
inline const QString processing = QStringLiteral("processing");
inline const QString completed = QStringLiteral("completed");
inline const QString partial = QStringLiteral("partial");
inline const QString failed = QStringLiteral("failed");

// States the processing queue works on.
inline const QStringList toProcess{pending, pendingReprocess, failed};
// States whose result the device still waits for.
inline const QStringList awaitingResult{pending, processing};
// States of a link that processing enriched.
inline const QStringList processed{completed, partial};

// The error code written when the loop guard gives up on a link; "noretry:" codes are never retried.
inline const QString retryLimitReachedError = QStringLiteral("noretry:retry_limit_reached");

inline bool isUnfinished(const QString& state) {
    return state == pending || state == pendingReprocess || state == processing;
}

} // namespace LinkProcessingState
} // namespace qm
