// The full sync's links phase, a page's records matched with the local rows: by id, a settled conflict; by
// content hash, a local duplicate merged into the server's link.
#include "data/sync/full_sync_link_pull.h"

#include "core/utils/json_coerce.h"
#include "data/database/app_database.h"
#include "data/processing/title_edit_lock.h"
#include "data/sync/ai_processing_authority.h"
#include "data/sync/conflict_resolver.h"
#include "data/sync/link_duplicate_merge.h"
#include "data/sync/link_sync_confirmation.h"
#include "data/sync/link_user_state_sync.h"
#include "data/sync/remote_row_fk_sanitize.h"
#include "data/sync/sync_mappers.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {

bool isBlank(const std::optional<QString>& text) {
    return !text || text->trimmed().isEmpty();
}

int syncedAtColumn() {
    static const int index = LinksTable::definition().indexOf(QStringLiteral("synced_at"));
    return index;
}

} // namespace

LinksCompanion FullSyncService::LinkPull::pulledRow(const OrderedJsonObject& written, const OrderedJsonObject& record,
                         std::optional<QDateTime> syncedAt) const {
    LinksCompanion row = SyncLinkMapper::toLinksCompanion(written, m_db.clock());
    if (syncedAt)
        row.syncedAt = syncConfirmedAt(*syncedAt, row.updatedAt.toOptional());
    row = mergePersonalReadStateFromLinkJson(row, record, m_userId, m_personalWorkspaceId);
    return sanitizeRemoteLinkFks(row, m_knownCategoryIds, m_knownDeviceIds);
}

SqlStatement FullSyncService::LinkPull::upsertRow(const OrderedJsonObject& written, const OrderedJsonObject& record,
                       std::optional<QDateTime> syncedAt) {
    return m_db.tables().upsertStatement(LinksTable::definition(),
                                         pulledRow(written, record, syncedAt).toColumns(), std::nullopt);
}

void FullSyncService::LinkPull::mergeDuplicate(const OrderedJsonObject& record, const QString& id, const QString& hash,
                    const LinkEntry& local, std::vector<SqlStatement>& leading,
                    std::vector<SqlStatement>& rows, QList<std::pair<QString, QString>>& repoints) {
    m_orphanIds.append(local.id);
    m_pageReadRevs.insert(local.id, local.localRev.value_or(0));
    // A confirmed row has nothing the server lacks: its fields are what the server once held under its
    // own id (since deleted or merged there), so they would only bring back values the server has since
    // replaced on this link. Only a row with unsent changes gives the server's link anything.
    LinkDuplicateMergeResult merge;
    if (local.syncedAt) {
        merge.merged = record;
    } else {
        merge = mergeDuplicateLinkRecords(LinkEntryToRemote::toRemoteMap(local), record);
    }
    repoints.append({local.id, id});
    // The server's link is new here, so it has no file of its own on this device yet.
    LinksCompanion row =
        keepDroppedDuplicateFile(pulledRow(merge.merged, record, m_stamp), local, std::nullopt);
    if (droppedDuplicateLeavesDeletion(local))
        m_foldedAway.insert(local.id);
    for (SqlStatement& drop : droppedDuplicateStatements(local, id, row.localMediaPath.isPresent(), m_stamp))
        leading.push_back(std::move(drop));
    // A merge the server does not hold yet waits for its push like any local change.
    if (merge.needsPush)
        row.syncedAt = Value<QDateTime>::null();
    rows.push_back(
        m_db.tables().upsertStatement(LinksTable::definition(), row.toColumns(), std::nullopt));
    if (merge.needsPush) {
        m_pushList.append(merge.merged);
        LinkEntry sent{};
        sent.id = id;
        sent.version = coerceInt(merge.merged.value(u"version"), 1);
        sent.updatedAt = coerceDateTime(merge.merged.value(u"updated_at"));
        m_pushedRows.push_back(sent);
    }

    OrderedJsonObject data;
    data.insert(u"local_id"_s, local.id);
    data.insert(u"remote_id"_s, id);
    data.insert(u"content_hash"_s, hash);
    data.insert(u"resolution"_s, u"url_dedup"_s);
    if (!merge.mergedFields.isEmpty())
        data.insert(u"merged_fields"_s, QJsonArray::fromStringList(merge.mergedFields));
    m_pageEvents.append(std::move(data));
    forget(local);
}

