#include "data/sync/differential_sync_service.h"

#include "core/errors/app_exception.h"
#include "core/errors/error_text.h"
#include "core/models/mobile_category_record.h"
#include "core/models/mobile_content_hash_collision.h"
#include "core/network/mobile_sync_delta_models.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "core/utils/json_coerce.h"
#include "data/database/app_database.h"
#include "data/database/connection/transaction.h"
#include "data/database/daos/links_dao.h"
#include "data/database/daos/sync_meta_dao.h"
#include "data/database/daos/workspaces_dao.h"
#include "data/database/tables/held_links.h"
#include "data/database/tables/local_change_tracking.h"
#include "data/database/tables/held_tags.h"
#include "data/processing/processing_link_merge_guard.h"
#include "data/processing/title_edit_lock.h"
#include "data/remote/mobile_category_remote_source.h"
#include "data/remote/mobile_link_remote_source.h"
#include "data/remote/mobile_link_user_state_remote_source.h"
#include "data/remote/mobile_tag_remote_source.h"
#include "data/sync/ai_processing_authority.h"
#include "data/sync/conflict_resolver.h"
#include "data/sync/global_category_catalogue_pull.h"
#include "data/sync/link_locale_text_sync.h"
#include "data/sync/link_push.h"
#include "data/sync/link_sync_confirmation.h"
#include "data/sync/link_user_state_sync.h"
#include "data/sync/processing_state_reconciler.h"
#include "data/sync/remote_row_checks.h"
#include "data/sync/remote_row_fk_sanitize.h"
#include "data/sync/requires_full_sync_exception.h"
#include "data/sync/soft_delete_sync.h"
#include "data/sync/sync_constants.h"
#include "data/sync/sync_delta_pull.h"
#include "data/sync/sync_logger_service.h"
#include "data/sync/sync_mappers.h"
#include "data/sync/sync_workspace_scope.h"
#include "data/sync/tag_sync_helpers.h"
#include "data/sync/workspace_access_revoked.h"

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kTag = DifferentialSyncService::kTag;

QString flagText(bool value) {
    return value ? u"true"_s : u"false"_s;
}

// "id" as text: a string as it is, a number or boolean in its text form, anything else missing.
std::optional<QString> usableId(const OrderedJsonObject& row) {
    const QJsonValue id = row.value(u"id");
    if (!id.isString() && !id.isDouble() && !id.isBool())
        return std::nullopt;
    QString text = coerceString(id);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

OrderedJsonObject counts(const SyncResult& result, bool withConflicts = true) {
    OrderedJsonObject data;
    data.insert(u"pulled"_s, result.pulled);
    data.insert(u"pushed"_s, result.pushed);
    if (withConflicts)
        data.insert(u"conflicts"_s, result.conflicts);
    return data;
}

// A local tombstone that a pulled live row must not undo: the server's row is not newer than the delete.
template <typename Row> bool keepsLocalTombstone(const Row& local, const OrderedJsonObject& remote) {
    if (!local.isDeleted || coerceBool(remote.value(u"is_deleted")))
        return false;
    const std::optional<QDateTime> deletedAt =
        local.deletedAt ? local.deletedAt : std::optional<QDateTime>(local.updatedAt);
    const std::optional<QDateTime> remoteUpdatedAt = coerceDateTimeOrNull(remote.value(u"updated_at"));
    return deletedAt && (!remoteUpdatedAt || *remoteUpdatedAt <= *deletedAt);
}

void appendStatement(std::vector<SqlStatement>& batch, std::optional<SqlStatement> statement) {
    if (statement)
        batch.push_back(std::move(*statement));
}

void logPhaseFailure(SyncLoggerService& logger, const QString& deviceId, const QString& userId,
                     const QString& prefix, const QString& event, const std::exception_ptr& error) {
    AppLogger::error(prefix + errorText(error), kTag, {error, {}, {}, {}});
    OrderedJsonObject data;
    data.insert(u"error"_s, errorText(error));
    logger.logSyncEvent(deviceId, event, userId,
                        SyncEventDetails{data, false, SyncLoggerService::kSeverityError});
}

} // namespace

DifferentialSyncService::DifferentialSyncService(
    std::shared_ptr<MobileLinkRemoteSource> links,
    std::shared_ptr<MobileLinkUserStateRemoteSource> linkUserState,
    std::shared_ptr<MobileCategoryRemoteSource> categories, std::shared_ptr<MobileTagRemoteSource> tags,
    AppDatabase& database, std::shared_ptr<ConflictResolver> conflictResolver, SyncMetaDao& syncMeta,
    SyncLoggerService& logger, std::shared_ptr<MobileApiClient> apiClient,
    std::shared_ptr<SoftDeleteSync> softDeletes, std::shared_ptr<ProcessingStateReconciler> reconciler,
    LocaleReader catalogueLocale, Options options)
    : m_links(std::move(links)), m_linkUserState(std::move(linkUserState)),
      m_categories(std::move(categories)), m_tags(std::move(tags)), m_db(database),
      m_resolver(std::move(conflictResolver)), m_syncMeta(syncMeta), m_logger(logger),
      m_api(std::move(apiClient)), m_softDeletes(std::move(softDeletes)), m_reconciler(std::move(reconciler)),
      m_catalogueLocale(std::move(catalogueLocale)),
      m_clock(options.clock ? *options.clock : Clock::system()),
      m_guard(options.mergeGuard ? *options.mergeGuard : ProcessingLinkMergeGuard::shared()),
      m_titleLock(options.titleLock ? *options.titleLock : TitleEditLock::shared()) {}

