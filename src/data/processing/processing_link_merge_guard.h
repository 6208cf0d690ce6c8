#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

namespace qm {

// Per link, the server update time of the last final record merged outside the sync (by the processing poll
// or the reconciler), so the next differential sync does not apply that same server row again and does not
// push the link back. In memory only, empty at every start; only the event loop touches it.
class ProcessingLinkMergeGuard {
public:
    ProcessingLinkMergeGuard() = default;
    ProcessingLinkMergeGuard(const ProcessingLinkMergeGuard&) = delete;
    ProcessingLinkMergeGuard& operator=(const ProcessingLinkMergeGuard&) = delete;

    // The process-wide guard that the application uses.
    static ProcessingLinkMergeGuard& shared();

    // Remembers the merged record's update time (in UTC), replacing an older entry; when the merge dropped
    // the server's category the entry is forgotten instead, so the sync applies the row once the category
    // is known locally.
    void registerTerminalFullMerge(const QString& linkId, const QDateTime& serverUpdatedAt,
                                   bool remoteCategoryDropped);
    // True, and the entry is forgotten, when the remembered merge is the same snapshot as this server row.
    bool shouldSkipRedundantRemoteApply(const QString& linkId, const QDateTime& serverUpdatedAt);
    std::optional<QDateTime> lookup(const QString& linkId) const;
    void forget(const QString& linkId) { m_terminalMergeRemoteUpdatedAt.remove(linkId); }
    bool isEmpty() const { return m_terminalMergeRemoteUpdatedAt.isEmpty(); }

    // Whole UTC milliseconds since the epoch differ by less than 2.
    static bool sameUtcSnapshot(const QDateTime& a, const QDateTime& b);

private:
    QHash<QString, QDateTime> m_terminalMergeRemoteUpdatedAt;
};

} // namespace qm