void FullSyncService::LinkPull::resolveKnown(const OrderedJsonObject& record, const LinkEntry& local,
                  std::vector<SqlStatement>& leading, std::vector<SqlStatement>& rows,
                  std::vector<SqlStatement>& readStates) {
    // A row that waits for nothing takes the server's; a pending one meets it under the conflict rule on
    // the real versions (the pending row is one version above the server row it was edited from).
    const bool pending = !local.syncedAt;
    // The local row's map is built only for a pending row: most rows of a full sync wait for nothing.
    const ConflictResolution resolution =
        pending ? m_service.m_conflictResolver->resolveConflict(
                      LinkEntryToRemote::toRemoteMap(local, m_personalWorkspaceId), record, jsonEpoch())
                : ConflictResolution{ConflictWinner::remote, ConflictResolutionType::autoResolved, record};
    const bool remoteWon = resolution.winner == ConflictWinner::remote;
    const QString localState = local.aiProcessingState;
    const std::optional<QString> remoteState = coerceStringOrNull(record.value(u"ai_processing_state"));
    const bool remoteFinal =
        AiProcessingAuthority::shouldOverlayTerminalRemoteAi(localState, remoteState);

    const std::optional<QString> remoteLanguage = coerceStringOrNull(record.value(u"content_language"));
    if (isBlank(local.contentLanguage) && !isBlank(remoteLanguage)) {
        m_pageReadRevs.insert(local.id, local.localRev.value_or(0));
        // The server's language is no change made here: the change counter is moved aside while it is
        // written and put back, so a pending row keeps the counter the guarded write below was read with
        // (else the server's row, when it wins, would never be written and the stale row pushed over it).
        leading.push_back(SqlStatement{
            u"UPDATE links SET content_language = ?, local_rev = IFNULL(local_rev, 0) + 1 WHERE id = ?"_s,
            sqlArgs(remoteLanguage->trimmed(), local.id)});
        leading.push_back(
            SqlStatement{u"UPDATE links SET local_rev = local_rev - 1 WHERE id = ?"_s, sqlArgs(local.id)});
    }

    if (remoteWon || remoteFinal) {
        const OrderedJsonObject candidate = AiProcessingAuthority::overlayTerminalRemoteAiFields(
            resolution.data, m_service.titleLock().isSet(local.id), localState, record);
        LinksCompanion row = pulledRow(candidate, record, m_stamp);
        AiProcessingAuthority::keepLocalOutcome(row, local, remoteState);
        // The stored read state stays; the server's personal one follows below, unless a mark made here
        // waits for the server.
        row.isRead = local.isRead;
        row.readAt = Value<QDateTime>::fromOptional(local.readAt);
        // A winning local edit stays pending until its push is confirmed.
        if (!remoteWon) {
            AiProcessingAuthority::keepPendingLocalEdits(row, local);
            row.syncedAt = Value<QDateTime>::null();
        }
        ColumnValues columns = row.toColumns();
        // A row waiting for nothing that the server holds unchanged is left as it is: a full sync of an
        // unchanged workspace then writes nothing.
        if (pending || TableAccess::replacementChanges(LinksTable::definition(), columns, local.toValues(),
                                                       syncedAtColumn())) {
            SqlStatement statement =
                m_db.tables().replaceUpsertStatement(LinksTable::definition(), std::move(columns));
            guardUpsertByLocalRev(statement, u"links"_s, local.localRev.value_or(0));
            m_pageReadRevs.insert(local.id, local.localRev.value_or(0));
            rows.push_back(std::move(statement));
        }
        ++m_pulled;
    }
    if (remoteWon) {
        const LinksCompanion readState =
            mergePersonalReadStateFromLinkJson(LinksCompanion{}, record, m_userId, m_personalWorkspaceId);
        if (readState.isRead.isPresent())
            readStates.push_back(LinkUserStateSync::serverReadStateStatement(
                local.id, readState.isRead.value(), readState.readAt.toOptional()));
    } else {
        m_pushList.append(resolution.data);
        m_pushedRows.push_back(local);
    }
}

void FullSyncService::LinkPull::forget(const LinkEntry& local) {
    m_consumed.insert(local.id);
    m_pageConsumed.append(local.id);
    if (local.contentHash) {
        const auto it = m_pageByHash.constFind(*local.contentHash);
        if (it != m_pageByHash.constEnd() && it.value().id == local.id)
            m_pageByHash.erase(it);
    }
    m_pageById.remove(local.id);
}

QCoro::Task<void> FullSyncService::LinkPull::loadPageLocals(const QList<OrderedJsonObject>& records) {
    m_pageById.clear();
    m_pageByHash.clear();
    if (m_overwrite || m_localEmpty)
        co_return;
    QJsonArray ids;
    for (const OrderedJsonObject& record : records) {
        const QJsonValue id = record.value(u"id");
        if (id.isString() && !id.toString().isEmpty())
            ids.append(id);
    }
    if (ids.isEmpty())
        co_return;
    const QString idList = QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact));
    const SqlResult byId = co_await m_db.select(
        // By primary key: the workspace term is only a filter (the unary plus keeps its index out).
        u"SELECT * FROM links WHERE id IN (SELECT value FROM json_each(?)) AND +workspace_id = ?"_s,
        sqlArgs(idList, m_workspaceId));
    QSet<QString> pageIds;
    for (const QJsonValue& id : std::as_const(ids))
        pageIds.insert(id.toString());
    for (LinkEntry& row : LinksTable::mapAll(byId)) {
        if (m_held.contains(row.id) || m_consumed.contains(row.id))
            continue;
        m_pageById.insert(row.id, std::move(row));
    }
    QJsonArray hashes;
    for (const OrderedJsonObject& record : records) {
        const QJsonValue id = record.value(u"id");
        const QJsonValue hash = record.value(u"content_hash");
        if (hash.isString() && !hash.toString().isEmpty() && !m_pageById.contains(id.toString()))
            hashes.append(hash);
    }
    if (hashes.isEmpty())
        co_return;
    const QString hashList = QString::fromUtf8(QJsonDocument(hashes).toJson(QJsonDocument::Compact));
    const SqlResult byHash = co_await m_db.select(
        u"SELECT * FROM links WHERE content_hash IN (SELECT value FROM json_each(?)) AND +workspace_id = ? "
        "ORDER BY rowid"_s,
        sqlArgs(hashList, m_workspaceId));
    for (LinkEntry& row : LinksTable::mapAll(byHash)) {
        // Rows the server lists under their own id are matched by it, here or on their own page.
        if (m_held.contains(row.id) || m_consumed.contains(row.id) || m_remoteIds.contains(row.id) ||
            pageIds.contains(row.id) || !row.contentHash)
            continue;
        // Pulling only the changes, a confirmed row is one the server holds under its own id unless it
        // deleted it (the delete pull then removes it): only a row that never reached the server folds
        // into a new server link.
        if (m_since && row.syncedAt)
            continue;
        const QString hash = *row.contentHash;
        m_pageByHash.insert(hash, std::move(row));
    }
}
} // namespace qm
