/*
 * Remembers one server update time per link and compares it with the time of a row that arrives
 * later. A merge registers the time; the sync asks once and uses the entry up if the times match,
 * while a mismatch leaves it in place. The map has no lock.
 */
#include "data/processing/processing_link_merge_guard.h"

#include <cstdlib>

namespace qm {

ProcessingLinkMergeGuard& ProcessingLinkMergeGuard::shared() {
    static ProcessingLinkMergeGuard guard;
    return guard;
}

void ProcessingLinkMergeGuard::registerTerminalFullMerge(const QString& linkId,
                                                         const QDateTime& serverUpdatedAt,
                                                         bool remoteCategoryDropped) {
    // Removing also clears an entry left by an earlier merge, which could otherwise still match.
    if (remoteCategoryDropped) {
        m_terminalMergeRemoteUpdatedAt.remove(linkId);
        return;
    }
    m_terminalMergeRemoteUpdatedAt.insert(linkId, serverUpdatedAt.toUTC());
}

bool ProcessingLinkMergeGuard::shouldSkipRedundantRemoteApply(const QString& linkId,
                                                              const QDateTime& serverUpdatedAt) {
    const auto it = m_terminalMergeRemoteUpdatedAt.constFind(linkId);
    if (it == m_terminalMergeRemoteUpdatedAt.constEnd() || !sameUtcSnapshot(*it, serverUpdatedAt))
        return false;
    // Each remembered merge suppresses one apply only; the same row arriving again is applied.
    m_terminalMergeRemoteUpdatedAt.erase(it);
    return true;
}

std::optional<QDateTime> ProcessingLinkMergeGuard::lookup(const QString& linkId) const {
    const auto it = m_terminalMergeRemoteUpdatedAt.constFind(linkId);
    if (it == m_terminalMergeRemoteUpdatedAt.constEnd())
        return std::nullopt;
    return *it;
}

// Times of 1000 and 1001 ms match, 1000 and 1002 do not. An invalid time matches nothing, not even
// another invalid one.
bool ProcessingLinkMergeGuard::sameUtcSnapshot(const QDateTime& a, const QDateTime& b) {
    if (!a.isValid() || !b.isValid())
        return false;
    // QDateTime holds whole milliseconds already, so the epoch count is the floor the rule asks for.
    return std::llabs(a.toUTC().toMSecsSinceEpoch() - b.toUTC().toMSecsSinceEpoch()) < 2;
}

} // namespace qm
