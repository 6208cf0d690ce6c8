// The links phase of the full sync: every server link of the workspace is matched against the local rows
// (by id, else by content hash), settled, and written page by page; local-only rows are pushed afterwards.
#include "data/sync/full_sync_service.h"

#include "core/utils/app_logger.h"
#include "core/models/mobile_content_hash_collision.h"
#include "core/errors/quillmere_api_exception.h"
#include "core/utils/clock.h"
#include "core/utils/json_coerce.h"
#include "data/database/app_database.h"
#include "data/database/daos/links_dao.h"
#include "data/database/daos/workspaces_dao.h"
#include "data/database/tables/held_links.h"
#include "data/database/tables/link_search_index.h"
#include "data/processing/title_edit_lock.h"
#include "data/remote/mobile_link_remote_source.h"
#include "data/sync/ai_processing_authority.h"
#include "data/sync/conflict_resolver.h"
#include "data/sync/link_duplicate_merge.h"
#include "data/sync/link_locale_text_sync.h"
#include "data/sync/link_user_state_sync.h"
#include "data/sync/link_sync_confirmation.h"
#include "data/sync/remote_row_checks.h"
#include "data/sync/remote_row_fk_sanitize.h"
#include "data/sync/sync_logger_service.h"
#include "data/sync/sync_mappers.h"
#include "data/sync/sync_workspace_scope.h"
#include "data/sync/tag_sync_helpers.h"
#include "domain/entities/sync_strategy.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QVariantMap>

#include <vector>

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {

void keepLater(std::optional<QDateTime>& kept, const std::optional<QDateTime>& time) {
    if (time && (!kept || *time > *kept))
        kept = time;
}

bool isBlank(const std::optional<QString>& text) {
    return !text || text->trimmed().isEmpty();
}

constexpr int kLocalSlice = 2000;
constexpr size_t kBulkRows = 100;

int syncedAtColumn() {
    static const int index = LinksTable::definition().indexOf(QStringLiteral("synced_at"));
    return index;
}

// One page's writes: one batch, so one transaction, on the database's own thread.
QCoro::Task<void> timedBatch(AppDatabase& db, std::vector<SqlStatement> batch,
                             FullSyncService::LinkPhaseTimings* timings) {
    QElapsedTimer timer;
    timer.start();
    QCoro::Task<std::vector<SqlResult>> write = db.runBatch(std::move(batch));
    co_await std::move(write);
    if (timings)
        timings->sqlMs += timer.elapsed();
}

} // namespace

// The working sets of one links phase. Pages are matched in memory on the event loop and each page's
// writes go to the database as one batch (one transaction, statements prepared once per shape); the
// next page is decoded while the database writes this one.
class FullSyncService::LinkPull {
public:
    LinkPull(FullSyncService& service, QString userId, QString workspaceId, QString deviceId, QDateTime stamp,
             bool overwrite, std::optional<QDateTime> since)
        : m_service(service), m_db(service.m_db), m_userId(std::move(userId)),
          m_workspaceId(std::move(workspaceId)), m_deviceId(std::move(deviceId)), m_stamp(std::move(stamp)),
          m_overwrite(overwrite), m_since(overwrite ? std::nullopt : std::move(since)) {}

    // Reads the ids the pulled rows may refer to. The local rows are read page by page, only those a page
    // matches, so the phase holds two pages of rows whatever the size of the workspace.
    QCoro::Task<void> prepare() {
        // A link held for a user who is not signed in takes no part: not sent, not overwritten, not removed.
        m_held = co_await HeldLinks::ids(m_db);
        if (m_overwrite) {
            co_await m_db.execute(u"DELETE FROM links WHERE workspace_id = ? AND "_s + HeldLinks::notHeld(),
                                  sqlArgs(m_workspaceId));
        } else {
            const SqlResult any = co_await m_db.select(
                u"SELECT EXISTS (SELECT 1 FROM links WHERE workspace_id = ?)"_s, sqlArgs(m_workspaceId));
            m_localEmpty = readInteger(any.scalar()) == 0;
            m_service.log(m_localEmpty ? u"Links: no local record"_s
                                       : u"Links: matching local records page by page"_s);
            // With no link here nothing local matched the server up to the cursor: every link is pulled.
            if (m_since && m_localEmpty) {
                m_service.log(u"Links: no local link to build on, pulling every link"_s);
                m_since.reset();
            }
        }
        const std::optional<WorkspaceEntry> workspace = co_await m_db.workspacesDao().getById(m_workspaceId);
        m_team = workspace && workspace->kind == u"team"_s;
        m_personalWorkspaceId = m_team ? QString() : m_workspaceId;
        m_knownCategoryIds = co_await loadKnownCategoryIds(m_db);
        m_knownDeviceIds = co_await loadKnownDeviceIds(m_db);
    }

