#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace qm {

class AppDatabase;
class SecureStorageService;

// What one purge removed, and the steps that failed (each failure is logged and the others still run).
struct DeletedAccountPurgeResult {
    int linksDeleted = 0;
    int filesDeleted = 0;
    int speechFilesDeleted = 0;
    int keysRemoved = 0;
    QStringList failedSteps; // "database", "files", "speech cache", "keychain"
    bool skipped = false;    // nothing to purge for this id (empty, or the guest)
};

// Removes from the device what an account left there once the server has deleted that account. Unlike the
// clear after a sign-out, nothing waits for a later sign-in of this account, so its unconfirmed work goes too.
//
// In one transaction: the account's links (its own rows and the rows held for it) with their tag links,
// extracted URLs, translated texts and processing call log; its tags and categories that no remaining link
// uses; the holds it had; its memberships, the workspaces it owns with their members, its sync bookkeeping
// and its devices that no remaining row names. Rows of the guest, of other users and rows held for another
// account stay. A workspace that keeps rows of other users loses its sync cursors, so the next sync of any
// account there is a full one and brings back what the server still has. After the commit: the media and
// document files of the deleted links that no remaining link names (inside the application's "media" and
// "documents" folders only), every file of the speech cache, and the account's keychain entries (its
// session tokens while they are its own, its cached personal workspace id and a merge it had started). The
// installation's device id stays.
//
// A step that fails is logged and the next one runs; purge() never throws.
class DeletedAccountPurge {
public:
    struct Folders {
        // The documents directory (its "media" and "documents" folders); empty: no local files.
        std::function<QString()> documentsDir;
        // The folder of the speech cache; empty: none.
        std::function<QString()> speechCacheDir;
    };
    // Awaited before anything is removed: the sequences that follow a sign-out have ended.
    using WaitForQuiet = std::function<QCoro::Task<void>()>;

    // `database` may be null (no local library): then only files and keys go.
    DeletedAccountPurge(AppDatabase* database, std::shared_ptr<SecureStorageService> storage, Folders folders,
                        WaitForQuiet waitForQuiet = {});
    ~DeletedAccountPurge();

    QCoro::Task<DeletedAccountPurgeResult> purge(QString userId);

    // Completes when no purge runs.
    QCoro::Task<void> waitUntilIdle();
    bool isIdle() const { return *m_running == 0; }

private:
    QCoro::Task<void> purgeDatabase(QString userId, DeletedAccountPurgeResult& result, QStringList& files);
    QCoro::Task<void> purgeKeychain(QString userId, DeletedAccountPurgeResult& result);
    int clearSpeechCache();

    AppDatabase* m_db;
    std::shared_ptr<SecureStorageService> m_storage;
    Folders m_folders;
    WaitForQuiet m_waitForQuiet;
    std::shared_ptr<int> m_running = std::make_shared<int>(0);
};

} // namespace qm
