/*
 * Gives a queue state its text form and builds changed copies of a progress value; the original
 * stays as it is, and a field without a change keeps its value.
 */
#include "data/processing/queue_progress.h"

namespace qm {

QString toString(QueueState state) {
    switch (state) {
    case QueueState::idle:
        return QStringLiteral("QueueState.idle");
    case QueueState::processing:
        return QStringLiteral("QueueState.processing");
    case QueueState::paused:
        return QStringLiteral("QueueState.paused");
    case QueueState::stopped:
        return QStringLiteral("QueueState.stopped");
    }
    return {};
}

QueueProgress QueueProgress::copyWith(const Changes& changes) const {
    QueueProgress copy = *this;
    if (changes.totalPending)
        copy.totalPending = *changes.totalPending;
    if (changes.processedCount)
        copy.processedCount = *changes.processedCount;
    if (changes.failedCount)
        copy.failedCount = *changes.failedCount;
    // Tests whether a function was given, not what it returns: one returning no value clears the
    // entry.
    if (changes.currentEntryId)
        copy.currentEntryId = changes.currentEntryId();
    if (changes.state)
        copy.state = *changes.state;
    return copy;
}

} // namespace qm