    // Matches one page and hands its writes to the database. Returns once the previous page is written,
    // so at most two pages are held at a time.
    QCoro::Task<void> applyPage(RemoteSyncPage<OrderedJsonObject> page) {
        QElapsedTimer mapTimer;
        mapTimer.start();
        keepLater(m_serverTime, page.serverTime);
        m_localeTexts.append(page.linkLocaleTexts);
        m_clearedLocaleTextIds.append(page.clearedLinkLocaleTextIds);

        std::vector<SqlStatement> leading; // orphan deletions and language backfills go before the rows
        std::vector<SqlStatement> rows;
        std::vector<SqlStatement> readStates;
        rows.reserve(size_t(page.records.size()));
        QList<std::pair<QString, QString>> repoints;
        const qsizetype orphansBefore = m_orphanIds.size();

        co_await loadPageLocals(page.records);
        for (const OrderedJsonObject& record : page.records) {
            ++m_remoteCount;
            if (const std::optional<QString> why = unusableLinkRow(record)) {
                // The server's data fault costs only this row: the rest of the page and the phase go on.
                AppLogger::error(u"Links: skipping unusable remote record "_s + rowIdForLog(record) + u": "_s +
                                     *why,
                                 FullSyncService::kTag);
                continue;
            }
            const QString id = record.value(u"id").toString();
            const std::optional<QString> hash = coerceStringOrNull(record.value(u"content_hash"));
            keepLater(m_maxRemoteUpdatedAt, coerceDateTimeOrNull(record.value(u"updated_at")));
            if (hash)
                m_remoteHashes.insert(*hash);
            m_remoteIds.insert(id);
            if (m_held.contains(id))
                continue;

            if (m_overwrite) {
                rows.push_back(upsertRow(record, record, std::nullopt));
                ++m_pulled;
                continue;
            }

            auto local = m_pageById.find(id);
            if (local == m_pageById.end()) {
                const auto duplicate = hash ? m_pageByHash.constFind(*hash) : m_pageByHash.constEnd();
                if (duplicate == m_pageByHash.constEnd()) {
                    rows.push_back(upsertRow(record, record, std::nullopt));
                } else {
                    const LinkEntry twin = duplicate.value();
                    mergeDuplicate(record, id, *hash, twin, leading, rows, repoints);
                }
                ++m_pulled;
                continue;
            }
            const LinkEntry known = local.value();
            resolveKnown(record, known, leading, rows, readStates);
            forget(known);
        }
        const qint64 mapped = mapTimer.elapsed();
        if (const qsizetype orphans = m_orphanIds.size() - orphansBefore; orphans > 0)
            m_service.log(u"Links: deleting %1 orphaned dedup row(s)"_s.arg(orphans));

        // Tag links of merged duplicates move first, as the rows they point to are replaced below.
        for (const auto& [oldId, newId] : repoints)
            co_await repointLinkTagsForDedup(m_db, oldId, newId);

        QElapsedTimer waitTimer;
        waitTimer.start();
        co_await finishWrites();
        if (m_timings) {
            m_timings->mapMs += mapped;
            m_timings->writeWaitMs += waitTimer.elapsed();
            ++m_timings->pages;
        }

        std::vector<SqlStatement> batch = std::move(leading);
        batch.reserve(batch.size() + rows.size() + readStates.size());
        std::move(rows.begin(), rows.end(), std::back_inserter(batch));
        std::move(readStates.begin(), readStates.end(), std::back_inserter(batch));
        // A pull that writes pages of rows is a bulk load of the search index: it leaves merging to the
        // merges forced as the index grows until the phase ends (the index stays exact either way).
        if (!m_bulkIndexing && rows.size() >= kBulkRows) {
            batch.insert(batch.begin(), LinkSearchIndex::mergePolicy(true));
            m_bulkIndexing = true;
        }
        // The page's rows go in as one statement per shape, so the search index takes them in one piece.
        if (!batch.empty())
            m_pendingWrite.emplace(timedBatch(m_db, m_db.tables().coalesceRows(std::move(batch)), m_timings));
    }

