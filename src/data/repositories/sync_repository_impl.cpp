#include "data/database/app_database.h"

#include "data/repositories/sync_repository_impl.h"

#include "core/errors/app_exception.h"
#include "core/errors/error_text.h"
#include "core/errors/quillmere_api_exception.h"
#include "core/models/mobile_content_hash_collision.h"
#include "core/services/connectivity_service.h"
#include "core/services/secure_storage_service.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "data/database/connection/transaction.h"
#include "data/database/daos/links_dao.h"
#include "data/database/daos/workspaces_dao.h"
#include "data/database/tables/held_links.h"
#include "data/remote/mobile_link_remote_source.h"
#include "data/remote/mobile_sync_remote_source.h"
#include "data/sync/guest_migration_service.h"
#include "data/sync/link_duplicate_merge.h"
#include "data/sync/link_sync_confirmation.h"
#include "data/sync/sync_engine.h"
#include "data/sync/sync_mappers.h"
#include "data/sync/sync_workspace_scope.h"
#include "data/sync/tag_sync_helpers.h"
#include "domain/entities/user_entity.h"
#include "domain/repositories/auth_repository.h"

#include <QVariantMap>

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kTag = u"SyncRepository"_s;

// Rethrows programming errors; the caller turns anything else into its own failure.
void passProgrammingErrors(const std::exception_ptr& error) {
    if (!isExpectedFailure(error))
        std::rethrow_exception(error);
}

} // namespace

SyncRepositoryImpl::SyncRepositoryImpl(SyncEngine& engine, std::shared_ptr<MobileSyncRemoteSource> syncRemote,
                                       std::shared_ptr<MobileLinkRemoteSource> linkRemote,
                                       ConnectivityService& connectivity,
                                       GuestMigrationService& guestMigration, AppDatabase& database,
                                       AuthRepository& auth, std::shared_ptr<SecureStorageService> storage)
    : m_engine(engine), m_syncRemote(std::move(syncRemote)), m_linkRemote(std::move(linkRemote)),
      m_connectivity(connectivity), m_guestMigration(guestMigration), m_db(database), m_auth(auth),
      m_storage(std::move(storage)) {}

QCoro::Task<void> SyncRepositoryImpl::triggerDifferentialSync() {
    co_await m_engine.triggerSync(false);
}

QCoro::Task<void> SyncRepositoryImpl::triggerFullSync() {
    co_await m_engine.triggerSync(true);
}

QCoro::Task<void> SyncRepositoryImpl::triggerFullSyncSinceCursor() {
    co_await m_engine.triggerSync(SyncEngine::FullSync::sinceCursor);
}

std::shared_ptr<Watch<SyncStatusEntity>> SyncRepositoryImpl::watchSyncStatus() {
    auto watch = Watch<SyncStatusEntity>::create();
    [](SyncEngine& engine, std::weak_ptr<Watch<SyncStatusEntity>> target) -> QCoro::Task<void> {
        try {
            co_await engine.hydrateFromLocalMeta();
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            // The stored times only seed the first value; the live status follows regardless.
            AppLogger::error(u"Sync status hydration failed"_s, kTag, {error, {}, {}, u"sync"_s});
        }
        const std::shared_ptr<Watch<SyncStatusEntity>> watch = target.lock();
        if (!watch)
            co_return;
        const std::shared_ptr<Watch<SyncStatusEntity>> stream = engine.syncStatusStream();
        Watch<SyncStatusEntity>* forward = watch.get();
        Watch<SyncStatusEntity>* source = stream.get();
        QObject::connect(source, &WatchBase::changed, forward,
                         [forward, source] { forward->set(source->current()); });
        watch->keepAlive(stream);
        watch->set(stream->current());
    }(m_engine, watch);
    return watch;
}

