#include "data/sync/link_user_state_sync.h"

#include "core/utils/app_logger.h"
#include "core/utils/json_coerce.h"
#include "data/database/app_database.h"
#include "data/database/tables/held_links.h"
#include "data/database/tables/local_change_tracking.h"
#include "data/remote/mobile_link_user_state_remote_source.h"
#include "data/remote/remote_sync_page.h"
#include "data/sync/sync_mappers.h"

namespace qm {

using namespace Qt::Literals::StringLiterals;

LinkUserStateSync::LinkUserStateSync(MobileLinkUserStateRemoteSource& remote, AppDatabase& db,
                                     std::function<bool()> maySend)
    : m_remote(remote), m_db(db), m_maySend(std::move(maySend)) {}

QCoro::Task<SyncResult> LinkUserStateSync::syncFull(QString workspaceId) {
    co_return co_await syncSince(workspaceId, jsonEpoch(), {});
}

SqlStatement LinkUserStateSync::serverReadStateStatement(const QString& linkId, bool isRead,
                                                         std::optional<QDateTime> readAt) {
    // Both counters move together, so the row's own read-change trigger does not take the server's state
    // for a local mark.
    return SqlStatement{
        u"UPDATE links SET is_read = ?, read_at = ?, read_rev = IFNULL(read_rev, 0) + 1, "
        "read_synced_rev = IFNULL(read_rev, 0) + 1 WHERE id = ? AND NOT ("_s +
            LocalChangeTracking::readPendingCondition() + u") AND (is_read IS NOT ? OR read_at IS NOT ?)"_s,
        sqlArgs(isRead, toSqlValue(readAt), linkId, isRead, toSqlValue(readAt))};
}

QCoro::Task<SyncResult> LinkUserStateSync::syncSince(QString workspaceId, QDateTime since, Options options) {
    QList<OrderedJsonObject> records;
    std::optional<QDateTime> serverTime;
    if (options.prefetchedRemoteRecords) {
        records = std::move(*options.prefetchedRemoteRecords);
        serverTime = options.prefetchedServerTime;
    } else {
        RemoteSyncPage<OrderedJsonObject> page =
            co_await m_remote.fetchChangesSinceWithMeta(since, workspaceId);
        records = std::move(page.records);
        serverTime = page.serverTime;
    }

    SyncResult result;
    result.maxRemoteUpdatedAt = maxRemoteUpdatedAtFromMaps(records);
    result.serverTime = serverTime;

    std::vector<SqlStatement> pulled;
    pulled.reserve(size_t(records.size()));
    for (const OrderedJsonObject& record : records) {
        const QJsonValue linkId = record.value(u"link_id");
        if (linkId.isNull() || linkId.isUndefined())
            continue;
        if (!linkId.isString() || linkId.toString().isEmpty()) {
            // One malformed record of the server's costs only itself.
            AppLogger::log(u"Link user state: skipping a record without a text link_id ("_s +
                               coerceString(linkId) + u")"_s,
                           u"LinkUserStateSync"_s);
            continue;
        }
        ++result.pulled;
        const LinksCompanion row = LinkUserStateMapper::toReadStateCompanion(record);
        pulled.push_back(serverReadStateStatement(linkId.toString(), row.isRead.value(), row.readAt.toOptional()));
    }
    if (!pulled.empty())
        co_await m_db.runBatch(std::move(pulled));

    // Only the marks made here that the server has not acknowledged: those it has, it just sent. A mark
    // waits while its link does: sent before the link reached the server, it would be stamped there long
    // before the link appears, and an installation whose cursor passed that time in between would get the
    // link without it. The links phase runs first, so a link it confirmed sends its mark in the same run.
    const std::vector<LinkEntry> changed = co_await TableAccess::select<LinksTable>(
        m_db,
        u"SELECT * FROM links INDEXED BY idx_links_workspace_id_read_pending WHERE workspace_id = ? AND ("_s +
            LocalChangeTracking::readPendingCondition() + u") AND synced_at IS NOT NULL AND "_s +
            HeldLinks::notHeld(),
        sqlArgs(workspaceId));
    if (!changed.empty() && (!m_maySend || m_maySend())) {
        QList<OrderedJsonObject> maps;
        maps.reserve(qsizetype(changed.size()));
        for (const LinkEntry& row : changed)
            maps.append(LinkEntryReadStateToRemote::toLinkUserStateRemoteMap(row));
        result.pushed = int(co_await m_remote.upsertBatch(std::move(maps), workspaceId));
        std::vector<SqlStatement> confirmations;
        confirmations.reserve(changed.size());
        for (const LinkEntry& row : changed) {
            const qint64 sent = row.readRev.value_or(0);
            confirmations.push_back(SqlStatement{
                u"UPDATE links SET read_synced_rev = ? WHERE id = ? AND IFNULL(read_synced_rev, 0) < ?"_s,
                sqlArgs(sent, row.id, sent)});
        }
        co_await m_db.runBatch(std::move(confirmations));
    }
    co_return result;
}

QCoro::Task<void> LinkUserStateSync::applyPersonalReadStateFromLinkJson(QueryExecutor& db, AppDatabase&,
                                                                        QString userId,
                                                                        OrderedJsonObject linkMap,
                                                                        QString personalWorkspaceId) {
    const std::optional<QString> id = coerceStringOrNull(linkMap.value(u"id"));
    if (!id)
        co_return;
    const LinksCompanion row =
        mergePersonalReadStateFromLinkJson(LinksCompanion{.id = *id}, linkMap, userId, personalWorkspaceId);
    if (row.isRead.isAbsent())
        co_return;
    SqlStatement statement = serverReadStateStatement(*id, row.isRead.value(), row.readAt.toOptional());
    co_await db.execute(std::move(statement.sql), std::move(statement.args));
}

} // namespace qm
