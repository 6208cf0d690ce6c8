#include "data/database/app_database.h"

#include "data/sync/workspace_revoked_purge.h"

#include "data/database/tables/column_def.h"

#include "core/utils/app_logger.h"
#include "data/database/connection/transaction.h"
#include "data/database/tables/held_links.h"
#include "data/database/tables/held_tags.h"
#include "data/sync/media_file_deletion.h"

#include <QUuid>

namespace qm {

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kTag = u"WorkspacePurge"_s;

// The workspace's rows and what hangs on them, children before parents. A link or tag held for a user
// who is not signed in stays, with what it uses: it waits for its own user, whose session decides about it.
const QString kPurgedLinks = u"SELECT id FROM links WHERE workspace_id = ? AND "_s + HeldLinks::notHeld();
const QStringList kPurgeStatements{
    u"DELETE FROM link_tags WHERE link_id IN ("_s + kPurgedLinks + u")"_s,
    u"DELETE FROM extracted_urls WHERE link_id IN ("_s + kPurgedLinks + u")"_s,
    u"DELETE FROM link_locale_texts WHERE link_id IN ("_s + kPurgedLinks + u")"_s,
    u"DELETE FROM links WHERE workspace_id = ? AND "_s + HeldLinks::notHeld(),
    u"DELETE FROM categories WHERE workspace_id = ? AND "
    "NOT EXISTS (SELECT 1 FROM links l WHERE l.category_id = categories.id)"_s,
    u"DELETE FROM link_tags WHERE tag_id IN (SELECT id FROM tags WHERE workspace_id = ?) AND "
    "link_id NOT IN (SELECT link_id FROM held_links)"_s,
    u"DELETE FROM tags WHERE workspace_id = ? AND NOT EXISTS (SELECT 1 FROM link_tags lt WHERE lt.tag_id = "
    u"tags.id) "
    "AND "_s +
        HeldTags::notHeld(),
    u"DELETE FROM sync_meta WHERE workspace_id = ?"_s,
    u"DELETE FROM team_members WHERE workspace_id = ?"_s,
    u"DELETE FROM workspaces WHERE id = ?"_s,
};

} // namespace

WorkspaceRevokedPurge::WorkspaceRevokedPurge(AppDatabase& database, DocumentsPath documentsPath)
    : m_db(database), m_documentsPath(std::move(documentsPath)) {}

QCoro::Task<int> WorkspaceRevokedPurge::keepUnsentLinks(QString workspaceId, QString userId,
                                                        QString personalWorkspaceId) {
    if (userId.isEmpty() || personalWorkspaceId.isEmpty() || personalWorkspaceId == workspaceId)
        co_return 0;
    int kept = 0;
    co_await m_db.transaction([&](QueryExecutor& tx) -> QCoro::Task<void> {
        const SqlResult unsent = co_await tx.select(
            u"SELECT id FROM links WHERE workspace_id = ? AND user_id = ? AND synced_at IS NULL AND "
            "is_deleted = 0 AND "_s +
                HeldLinks::notHeld() + u" ORDER BY rowid"_s,
            sqlArgs(workspaceId, userId));
        if (unsent.isEmpty())
            co_return;
        // The rows a link hangs on follow it to its new id within this transaction.
        co_await tx.execute(u"PRAGMA defer_foreign_keys = ON"_s);
        for (size_t row = 0; row < unsent.rowCount(); ++row) {
            const QString oldId = readText(unsent.at(row, 0));
            const QString newId = QUuid::createUuid().toString(QUuid::WithoutBraces);
            // The lost workspace's tags and category go with it; a tag or category of elsewhere stays.
            co_await tx.execute(u"DELETE FROM link_tags WHERE link_id = ? AND tag_id IN "
                                "(SELECT id FROM tags WHERE workspace_id = ?)"_s,
                                sqlArgs(oldId, workspaceId));
            // A new link to the server: first version, nothing sent, no file stored there. The local change
            // counter moves on its own here, so this move is not counted as an edit of the lost copy.
            co_await tx.execute(
                u"UPDATE links SET id = ?1, workspace_id = ?2, synced_at = NULL, version = 1, sent_rev = NULL, "
                "read_synced_rev = NULL, local_rev = IFNULL(local_rev, 0) + 1, remote_media_path = NULL, "
                "category_id = CASE WHEN category_id IN (SELECT id FROM categories WHERE workspace_id = ?3) "
                "THEN NULL ELSE category_id END WHERE id = ?4"_s,
                sqlArgs(newId, personalWorkspaceId, workspaceId, oldId));
            for (const QString& table : {u"link_tags"_s, u"extracted_urls"_s, u"link_locale_texts"_s,
                                         u"api_call_log"_s})
                co_await tx.execute(u"UPDATE "_s + table + u" SET link_id = ? WHERE link_id = ?"_s,
                                    sqlArgs(newId, oldId));
            ++kept;
        }
    });
    if (kept > 0)
        AppLogger::log(u"Kept "_s + QString::number(kept) + u" unsent link(s) of revoked workspace "_s +
                           workspaceId + u" in personal workspace "_s + personalWorkspaceId,
                       kTag);
    co_return kept;
}

QCoro::Task<int> WorkspaceRevokedPurge::purge(QString workspaceId, QString userId, QString personalWorkspaceId) {
    AppLogger::log(u"Purging local data for revoked workspace "_s + workspaceId, kTag);
    // Moved first, so their files are used by a link of another workspace and stay.
    const int kept = co_await keepUnsentLinks(workspaceId, userId, personalWorkspaceId);
    // A file that a link of another workspace (a copied link) or a held link uses too stays with that link.
    const SqlResult media = co_await m_db.select(
        u"SELECT DISTINCT local_media_path FROM links WHERE workspace_id = ?1 AND local_media_path IS NOT "
        u"NULL AND "_s +
            HeldLinks::notHeld() +
            u" AND local_media_path NOT IN (SELECT local_media_path FROM links WHERE (workspace_id IS NOT ?1 "
            "OR id IN (SELECT link_id FROM held_links)) AND local_media_path IS NOT NULL)"_s,
        sqlArgs(workspaceId));
    QStringList storedPaths;
    for (size_t row = 0; row < media.rowCount(); ++row)
        storedPaths << readText(media.at(row, 0));

    const QString documents = m_documentsPath();
    if (documents.isEmpty())
        AppLogger::log(u"Skip on-disk media purge — no local filesystem (web/PWA)"_s, kTag);
    else
        co_await deleteStoredMediaFiles(documents, storedPaths, kTag);

    co_await m_db.transaction([&](QueryExecutor& tx) -> QCoro::Task<void> {
        for (const QString& statement : kPurgeStatements)
            co_await tx.execute(statement, sqlArgs(workspaceId));
    });
    AppLogger::log(u"Workspace purge complete for "_s + workspaceId, kTag);
    if (kept > 0 && m_linksKept)
        m_linksKept(kept);
    co_return kept;
}

} // namespace qm