QCoro::Task<void> SyncRepositoryImpl::migrateGuestData(QString userId) {
    std::exception_ptr failure;
    try {
        co_await m_guestMigration.migrateGuestData(userId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        passProgrammingErrors(failure);
        throw DatabaseException(u"Failed to migrate guest data"_s, failure);
    }
    // The guest's rows wait to be sent; what the server holds comes since the cursor, as by any full sync.
    co_await triggerFullSyncSinceCursor();
}

QCoro::Task<QList<SyncConflictEntity>> SyncRepositoryImpl::getUnresolvedConflicts() {
    if (!co_await m_auth.getCurrentUser())
        throw ValidationException(u"Must be authenticated to fetch conflicts"_s);
    std::optional<QList<SyncConflictEntity>> conflicts;
    std::exception_ptr failure;
    try {
        conflicts = co_await m_syncRemote->getUnresolvedConflicts();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        passProgrammingErrors(failure);
        throw NetworkException(u"Failed to fetch unresolved conflicts"_s, failure);
    }
    co_return std::move(*conflicts);
}

QCoro::Task<void> SyncRepositoryImpl::resolveConflict(QString conflictId, QString resolution) {
    if (!co_await m_auth.getCurrentUser())
        throw ValidationException(u"Must be authenticated to resolve conflicts"_s);
    std::exception_ptr failure;
    try {
        co_await m_syncRemote->resolveConflict(conflictId, resolution);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        passProgrammingErrors(failure);
        throw NetworkException(u"Failed to resolve conflict"_s, failure);
    }
}

QCoro::Task<bool> SyncRepositoryImpl::pushLinkToRemoteIfOnline(QString linkId) {
    if (!m_connectivity.isOnline())
        co_return false;
    const std::optional<UserEntity> user = co_await m_auth.getCurrentUser();
    if (!user || user->id() == kGuestUserId)
        co_return false;
    const QString userId = user->id();

    LinksDao& links = m_db.linksDao();
    std::optional<LinkEntry> row = co_await links.getLinkRowById(linkId);
    if (!row)
        co_return false;
    if (row->userId == kGuestUserId) {
        // A link saved in guest mode becomes the signed-in user's.
        LinksCompanion adopt;
        adopt.userId = userId;
        row = co_await updateAndReread(linkId, adopt);
        if (!row)
            co_return false;
    }
    if (row->userId != userId)
        co_return false;

    std::exception_ptr failure;
    try {
        co_return co_await pushLink(linkId, userId, true);
    } catch (...) {
        failure = std::current_exception();
    }
    passProgrammingErrors(failure);
    std::optional<std::pair<QString, QList<QVariantMap>>> blocked;
    try {
        std::rethrow_exception(failure);
    } catch (const QuillmereApiException& error) {
        if (error.code() == u"url_blocked"_s && error.blocked() && !error.blocked()->isEmpty()) {
            QList<QVariantMap> entries;
            for (const QJsonObject& entry : *error.blocked())
                entries << entry.toVariantMap();
            blocked.emplace(error.message(), entries);
        }
    } catch (...) {
    }
    if (blocked) {
        try {
            co_await links.applyUrlBlockedFromSync(userId, blocked->first, blocked->second);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            passProgrammingErrors(error);
            AppLogger::error(u"Recording blocked URLs failed"_s, kTag, {error, {}, {}, u"sync"_s});
        }
    }
    AppLogger::log(u"pushLinkToRemoteIfOnline failed for "_s + linkId + u": "_s + errorText(failure) + u'\n',
                   kTag);
    co_return false;
}

QCoro::Task<QString> SyncRepositoryImpl::personalWorkspaceId(QString userId) {
    const std::optional<WorkspaceEntry> personal = co_await m_db.workspacesDao().getPersonalByOwnerId(userId);
    if (personal && !personal->id.isEmpty() && personal->id != userId) {
        const QString id = personal->id;
        co_return id;
    }
    if (m_storage) {
        const std::optional<QString> stored =
            co_await m_storage->read(SecureStorageKeys::personalWorkspaceId(userId));
        if (stored && !stored->isEmpty() && *stored != userId) {
            const QString id = *stored;
            co_return id;
        }
    }
    co_return QString();
}

QCoro::Task<bool> SyncRepositoryImpl::pushLink(QString linkId, QString userId, bool mayMerge) {
    const QString knownPersonalId = co_await personalWorkspaceId(userId);
    // Unknown, the user's id stands in, so that a row of the personal workspace is recognised and kept back.
    const QString personalId = knownPersonalId.isEmpty() ? userId : knownPersonalId;
    // The row is read, moved to its workspace and marked as possibly taken by the server in one step, before
    // it goes out: a lost answer, or a process killed or quit before the confirmation, leaves it so marked,
    // and its next edit outranks the echo of this push.
    std::optional<LinkEntry> row;
    QString target;
    bool held = false;
    AppDatabase& db = m_db;
    auto readMoveAndMark = [&](QueryExecutor& tx) -> QCoro::Task<void> {
        row = co_await readLinkRow(tx, linkId);
        if (!row)
            co_return;
        // Held for an account that is not signed in: that account's own change waits on it.
        const SqlResult free = co_await tx.select(
            u"SELECT EXISTS (SELECT 1 FROM links WHERE id = ? AND "_s + HeldLinks::notHeld() + u")"_s, sqlArgs(linkId));
        held = readInteger(free.scalar()) == 0;
        if (held)
            co_return;
        target = row->workspaceId && !row->workspaceId->isEmpty() ? *row->workspaceId : personalId;
        if (target == userId)
            target = personalId;
        if (target == userId)
            co_return; // not sent (below)
        if (row->workspaceId != target) {
            LinksCompanion move;
            move.workspaceId = target;
            co_await db.tables().update(tx, move, u"id = ?"_s, sqlArgs(linkId));
            row = co_await readLinkRow(tx, linkId);
            if (!row)
                co_return;
        }
        std::vector<LinkEntry> sending{*row};
        co_await markLinksBeingSent(tx, std::move(sending));
    };
    co_await m_db.transaction(std::move(readMoveAndMark));
    if (!row || held)
        co_return false;
    if (target == userId) {
        // The server must not be told the user's id for a workspace; the run finds the personal workspace's
        // own id before it sends anything.
        AppLogger::log(u"pushLinkToRemoteIfOnline: "_s + linkId +
                           u" waits for the sync run — the personal workspace's id is not known yet"_s,
                       kTag);
        co_return false;
    }
    // A link the server may hold (edited after it was there, or sent before) may have been deleted there since:
    // sending it would bring it back to life. It stays as it is; the sync's delete pull removes it.
    if (row->version > 1 || row->sentRev) {
        const QStringList deleted = co_await m_linkRemote->fetchDeletedIds(target);
        if (deleted.contains(linkId)) {
            AppLogger::log(u"pushLinkToRemoteIfOnline: "_s + linkId + u" was deleted on the server — not sent"_s, kTag);
            co_return false;
        }
    }
    // The request carries the session current when it leaves: once another account is signed in (or none),
    // this user's row is not its to send. Asked after the last wait before the request.
    if (noLongerSignedIn(m_signedIn, userId))
        co_return false;

    OrderedJsonObject record = LinkEntryToRemote::toRemoteMap(*row, personalId);
    withWorkspaceId(record, target);
    auto duplicateOf = std::make_shared<std::optional<QString>>();
    QList<OrderedJsonObject> records{record};
    MobileLinkRemoteSource::CollisionCallback onCollisions =
        [linkId, duplicateOf](const QList<MobileContentHashCollision>& collisions) {
            for (const MobileContentHashCollision& collision : collisions) {
                if (collision.droppedId() == linkId)
                    *duplicateOf = collision.existingId().value_or(QString());
            }
        };
    co_await m_linkRemote->upsertBatch(std::move(records), target, std::move(onCollisions));
    if (*duplicateOf)
        co_return co_await reconcileDuplicateLink(linkId, **duplicateOf, userId, mayMerge);

    // Only the row that was sent counts as confirmed: an edit made meanwhile stays pending.
    std::vector<LinkEntry> sent{*row};
    co_await markLinksConfirmed(m_db, std::move(sent), m_db.clock().now());
    co_return true;
}

QCoro::Task<std::optional<LinkEntry>> SyncRepositoryImpl::updateAndReread(QString linkId,
                                                                          LinksCompanion change) {
    co_await m_db.tables().update(m_db, change, u"id = ?"_s, sqlArgs(linkId));
    co_return co_await m_db.linksDao().getLinkRowById(linkId);
}

QCoro::Task<bool> SyncRepositoryImpl::reconcileDuplicateLink(QString linkId, QString existingId, QString userId,
                                                             bool mayMerge) {
    if (existingId.isEmpty() || existingId == linkId || !mayMerge) {
        AppLogger::log(
            u"pushLinkToRemoteIfOnline: "_s + linkId +
                u" dropped as duplicate with no surviving id — leaving unsynced for full-sync dedup"_s,
            kTag);
        co_return false;
    }
    // The server keeps the survivor. What was set on the dropped link goes into it through the duplicate
    // merge; until the survivor is here the link stays, unsynced, for a sync to merge. The merge is laid over
    // the server's row as it stands now: the copy here may be behind it (no pull came first), and pushing that
    // copy whole would bring back what another installation changed on it.
    SurvivorFold fold;
    const std::optional<LinkEntry> here = co_await m_db.linksDao().getLinkRowById(existingId);
    if (here) {
        const std::optional<OrderedJsonObject> current = co_await m_linkRemote->fetchById(existingId);
        if (current)
            fold = co_await foldDuplicateIntoServerRow(m_db, linkId, *current);
    }
    if (!fold.folded) {
        AppLogger::log(u"pushLinkToRemoteIfOnline: "_s + linkId + u" is a duplicate of "_s + existingId +
                           u", which is not here yet (or waits for a run itself) — left unsynced for the sync to merge"_s,
                       kTag);
        co_return false;
    }
    AppLogger::log(u"pushLinkToRemoteIfOnline: "_s + linkId + u" was a duplicate of "_s + existingId +
                       u" — merged into it, tags repointed, local duplicate removed"_s,
                   kTag);
    // Nothing the merge took is on the server until the survivor's push is.
    bool survivorSent = true;
    if (fold.toPush)
        survivorSent = co_await pushLink(existingId, userId, false);
    // The folded link leaves the server under the address it went into, as its last row: an installation that
    // pulls its delete learns from that row where what it put on the link belongs.
    if (fold.deletionToSend)
        co_await pushLink(linkId, userId, false);
    co_return survivorSent;
}

} // namespace qm
