#include "data/database/app_database.h"

#include "data/sync/prior_account_cache_clear.h"

#include "data/database/tables/column_def.h"

#include "data/database/connection/transaction.h"
#include "data/database/tables/local_change_tracking.h"
#include "data/sync/media_file_deletion.h"
#include "domain/entities/user_entity.h"

#include <QSet>

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kTag = u"AuthMigration"_s;

// A link of the account (?1) the server has not confirmed: one the push would send (never synced, changed
// or deleted after its last sync), holding a local file that is not uploaded yet (and not refused by the
// server), or with a read mark not sent yet. The mark travels in a phase after the link's own push, so a
// run that fails in between leaves a confirmed link whose mark only this row still holds. A later update
// time alone (processing writes its state with one) is no change of the person's: a row kept for it would
// never be sent, and would stay on this device only.
const QString kUnconfirmedLink =
    u"("_s + LocalChangeTracking::pendingCondition() +
    u" OR (local_media_path IS NOT NULL AND is_deleted = 0 AND "
    "(remote_media_path IS NULL OR remote_media_path = '') AND sync_blocked_reason IS NULL) OR "_s +
    LocalChangeTracking::readPendingCondition() + u")"_s;

const QString kClearedLinkIds = u"SELECT id FROM links WHERE user_id = ?1 AND NOT "_s + kUnconfirmedLink;

// A category or tag (alias c) whose state the account's cursor of its workspace covers; one without a
// cursor, or changed after it, may not have reached the server.
const QString kCoveredByCursor =
    u"EXISTS (SELECT 1 FROM sync_meta m WHERE m.user_id = ?1 AND m.last_sync_at IS NOT NULL AND "
    "m.workspace_id = COALESCE(c.workspace_id, c.user_id) AND c.updated_at IS NOT NULL AND "
    "c.updated_at <= m.last_sync_at)"_s;

// Children before parents; every statement takes the account id as its only parameter. After the links
// statement the account's remaining links are exactly the kept ones, so what they use stays.
const QStringList kClearStatements{
    u"DELETE FROM extracted_urls WHERE link_id IN ("_s + kClearedLinkIds + u")"_s,
    u"DELETE FROM link_tags WHERE link_id IN ("_s + kClearedLinkIds + u")"_s,
    u"DELETE FROM link_locale_texts WHERE link_id IN ("_s + kClearedLinkIds + u")"_s,
    u"DELETE FROM links WHERE id IN ("_s + kClearedLinkIds + u")"_s,
    u"DELETE FROM team_members WHERE workspace_id IN (SELECT id FROM workspaces WHERE owner_id = ?1)"_s,
    u"DELETE FROM team_members WHERE user_id = ?1"_s,
    u"DELETE FROM workspaces WHERE owner_id = ?1"_s,
    u"DELETE FROM categories AS c WHERE c.user_id = ?1 AND "_s + kCoveredByCursor +
        u" AND NOT EXISTS (SELECT 1 FROM links l WHERE l.category_id = c.id)"_s,
    u"DELETE FROM tags AS c WHERE c.user_id = ?1 AND "_s + kCoveredByCursor +
        u" AND NOT EXISTS (SELECT 1 FROM link_tags lt WHERE lt.tag_id = c.id)"_s,
    u"DELETE FROM sync_meta WHERE user_id = ?1"_s,
    u"DELETE FROM devices AS d WHERE d.user_id = ?1 AND "
    "NOT EXISTS (SELECT 1 FROM links l WHERE l.created_by_device_id = d.id) AND "
    "NOT EXISTS (SELECT 1 FROM categories c WHERE c.created_by_device_id = d.id) AND "
    "NOT EXISTS (SELECT 1 FROM tags t WHERE t.created_by_device_id = d.id)"_s,
};

// Every unconfirmed link left on the device is the account's own change (a guest's row is the guest's, and
// a row held already waits for another account): it waits for the account (?1) from now on.
const QString kHoldUnconfirmed =
    u"INSERT OR IGNORE INTO held_links (link_id, user_id) SELECT id, ?1 FROM links "
    "WHERE user_id <> ?2 AND "_s +
    kUnconfirmedLink;
// The same for the tags: one the push would send.
const QString kHoldUnconfirmedTags =
    u"INSERT OR IGNORE INTO held_tags (tag_id, user_id) SELECT id, ?1 FROM tags WHERE user_id <> ?2 AND "_s +
    LocalChangeTracking::pendingCondition();

} // namespace

PriorAccountCacheClear::PriorAccountCacheClear(AppDatabase& database, DocumentsPath documentsPath)
    : m_db(database), m_documentsPath(std::move(documentsPath)) {}

QCoro::Task<PriorAccountCacheClearResult> PriorAccountCacheClear::clear(QString userId) {
    PriorAccountCacheClearResult result;
    QStringList orphanedFiles;
    co_await m_db.transaction([&](QueryExecutor& tx) -> QCoro::Task<void> {
        const SqlResult files = co_await tx.select(
            u"SELECT DISTINCT local_media_path FROM links WHERE id IN ("_s + kClearedLinkIds +
                u") AND local_media_path IS NOT NULL AND local_media_path <> ''"_s,
            sqlArgs(userId));
        QStringList candidates;
        for (size_t row = 0; row < files.rowCount(); ++row)
            candidates << readText(files.at(row, 0));

        for (const QString& statement : kClearStatements) {
            const qint64 changed = co_await tx.execute(statement, sqlArgs(userId));
            if (statement.startsWith(u"DELETE FROM links "_s))
                result.linksDeleted = int(changed);
        }

        co_await tx.execute(kHoldUnconfirmed, sqlArgs(userId, QString(kGuestUserId)));
        co_await tx.execute(kHoldUnconfirmedTags, sqlArgs(userId, QString(kGuestUserId)));

        const SqlResult kept =
            co_await tx.select(u"SELECT COUNT(*) FROM links WHERE user_id = ?"_s, sqlArgs(userId));
        result.linksKept = int(readInteger(kept.at(0, 0), "count"));
        // A file another remaining link still names (a copy, the kept row itself) stays.
        QSet<QString> stillNamed;
        const SqlResult named = co_await tx.select(
            u"SELECT DISTINCT local_media_path FROM links WHERE local_media_path IS NOT NULL"_s);
        for (size_t row = 0; row < named.rowCount(); ++row)
            stillNamed.insert(readText(named.at(row, 0)));
        for (const QString& path : candidates)
            if (!stillNamed.contains(path))
                orphanedFiles << path;
    });
    result.filesDeleted = co_await deleteFiles(orphanedFiles);
    co_return result;
}

QCoro::Task<int> PriorAccountCacheClear::releaseHeldLinks(QString userId) {
    int released = 0;
    co_await m_db.transaction([&](QueryExecutor& tx) -> QCoro::Task<void> {
        released = int(co_await tx.execute(u"DELETE FROM held_links WHERE user_id = ?"_s, sqlArgs(userId)));
        released += int(co_await tx.execute(u"DELETE FROM held_tags WHERE user_id = ?"_s, sqlArgs(userId)));
    });
    co_return released;
}

QCoro::Task<int> PriorAccountCacheClear::deleteFiles(QStringList storedPaths) {
    if (storedPaths.isEmpty())
        co_return 0;
    const QString documents = m_documentsPath();
    if (documents.isEmpty())
        co_return 0;
    co_return co_await deleteStoredMediaFiles(documents, std::move(storedPaths), kTag);
}

} // namespace qm
