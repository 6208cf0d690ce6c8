#pragma once

#include "core/utils/ordered_json_object.h"
#include "data/sync/sync_result.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace qm {

class AppDatabase;
class MobileLinkUserStateRemoteSource;
class QueryExecutor;

// Exchanges per-user read states (link user-state records) for one workspace, the only channel of read
// state for team links: pulls the server's records, then pushes the rows changed since the cursor. A
// local read change the server has not confirmed yet is never overwritten by a pull. One per sync run.
class LinkUserStateSync {
public:
    struct Options {
        // Records already fetched (the sync delta's); no request is made then.
        std::optional<QList<OrderedJsonObject>> prefetchedRemoteRecords;
        std::optional<QDateTime> prefetchedServerTime;
        // Links whose read state changed locally and is not pushed yet, collected by the caller before an
        // earlier phase confirmed the rows (unpushedReadStateIds); by default those unconfirmed now.
        std::optional<QSet<QString>> unpushedLinkIds;
    };

    LinkUserStateSync(MobileLinkUserStateRemoteSource& remote, AppDatabase& db);

    QCoro::Task<SyncResult> syncSince(QString workspaceId, QDateTime since, Options options);
    QCoro::Task<SyncResult> syncSince(QString workspaceId, QDateTime since) {
        return syncSince(workspaceId, since, {});
    }
    // Since the epoch: every link of the workspace is pushed with the read state the pull left.
    QCoro::Task<SyncResult> syncFull(QString workspaceId);

    // Rows of the workspace with a local change the server has not confirmed (synced_at NULL).
    static QCoro::Task<QSet<QString>> unpushedReadStateIds(QueryExecutor& db, QString workspaceId);
    // After a failed exchange: rows of `ids` that an earlier phase of the run confirmed lose the
    // confirmation again, so that their read state, which never reached the server, stays unpushed.
    static QCoro::Task<void> keepReadStatesUnpushed(QueryExecutor& db, QString workspaceId,
                                                    QSet<QString> ids);

    // The read state carried by one pulled link map (personal links only; a map without "is_read" or a
    // team link writes nothing).
    static QCoro::Task<void> applyPersonalReadStateFromLinkJson(QueryExecutor& db, AppDatabase& database,
                                                                QString userId, OrderedJsonObject linkMap);

private:
    MobileLinkUserStateRemoteSource& m_remote;
    AppDatabase& m_db;
};

} // namespace qm
