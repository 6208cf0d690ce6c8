// The full sync's links phase, the rows only this device holds: sent, or folded into the server's link of
// their address.
#include "data/sync/full_sync_link_pull.h"

#include "data/database/app_database.h"
#include "data/database/tables/held_links.h"
#include "data/database/tables/local_change_tracking.h"
#include "data/sync/link_duplicate_merge.h"
#include "data/sync/sync_mappers.h"
#include "data/sync/sync_workspace_scope.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kLocalSlice = 2000;

} // namespace

QCoro::Task<void> FullSyncService::LinkPull::addLocalOnlyChanges() {
    if (m_localEmpty)
        co_return;
    std::vector<LinkEntry> duplicates;
    QHash<QString, QStringList> twinsHeld; // content hash -> the confirmed links here that hold it
    qint64 after = -1;
    for (;;) {
        const SqlResult slice = co_await m_db.select(
            u"SELECT rowid AS slice_rowid, * FROM links INDEXED BY idx_links_workspace_id_pending_sync "
            "WHERE workspace_id = ? AND "_s +
                LocalChangeTracking::pendingCondition() + u" AND rowid > ? AND "_s + HeldLinks::notHeld() +
                u" ORDER BY rowid LIMIT ?"_s,
            sqlArgs(m_workspaceId, after, kLocalSlice));
        if (slice.isEmpty())
            break;
        after = readInteger(slice.at(slice.rowCount() - 1, 0));
        std::vector<LinkEntry> rows = LinksTable::mapAll(slice);
        const QHash<QString, QStringList> heldElsewhere = co_await hashesTheServerHolds(rows);
        for (auto it = heldElsewhere.cbegin(); it != heldElsewhere.cend(); ++it)
            twinsHeld.insert(it.key(), it.value());
        for (const LinkEntry& row : rows) {
            // Matched by a page (its outcome is settled there) or written from one.
            if (m_held.contains(row.id) || m_consumed.contains(row.id) || m_remoteIds.contains(row.id))
                continue;
            // The server holds this page under another id: the row is a duplicate of that link, never a
            // link of its own there. It folds into the server's link when that is here.
            if (row.contentHash &&
                (m_remoteHashes.contains(*row.contentHash) || heldElsewhere.contains(*row.contentHash))) {
                duplicates.push_back(row);
                continue;
            }
            OrderedJsonObject map = LinkEntryToRemote::toRemoteMap(row, m_personalWorkspaceId);
            m_pushList.append(withWorkspaceId(map, m_workspaceId));
            m_pushedRows.push_back(row);
        }
        if (slice.rowCount() < size_t(kLocalSlice))
            break;
    }
    if (duplicates.empty())
        co_return;
    co_await loadServerDeletedIds();
    for (const LinkEntry& row : duplicates) {
        // Deleted on the server: no duplicate of a link saved again under its address; the delete pull
        // removes it.
        if (m_serverDeleted.contains(row.id))
            continue;
        // Counted as held only for a twin that stands confirmed here: when the server has deleted every such
        // twin since (a pull of the changes lists no deleted link), nothing there holds the address, and the
        // row is a link of its own.
        if (!m_remoteHashes.contains(*row.contentHash)) {
            const QStringList twins = twinsHeld.value(*row.contentHash);
            const bool anyLive = std::any_of(twins.cbegin(), twins.cend(),
                                             [this](const QString& twin) { return !m_serverDeleted.contains(twin); });
            if (!anyLive) {
                queuePush(row);
                continue;
            }
        }
        co_await foldIntoServerTwin(row);
    }
}

QCoro::Task<QHash<QString, QStringList>>
FullSyncService::LinkPull::hashesTheServerHolds(const std::vector<LinkEntry>& rows) const {
    QHash<QString, QStringList> held;
    if (!m_since)
        co_return held;
    QJsonArray hashes;
    for (const LinkEntry& row : rows) {
        if (row.contentHash && !row.contentHash->isEmpty())
            hashes.append(*row.contentHash);
    }
    if (hashes.isEmpty())
        co_return held;
    const SqlResult found = co_await m_db.select(
        u"SELECT content_hash, id FROM links WHERE content_hash IN (SELECT value FROM json_each(?)) "
        "AND +workspace_id = ? AND synced_at IS NOT NULL AND is_deleted = 0"_s,
        sqlArgs(QString::fromUtf8(QJsonDocument(hashes).toJson(QJsonDocument::Compact)), m_workspaceId));
    for (size_t i = 0; i < found.rowCount(); ++i)
        held[readText(found.at(i, 0))].append(readText(found.at(i, 1)));
    co_return held;
}

QCoro::Task<void> FullSyncService::LinkPull::foldIntoServerTwin(LinkEntry row) {
    const SqlResult twins = co_await m_db.select(
        u"SELECT id, synced_at IS NOT NULL FROM links WHERE content_hash = ? AND +workspace_id = ? "
        "AND id <> ? AND is_deleted = 0 ORDER BY rowid"_s,
        sqlArgs(*row.contentHash, m_workspaceId, row.id));
    for (size_t i = 0; i < twins.rowCount(); ++i) {
        const QString twin = readText(twins.at(i, 0));
        const bool known = m_since ? readInteger(twins.at(i, 1)) != 0 : m_remoteIds.contains(twin);
        // A twin the server has deleted is no survivor: the delete pull removes it.
        if (!known || m_held.contains(twin) || m_serverDeleted.contains(twin))
            continue;
        const QString from = row.id;
        SurvivorFold fold = co_await foldDuplicateIntoSurvivor(m_db, from, twin);
        if (!fold.folded)
            continue;
        m_service.log(u"Links: "_s + from + u" was a duplicate of "_s + twin + u" — merged into it"_s);
        // What the merge took from the duplicate goes to the server with the phase's push.
        if (fold.toPush)
            queuePush(*fold.toPush);
        if (fold.deletionToSend)
            queuePush(*fold.deletionToSend);
        co_return;
    }
}

void FullSyncService::LinkPull::queuePush(const LinkEntry& row) {
    OrderedJsonObject map = LinkEntryToRemote::toRemoteMap(row, m_personalWorkspaceId);
    withWorkspaceId(map, m_workspaceId);
    for (size_t i = 0; i < m_pushedRows.size(); ++i) {
        if (m_pushedRows[i].id == row.id) {
            m_pushList[qsizetype(i)] = map;
            m_pushedRows[i] = row;
            return;
        }
    }
    m_pushList.append(map);
    m_pushedRows.push_back(row);
}
} // namespace qm
