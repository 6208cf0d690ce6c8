#pragma once

#include "data/sync/signed_in_check.h"
#include "domain/repositories/sync_repository.h"

#include <memory>
#include <optional>

namespace qm {

class AppDatabase;
class AuthRepository;
class Clock;
class ConnectivityService;
class GuestMigrationService;
class MobileLinkRemoteSource;
class MobileSyncRemoteSource;
class SecureStorageService;
class SyncEngine;
struct LinkEntry;
struct LinksCompanion;

// The sync façade of the application: runs and status through the sync engine, guest-data migration, the
// server's sync conflicts, and the immediate push of one link that follows every local save. Keeps no
// state of its own; the engine, the services and the database outlive it.
class SyncRepositoryImpl final : public SyncRepository {
public:
    // `storage` holds the personal workspace's id as the sync last reconciled it (none: the local row only).
    SyncRepositoryImpl(SyncEngine& engine, std::shared_ptr<MobileSyncRemoteSource> syncRemote,
                       std::shared_ptr<MobileLinkRemoteSource> linkRemote, ConnectivityService& connectivity,
                       GuestMigrationService& guestMigration, AppDatabase& database, AuthRepository& auth,
                       std::shared_ptr<SecureStorageService> storage = nullptr);

    QCoro::Task<void> triggerDifferentialSync() override;
    QCoro::Task<void> triggerFullSync() override;
    QCoro::Task<void> triggerFullSyncSinceCursor() override;
    // False without a request when offline, signed out, the guest, the link is missing, another user's or
    // held for an account that is not signed in, when another account signed in while the push was prepared,
    // or when the link belongs in the personal workspace and that workspace's own id is not known yet (the
    // sync run, which finds it first, sends the link); false (logged) when the push fails, the row then
    // staying unsynced for the next sync. A link the server refuses as a duplicate of another of its address
    // is merged into that one when it is here (true once the merge is on the server too), else it stays
    // unsynced for a sync to merge (false).
    QCoro::Task<bool> pushLinkToRemoteIfOnline(QString linkId) override;
    std::shared_ptr<Watch<SyncStatusEntity>> watchSyncStatus() override;
    // Asked right before the push: a push whose user is no longer the one signed in sends nothing.
    void setSignedInCheck(SignedInCheck check) { m_signedIn = std::move(check); }
    QCoro::Task<void> migrateGuestData(QString userId) override;
    QCoro::Task<QList<SyncConflictEntity>> getUnresolvedConflicts() override;
    QCoro::Task<void> resolveConflict(QString conflictId, QString resolution) override;

private:
    // `mayMerge`: a refusal as a duplicate folds the link into the survivor and pushes that (once).
    QCoro::Task<bool> pushLink(QString linkId, QString userId, bool mayMerge);
    // The personal workspace's own id: its local row, else the id the sync stored; empty when neither is
    // known (a workspace is never named by the user's id).
    QCoro::Task<QString> personalWorkspaceId(QString userId);
    QCoro::Task<bool> reconcileDuplicateLink(QString linkId, QString existingId, QString userId, bool mayMerge);
    // Writes the change to the row with that id and reads the row again (none when it is gone).
    QCoro::Task<std::optional<LinkEntry>> updateAndReread(QString linkId, LinksCompanion change);

    SyncEngine& m_engine;
    std::shared_ptr<MobileSyncRemoteSource> m_syncRemote;
    std::shared_ptr<MobileLinkRemoteSource> m_linkRemote;
    ConnectivityService& m_connectivity;
    GuestMigrationService& m_guestMigration;
    AppDatabase& m_db;
    AuthRepository& m_auth;
    std::shared_ptr<SecureStorageService> m_storage;
    SignedInCheck m_signedIn;
};

} // namespace qm
