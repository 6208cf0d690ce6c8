/*
 * Brings one workspace into step with the server in a fixed order of phases: devices, categories,
 * tags, links, then read marks. Each phase runs in its own try block, so a failure is logged and
 * the next phase still runs; only revoked workspace access ends the run at once. The phases hand
 * back counts and server times, which are summed up and turned into the cursor for later runs, and
 * that cursor is written only when every phase went through. The device phase comes first because
 * it can change the device id that the rest of the run uses. The tag phase settles ids first, then
 * names, and sends what is still pending last.
 */
#include "data/sync/full_sync_service.h"

#include "core/errors/app_exception.h"
#include "core/errors/error_text.h"
#include "core/models/mobile_content_hash_collision.h"
#include "core/services/unified_device_service.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "core/utils/json_coerce.h"
#include "data/database/app_database.h"
#include "data/database/connection/transaction.h"
#include "data/database/daos/sync_meta_dao.h"
#include "data/database/daos/tags_dao.h"
#include "data/database/tables/held_tags.h"
#include "data/processing/title_edit_lock.h"
#include "data/remote/mobile_category_remote_source.h"
#include "data/remote/mobile_device_remote_source.h"
#include "data/remote/mobile_link_remote_source.h"
#include "data/remote/mobile_link_user_state_remote_source.h"
#include "data/remote/mobile_tag_remote_source.h"
#include "data/sync/conflict_resolver.h"
#include "data/sync/global_category_catalogue_pull.h"
#include "data/sync/link_sync_confirmation.h"
#include "data/sync/link_user_state_sync.h"
#include "data/sync/processing_state_reconciler.h"
#include "data/sync/remote_row_checks.h"
#include "data/sync/remote_row_fk_sanitize.h"
#include "data/sync/sync_constants.h"
#include "data/sync/sync_logger_service.h"
#include "data/sync/sync_mappers.h"
#include "data/sync/sync_workspace_scope.h"
#include "data/sync/tag_sync_helpers.h"
#include "data/sync/workspace_access_revoked.h"
#include "domain/entities/sync_strategy.h"

#include <QLoggingCategory>

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(fullSyncDevLog, "quillmere.dev.fullsync")

OrderedJsonObject counts(const SyncResult& result, bool withConflicts = true) {
    OrderedJsonObject data;
    data.insert(u"pulled"_s, result.pulled);
    data.insert(u"pushed"_s, result.pushed);
    // The read mark phase passes false, since it adds no conflicts to the totals.
    if (withConflicts)
        data.insert(u"conflicts"_s, result.conflicts);
    return data;
}

// For log lines only: an id of up to 8 characters comes back whole, a longer one as its first 8
// and an ellipsis.
QString shortId(const QString& id) {
    return id.size() > 8 ? id.left(8) + u"…"_s : id;
}

QString flag(bool value) {
    return value ? u"true"_s : u"false"_s;
}

} // namespace

// The reconciler, the catalogue locale and the device identity may be empty, as the code tests
// them before use. The device, category, tag and user state sources, the conflict resolver and the
// logger are dereferenced without a test and must be set.
FullSyncService::FullSyncService(
    std::shared_ptr<MobileDeviceRemoteSource> devices, std::shared_ptr<MobileLinkRemoteSource> links,
    std::shared_ptr<MobileLinkUserStateRemoteSource> linkUserStates,
    std::shared_ptr<MobileCategoryRemoteSource> categories, std::shared_ptr<MobileTagRemoteSource> tags,
    AppDatabase& database, std::shared_ptr<ConflictResolver> conflictResolver, SyncMetaDao& syncMeta,
    std::shared_ptr<SyncLoggerService> logger, std::shared_ptr<ProcessingStateReconciler> reconciler,
    LocaleReader catalogueLocale, std::shared_ptr<UnifiedDeviceService> deviceIdentity, Options options)
    : m_devices(std::move(devices)), m_links(std::move(links)), m_linkUserStates(std::move(linkUserStates)),
      m_categories(std::move(categories)), m_tags(std::move(tags)), m_db(database),
      m_conflictResolver(std::move(conflictResolver)), m_syncMeta(syncMeta), m_logger(std::move(logger)),
      m_reconciler(std::move(reconciler)), m_catalogueLocale(std::move(catalogueLocale)),
      m_deviceIdentity(std::move(deviceIdentity)), m_options(options) {}