DifferentialSyncService::~DifferentialSyncService() = default;

QCoro::Task<bool> DifferentialSyncService::remoteLinkDiffExceedsFullSyncThreshold(QDateTime since,
                                                                                  QString workspaceId) {
    const bool exceeds = co_await m_links->remoteLinkDiffExceeds(since, kFullSyncThreshold, workspaceId);
    co_return exceeds;
}

QCoro::Task<SyncResult> DifferentialSyncService::performDifferentialSync(QString userId, QString deviceId,
                                                                         QString workspaceId,
                                                                         ProgressCallback onProgress) {
    const QDateTime runStart = m_clock.now().toUTC();
    auto progress = [&onProgress](const QString& phase, double fraction) {
        if (onProgress)
            onProgress(phase, fraction);
    };

    const std::optional<SyncMetaData> meta = co_await m_syncMeta.getSyncMeta(deviceId, userId, workspaceId);
    if (!meta || !meta->lastSyncAt)
        throw RequiresFullSyncException(u"No previous sync timestamp."_s);
    const QDateTime since = *meta->lastSyncAt;

    AppLogger::log(u"Starting differential sync for user "_s + userId, kTag);
    m_logger.logSyncEvent(deviceId, u"diff_sync_start"_s, userId, SyncEventDetails{std::nullopt, true});

    std::optional<MobileSyncDeltaPage> page;
    if (m_api && m_softDeletes)
        page = co_await SyncDeltaPull::tryFetch(*m_api, since, workspaceId);

    SyncResult run;
    std::optional<QDateTime> maxRemote;
    std::optional<QDateTime> serverTime;
    if (page) {
        QList<OrderedJsonObject> all = page->links();
        const QList<OrderedJsonObject> categories = page->categories();
        // Read only to check them; the rows count towards the newest remote time.
        for (const OrderedJsonObject& row : categories) {
            try {
                MobileCategoryRecord::fromJson(row.toJsonObject());
            } catch (...) {
                AppLogger::log(u"Skipping unparseable delta category row: "_s +
                                   errorText(std::current_exception()),
                               kTag);
            }
        }
        all += categories;
        all += page->tags();
        all += page->linkUserState();
        maxRemote = maxRemoteUpdatedAtFromMaps(all);
        serverTime = page->serverTime();
    }

    bool categoriesOk = true;
    bool tagsOk = true;
    bool linksOk = true;
    bool userStateOk = true;
    auto fold = [&](const SyncResult& phase) {
        run.pushed += phase.pushed;
        run.pulled += phase.pulled;
        run.conflicts += phase.conflicts;
        maxRemote = SyncConstants::maxDateTime(maxRemote, phase.maxRemoteUpdatedAt);
        serverTime = SyncConstants::maxDateTime(serverTime, phase.serverTime);
    };
    // A revoked workspace ends its sync at once; every other failure is the phase's own.
    auto failed = [&](const std::exception_ptr& error, const QString& prefix, const QString& event) {
        // The tag source wraps the API error, so the revocation is looked for along the causes.
        if (isWorkspaceAccessRevokedAnywhere(error))
            throw WorkspaceAccessRevokedException(workspaceId);
        if (!isExpectedFailure(error))
            std::rethrow_exception(error);
        logPhaseFailure(m_logger, deviceId, userId, prefix, event, error);
    };

    // --- categories ---
    progress(u"categories"_s, 0.15);
    {
        std::exception_ptr error;
        try {
            const SyncResult phase = co_await syncCategories(userId, serverTime);
            fold(phase);
            m_logger.logSyncEvent(deviceId, u"categories_diff_sync_completed"_s, userId,
                                  SyncEventDetails{counts(phase), true});
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            categoriesOk = false;
            failed(error, u"Categories diff sync failed: "_s, u"categories_diff_sync_failed"_s);
        }
    }

    // --- tags ---
    progress(u"tags"_s, 0.35);
    {
        std::exception_ptr error;
        try {
            std::optional<QList<OrderedJsonObject>> rows;
            QSet<QString> deleted;
            if (page) {
                rows = page->tags();
                deleted = QSet<QString>(page->deleted().tags.begin(), page->deleted().tags.end());
            }
            const std::optional<QDateTime> pageTime = page ? page->serverTime() : std::nullopt;
            const SyncResult phase =
                co_await syncTags(userId, workspaceId, since, std::move(rows), pageTime, std::move(deleted));
            fold(phase);
            m_logger.logSyncEvent(deviceId, u"tags_diff_sync_completed"_s, userId,
                                  SyncEventDetails{counts(phase), true});
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            tagsOk = false;
            failed(error, u"Tags diff sync failed: "_s, u"tags_diff_sync_failed"_s);
        }
    }

    // --- links ---
    progress(u"links"_s, 0.65);
    {
        std::exception_ptr error;
        try {
            LinksInput input;
            if (page) {
                input.rows = page->links();
                input.serverTime = page->serverTime();
                input.localeTexts = page->linkLocaleTexts();
                input.clearedLocaleTextIds = page->clearedLinkLocaleTextIds();
                input.deletedIds = QSet<QString>(page->deleted().links.begin(), page->deleted().links.end());
            }
            const SyncResult phase = co_await syncLinks(userId, workspaceId, since, std::move(input));
            fold(phase);
            m_logger.logSyncEvent(deviceId, u"links_diff_sync_completed"_s, userId,
                                  SyncEventDetails{counts(phase), true});
            if (m_reconciler)
                co_await m_reconciler->reconcile(deviceId, userId);
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            linksOk = false;
            failed(error, u"Links diff sync failed: "_s, u"links_diff_sync_failed"_s);
        }
    }

    // --- link user state ---
    progress(u"link_user_state"_s, 0.8);
    {
        std::exception_ptr error;
        try {
            std::optional<QList<OrderedJsonObject>> rows;
            if (page)
                rows = page->linkUserState();
            const std::optional<QDateTime> pageTime = page ? page->serverTime() : std::nullopt;
            const SyncResult phase =
                co_await syncLinkUserState(userId, workspaceId, since, std::move(rows), pageTime);
            fold(phase);
            m_logger.logSyncEvent(deviceId, u"link_user_state_diff_sync_completed"_s, userId,
                                  SyncEventDetails{counts(phase, false), true});
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            userStateOk = false;
            failed(error, u"Link user state diff sync failed: "_s, u"link_user_state_diff_sync_failed"_s);
        }
    }

    if (page) {
        const MobileSyncDeltaDeleted deleted = page->deleted();
        co_await m_softDeletes->applyRemoteDeletedIds(deleted.links, deleted.categories, deleted.tags);
        run.remoteDeletesApplied = true;
    }

    if (run.conflicts > kConflictLimit)
        throw RequiresFullSyncException(u"Too many conflicts ("_s + QString::number(run.conflicts) + u")."_s);

    run.success = categoriesOk && tagsOk && linksOk && userStateOk;
    if (!categoriesOk)
        run.failedPhases.append(u"categories"_s);
    if (!tagsOk)
        run.failedPhases.append(u"tags"_s);
    if (!linksOk)
        run.failedPhases.append(u"links"_s);
    if (!userStateOk)
        run.failedPhases.append(u"link_user_state"_s);
    run.maxRemoteUpdatedAt = maxRemote;
    run.serverTime = serverTime;

    if (run.success && noLongerSignedIn(m_signedIn, userId)) {
        // Another account signed in while this run pulled: the clear of the switch took the user's confirmed
        // rows and cursors, so a cursor written now would have the user's next run skip everything the clear
        // took (and the read marks of rows this run wrote again after it).
        AppLogger::log(u"Differential sync: lastSyncAt not updated (signed-in user changed)"_s, kTag);
    } else if (run.success) {
        const QDateTime cursor = SyncConstants::syncCursorWatermark(maxRemote, since, serverTime, runStart);
        co_await m_syncMeta.recordDifferentialSyncSuccess(deviceId, userId, cursor, workspaceId);
    } else {
        AppLogger::log(u"Differential sync: lastSyncAt not updated (linksOk="_s + flagText(linksOk) +
                           u" categoriesOk="_s + flagText(categoriesOk) + u" tagsOk="_s + flagText(tagsOk) +
                           u")"_s,
                       kTag);
    }

    progress(u"completed"_s, 1.0);
    AppLogger::log(u"Differential sync completed. Pushed: "_s + QString::number(run.pushed) +
                       u", Pulled: "_s + QString::number(run.pulled) + u", Conflicts: "_s +
                       QString::number(run.conflicts),
                   kTag);
    m_logger.logSyncEvent(deviceId, u"diff_sync_completed"_s, userId, SyncEventDetails{counts(run), false});
    co_return run;
}