    // Puts the search index's merge policy back after a bulk load; a failure leaves only slower merging.
    QCoro::Task<void> endBulkIndexing() {
        if (!m_bulkIndexing)
            co_return;
        m_bulkIndexing = false;
        std::exception_ptr failure;
        try {
            co_await m_db.run(LinkSearchIndex::mergePolicy(false));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            m_service.log(u"Links: the search index's merge policy was not restored"_s);
    }

    QCoro::Task<void> finishWrites() {
        if (!m_pendingWrite)
            co_return;
        QCoro::Task<void> write = std::move(*m_pendingWrite);
        m_pendingWrite.reset();
        co_await std::move(write);
    }

    // Local rows no page matched that wait for the server (step after the last page). A row that waits for
    // nothing and that the server no longer lists was deleted there: the delete pull removes it.
    QCoro::Task<void> addLocalOnlyChanges() {
        if (m_localEmpty)
            co_return;
        std::vector<LinkEntry> duplicates;
        qint64 after = -1;
        for (;;) {
            const SqlResult slice = co_await m_db.select(
                u"SELECT rowid AS slice_rowid, * FROM links INDEXED BY idx_links_workspace_id_pending_sync "
                "WHERE workspace_id = ? AND synced_at IS NULL AND rowid > ? AND "_s + HeldLinks::notHeld() +
                    u" ORDER BY rowid LIMIT ?"_s,
                sqlArgs(m_workspaceId, after, kLocalSlice));
            if (slice.isEmpty())
                break;
            after = readInteger(slice.at(slice.rowCount() - 1, 0));
            std::vector<LinkEntry> rows = LinksTable::mapAll(slice);
            const QSet<QString> heldElsewhere = co_await hashesTheServerHolds(rows);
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
        for (const LinkEntry& row : duplicates)
            co_await foldIntoServerTwin(row);
    }

    void setTimings(LinkPhaseTimings* timings) { m_timings = timings; }
    // The cursor the pull starts after; none: every link.
    const std::optional<QDateTime>& since() const { return m_since; }

    int pulled() const { return m_pulled; }
    int remoteCount() const { return m_remoteCount; }
    const std::optional<QDateTime>& maxRemoteUpdatedAt() const { return m_maxRemoteUpdatedAt; }
    const std::optional<QDateTime>& serverTime() const { return m_serverTime; }
    QList<OrderedJsonObject>& pushList() { return m_pushList; }
    // The local rows the push maps were built from, in the same order: a push confirms exactly these.
    std::vector<LinkEntry>& pushedRows() { return m_pushedRows; }
    const QList<OrderedJsonObject>& localeTexts() const { return m_localeTexts; }
    const QStringList& clearedLocaleTextIds() const { return m_clearedLocaleTextIds; }
    const QStringList& orphanIds() const { return m_orphanIds; }

private:
    // The pulled map (`written`) as a partial row with the personal read state of `record` folded in: the
    // same end state as writing the row and applying the read state afterwards, in one statement.
    LinksCompanion pulledRow(const OrderedJsonObject& written, const OrderedJsonObject& record,
                             std::optional<QDateTime> syncedAt) const {
        LinksCompanion row = SyncLinkMapper::toLinksCompanion(written, m_db.clock());
        if (syncedAt)
            row.syncedAt = syncConfirmedAt(*syncedAt, row.updatedAt.toOptional());
        row = mergePersonalReadStateFromLinkJson(row, record, m_userId, m_personalWorkspaceId);
        return sanitizeRemoteLinkFks(row, m_knownCategoryIds, m_knownDeviceIds);
    }

    SqlStatement upsertRow(const OrderedJsonObject& written, const OrderedJsonObject& record,
                           std::optional<QDateTime> syncedAt) {
        return m_db.tables().upsertStatement(LinksTable::definition(),
                                             pulledRow(written, record, syncedAt).toColumns(), std::nullopt);
    }

    void mergeDuplicate(const OrderedJsonObject& record, const QString& id, const QString& hash,
                        const LinkEntry& local, std::vector<SqlStatement>& leading,
                        std::vector<SqlStatement>& rows, QList<std::pair<QString, QString>>& repoints) {
        m_orphanIds.append(local.id);
        leading.push_back(SqlStatement{u"DELETE FROM links WHERE id = ?"_s, sqlArgs(local.id)});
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
        m_service.m_logger->logSyncEvent(m_deviceId, u"link_dedup_resolved"_s, m_userId,
                                         SyncEventDetails{.eventData = std::move(data)});
        forget(local);
    }

    void resolveKnown(const OrderedJsonObject& record, const LinkEntry& local,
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

    // Pulling only the changes since the cursor, the server's unchanged links are not listed, but each is
    // here, confirmed: the content hashes of `rows` that another confirmed live local link of the workspace
    // holds, which a pull of everything would have listed. Empty when everything was pulled.
    QCoro::Task<QSet<QString>> hashesTheServerHolds(const std::vector<LinkEntry>& rows) const {
        QSet<QString> held;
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
            u"SELECT DISTINCT content_hash FROM links WHERE content_hash IN (SELECT value FROM json_each(?)) "
            "AND +workspace_id = ? AND synced_at IS NOT NULL AND is_deleted = 0"_s,
            sqlArgs(QString::fromUtf8(QJsonDocument(hashes).toJson(QJsonDocument::Compact)), m_workspaceId));
        for (size_t i = 0; i < found.rowCount(); ++i)
            held.insert(readText(found.at(i, 0)));
        co_return held;
    }

    // A local-only row whose address the server holds under another id: the link of that id here, which
    // the server listed (or, pulling only the changes, which stands confirmed), is the one it keeps.
    QCoro::Task<void> foldIntoServerTwin(LinkEntry row) {
        const SqlResult twins = co_await m_db.select(
            u"SELECT id, synced_at IS NOT NULL FROM links WHERE content_hash = ? AND +workspace_id = ? "
            "AND id <> ? AND is_deleted = 0 ORDER BY rowid"_s,
            sqlArgs(*row.contentHash, m_workspaceId, row.id));
        for (size_t i = 0; i < twins.rowCount(); ++i) {
            const QString twin = readText(twins.at(i, 0));
            const bool known = m_since ? readInteger(twins.at(i, 1)) != 0 : m_remoteIds.contains(twin);
            if (!known || m_held.contains(twin))
                continue;
            const QString from = row.id;
            co_await foldDuplicateLinkInto(m_db, from, twin);
            m_service.log(u"Links: "_s + from + u" was a duplicate of "_s + twin + u" — folded into it"_s);
            co_return;
        }
    }

    // A matched row takes part in nothing else: neither a later record with its id nor one with its hash.
    void forget(const LinkEntry& local) {
        m_consumed.insert(local.id);
        if (local.contentHash) {
            const auto it = m_pageByHash.constFind(*local.contentHash);
            if (it != m_pageByHash.constEnd() && it.value().id == local.id)
                m_pageByHash.erase(it);
        }
        m_pageById.remove(local.id);
    }

    // The local rows of the workspace a page may match: those with the page's ids, and for the others the
    // rows with their content hash that nothing has matched yet (a later row of the same hash wins).
    QCoro::Task<void> loadPageLocals(const QList<OrderedJsonObject>& records) {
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

    FullSyncService& m_service;
    AppDatabase& m_db;
    const QString m_userId;
    const QString m_workspaceId;
    const QString m_deviceId;
    const QDateTime m_stamp;
    const bool m_overwrite;
    std::optional<QDateTime> m_since;
    LinkPhaseTimings* m_timings = nullptr;

    QSet<QString> m_held;
    bool m_localEmpty = false;
    QHash<QString, LinkEntry> m_pageById;   // the page's local rows by id
    QHash<QString, LinkEntry> m_pageByHash; // content hash -> the local row a page's new record merges into
    QSet<QString> m_consumed;                // local rows matched so far
    QSet<QString> m_remoteIds;               // the server's ids seen so far
    QSet<QString> m_remoteHashes;
    QSet<QString> m_knownCategoryIds;
    QSet<QString> m_knownDeviceIds;

    int m_pulled = 0;
    int m_remoteCount = 0;
    std::optional<QDateTime> m_maxRemoteUpdatedAt;
    std::optional<QDateTime> m_serverTime;
    QList<OrderedJsonObject> m_pushList;
    std::vector<LinkEntry> m_pushedRows;
    bool m_team = false;
    QString m_personalWorkspaceId;
    QStringList m_orphanIds;
    QList<OrderedJsonObject> m_localeTexts;
    QStringList m_clearedLocaleTextIds;
    std::optional<QCoro::Task<void>> m_pendingWrite;
    bool m_bulkIndexing = false;
};

QCoro::Task<SyncResult> FullSyncService::syncLinks(QString userId, QString workspaceId, SyncStrategy strategy,
                                                   QString deviceId, std::optional<QDateTime>* since) {
    const QDateTime stamp = now();
    const bool overwrite = strategy == SyncStrategy::overwriteLocal;
    LinkPull pull(*this, userId, workspaceId, deviceId, stamp, overwrite,
                  since ? *since : std::optional<QDateTime>());
    pull.setTimings(m_options.linkTimings);

    log(u"Links: fetching remote…"_s);
    co_await pull.prepare();
    if (since)
        *since = pull.since();

    QElapsedTimer fetchTimer;
    fetchTimer.start();
    LinkPull* pullPtr = &pull;
    LinkPhaseTimings* timings = m_options.linkTimings;
    auto onPage = [pullPtr, timings,
                   &fetchTimer](RemoteSyncPage<OrderedJsonObject> page) -> QCoro::Task<void> {
        if (timings)
            timings->fetchMs += fetchTimer.elapsed();
        return [](LinkPull* target, RemoteSyncPage<OrderedJsonObject> rows,
                  QElapsedTimer* timer) -> QCoro::Task<void> {
            co_await target->applyPage(std::move(rows));
            timer->restart();
        }(pullPtr, std::move(page), &fetchTimer);
    };
    std::exception_ptr fetchFailure;
    try {
        if (pull.since())
            co_await m_links->fetchChangesSincePaged(*pull.since(), workspaceId, onPage);
        else
            co_await m_links->fetchAllPaged(workspaceId, onPage);
    } catch (...) {
        fetchFailure = std::current_exception();
    }
    // Pages already handed over are written whatever happened to the rest, as the phase writes what it
    // matched before it fails.
    QElapsedTimer waitTimer;
    waitTimer.start();
    std::exception_ptr writeFailure;
    try {
        co_await pull.finishWrites();
    } catch (...) {
        writeFailure = std::current_exception();
    }
    if (m_options.linkTimings)
        m_options.linkTimings->writeWaitMs += waitTimer.elapsed();
    co_await pull.endBulkIndexing();
    if (writeFailure)
        std::rethrow_exception(writeFailure);
    if (fetchFailure)
        std::rethrow_exception(fetchFailure);
    log(u"Links: got %1 remote record(s)"_s.arg(pull.remoteCount()));

    SyncResult result;
    result.pulled = pull.pulled();
    result.success = true;
    result.maxRemoteUpdatedAt = pull.maxRemoteUpdatedAt();
    result.serverTime = pull.serverTime();
    if (overwrite)
        co_return result;

    co_await pull.addLocalOnlyChanges();
    QList<OrderedJsonObject> pushList = pull.pushList();
    std::vector<LinkEntry> pushedRows = pull.pushedRows();
    if (!pushList.isEmpty()) {
        // A row the server deleted is removed by the delete pull, never pushed back to life.
        const QStringList deletedIds = co_await m_links->fetchDeletedIds(workspaceId);
        const QSet<QString> deleted(deletedIds.begin(), deletedIds.end());
        if (!deleted.isEmpty()) {
            QList<OrderedJsonObject> kept;
            std::vector<LinkEntry> keptRows;
            for (qsizetype i = 0; i < pushList.size(); ++i) {
                if (deleted.contains(coerceString(pushList[i].value(u"id"))))
                    continue;
                kept.append(pushList[i]);
                keptRows.push_back(pushedRows[size_t(i)]);
            }
            pushList = std::move(kept);
            pushedRows = std::move(keptRows);
        }
    }
    if (!pushList.isEmpty()) {
        log(u"Links: pushing %1 local record(s) to backend…"_s.arg(pushList.size()));
        co_await pushLocalLinks(pushList, std::move(pushedRows), userId, workspaceId, stamp);
        result.pushed = int(pushList.size());
    }

    const std::optional<WorkspaceEntry> workspace = co_await m_db.workspacesDao().getById(workspaceId);
    if (workspace && workspace->kind == u"team"_s)
        co_await clearTeamLinkLocaleTexts(m_db, pull.clearedLocaleTextIds());
    co_await upsertLinkLocaleTexts(m_db, pull.localeTexts());

    log(u"Links: pushed=%1 pulled=%2 conflicts=%3"_s.arg(result.pushed)
            .arg(result.pulled)
            .arg(result.conflicts));
    co_return result;
}

QCoro::Task<void> FullSyncService::pushLocalLinks(QList<OrderedJsonObject> pushList, std::vector<LinkEntry> sent,
                                                  QString userId, QString workspaceId, QDateTime stamp) {
    // From here on the server may hold what is sent, whatever becomes of its answer or of this process.
    co_await markLinksBeingSent(m_db, sent);
    // The account may have changed while this run pulled: a row held since for its own user is not this
    // run's to send. Read after the last wait before the request, so no hold can come in between.
    const QSet<QString> heldNow = co_await HeldLinks::ids(m_db);
    if (!heldNow.isEmpty()) {
        pushList.removeIf([&heldNow](const OrderedJsonObject& map) { return heldNow.contains(coerceString(map.value(u"id"))); });
        std::erase_if(sent, [&heldNow](const LinkEntry& row) { return heldNow.contains(row.id); });
        if (pushList.isEmpty())
            co_return;
    }
    // Once another account is signed in, nothing this run read is its to send.
    if (noLongerSignedIn(m_signedIn, userId))
        co_return;
    auto duplicates = std::make_shared<QList<std::pair<QString, QString>>>();
    MobileLinkRemoteSource::CollisionCallback onDroppedCollisions =
        [duplicates](const QList<MobileContentHashCollision>& dropped) {
            for (const MobileContentHashCollision& collision : dropped)
                duplicates->append({collision.droppedId(), collision.existingId().value_or(QString())});
        };
    std::exception_ptr failure;
    std::optional<QuillmereApiException> blockedFailure;
    try {
        co_await m_links->upsertBatch(withWorkspaceIdBatch(pushList, workspaceId), workspaceId,
                                      std::move(onDroppedCollisions));
    } catch (const QuillmereApiException& error) {
        failure = std::current_exception();
        if (error.code() == u"url_blocked"_s && error.blocked() && !error.blocked()->isEmpty())
            blockedFailure = error;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (blockedFailure) {
            QList<QVariantMap> blocked;
            for (const QJsonObject& entry : *blockedFailure->blocked())
                blocked.append(entry.toVariantMap());
            co_await m_db.linksDao().applyUrlBlockedFromSync(userId, blockedFailure->message(), blocked);
        }
        std::rethrow_exception(failure);
    }

    // A row the server refused as a duplicate is none of its own there: folded or left pending, never
    // confirmed.
    QList<std::pair<QString, QString>> dropped = *duplicates;
    const QSet<QString> droppedIds = co_await settleDroppedDuplicateLinks(m_db, std::move(dropped));
    std::erase_if(sent, [&droppedIds](const LinkEntry& row) { return droppedIds.contains(row.id); });
    co_await markLinksConfirmed(m_db, std::move(sent), stamp);
}

} // namespace qm