FullSyncService::~FullSyncService() = default;

// Also used by the links phase to report folded duplicates. The debug stream gets noquote because
// it would otherwise print a QString in quotes with escapes.
void FullSyncService::log(const QString& message) const {
    AppLogger::log(message, kTag);
    qCDebug(fullSyncDevLog).noquote() << message;
}

// A lock given in the options takes the place of the shared one. The result is a reference, so
// whoever locks it contends on that same object.
TitleEditLock& FullSyncService::titleLock() const {
    return m_options.titleLock ? *m_options.titleLock : TitleEditLock::shared();
}

// Converted to UTC so that the run start and the phase stamps are in one zone whatever the clock
// reports.
QDateTime FullSyncService::now() const {
    return (m_options.clock ? *m_options.clock : m_db.clock()).now().toUTC();
}

// Called from the handler of each phase. When it returns, the failure has been logged and the run
// goes on with the next phase; the caller keeps its own flag, which later holds back the cursor.
void FullSyncService::phaseFailed(const std::exception_ptr& error, const QString& workspaceId,
                                  const QString& logPrefix, const QString& eventType, const QString& userId,
                                  const QString& deviceId) {
    // Tested before anything is logged: lost access is no failure of a single phase. The throw
    // leaves performFullSync altogether, so no later phase runs and no cursor is written.
    if (isWorkspaceAccessRevokedAnywhere(error))
        throw WorkspaceAccessRevokedException(workspaceId);
    const QString text = errorText(error);
    AppLogger::log(logPrefix + text + u"\n"_s, kTag);
    OrderedJsonObject data;
    data.insert(u"error"_s, text);
    m_logger->logSyncEvent(
        deviceId, eventType, userId,
        SyncEventDetails{.eventData = std::move(data), .severity = SyncLoggerService::kSeverityError});
}

