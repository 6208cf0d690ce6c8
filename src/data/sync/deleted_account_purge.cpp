#include "data/database/app_database.h"

#include "data/sync/deleted_account_purge.h"

#include "data/database/tables/column_def.h"

#include "core/services/secure_storage_service.h"
#include "core/utils/app_logger.h"
#include "data/database/connection/transaction.h"
#include "data/sync/media_file_deletion.h"
#include "domain/entities/user_entity.h"

#include <QCoroTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kTag = u"AccountDeletion"_s;

// The account's (?1) links: its own rows unless they are held for another account, and every row held for
// it (a team link of another member that it changed and the server never confirmed).
const QString kPurgedLinks =
    u"SELECT id FROM links WHERE (user_id = ?1 AND id NOT IN (SELECT link_id FROM held_links WHERE user_id <> ?1)) "
    "OR id IN (SELECT link_id FROM held_links WHERE user_id = ?1)"_s;
// The same for tags; a tag that a remaining link still uses stays (see the statements).
const QString kPurgedTags =
    u"(user_id = ?1 AND id NOT IN (SELECT tag_id FROM held_tags WHERE user_id <> ?1)) "
    "OR id IN (SELECT tag_id FROM held_tags WHERE user_id = ?1)"_s;

// The workspaces whose rows the purge touches: their cursors go, so the next sync there is a full one.
const QString kTouchedWorkspaces =
    u"SELECT COALESCE(workspace_id, user_id) FROM links WHERE id IN ("_s + kPurgedLinks +
    u") UNION SELECT COALESCE(workspace_id, user_id) FROM tags WHERE "_s + kPurgedTags;

// Children before parents; each takes the account id as its only parameter.
const QStringList kPurgeStatements{
    u"DELETE FROM extracted_urls WHERE link_id IN ("_s + kPurgedLinks + u")"_s,
    u"DELETE FROM link_tags WHERE link_id IN ("_s + kPurgedLinks + u")"_s,
    u"DELETE FROM link_locale_texts WHERE link_id IN ("_s + kPurgedLinks + u")"_s,
    u"DELETE FROM api_call_log WHERE link_id IN ("_s + kPurgedLinks + u")"_s,
    u"DELETE FROM links WHERE id IN ("_s + kPurgedLinks + u")"_s,
    u"DELETE FROM tags WHERE ("_s + kPurgedTags +
        u") AND NOT EXISTS (SELECT 1 FROM link_tags lt WHERE lt.tag_id = tags.id)"_s,
    u"DELETE FROM held_links WHERE user_id = ?1"_s,
    u"DELETE FROM held_tags WHERE user_id = ?1"_s,
    u"DELETE FROM categories WHERE user_id = ?1 AND "
    "NOT EXISTS (SELECT 1 FROM links l WHERE l.category_id = categories.id)"_s,
    u"DELETE FROM team_members WHERE workspace_id IN (SELECT id FROM workspaces WHERE owner_id = ?1)"_s,
    u"DELETE FROM team_members WHERE user_id = ?1"_s,
    u"DELETE FROM workspaces WHERE owner_id = ?1"_s,
    u"DELETE FROM sync_meta WHERE user_id = ?1"_s,
    u"DELETE FROM devices AS d WHERE d.user_id = ?1 AND "
    "NOT EXISTS (SELECT 1 FROM links l WHERE l.created_by_device_id = d.id) AND "
    "NOT EXISTS (SELECT 1 FROM categories c WHERE c.created_by_device_id = d.id) AND "
    "NOT EXISTS (SELECT 1 FROM tags t WHERE t.created_by_device_id = d.id)"_s,
};

void logFailure(const QString& message) {
    AppLogger::ErrorOptions options;
    options.error = std::current_exception();
    AppLogger::error(message, kTag, options);
}

// The number of files under `dir`, without following symbolic links.
int countFiles(const QString& dir) {
    int count = 0;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

} // namespace

DeletedAccountPurge::DeletedAccountPurge(AppDatabase* database, std::shared_ptr<SecureStorageService> storage,
                                         Folders folders, WaitForQuiet waitForQuiet)
    : m_db(database), m_storage(std::move(storage)), m_folders(std::move(folders)),
      m_waitForQuiet(std::move(waitForQuiet)) {}

DeletedAccountPurge::~DeletedAccountPurge() = default;

