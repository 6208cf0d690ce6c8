#pragma once

#include <QHash>
#include <QString>

namespace qm {

// Counts consecutive processing failures per link for the life of the process, so that a link that keeps
// failing stops costing backend calls.
class LoopDetector {
public:
    static constexpr int kThreshold = 5;

    // One more consecutive failure; true once the link has reached the threshold (logged under
    // "LoopDetector").
    bool recordFailure(const QString& linkId);
    // The streak ends (a success, or the user asked for the link again).
    void reset(const QString& linkId) { m_failures.remove(linkId); }
    int failures(const QString& linkId) const { return m_failures.value(linkId); }
    bool hasReachedLimit(const QString& linkId) const { return failures(linkId) >= kThreshold; }

private:
    QHash<QString, int> m_failures;
};

} // namespace qm
