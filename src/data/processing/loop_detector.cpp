/*
 * Keeps a running failure count per link and tells the caller when that count reaches the limit.
 */
#include "data/processing/loop_detector.h"

#include "core/utils/app_logger.h"

namespace qm {

bool LoopDetector::recordFailure(const QString& linkId) {
    // An unknown link starts at 0, so its first failure gives 1. The fifth returns true, and so
    // does each later one until a reset.
    const int count = ++m_failures[linkId];
    if (count < kThreshold)
        return false;
    AppLogger::log(QStringLiteral("Loop detected: entry ") + linkId + QStringLiteral(" failed ") +
                       QString::number(count) +
                       QStringLiteral(" consecutive times, marking as permanently failed"),
                   QStringLiteral("LoopDetector"));
    return true;
}

} // namespace qm