QCoro::Task<SyncResult> DifferentialSyncService::syncCategories(QString userId,
                                                                std::optional<QDateTime> serverTime) {
    const QString locale = m_catalogueLocale ? m_catalogueLocale() : QString();
    const int pulled = co_await GlobalCategoryCataloguePull::pullGlobalCategoryCatalogue(
        *m_categories, m_db, locale, userId,
        GlobalCategoryCataloguePull::whileLocaleIs(m_catalogueLocale, locale));
    SyncResult result;
    result.pulled = pulled;
    result.serverTime = serverTime;
    co_return result;
}

QCoro::Task<QSet<QString>> DifferentialSyncService::serverDeletedLinkIds(QString workspaceId,
                                                                         QSet<QString> candidates) {
    // Without a delta page the deletes of this window arrive only after the push, so a pending row is checked
    // against the server's deleted ids before it is sent: pushing it would bring it back to life there.
    if (candidates.isEmpty())
        co_return {};
    const QStringList deleted = co_await m_links->fetchDeletedIds(workspaceId);
    QSet<QString> hits;
    for (const QString& id : deleted) {
        if (candidates.contains(id))
            hits.insert(id);
    }
    co_return hits;
}

QCoro::Task<SyncResult> DifferentialSyncService::syncTags(QString userId, QString workspaceId,
                                                          QDateTime since,
                                                          std::optional<QList<OrderedJsonObject>> remoteRows,
                                                          std::optional<QDateTime> serverTime,
                                                          QSet<QString> deletedIds) {
    QList<OrderedJsonObject> rows;
    const bool fromDelta = remoteRows.has_value();
    if (remoteRows) {
        rows = std::move(*remoteRows);
    } else {
        RemoteSyncPage<OrderedJsonObject> fetched =
            co_await m_tags->fetchChangesSinceWithMeta(since, workspaceId);
        rows = std::move(fetched.records);
        serverTime = fetched.serverTime;
    }
    const QDateTime phaseTime = m_clock.now().toUTC();
    SyncResult result;
    result.maxRemoteUpdatedAt = maxRemoteUpdatedAtFromMaps(rows);
    result.serverTime = serverTime;

    // A tag that stood aside while it was held and is this user's own again takes its name back first.
    co_await settleReleasedTagNames(m_db, workspaceId);
    // Pending local tags, as for links: every local write leaves the tag unconfirmed until acknowledged.
    QString changedSql = u"SELECT * FROM tags WHERE workspace_id = ? AND synced_at IS NULL"_s;
    SqlArgs changedArgs = sqlArgs(workspaceId);
    const std::vector<Tag> changed =
        co_await TableAccess::select<TagsTable>(m_db, std::move(changedSql), std::move(changedArgs));
    // A tag held for a user who is not signed in waits for that user: neither sent nor overwritten here.
    const QSet<QString> heldTags = co_await HeldTags::ids(m_db);
    QHash<QString, Tag> localChanges;
    QStringList changeOrder;
    for (const Tag& tag : changed) {
        if (heldTags.contains(tag.id))
            continue;
        localChanges.insert(tag.id, tag);
        changeOrder.append(tag.id);
    }

    QList<OrderedJsonObject> push;
    QHash<QString, Tag> pushedTags;
    auto pushTag = [&](const OrderedJsonObject& map, const Tag& tag) {
        push.append(map);
        pushedTags.insert(tag.id, tag);
    };
    // Written only while the stored tag is still the one read: an edit made meanwhile stays.
    auto storeConfirmed = [&](QueryExecutor& tx, OrderedJsonObject map, qint64 readRev) -> QCoro::Task<void> {
        TagsCompanion companion =
            SyncTagMapper::toTagsCompanion(withWorkspaceAndUser(map, workspaceId, userId));
        companion.syncedAt = tagConfirmedAt(phaseTime, companion.updatedAt.toOptional());
        SqlStatement statement =
            m_db.tables().replaceUpsertStatement(TagsTable::definition(), companion.toColumns());
        guardUpsertByLocalRev(statement, u"tags"_s, readRev);
        co_await tx.execute(std::move(statement.sql), std::move(statement.args));
    };
    // The names this page gives: every stored tag holding one of them under another id is parked first, so
    // that names swapped elsewhere, or a name taken here by a tag of this device's own, reach the state the
    // server holds whatever the order of the rows. The whole page is written in one transaction, and a row
    // the database refuses fails the phase (the cursor stays) instead of being passed over.
    QHash<QString, QString> takerIdByName;
    for (const OrderedJsonObject& row : std::as_const(rows)) {
        const std::optional<QString> id = usableId(row);
        if (!id || heldTags.contains(*id) || unusableTagRow(row))
            continue;
        const QString name = row.value(u"name").toString().toLower();
        // A live tag holds its name before a deleted one.
        if (!takerIdByName.contains(name) || !coerceBool(row.value(u"is_deleted")))
            takerIdByName.insert(name, *id);
    }
    QSet<QString> foldedAway;
    co_await m_db.transaction([&](QueryExecutor& tx) -> QCoro::Task<void> {
        std::vector<Tag> parked = co_await parkTagNameHolders(tx, workspaceId, takerIdByName);
        for (const OrderedJsonObject& row : std::as_const(rows)) {
            const std::optional<QString> id = usableId(row);
            if (!id) {
                AppLogger::log(u"Diff sync tags: skipping remote row without a usable id"_s, kTag);
                continue;
            }
            if (heldTags.contains(*id))
                continue;
            if (const std::optional<QString> why = unusableTagRow(row)) {
                AppLogger::error(u"Diff sync tags: skipping unusable remote row "_s + rowIdForLog(row) + u": "_s +
                                     *why,
                                 kTag);
                continue;
            }
            const auto local = localChanges.constFind(*id);
            if (local == localChanges.constEnd()) {
                QString storedSql = u"SELECT * FROM tags WHERE id = ?"_s;
                SqlArgs storedArgs = sqlArgs(*id);
                const std::optional<Tag> stored = co_await TableAccess::selectSingle<TagsTable>(
                    tx, std::move(storedSql), std::move(storedArgs));
                if (stored && keepsLocalTombstone(*stored, row)) {
                    // The delete is pushed by the tombstone push; the older live row must not undo it.
                } else if (!stored) {
                    co_await upsertRemoteTagResolvingNameCollision(m_db, tx, userId, workspaceId, row, phaseTime);
                    ++result.pulled;
                } else {
                    co_await storeConfirmed(tx, row, stored->localRev.value_or(0));
                    ++result.pulled;
                }
            } else {
                const Tag localTag = *local;
                localChanges.remove(*id);
                const OrderedJsonObject localMap = TagToRemote::toRemoteMap(localTag);
                // The conflict rule on the real versions (a pending tag is one above the row it was edited
                // from).
                const ConflictResolution resolution = m_resolver->resolveConflict(localMap, row, jsonEpoch());
                if (resolution.winner == ConflictWinner::remote) {
                    co_await storeConfirmed(tx, resolution.data, localTag.localRev.value_or(0));
                    ++result.pulled;
                } else if (resolution.type == ConflictResolutionType::push) {
                    pushTag(resolution.data, localTag);
                } else if (resolution.type == ConflictResolutionType::pending) {
                    AppLogger::log(
                        u"Conflict detected but not logged (conflicts managed via API): tag/"_s + *id, kTag);
                    ++result.conflicts;
                }
            }
        }
        foldedAway = co_await settleParkedTagNames(m_db, tx, std::move(parked), heldTags);
    });
    // A tag of this device's own folded into the one that took its name is not sent.
    for (const QString& id : std::as_const(foldedAway)) {
        localChanges.remove(id);
        pushedTags.remove(id);
    }
    push.removeIf([&](const OrderedJsonObject& map) { return foldedAway.contains(coerceString(map.value(u"id"))); });
    for (const QString& id : std::as_const(changeOrder)) {
        const auto local = localChanges.constFind(id);
        if (local != localChanges.constEnd())
            pushTag(TagToRemote::toRemoteMap(*local), *local);
    }

    if (!push.isEmpty()) {
        // A tag the server deleted is not sent back to life.
        QSet<QString> serverDeleted = deletedIds;
        if (!fromDelta) {
            const QStringList deleted = co_await m_tags->fetchDeletedIds(workspaceId);
            serverDeleted.unite(QSet<QString>(deleted.begin(), deleted.end()));
        }
        if (!serverDeleted.isEmpty()) {
            push.removeIf([&](const OrderedJsonObject& map) {
                return serverDeleted.contains(coerceString(map.value(u"id")));
            });
        }
    }
    if (!push.isEmpty()) {
        // The account may have changed while this run pulled: a tag held since for its own user is not this
        // run's to send. Read after the last wait before the request, so no hold can come in between.
        const QSet<QString> heldNow = co_await HeldTags::ids(m_db);
        push.removeIf(
            [&heldNow](const OrderedJsonObject& map) { return heldNow.contains(coerceString(map.value(u"id"))); });
        // Once another account is signed in, nothing this run read is its to send.
        if (noLongerSignedIn(m_signedIn, userId))
            push.clear();
    }
    if (!push.isEmpty()) {
        QList<OrderedJsonObject> scoped = withWorkspaceAndUserBatch(push, workspaceId, userId);
        QList<MobileContentHashCollision> duplicates;
        co_await m_tags->upsertBatch(std::move(scoped), workspaceId,
                                     [&duplicates](const QList<MobileContentHashCollision>& dropped) {
                                         duplicates = dropped;
                                     });
        result.pushed = int(push.size());
        const QSet<QString> refused = co_await foldTagsRefusedAsDuplicates(m_db, std::move(duplicates));
        std::vector<Tag> sent;
        for (const OrderedJsonObject& map : std::as_const(push)) {
            const auto tag = pushedTags.constFind(coerceString(map.value(u"id")));
            if (tag != pushedTags.constEnd() && !refused.contains(tag->id))
                sent.push_back(*tag);
        }
        co_await markTagsConfirmed(m_db, std::move(sent), phaseTime);
    }
    co_return result;
}

