#pragma once

#include "core/utils/ordered_json_object.h"
#include "data/sync/sync_result.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace qm {

class AppDatabase;
class MobileLinkUserStateRemoteSource;
class QueryExecutor;
struct SqlStatement;

// Exchanges per-user read states (link user-state records) for one workspace, the only channel of read
// state for team links: pulls the server's records, then pushes the read marks made here that the server
// has not acknowledged (tracked by a per-row counter, whatever the device clock says), once the server holds
// their link. A pull never overwrites a read mark that waits for the server. One per sync run.
class LinkUserStateSync {
public:
    struct Options {
        // Records already fetched (the sync delta's); no request is made then.
        std::optional<QList<OrderedJsonObject>> prefetchedRemoteRecords;
        std::optional<QDateTime> prefetchedServerTime;
    };

    // `maySend` is asked right before the push, with no wait in between: false sends nothing (the run's
    // user is no longer the one signed in).
    LinkUserStateSync(MobileLinkUserStateRemoteSource& remote, AppDatabase& db,
                      std::function<bool()> maySend = {});

    QCoro::Task<SyncResult> syncSince(QString workspaceId, QDateTime since, Options options);
    QCoro::Task<SyncResult> syncSince(QString workspaceId, QDateTime since) {
        return syncSince(workspaceId, since, {});
    }
    // Every record of the workspace is pulled; only the read marks that wait for the server are pushed.
    QCoro::Task<SyncResult> syncFull(QString workspaceId);

    // The read state carried by one pulled link map, for a link of the user's own workspace (the user id or
    // `personalWorkspaceId`); a map without "is_read", a team link or a link whose read mark waits for the
    // server writes nothing.
    static QCoro::Task<void> applyPersonalReadStateFromLinkJson(QueryExecutor& db, AppDatabase& database,
                                                                QString userId, OrderedJsonObject linkMap,
                                                                QString personalWorkspaceId = {});
    // Writes the server's read state into a row whose read mark is not waiting for the server and that
    // does not hold that state yet; the write is not a local change.
    static SqlStatement serverReadStateStatement(const QString& linkId, bool isRead,
                                                 std::optional<QDateTime> readAt);

private:
    MobileLinkUserStateRemoteSource& m_remote;
    AppDatabase& m_db;
    std::function<bool()> m_maySend;
};

} // namespace qm
