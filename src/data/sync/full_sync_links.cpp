// The links phase of the full sync: every server link of the workspace is matched against the local rows
// (by id, else by content hash), settled, and written page by page; local-only rows are pushed afterwards.
#include "data/sync/full_sync_link_pull.h"

#include "core/utils/app_logger.h"
#include "core/utils/json_coerce.h"
#include "data/database/app_database.h"
#include "data/database/connection/transaction.h"
#include "data/database/daos/links_dao.h"
#include "data/database/daos/workspaces_dao.h"
#include "data/database/tables/held_links.h"
#include "data/database/tables/link_search_index.h"
#include "data/remote/mobile_link_remote_source.h"
#include "data/sync/link_locale_text_sync.h"
#include "data/sync/link_push.h"
#include "data/sync/link_sync_confirmation.h"
#include "data/sync/remote_row_checks.h"
#include "data/sync/remote_row_fk_sanitize.h"
#include "data/sync/sync_logger_service.h"
#include "domain/entities/sync_strategy.h"

#include <QElapsedTimer>

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {

void keepLater(std::optional<QDateTime>& kept, const std::optional<QDateTime>& time) {
    if (time && (!kept || *time > *kept))
        kept = time;
}

constexpr size_t kBulkRows = 100;

} // namespace

QCoro::Task<void> FullSyncService::LinkPull::prepare() {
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

QCoro::Task<void> FullSyncService::LinkPull::applyPage(RemoteSyncPage<OrderedJsonObject> page) {
    keepLater(m_serverTime, page.serverTime);
    m_localeTexts.append(page.linkLocaleTexts);
    m_clearedLocaleTextIds.append(page.clearedLinkLocaleTextIds);
    QElapsedTimer waitTimer;
    waitTimer.start();
    co_await finishWrites();
    if (m_timings) {
        m_timings->writeWaitMs += waitTimer.elapsed();
        ++m_timings->pages;
    }
    co_await decidePage(std::move(page.records), 1);
}

QCoro::Task<void> FullSyncService::LinkPull::endBulkIndexing() {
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

QCoro::Task<void> FullSyncService::LinkPull::finishWrites() {
    while (m_pendingWrite) {
        PageWrite pending = std::move(*m_pendingWrite);
        m_pendingWrite.reset();
        bool edited = false;
        try {
            QCoro::Task<void> write = std::move(pending.write);
            co_await std::move(write);
        } catch (const LinkEditedDuringPull&) {
            if (pending.decision.tries >= kLinkPageTries)
                throw;
            edited = true;
        }
        if (!edited) {
            postDedupEvents(pending.decision.dedupEvents);
            continue;
        }
        m_service.log(u"Links: a link was edited while its page was written, deciding the page again"_s);
        undo(pending.decision);
        co_await decidePage(std::move(pending.decision.records), pending.decision.tries + 1);
    }
}

QCoro::Task<void> FullSyncService::LinkPull::decidePage(QList<OrderedJsonObject> records, int tries) {
    QElapsedTimer mapTimer;
    mapTimer.start();
    PageDecision decision;
    decision.tries = tries;
    decision.pulledBefore = m_pulled;
    decision.remoteCountBefore = m_remoteCount;
    decision.orphansBefore = m_orphanIds.size();
    decision.pushesBefore = m_pushList.size();
    m_pageConsumed.clear();
    m_pageReadRevs.clear();
    m_pageEvents.clear();

    std::vector<SqlStatement> leading; // orphan deletions and language backfills go before the rows
    std::vector<SqlStatement> rows;
    std::vector<SqlStatement> readStates;
    rows.reserve(size_t(records.size()));
    QList<std::pair<QString, QString>> repoints;

    co_await loadPageLocals(records);
    // A twin the server deleted is no duplicate of a new link of its address: its delete stands.
    if (!m_pageByHash.isEmpty())
        co_await loadServerDeletedIds();
    for (const OrderedJsonObject& record : std::as_const(records)) {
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

        // Folded into the server's link of its address earlier in this run, the local row stays a deletion to
        // send: the server's record of it, listed on a later page, written over it would bring it back live at
        // its old address. Its delete goes out with the next run's tombstones.
        if (m_foldedAway.contains(id))
            continue;
        auto local = m_pageById.find(id);
        if (local == m_pageById.end()) {
            const auto duplicate = hash ? m_pageByHash.constFind(*hash) : m_pageByHash.constEnd();
            if (duplicate == m_pageByHash.constEnd() || m_serverDeleted.contains(duplicate.value().id)) {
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
    if (m_timings)
        m_timings->mapMs += mapTimer.elapsed();
    if (const qsizetype orphans = m_orphanIds.size() - decision.orphansBefore; orphans > 0)
        m_service.log(u"Links: deleting %1 orphaned dedup row(s)"_s.arg(orphans));

    // Tag links of merged duplicates move first, as the rows they point to are replaced below.
    std::vector<SqlStatement> batch;
    batch.reserve(size_t(repoints.size()) * 2 + leading.size() + rows.size() + readStates.size() + 1);
    for (const auto& [oldId, newId] : std::as_const(repoints)) {
        batch.push_back(SqlStatement{u"INSERT OR IGNORE INTO link_tags (link_id, tag_id) "
                                     "SELECT ?, tag_id FROM link_tags WHERE link_id = ?"_s,
                                     sqlArgs(newId, oldId)});
        batch.push_back(SqlStatement{u"DELETE FROM link_tags WHERE link_id = ?"_s, sqlArgs(oldId)});
    }
    std::move(leading.begin(), leading.end(), std::back_inserter(batch));
    std::move(rows.begin(), rows.end(), std::back_inserter(batch));
    std::move(readStates.begin(), readStates.end(), std::back_inserter(batch));
    // A pull that writes pages of rows is a bulk load of the search index: it leaves merging to the
    // merges forced as the index grows until the phase ends (the index stays exact either way).
    if (!m_bulkIndexing && rows.size() >= kBulkRows) {
        batch.insert(batch.begin(), LinkSearchIndex::mergePolicy(true));
        m_bulkIndexing = true;
        decision.startedBulkIndexing = true;
    }
    decision.records = std::move(records);
    decision.consumed = std::move(m_pageConsumed);
    decision.dedupEvents = std::move(m_pageEvents);
    if (batch.empty()) {
        postDedupEvents(decision.dedupEvents);
        co_return;
    }
    // The page's rows go in as one statement per shape, so the search index takes them in one piece.
    QCoro::Task<void> write = writePage(m_db.tables().coalesceRows(std::move(batch)), std::move(m_pageReadRevs));
    m_pendingWrite.emplace(PageWrite{std::move(decision), std::move(write)});
}

QCoro::Task<void> FullSyncService::LinkPull::writePage(std::vector<SqlStatement> batch, QHash<QString, qint64> readRevs) {
    QElapsedTimer timer;
    timer.start();
    if (readRevs.isEmpty()) {
        // Nothing to check (a first sync, say): the batch goes to the database's thread in one hop, so that it
        // is written while the next page is decoded.
        QCoro::Task<std::vector<SqlResult>> write = m_db.runBatch(std::move(batch));
        co_await std::move(write);
    } else {
        co_await m_db.transaction([&batch, &readRevs](QueryExecutor& tx) -> QCoro::Task<void> {
            co_await throwIfEditedSince(tx, readRevs);
            co_await tx.runBatch(std::move(batch));
        });
    }
    if (m_timings)
        m_timings->sqlMs += timer.elapsed();
}

void FullSyncService::LinkPull::undo(const PageDecision& decision) {
    m_pulled = decision.pulledBefore;
    m_remoteCount = decision.remoteCountBefore;
    m_orphanIds.resize(decision.orphansBefore);
    while (m_pushList.size() > decision.pushesBefore) {
        m_pushList.removeLast();
        m_pushedRows.pop_back();
    }
    for (const QString& id : decision.consumed) {
        m_consumed.remove(id);
        m_foldedAway.remove(id);
    }
    if (decision.startedBulkIndexing)
        m_bulkIndexing = false;
}

void FullSyncService::LinkPull::postDedupEvents(const QList<OrderedJsonObject>& events) {
    for (const OrderedJsonObject& data : events)
        m_service.m_logger->logSyncEvent(m_deviceId, u"link_dedup_resolved"_s, m_userId,
                                         SyncEventDetails{.eventData = data});
}

QCoro::Task<void> FullSyncService::LinkPull::loadServerDeletedIds() {
    if (m_serverDeletedLoaded)
        co_return;
    const QStringList deleted = co_await m_service.m_links->fetchDeletedIds(m_workspaceId);
    m_serverDeleted = QSet<QString>(deleted.begin(), deleted.end());
    m_serverDeletedLoaded = true;
}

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
        result.pushed = co_await pushLocalLinks(pushList, std::move(pushedRows), userId, workspaceId,
                                                pull.personalWorkspaceId(), stamp);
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

QCoro::Task<int> FullSyncService::pushLocalLinks(QList<OrderedJsonObject> pushList, std::vector<LinkEntry> sent,
                                                 QString userId, QString workspaceId, QString personalWorkspaceId,
                                                 QDateTime stamp) {
    LinkPushScope scope{&m_db, m_links.get(), userId, workspaceId, personalWorkspaceId, m_signedIn, kTag};
    co_return co_await pushLinkRows(std::move(scope), std::move(pushList), std::move(sent), stamp);
}

} // namespace qm