QCoro::Task<SyncResult> DifferentialSyncService::syncLinks(QString userId, QString workspaceId,
                                                           QDateTime since, LinksInput input) {
    const bool fromDelta = input.rows.has_value();
    if (!fromDelta) {
        RemoteSyncPage<OrderedJsonObject> fetched =
            co_await m_links->fetchChangesSinceWithMeta(since, workspaceId);
        input.rows = std::move(fetched.records);
        input.serverTime = fetched.serverTime;
        input.localeTexts = std::move(fetched.linkLocaleTexts);
        input.clearedLocaleTextIds = std::move(fetched.clearedLinkLocaleTextIds);
    }
    AppLogger::log(u"Diff sync links: changes="_s + QString::number(input.rows->size()), kTag);
    for (int attempt = 1;; ++attempt) {
        std::optional<SyncResult> done;
        try {
            done = co_await applyLinks(userId, workspaceId, input, fromDelta);
        } catch (const LinkEditedDuringPull&) {
            if (attempt == kLinkPageTries)
                throw;
        }
        if (done) {
            SyncResult result = std::move(*done);
            co_return result;
        }
        AppLogger::log(u"Diff sync links: a link was edited while the page was applied, deciding it again"_s,
                       kTag);
    }
}

QCoro::Task<SyncResult> DifferentialSyncService::applyLinks(QString userId, QString workspaceId,
                                                            LinksInput input, bool fromDelta) {
    const QDateTime phaseTime = m_clock.now().toUTC();
    QList<OrderedJsonObject> rows = std::move(*input.rows);
    const std::optional<QDateTime> serverTime = input.serverTime;

    SyncResult result;
    result.maxRemoteUpdatedAt = maxRemoteUpdatedAtFromMaps(rows);
    result.serverTime = serverTime;

    const QSet<QString> knownDevices = co_await loadKnownDeviceIds(m_db);
    const QSet<QString> knownCategories = co_await loadKnownCategoryIds(m_db);

    // The workspace's kind decides whether a link map carries the user's own read state.
    const std::optional<WorkspaceEntry> workspace = co_await m_db.workspacesDao().getById(workspaceId);
    const bool team = workspace && workspace->kind == u"team"_s;
    const QString personalWorkspaceId = team ? QString() : workspaceId;

    // Pending local rows: every local write leaves its row unconfirmed until the server acknowledged it.
    QString changedSql = u"SELECT * FROM links INDEXED BY idx_links_workspace_id_pending_sync "
                         "WHERE workspace_id = ? AND "_s +
                         LocalChangeTracking::pendingCondition() + u" ORDER BY rowid"_s;
    SqlArgs changedArgs = sqlArgs(workspaceId);
    const std::vector<LinkEntry> changed =
        co_await TableAccess::select<LinksTable>(m_db, std::move(changedSql), std::move(changedArgs));
    // A link held for a user who is not signed in waits for that user: neither sent nor overwritten here.
    const QSet<QString> held = co_await HeldLinks::ids(m_db);
    QHash<QString, LinkEntry> localChanges;
    QStringList changeOrder;
    for (const LinkEntry& row : changed) {
        if (held.contains(row.id))
            continue;
        localChanges.insert(row.id, row);
        changeOrder.append(row.id);
    }

    // The stored rows with the pulled ids, in any workspace: one prepared statement for the whole page
    // instead of every id of the workspace.
    QHash<QString, LinkEntry> stored;
    {
        std::vector<SqlStatement> lookups;
        lookups.reserve(size_t(rows.size()));
        for (const OrderedJsonObject& row : std::as_const(rows)) {
            if (const auto id = usableId(row))
                lookups.push_back(SqlStatement{u"SELECT * FROM links WHERE id = ?"_s, sqlArgs(*id)});
        }
        if (!lookups.empty()) {
            const std::vector<SqlResult> found = co_await m_db.runBatch(std::move(lookups));
            for (const SqlResult& result : found) {
                if (!result.isEmpty()) {
                    LinkEntry row = LinksTable::map(result, 0);
                    stored.insert(row.id, std::move(row));
                }
            }
        }
    }
    // A row of this workspace edited after the pending rows were read waits for the server too: it meets the
    // pulled row under the conflict rule like the others, instead of being replaced by it.
    for (const OrderedJsonObject& row : std::as_const(rows)) {
        const std::optional<QString> id = usableId(row);
        if (!id || localChanges.contains(*id) || held.contains(*id))
            continue;
        const auto now = stored.constFind(*id);
        if (now != stored.constEnd() && !now->syncedAt && now->workspaceId == workspaceId) {
            localChanges.insert(*id, *now);
            changeOrder.append(*id);
        }
    }

    std::vector<SqlStatement> writes;
    QList<OrderedJsonObject> push;
    QHash<QString, LinkEntry> pushedRows;
    QSet<QString> writtenInWorkspace;
    TableAccess& tables = m_db.tables();

    // Maps whose read state is applied after the rows are written, in the same transaction.
    QList<OrderedJsonObject> readStates;
    auto readStateWrite = [&](const QString&, const OrderedJsonObject& map) { readStates.append(map); };
    // The change counters of the stored rows the page writes over, as the page was decided on them.
    QHash<QString, qint64> readRevs;
    // Rows the processing merge had already written, let go of once the page is applied.
    QStringList mergedAlready;
    // A pulled row over a stored one: written only while the stored row is still the one read, and its read
    // state stays the stored one (the read-state step or the user-state phase brings the server's).
    auto replaceWrite = [&](LinksCompanion row, const LinkEntry* over) {
        if (over) {
            row.isRead = over->isRead;
            row.readAt = Value<QDateTime>::fromOptional(over->readAt);
        }
        SqlStatement statement = tables.replaceUpsertStatement(LinksTable::definition(), row.toColumns());
        if (over) {
            guardUpsertByLocalRev(statement, u"links"_s, over->localRev.value_or(0));
            readRevs.insert(over->id, over->localRev.value_or(0));
        }
        writes.push_back(std::move(statement));
    };
    auto pushRow = [&](const LinkEntry& row) {
        push.append(LinkEntryToRemote::toRemoteMap(row, personalWorkspaceId));
        pushedRows.insert(row.id, row);
    };

    for (const OrderedJsonObject& row : std::as_const(rows)) {
        const std::optional<QString> id = usableId(row);
        if (!id) {
            AppLogger::log(u"Diff sync links: skipping remote row without a usable id"_s, kTag);
            continue;
        }
        if (held.contains(*id))
            continue;
        if (const std::optional<QString> why = unusableLinkRow(row)) {
            AppLogger::error(u"Diff sync links: skipping unusable remote row "_s + rowIdForLog(row) + u": "_s + *why,
                             kTag);
            continue;
        }
        const size_t writesBefore = writes.size();
        const qsizetype readStatesBefore = readStates.size();
        try {
            const QDateTime remoteUpdatedAt = coerceDateTime(row.value(u"updated_at"));
            const std::optional<QDateTime> guarded = m_guard.lookup(*id);
            if (guarded && ProcessingLinkMergeGuard::sameUtcSnapshot(*guarded, remoteUpdatedAt)) {
                // The processing merge already wrote this server row; a pending local edit still goes out.
                mergedAlready.append(*id);
                AppLogger::log(u"Diff sync links: skip redundant apply for "_s + *id +
                                   u" (M17-14 / terminal merge)"_s,
                               kTag);
                continue;
            }

            const auto storedRow = stored.constFind(*id);
            const LinkEntry* over = storedRow != stored.constEnd() ? &*storedRow : nullptr;
            const auto local = localChanges.constFind(*id);
            if (local == localChanges.constEnd()) {
                // Nothing waits for the server here: the server's row is the truth.
                if (over && keepsLocalTombstone(*over, row))
                    continue;
                LinksCompanion companion = sanitizeRemoteLinkFks(
                    SyncLinkMapper::toLinksCompanion(row, m_clock), knownCategories, knownDevices);
                if (over)
                    AiProcessingAuthority::keepLocalOutcome(
                        companion, *over, coerceStringOrNull(row.value(u"ai_processing_state")));
                const bool inWorkspace =
                    (over && over->workspaceId == workspaceId) || writtenInWorkspace.contains(*id);
                if (inWorkspace || !over) {
                    // A new row, or one of this workspace: replace by primary key.
                    if (!over)
                        companion = mergePersonalReadStateFromLinkJson(companion, row, userId, personalWorkspaceId);
                    replaceWrite(companion, over);
                } else {
                    appendStatement(writes, tables.updateStatement(
                                                LinksTable::definition(), companion.toColumns(),
                                                u"id = ? AND IFNULL(local_rev, 0) = ?"_s,
                                                sqlArgs(*id, over->localRev.value_or(0))));
                    readRevs.insert(*id, over->localRev.value_or(0));
                }
                writtenInWorkspace.insert(*id);
                if (over)
                    readStateWrite(*id, row);
                ++result.pulled;
                continue;
            }

            // A change of this device waits for the server: the conflict rule decides on the real versions
            // (the pending row's version is one above the server row it was edited from, so the echo of this
            // device's own push never wins, and a change made elsewhere since wins ties).
            const LinkEntry localRow = *local;
            const OrderedJsonObject localMap = LinkEntryToRemote::toRemoteMap(localRow, personalWorkspaceId);
            const ConflictResolution resolution = m_resolver->resolveConflict(localMap, row, jsonEpoch());
            const std::optional<QString> localState = localRow.aiProcessingState;
            const OrderedJsonObject merged = AiProcessingAuthority::overlayTerminalRemoteAiFields(
                resolution.data, m_titleLock.isSet(*id), localState, row);
            const std::optional<QString> remoteState = coerceStringOrNull(row.value(u"ai_processing_state"));
            const bool overlay =
                AiProcessingAuthority::shouldOverlayTerminalRemoteAi(localState, remoteState);
            if (resolution.winner == ConflictWinner::remote || overlay) {
                LinksCompanion companion = SyncLinkMapper::toLinksCompanion(merged, m_clock);
                AiProcessingAuthority::keepLocalOutcome(companion, localRow, remoteState);
                // A winning local edit stays pending: it is confirmed once its push is.
                if (resolution.winner == ConflictWinner::local) {
                    AiProcessingAuthority::keepPendingLocalEdits(companion, localRow);
                    companion.syncedAt = Value<QDateTime>::null();
                } else {
                    companion.syncedAt = syncConfirmedAt(phaseTime, companion.updatedAt.toOptional());
                }
                replaceWrite(sanitizeRemoteLinkFks(companion, knownCategories, knownDevices), &localRow);
                if (resolution.winner == ConflictWinner::remote)
                    readStateWrite(*id, row);
                ++result.pulled;
            }
            const std::optional<QString> remoteLanguage = coerceStringOrNull(row.value(u"content_language"));
            if ((!localRow.contentLanguage || localRow.contentLanguage->trimmed().isEmpty()) &&
                remoteLanguage && !remoteLanguage->trimmed().isEmpty()) {
                LinksCompanion language;
                language.contentLanguage = remoteLanguage->trimmed();
                appendStatement(writes, tables.updateStatement(LinksTable::definition(), language.toColumns(),
                                                               u"id = ?"_s, sqlArgs(*id)));
            }
            if (resolution.winner == ConflictWinner::local) {
                if (resolution.type == ConflictResolutionType::push) {
                    push.append(resolution.data);
                    pushedRows.insert(*id, localRow);
                } else if (resolution.type == ConflictResolutionType::pending) {
                    AppLogger::log(
                        u"Conflict detected but not logged (conflicts managed via API): link/"_s + *id, kTag);
                    ++result.conflicts;
                }
            }
            localChanges.remove(*id);
        } catch (...) {
            const auto error = std::current_exception();
            if (!isExpectedFailure(error))
                throw;
            writes.resize(writesBefore);
            readStates.resize(readStatesBefore);
            AppLogger::error(u"Diff sync links: skipping unusable remote row "_s + *id, kTag,
                             {error, {}, {}, {}});
        }
    }

    // The page is applied in one transaction: all its rows or none, and only over the rows it was decided on
    // (a guarded write would keep an edit made since, but leave its row waiting at a version that does not
    // outrank the server's row, which it never took in).
    if (!writes.empty() || !readStates.isEmpty() || !input.localeTexts.isEmpty() ||
        (team && !input.clearedLocaleTextIds.isEmpty())) {
        AppDatabase* database = &m_db;
        auto apply = [&writes, &readStates, &readRevs, &input, database, team, userId,
                      personalWorkspaceId](QueryExecutor& tx) -> QCoro::Task<void> {
            co_await throwIfEditedSince(tx, readRevs);
            if (!writes.empty())
                co_await tx.runBatch(std::move(writes));
            for (const OrderedJsonObject& map : std::as_const(readStates))
                co_await LinkUserStateSync::applyPersonalReadStateFromLinkJson(tx, *database, userId, map,
                                                                               personalWorkspaceId);
            if (team)
                co_await clearTeamLinkLocaleTexts(tx, input.clearedLocaleTextIds);
            co_await upsertLinkLocaleTexts(tx, input.localeTexts);
        };
        co_await m_db.transaction(std::move(apply));
    }
    for (const QString& id : std::as_const(mergedAlready))
        m_guard.forget(id);

    for (const QString& id : std::as_const(changeOrder)) {
        const auto local = localChanges.constFind(id);
        if (local == localChanges.constEnd())
            continue;
        pushRow(*local);
    }

    // A row the server deleted is removed by the delete pull, never pushed back to life.
    QSet<QString> serverDeleted = input.deletedIds;
    if (!fromDelta && !push.isEmpty()) {
        QSet<QString> candidates;
        for (const OrderedJsonObject& map : std::as_const(push))
            candidates.insert(coerceString(map.value(u"id")));
        const QSet<QString> deletedOnServer = co_await serverDeletedLinkIds(workspaceId, candidates);
        serverDeleted.unite(deletedOnServer);
    }
    if (!serverDeleted.isEmpty()) {
        push.removeIf([&](const OrderedJsonObject& map) {
            return serverDeleted.contains(coerceString(map.value(u"id")));
        });
    }

    if (!push.isEmpty()) {
        std::vector<LinkEntry> sent;
        for (const OrderedJsonObject& map : std::as_const(push)) {
            const auto row = pushedRows.constFind(coerceString(map.value(u"id")));
            if (row != pushedRows.constEnd())
                sent.push_back(*row);
        }
        LinkPushScope scope{&m_db, m_links.get(), userId, workspaceId, personalWorkspaceId, m_signedIn, kTag};
        result.pushed = co_await pushLinkRows(std::move(scope), std::move(push), std::move(sent), phaseTime);
    }
    co_return result;
}

QCoro::Task<SyncResult>
DifferentialSyncService::syncLinkUserState(QString userId, QString workspaceId, QDateTime since,
                                           std::optional<QList<OrderedJsonObject>> rows,
                                           std::optional<QDateTime> serverTime) {
    LinkUserStateSync sync(*m_linkUserState, m_db,
                           [check = m_signedIn, userId] { return !noLongerSignedIn(check, userId); });
    LinkUserStateSync::Options options;
    options.prefetchedRemoteRecords = std::move(rows);
    options.prefetchedServerTime = serverTime;
    const SyncResult result = co_await sync.syncSince(workspaceId, since, std::move(options));
    co_return result;
}

} // namespace qm
