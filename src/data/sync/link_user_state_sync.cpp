#include "data/sync/link_user_state_sync.h"

#include "core/errors/programming_error.h"
#include "core/utils/json_coerce.h"
#include "data/database/app_database.h"
#include "data/database/tables/held_links.h"
#include "data/remote/mobile_link_user_state_remote_source.h"
#include "data/remote/remote_sync_page.h"
#include "data/sync/sync_mappers.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace qm {

using namespace Qt::Literals::StringLiterals;

LinkUserStateSync::LinkUserStateSync(MobileLinkUserStateRemoteSource& remote, AppDatabase& db)
    : m_remote(remote), m_db(db) {}

QCoro::Task<SyncResult> LinkUserStateSync::syncFull(QString workspaceId) {
    co_return co_await syncSince(workspaceId, jsonEpoch(), {});
}

QCoro::Task<QSet<QString>> LinkUserStateSync::unpushedReadStateIds(QueryExecutor& db, QString workspaceId) {
    const SqlResult result = co_await db.select(
        // The pending-rows condition repeated lets the partial index of pending rows serve the query.
        u"SELECT id FROM links INDEXED BY idx_links_workspace_id_pending_sync WHERE workspace_id = ? AND "
        "(synced_at IS NULL OR updated_at > synced_at) AND synced_at IS NULL"_s,
        sqlArgs(workspaceId));
    QSet<QString> ids;
    for (size_t i = 0; i < result.rowCount(); ++i)
        ids.insert(readText(result.at(i, 0)));
    co_return ids;
}

QCoro::Task<void> LinkUserStateSync::keepReadStatesUnpushed(QueryExecutor& db, QString workspaceId,
                                                            QSet<QString> ids) {
    if (ids.isEmpty())
        co_return;
    QJsonArray list;
    for (const QString& id : std::as_const(ids))
        list.append(id);
    const QString listText = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
    SqlArgs args = sqlArgs(workspaceId, listText);
    co_await db.execute(
        u"UPDATE links SET synced_at = NULL WHERE workspace_id = ? AND synced_at IS NOT NULL AND "
        "id IN (SELECT value FROM json_each(?))"_s,
        std::move(args));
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

    // Not a conditional expression: GCC 12 mishandles a co_await inside one.
    QSet<QString> unpushed;
    if (options.unpushedLinkIds)
        unpushed = std::move(*options.unpushedLinkIds);
    else
        unpushed = co_await unpushedReadStateIds(m_db, workspaceId);
    std::vector<LinksCompanion> pulled;
    pulled.reserve(size_t(records.size()));
    for (const OrderedJsonObject& record : records) {
        const QJsonValue linkId = record.value(u"link_id");
        if (linkId.isNull() || linkId.isUndefined())
            continue;
        if (!linkId.isString())
            throw ProgrammingError("A link user-state record needs a text link_id");
        ++result.pulled;
        if (!unpushed.contains(linkId.toString()))
            pulled.push_back(LinkUserStateMapper::toReadStateCompanion(record));
    }
    if (!pulled.empty()) {
        // The page in one round trip and one transaction; every row is the same (cached) statement.
        std::vector<SqlStatement> statements;
        statements.reserve(pulled.size());
        for (const LinksCompanion& row : pulled) {
            const LinksCompanion readState{.isRead = row.isRead, .readAt = row.readAt};
            // A row that already holds this read state is not written (a full sync of an unchanged
            // workspace then writes nothing).
            SqlArgs where = sqlArgs(row.id.value());
            where.push_back(*row.isRead.toSql());
            where.push_back(*row.readAt.toSql());
            if (auto statement = m_db.tables().updateStatement(
                    LinksTable::definition(), readState.toColumns(),
                    u"id = ? AND (is_read IS NOT ? OR read_at IS NOT ?)"_s, where))
                statements.push_back(std::move(*statement));
        }
        co_await m_db.runBatch(std::move(statements));
    }

    const std::vector<LinkEntry> changed = co_await TableAccess::select<LinksTable>(
        m_db, u"SELECT * FROM links WHERE workspace_id = ? AND updated_at > ? AND "_s + HeldLinks::notHeld(),
        sqlArgs(workspaceId, since));
    if (!changed.empty()) {
        QList<OrderedJsonObject> maps;
        maps.reserve(qsizetype(changed.size()));
        for (const LinkEntry& row : changed)
            maps.append(LinkEntryReadStateToRemote::toLinkUserStateRemoteMap(row));
        result.pushed = int(co_await m_remote.upsertBatch(std::move(maps), workspaceId));
    }
    co_return result;
}

QCoro::Task<void> LinkUserStateSync::applyPersonalReadStateFromLinkJson(QueryExecutor& db,
                                                                        AppDatabase& database, QString userId,
                                                                        OrderedJsonObject linkMap) {
    const std::optional<QString> id = coerceStringOrNull(linkMap.value(u"id"));
    if (!id)
        co_return;
    const LinksCompanion row = mergePersonalReadStateFromLinkJson(LinksCompanion{.id = *id}, linkMap, userId);
    if (row.isRead.isAbsent() && row.readAt.isAbsent())
        co_return;
    co_await database.tables().update(db, LinksCompanion{.isRead = row.isRead, .readAt = row.readAt},
                                      u"id = ?"_s, sqlArgs(*id));
}

} // namespace qm