// The strings are taken by value because a coroutine keeps its parameters in its frame, where they
// outlive the suspensions even if the caller's own copies are gone. Failed phases do not throw out
// of here; they show in success and failedPhases of the result.
QCoro::Task<SyncResult> FullSyncService::performFullSync(QString userId, QString deviceId,
                                                         QString workspaceId, ProgressCallback onProgress,
                                                         bool isPersonalWorkspace, FullSyncPull pull) {
    // Read before the first await, so the moment given to the watermark at the end lies before
    // everything this run pulled or pushed.
    const QDateTime runStart = now();
    // No stored row, or one without lastSyncAt, leaves the cursor empty, and the run then pulls
    // everything even if changesSinceCursor was asked for.
    const std::optional<SyncMetaData> meta = co_await m_syncMeta.getSyncMeta(deviceId, userId, workspaceId);
    const std::optional<QDateTime> previousSyncAt = meta ? meta->lastSyncAt : std::nullopt;
    // The cursor the links phase may pull from; the phase falls back to everything when the workspace holds
    // no link here (nothing local to have matched the server up to the cursor).
    std::optional<QDateTime> since =
        pull == FullSyncPull::changesSinceCursor ? previousSyncAt : std::optional<QDateTime>();

    log(u"Starting full sync for user "_s + userId);
    if (since)
        log(u"Full sync: pulling the changes since the cursor "_s + since->toString(Qt::ISODateWithMs));
    {
        OrderedJsonObject data;
        data.insert(u"strategy"_s, u"merge"_s);
        m_logger->logSyncEvent(deviceId, u"full_sync_start"_s, userId,
                               SyncEventDetails{.eventData = std::move(data), .isDebug = true});
    }
    // The fractions are fixed marks given as a phase begins, not measured progress: 0.35 says that
    // the tags start now. Without a callback nothing is reported.
    auto progress = [&onProgress](const QString& phase, double fraction) {
        if (onProgress)
            onProgress(phase, fraction);
    };

    SyncResult totals;
    std::optional<QDateTime> maxRemoteUpdatedAt;
    std::optional<QDateTime> serverTime;
    // Keeps the latest of each time over the tag, link and read mark phases. Both values feed the
    // watermark, so a phase that is not passed through here has no influence on the cursor.
    auto keepTimes = [&](const SyncResult& phase) {
        maxRemoteUpdatedAt = SyncConstants::maxDateTime(phase.maxRemoteUpdatedAt, maxRemoteUpdatedAt);
        serverTime = SyncConstants::maxDateTime(phase.serverTime, serverTime);
    };
    auto add = [&](const SyncResult& phase) {
        totals.pulled += phase.pulled;
        totals.pushed += phase.pushed;
        totals.conflicts += phase.conflicts;
    };

    // The server may assign this installation another id; from then on the run uses it.
    QString runDeviceId = deviceId;
    // Starts as true because the phase is skipped outside the personal workspace, and a skipped
    // phase must not hold back the cursor.
    bool devicesOk = true;
    progress(u"devices"_s, 0.05);
    if (isPersonalWorkspace) {
        try {
            runDeviceId = co_await syncDevices(userId, deviceId);
        } catch (...) {
            devicesOk = false;
            phaseFailed(std::current_exception(), workspaceId, u"Devices full sync failed: "_s,
                        u"devices_sync_failed"_s, userId, runDeviceId);
        }
    }

    bool categoriesOk = true;
    progress(u"categories"_s, 0.15);
    try {
        // With merge the phase deletes no local categories beforehand, so a pull that fails leaves
        // the earlier ones in place.
        const SyncResult phase = co_await syncCategories(userId, workspaceId, SyncStrategy::merge);
        add(phase);
        m_logger->logSyncEvent(runDeviceId, u"categories_sync_completed"_s, userId,
                               SyncEventDetails{.eventData = counts(phase), .isDebug = true});
    } catch (...) {
        categoriesOk = false;
        phaseFailed(std::current_exception(), workspaceId, u"Categories full sync failed: "_s,
                    u"categories_sync_failed"_s, userId, runDeviceId);
    }

    bool tagsOk = true;
    progress(u"tags"_s, 0.35);
    try {
        const SyncResult phase = co_await syncTags(userId, workspaceId, SyncStrategy::merge);
        add(phase);
        keepTimes(phase);
        m_logger->logSyncEvent(runDeviceId, u"tags_sync_completed"_s, userId,
                               SyncEventDetails{.eventData = counts(phase), .isDebug = true});
    } catch (...) {
        tagsOk = false;
        phaseFailed(std::current_exception(), workspaceId, u"Tags full sync failed: "_s,
                    u"tags_sync_failed"_s, userId, runDeviceId);
    }

    bool linksOk = true;
    progress(u"links"_s, 0.65);
    try {
        // The cursor is handed over by address: what the links phase leaves in it decides below
        // whether the read marks are pulled since the cursor or in full, so both phases cover the
        // same span.
        const SyncResult phase =
            co_await syncLinks(userId, workspaceId, SyncStrategy::merge, runDeviceId, &since);
        add(phase);
        keepTimes(phase);
        m_logger->logSyncEvent(runDeviceId, u"links_sync_completed"_s, userId,
                               SyncEventDetails{.eventData = counts(phase), .isDebug = true});
        // Stands inside the links try block, so an exception here counts as a failed links phase
        // and holds back the cursor, although the phase's counts are already in the totals.
        co_await reconcileProcessingIfNeeded(userId, runDeviceId);
    } catch (...) {
        linksOk = false;
        phaseFailed(std::current_exception(), workspaceId, u"Links full sync failed: "_s,
                    u"links_sync_failed"_s, userId, runDeviceId);
    }

    bool userStateOk = true;
    progress(u"link_user_state"_s, 0.9);
    std::exception_ptr userStateFailure;
    try {
        // Every record is pulled (or, with the links, those changed since the cursor); only the read marks
        // that wait for the server are pushed.
        LinkUserStateSync userStates(*m_linkUserStates, m_db, [check = m_signedIn, userId] {
            // True while the user this run started for is still the signed-in one. The check and
            // the id are captured as copies, so the predicate does not lean on this service's
            // state.
            return !noLongerSignedIn(check, userId);
        });
        SyncResult phase;
        if (since)
            phase = co_await userStates.syncSince(workspaceId, *since);
        else
            phase = co_await userStates.syncFull(workspaceId);
        // Added by hand instead of through add, which would bring in conflicts as well.
        totals.pulled += phase.pulled;
        totals.pushed += phase.pushed;
        keepTimes(phase);
        m_logger->logSyncEvent(runDeviceId, u"link_user_state_sync_completed"_s, userId,
                               SyncEventDetails{.eventData = counts(phase, false), .isDebug = true});
    } catch (...) {
        userStateFailure = std::current_exception();
    }
    // Same outcome as in the handlers above: the flag falls, the failure is logged, and revoked
    // access still ends the run from here.
    if (userStateFailure) {
        userStateOk = false;
        phaseFailed(userStateFailure, workspaceId, u"Link user state full sync failed: "_s,
                    u"link_user_state_sync_failed"_s, userId, runDeviceId);
    }

    const bool success = devicesOk && categoriesOk && tagsOk && linksOk && userStateOk;
    // Only the cursor is left unwritten in this case; the result still reports success.
    if (success && noLongerSignedIn(m_signedIn, userId)) {
        // As in the differential sync: after another account's sign-in the user's cursors are gone with the
        // rows they covered, and this run's pull no longer stands for what the installation holds.
        log(u"Full sync: lastSyncAt not updated (signed-in user changed)"_s);
    } else if (success) {
        // Reached only with all five flags true, because moving the cursor past a failed phase
        // would make the next pull of changes miss what that phase did not fetch. With a previous
        // cursor of 10:00 and a links failure at 11:00, the cursor stays at 10:00 and the next
        // such run asks from there again.
        const QDateTime watermark =
            SyncConstants::syncCursorWatermark(maxRemoteUpdatedAt, previousSyncAt, serverTime, runStart);
        co_await m_syncMeta.recordFullSyncSuccess(runDeviceId, userId, watermark, workspaceId);
    } else {
        log(u"Full sync: lastSyncAt not updated (devicesOk=%1 linksOk=%2 categoriesOk=%3 tagsOk=%4)"_s.arg(
            flag(devicesOk), flag(linksOk), flag(categoriesOk), flag(tagsOk)));
    }

    // Sent after failed phases too, so it marks the end of the run and not its success.
    progress(u"completed"_s, 1.0);
    log(u"Full sync completed. Pushed: %1, Pulled: %2, Conflicts: %3"_s.arg(totals.pushed)
            .arg(totals.pulled)
            .arg(totals.conflicts));
    m_logger->logSyncEvent(runDeviceId, u"full_sync_completed"_s, userId,
                           SyncEventDetails{.eventData = counts(totals)});

    // The totals carry the counts; the rest is filled in here. The names in failedPhases are the
    // ones progress was called with.
    SyncResult result = totals;
    result.success = success;
    if (!devicesOk)
        result.failedPhases.append(u"devices"_s);
    if (!linksOk)
        result.failedPhases.append(u"links"_s);
    if (!categoriesOk)
        result.failedPhases.append(u"categories"_s);
    if (!tagsOk)
        result.failedPhases.append(u"tags"_s);
    if (!userStateOk)
        result.failedPhases.append(u"link_user_state"_s);
    result.maxRemoteUpdatedAt = maxRemoteUpdatedAt;
    result.serverTime = serverTime;
    // Tells the caller that this run did not pull the server's deletions. A confirmed tag that is
    // no longer listed, for instance, is still here and waits for the delete pull.
    result.remoteDeletesApplied = false;
    co_return result;
}

