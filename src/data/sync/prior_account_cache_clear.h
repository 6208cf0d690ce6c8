#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>

namespace qm {

class AppDatabase;

// What one clear removed and what it left for the account's next sign-in.
struct PriorAccountCacheClearResult {
    int linksDeleted = 0;
    int linksKept = 0;
    int filesDeleted = 0;
};

// Removes from the device what an account that is no longer signed in had there, without losing work the
// server has not confirmed. In one transaction: the account's links the server has confirmed with their
// tag links, extracted URLs and translated texts; its categories and tags that no remaining row uses and
// that its sync cursor covers; its workspaces with their members, every membership of the account, its
// sync bookkeeping and its devices that no remaining row names. After the commit, the media and document
// files of the deleted links that no remaining link names, confined to the application's own folders.
//
// Kept are the account's links with a change the server has not confirmed (never synced, edited or
// deleted after their last sync, or a local file not yet uploaded) and what they need; they stay the
// account's and reach the server when it signs in again (its cursor is gone, so that sync is a full one,
// which pushes what only the device holds). Until then every unconfirmed link and tag on the device (a
// team link of another member the account edited too) is held for the account: another account's session
// neither pushes nor purges it. Rows of other users and of the guest are never deleted.
class PriorAccountCacheClear {
public:
    // The documents directory; the empty text means there is no local file system.
    using DocumentsPath = std::function<QString()>;

    PriorAccountCacheClear(AppDatabase& database, DocumentsPath documentsPath);

    // A failure of the table deletions rolls them all back (no file is touched then) and reaches the caller.
    QCoro::Task<PriorAccountCacheClearResult> clear(QString userId);
    // The account is signed in again: the links and tags held for it are its own pending work again,
    // which its syncs send. Returns how many were held.
    QCoro::Task<int> releaseHeldLinks(QString userId);

private:
    QCoro::Task<int> deleteFiles(QStringList storedPaths);

    AppDatabase& m_db;
    DocumentsPath m_documentsPath;
};

} // namespace qm
