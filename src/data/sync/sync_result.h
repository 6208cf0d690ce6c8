#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm {

// What one sync of a workspace (full or differential) did. A plain value: the sync run builds it once.
struct SyncResult {
    int pushed = 0;
    int pulled = 0;
    int conflicts = 0;
    bool success = true;
    // Names of the failed phases, in the order met ("tags", "links", "media-upload", "workspace:<id>", ...).
    QStringList failedPhases;
    std::optional<QDateTime> maxRemoteUpdatedAt;
    std::optional<QDateTime> serverTime;
    // The sync delta already applied the remote tombstones (never after a full sync).
    bool remoteDeletesApplied = false;

    // A copy with `phase` added to the failed phases and success cleared.
    SyncResult withFailedPhase(const QString& phase) const;

    friend bool operator==(const SyncResult&, const SyncResult&) = default;
};

} // namespace qm