// Sends this device first, since the answer settles which id the run goes on with, then writes the
// server's list here, and last sends this user's other devices that the list lacks. Returns the id
// to use from now on.
QCoro::Task<QString> FullSyncService::syncDevices(QString userId, QString deviceId) {
    OrderedJsonObject current;
    current.insert(u"id"_s, deviceId);
    current.insert(u"user_id"_s, userId);
    current.insert(u"device_name"_s, QString::fromLatin1(kDeviceName));
    current.insert(u"platform"_s, QString::fromLatin1(kPlatform));
    const OrderedJsonObject stored = co_await m_devices->upsert(current);

    QString runDeviceId = deviceId;
    const QString storedId = coerceString(stored.value(u"id"));
    // The server's id is taken over only when it is present, differs, and there is an identity
    // service to store it. Sent as a1 and answered as b2, the run goes on as b2; an answer without
    // an id leaves it at a1.
    if (!storedId.isEmpty() && storedId != deviceId && m_deviceIdentity) {
        co_await m_deviceIdentity->adoptServerDeviceId(storedId);
        runDeviceId = storedId;
    }
    // Written before the local rows are read, so that the row under the server's id is among
    // localIds and the batch below replaces it instead of trying a plain insert over it.
    co_await m_db.tables().upsert(m_db, SyncDeviceMapper::toDevicesCompanion(stored));
    log(u"Current device ensured (id="_s + shortId(deviceId) + u")"_s);

    const QList<OrderedJsonObject> remote = co_await m_devices->fetchAll();
    const std::vector<DeviceEntry> local =
        co_await TableAccess::select<DevicesTable>(m_db, u"SELECT * FROM devices"_s);
    QSet<QString> localIds;
    for (const DeviceEntry& device : local)
        localIds.insert(device.id);

    QSet<QString> remoteIds;
    std::vector<SqlStatement> writes;
    for (const OrderedJsonObject& device : remote) {
        // Noted before the owner is tested: a device without an owner is not written here, but it
        // does exist on the server and must not be sent again below.
        remoteIds.insert(coerceString(device.value(u"id")));
        const QJsonValue owner = device.value(u"user_id");
        if (owner.isNull() || owner.isUndefined())
            continue;
        const DevicesCompanion row = SyncDeviceMapper::toDevicesCompanion(device);
        if (localIds.contains(row.id.value()))
            writes.push_back(m_db.tables().replaceStatement(DevicesTable::definition(), row.toColumns()));
        else
            writes.push_back(m_db.tables().insertStatement(DevicesTable::definition(), row.toColumns(),
                                                           TableAccess::InsertMode::Plain));
    }
    if (!writes.empty())
        co_await m_db.runBatch(std::move(writes));

    // This installation was sent above, under both the id it had and the one the server gave it.
    for (const DeviceEntry& device : local) {
        // Both ids have to be excluded. If a1 was sent and b2 assigned, a leftover local row a1 is
        // missing from the server's list and would otherwise go out a second time.
        if (device.userId != userId || remoteIds.contains(device.id) || device.id == deviceId ||
            device.id == runDeviceId)
            continue;
        co_await m_devices->upsert(DeviceEntryToRemote::toRemoteMap(device));
    }
    co_return runDeviceId;
}

