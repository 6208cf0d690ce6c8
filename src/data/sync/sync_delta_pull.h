#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>

namespace qm {

class MobileApiClient;
class MobileSyncDeltaPage;

// Whether a differential sync can take every remote change of a workspace from one answer of the sync
// delta endpoint. At most one request per call; never throws: every failure means "fetch per entity".
class SyncDeltaPull {
public:
    SyncDeltaPull() = delete;

    // The page of the workspace's changes after `since`, or nothing when the caller must fetch per
    // entity (endpoint switched off, a failure, or any list cut short: a partial page is never used).
    static QCoro::Task<std::optional<MobileSyncDeltaPage>> tryFetch(MobileApiClient& client, QDateTime since,
                                                                    QString workspaceId);

    // Set by the first 404 and kept for the life of the process: the server has no delta endpoint.
    static bool deltaUnavailable();
    // Tests only: back to the state of a fresh process.
    static void resetForTesting();
};

} // namespace qm