QCoro::Task<DeletedAccountPurgeResult> DeletedAccountPurge::purge(QString userId) {
    DeletedAccountPurgeResult result;
    if (userId.isEmpty() || userId == kGuestUserId) {
        // The guest has no account on the server: nothing of it is ever removed here.
        result.skipped = true;
        co_return result;
    }
    const std::shared_ptr<int> running = m_running;
    ++*running;
    struct Done {
        std::shared_ptr<int> running;
        ~Done() { --*running; }
    } done{running};

    AppLogger::log(u"Removing the local data of deleted account "_s + userId.left(8) + u"…"_s, kTag);
    if (m_waitForQuiet) {
        try {
            co_await m_waitForQuiet();
        } catch (...) {
            logFailure(u"Waiting for the sign-out's sequences failed"_s);
        }
    }

    QStringList files;
    if (m_db) {
        try {
            co_await purgeDatabase(userId, result, files);
        } catch (...) {
            result.failedSteps << u"database"_s;
            files.clear(); // rolled back: the rows still name their files
            logFailure(u"Removing the deleted account's rows failed"_s);
        }
    }

    const QString documents = m_folders.documentsDir ? m_folders.documentsDir() : QString();
    if (!files.isEmpty() && !documents.isEmpty()) {
        try {
            result.filesDeleted = co_await deleteStoredMediaFiles(documents, files, kTag);
        } catch (...) {
            result.failedSteps << u"files"_s;
            logFailure(u"Removing the deleted account's files failed"_s);
        }
    }

    try {
        result.speechFilesDeleted = clearSpeechCache();
    } catch (...) {
        result.failedSteps << u"speech cache"_s;
        logFailure(u"Emptying the speech cache failed"_s);
    }

    if (m_storage) {
        try {
            co_await purgeKeychain(userId, result);
        } catch (...) {
            result.failedSteps << u"keychain"_s;
            logFailure(u"Removing the deleted account's keychain entries failed"_s);
        }
    }

    AppLogger::log(QStringLiteral("Deleted account purged: %1 link(s), %2 file(s), %3 speech file(s), %4 key(s)%5")
                       .arg(result.linksDeleted)
                       .arg(result.filesDeleted)
                       .arg(result.speechFilesDeleted)
                       .arg(result.keysRemoved)
                       .arg(result.failedSteps.isEmpty() ? QString()
                                                         : u"; failed: "_s + result.failedSteps.join(u", "_s)),
                   kTag);
    co_return result;
}

QCoro::Task<void> DeletedAccountPurge::purgeDatabase(QString userId, DeletedAccountPurgeResult& result,
                                                     QStringList& files) {
    co_await m_db->transaction([&](QueryExecutor& tx) -> QCoro::Task<void> {
        const SqlResult named = co_await tx.select(
            u"SELECT DISTINCT local_media_path FROM links WHERE id IN ("_s + kPurgedLinks +
                u") AND local_media_path IS NOT NULL AND local_media_path <> ''"_s,
            sqlArgs(userId));
        QStringList candidates;
        for (size_t row = 0; row < named.rowCount(); ++row)
            candidates << readText(named.at(row, 0));

        const SqlResult touched = co_await tx.select(kTouchedWorkspaces, sqlArgs(userId));
        QStringList workspaces;
        for (size_t row = 0; row < touched.rowCount(); ++row)
            workspaces << readText(touched.at(row, 0));

        for (const QString& statement : kPurgeStatements) {
            const qint64 changed = co_await tx.execute(statement, sqlArgs(userId));
            if (statement.startsWith(u"DELETE FROM links "_s))
                result.linksDeleted = int(changed);
        }
        // Other users' cursors of the touched workspaces: their next sync there is a full one.
        for (const QString& workspace : std::as_const(workspaces))
            co_await tx.execute(u"DELETE FROM sync_meta WHERE workspace_id = ?"_s, sqlArgs(workspace));

        // A file that a remaining link names (a copy, a link held for another account) stays.
        QSet<QString> stillNamed;
        const SqlResult remaining = co_await tx.select(
            u"SELECT DISTINCT local_media_path FROM links WHERE local_media_path IS NOT NULL"_s);
        for (size_t row = 0; row < remaining.rowCount(); ++row)
            stillNamed.insert(readText(remaining.at(row, 0)));
        for (const QString& path : std::as_const(candidates))
            if (!stillNamed.contains(path))
                files << path;
    });
}

int DeletedAccountPurge::clearSpeechCache() {
    const QString dir = m_folders.speechCacheDir ? m_folders.speechCacheDir() : QString();
    if (dir.isEmpty())
        return 0;
    const QFileInfo root(dir);
    // Only the cache's own folder, never one a link leads to.
    if (!root.isAbsolute() || root.isSymLink() || !root.isDir())
        return 0;
    int removed = 0;
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() || !entry.isDir()) {
            // A link is removed itself, its target stays.
            if (QFile::remove(entry.filePath()))
                ++removed;
            else
                AppLogger::log(u"Could not remove speech file "_s + entry.fileName(), kTag);
            continue;
        }
        const int inside = countFiles(entry.filePath());
        if (QDir(entry.filePath()).removeRecursively())
            removed += inside;
        else
            AppLogger::log(u"Could not remove speech folder "_s + entry.fileName(), kTag);
    }
    return removed;
}

QCoro::Task<void> DeletedAccountPurge::purgeKeychain(QString userId, DeletedAccountPurgeResult& result) {
    QStringList keys{SecureStorageKeys::personalWorkspaceId(userId), SecureStorageKeys::mergeTicketId,
                     SecureStorageKeys::mergePendingLinkProvider};
    // The session's tokens only while they are this account's (another account may have signed in since).
    const std::optional<QString> tokenOwner = co_await m_storage->read(SecureStorageKeys::authUserId);
    if (!tokenOwner || *tokenOwner == userId)
        keys << SecureStorageKeys::authAccessToken << SecureStorageKeys::authRefreshToken
             << SecureStorageKeys::authUserId;
    std::exception_ptr firstFailure;
    for (const QString& key : std::as_const(keys)) {
        try {
            const bool present = (co_await m_storage->read(key)).has_value();
            co_await m_storage->remove(key);
            if (present)
                ++result.keysRemoved;
        } catch (...) {
            // The other keys still go.
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    }
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

QCoro::Task<void> DeletedAccountPurge::waitUntilIdle() {
    // Turns the event loop until the running purges have ended.
    while (*m_running > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
}

} // namespace qm