// Categories are only pulled, so the result carries no pushes or conflicts. The workspace matters
// solely for the delete under overwriteLocal.
QCoro::Task<SyncResult> FullSyncService::syncCategories(QString userId, QString workspaceId,
                                                        SyncStrategy strategy) {
    if (strategy == SyncStrategy::overwriteLocal)
        co_await m_db.execute(u"DELETE FROM categories WHERE workspace_id = ?"_s, sqlArgs(workspaceId));
    // Read once, so the request and the check that accompanies it rest on the same value, and a
    // language switched during the pull can be noticed against it.
    const QString locale = m_catalogueLocale ? m_catalogueLocale() : QString();
    SyncResult result;
    result.pulled = co_await GlobalCategoryCataloguePull::pullGlobalCategoryCatalogue(
        *m_categories, m_db, locale, userId,
        GlobalCategoryCataloguePull::whileLocaleIs(m_catalogueLocale, locale));
    result.success = true;
    co_return result;
}

// Under overwriteLocal the server's rows replace the local ones and nothing is sent. Under merge,
// records are matched to local tags by id, the winners are written in one transaction, the pending
// tags left over are matched by name, and what remains is pushed after several filters.
QCoro::Task<SyncResult> FullSyncService::syncTags(QString userId, QString workspaceId,
                                                  SyncStrategy strategy) {
    const RemoteSyncPage<OrderedJsonObject> page = co_await m_tags->fetchAllWithMeta(workspaceId);
    // One stamp for the whole phase, used both for tags written from the answer and for tags
    // confirmed by the push at the end.
    const QDateTime phaseTime = now();
    // Every tag written from the server's answer is confirmed as of this phase.
    auto confirmed = [&phaseTime](TagsCompanion row) {
        row.syncedAt = tagConfirmedAt(phaseTime, row.updatedAt.toOptional());
        return row;
    };
    SyncResult result;
    result.success = true;
    // Taken over the whole page, including records that are skipped further down as unusable or
    // held.
    result.maxRemoteUpdatedAt = maxRemoteUpdatedAtFromMaps(page.records);
    result.serverTime = page.serverTime;
    // A tag held for a user who is not signed in takes no part: not sent, not overwritten, not removed.
    const QSet<QString> held = co_await HeldTags::ids(m_db);

    // A row the server got wrong costs only itself.
    QList<OrderedJsonObject> records;
    records.reserve(page.records.size());
    for (const OrderedJsonObject& remote : page.records) {
        if (const std::optional<QString> why = unusableTagRow(remote)) {
            AppLogger::error(u"Tags: skipping unusable remote row "_s + rowIdForLog(remote) + u": "_s + *why, kTag);
            continue;
        }
        records.append(remote);
    }

    if (strategy == SyncStrategy::overwriteLocal) {
        co_await m_db.execute(u"DELETE FROM tags WHERE workspace_id = ? AND "_s + HeldTags::notHeld(),
                              sqlArgs(workspaceId));
        std::vector<TagsCompanion> rows;
        for (const OrderedJsonObject& remote : records) {
            // The delete above spared the held tags, so inserting the server's row for one would
            // meet the row that is still there.
            if (held.contains(coerceString(remote.value(u"id"))))
                continue;
            OrderedJsonObject copy = remote;
            rows.push_back(
                confirmed(SyncTagMapper::toTagsCompanion(withWorkspaceAndUser(copy, workspaceId, userId))));
        }
        rows = co_await sanitizeRemoteTagCompanions(m_db, std::move(rows));
        co_await m_db.tables().insertAll(m_db, rows);
        result.pulled = int(rows.size());
        co_return result;
    }

    // A tag that stood aside while it was held and is this user's own again takes its name back first.
    co_await settleReleasedTagNames(m_db, workspaceId);
    // Read after the released names are settled, because the names and revisions compared below
    // must be the ones that step left behind.
    std::vector<Tag> localRows = co_await TableAccess::select<TagsTable>(
        m_db, u"SELECT * FROM tags WHERE workspace_id = ?"_s, sqlArgs(workspaceId));
    QHash<QString, qsizetype> localIndex; // id -> position in localRows, while not yet matched
    for (qsizetype i = 0; i < qsizetype(localRows.size()); ++i) {
        // Doubles as the list of unmatched tags: a match is erased from it, and what remains after
        // the record loop is unknown to the server's list by id. Held tags never get in, so
        // neither loop touches them.
        if (!held.contains(localRows[size_t(i)].id))
            localIndex.insert(localRows[size_t(i)].id, i);
    }

    // Keys are lower case, so a local "Work" finds the server's "work". If two records share a
    // name, the later one stands.
    QHash<QString, QString> remoteIdByName;
    for (const OrderedJsonObject& remote : records) {
        const QJsonValue name = remote.value(u"name");
        if (!name.isNull() && !name.isUndefined())
            remoteIdByName.insert(coerceString(name).toLower(), coerceString(remote.value(u"id")));
    }

    // replacements and replacedRevs run in parallel, as do pushList and pushedTags: position i
    // must mean the same tag in both. Anything added to or removed from one has to be done to the
    // other.
    std::vector<TagsCompanion> replacements;
    std::vector<qint64> replacedRevs;
    std::vector<Tag> renamed;
    QList<OrderedJsonObject> pushList;
    std::vector<Tag> pushedTags;
    for (const OrderedJsonObject& remote : records) {
        const QString id = coerceString(remote.value(u"id"));
        if (held.contains(id))
            continue;
        const auto local = localIndex.constFind(id);
        // No unheld local tag has this id, so the record is written right away. The helper deals
        // with a local tag that already bears the name under another id.
        if (local == localIndex.constEnd()) {
            co_await upsertRemoteTagResolvingNameCollision(m_db, userId, workspaceId, remote, phaseTime);
            ++result.pulled;
            continue;
        }
        // localRows is not changed after it was read, so the stored positions and this reference
        // stay valid across the awaits in the loop.
        const Tag& tag = localRows[size_t(local.value())];
        // A tag that waits for nothing takes the server's; a pending one meets it under the conflict rule.
        const bool remoteWins =
            tag.syncedAt ||
            m_conflictResolver->resolveConflict(TagToRemote::toRemoteMap(tag), remote, jsonEpoch()).winner ==
                ConflictWinner::remote;
        if (remoteWins) {
            OrderedJsonObject copy = remote;
            TagsCompanion row =
                confirmed(SyncTagMapper::toTagsCompanion(withWorkspaceAndUser(copy, workspaceId, userId)));
            // A confirmed tag the server holds unchanged is left as it is: a full sync of an unchanged
            // workspace then writes nothing.
            static const int syncedAtColumn = TagsTable::definition().indexOf(QStringLiteral("synced_at"));
            // The synced_at column is left out of the comparison because the new row carries this
            // phase's stamp and would differ every time. A pending tag is written even if its
            // content is equal, since it still has to become confirmed.
            if (!tag.syncedAt || TableAccess::replacementChanges(TagsTable::definition(), row.toColumns(),
                                                                 tag.toValues(), syncedAtColumn)) {
                replacements.push_back(std::move(row));
                // The revision as read, which guards the write below; a tag without one counts as
                // 0.
                replacedRevs.push_back(tag.localRev.value_or(0));
                if (coerceString(remote.value(u"name")).toLower() != tag.name.toLower())
                    renamed.push_back(tag);
            }
            ++result.pulled;
        } else {
            pushList.append(TagToRemote::toRemoteMap(tag));
            pushedTags.push_back(tag);
        }
        // Erased only now, since the iterator was needed for the position. From here on the tag no
        // longer counts as local only.
        localIndex.erase(local);
    }

    QSet<QString> foldedAway;
    if (!replacements.empty()) {
        std::vector<SqlStatement> writes;
        QHash<QString, QString> takerIdByName;
        replacements = co_await sanitizeRemoteTagCompanions(m_db, std::move(replacements));
        for (size_t i = 0; i < replacements.size(); ++i) {
            const QString name = replacements[i].name.toOptional().value_or(QString()).toLower();
            // Picks one taker per name, a live tag before a deleted one. With deleted d1, live d2
            // and deleted d3 all named "work", d1 enters first, d2 replaces it and d3 is passed
            // over. Of two live ones the later stands.
            if (!takerIdByName.contains(name) || !replacements[i].isDeleted.toOptional().value_or(false))
                takerIdByName.insert(name, replacements[i].id.value());
            SqlStatement statement =
                m_db.tables().replaceUpsertStatement(TagsTable::definition(), replacements[i].toColumns());
            // Written only while the local tag is still the one read.
            guardUpsertByLocalRev(statement, u"tags"_s, replacedRevs[i]);
            writes.push_back(std::move(statement));
        }
        // Names swapped elsewhere, or taken by the server's tag from a tag of this device's own, reach the
        // state the server holds whatever the order of the rows; all or nothing.
        co_await m_db.transaction([&](QueryExecutor& tx) -> QCoro::Task<void> {
            // Parking has to precede the batch: if A "work" and B "home" are swapped on the
            // server, B still bears "home" at the moment A is given it. Settling comes last, when
            // the names in the new rows are known. The captured references stay valid because the
            // transaction is awaited in this same statement.
            std::vector<Tag> parked = co_await parkTagNameHolders(tx, workspaceId, takerIdByName);
            co_await tx.runBatch(std::move(writes));
            foldedAway = co_await settleParkedTagNames(m_db, tx, std::move(parked), held);
        });
    }

    // Only tags the server did not list by id get past this test, less those the transaction has
    // already folded into another.
    for (const Tag& tag : localRows) {
        if (!localIndex.contains(tag.id) || foldedAway.contains(tag.id))
            continue;
        // A confirmed tag is given the end iterator on purpose, so it takes neither branch below
        // and stays as it is. A pending "Work" folds if the server lists "work" under another id,
        // and is queued for the push if it does not.
        const auto remoteId =
            tag.syncedAt ? remoteIdByName.constEnd() : remoteIdByName.constFind(tag.name.toLower());
        if (remoteId != remoteIdByName.constEnd()) {
            // The server knows this name under another id: the local twin folds into it, nothing is pushed.
            // (A confirmed tag is no twin: the server holds it under its own id or deleted it.)
            co_await m_db.tagsDao().remapTagIdForUser(userId, tag.id, remoteId.value());
            // Deleted after the remap, so that whatever referred to the local id already points to
            // the server's tag.
            co_await m_db.tagsDao().deleteTag(tag.id);
        } else if (!tag.syncedAt) {
            // Only a tag that waits for the server goes out; one that waits for nothing and is no longer
            // listed was deleted there, and the delete pull removes it.
            OrderedJsonObject map = TagToRemote::toRemoteMap(tag);
            pushList.append(withWorkspaceAndUser(map, workspaceId, userId));
            pushedTags.push_back(tag);
        }
    }
    // Needed for tags that won their conflict and were queued in the record loop, before the
    // transaction folded them away. Going from the end keeps the positions still to be visited
    // unchanged in both lists.
    for (qsizetype i = pushList.size() - 1; i >= 0; --i) {
        if (foldedAway.contains(pushedTags[size_t(i)].id)) {
            pushList.removeAt(i);
            pushedTags.erase(pushedTags.begin() + i);
        }
    }

    // The deleted ids are fetched only when there is something to send, which spares an unchanged
    // workspace the request.
    if (!pushList.isEmpty()) {
        // Nothing the server deleted is sent back to life.
        const QStringList deletedIds = co_await m_tags->fetchDeletedIds(workspaceId);
        const QSet<QString> deleted(deletedIds.begin(), deletedIds.end());
        QList<OrderedJsonObject> kept;
        std::vector<Tag> keptTags;
        for (qsizetype i = 0; i < pushList.size(); ++i) {
            if (deleted.contains(coerceString(pushList[i].value(u"id"))))
                continue;
            kept.append(pushList[i]);
            keptTags.push_back(pushedTags[size_t(i)]);
        }
        pushList = std::move(kept);
        pushedTags = std::move(keptTags);
    }
    if (!pushList.isEmpty()) {
        // The account may have changed while this run pulled: a tag held since for its own user is not this
        // run's to send. Read after the last wait before the request, so no hold can come in between.
        const QSet<QString> heldNow = co_await HeldTags::ids(m_db);
        for (qsizetype i = pushList.size() - 1; i >= 0; --i) {
            if (heldNow.contains(pushedTags[size_t(i)].id)) {
                pushList.removeAt(i);
                pushedTags.erase(pushedTags.begin() + i);
            }
        }
        // Once another account is signed in, nothing this run read is its to send.
        if (noLongerSignedIn(m_signedIn, userId)) {
            // With both lists empty the request below is skipped and the tags stay pending.
            pushList.clear();
            pushedTags.clear();
        }
    }
    if (!pushList.isEmpty()) {
        QList<MobileContentHashCollision> duplicates;
        co_await m_tags->upsertBatch(withWorkspaceAndUserBatch(pushList, workspaceId, userId), workspaceId,
                                     [&duplicates](const QList<MobileContentHashCollision>& dropped) {
                                         duplicates = dropped;
                                     });
        // Counts what was sent, including tags the server refused as duplicates.
        result.pushed = int(pushList.size());
        const QSet<QString> refused = co_await foldTagsRefusedAsDuplicates(m_db, std::move(duplicates));
        // A refused tag was not stored under its own id, so it must not be marked as confirmed.
        std::erase_if(pushedTags, [&refused](const Tag& tag) { return refused.contains(tag.id); });
        // Comes after the request has returned: if it throws, the tags keep waiting and the next
        // run offers them again.
        co_await markTagsConfirmed(m_db, std::move(pushedTags), phaseTime);
    }
    co_return result;
}

// Does nothing without a reconciler. This method takes the user first while reconcile takes the
// device first, and as both are strings the compiler would not notice them swapped.
QCoro::Task<void> FullSyncService::reconcileProcessingIfNeeded(QString userId, QString deviceId) {
    if (!m_reconciler)
        co_return;
    co_await m_reconciler->reconcile(deviceId, userId);
}

} // namespace qm
