/*
 * Moves deletions both ways between the local tables and the server. A push reads the tombstones,
 * leaves out held ones, sends the ids and hard-deletes the rows the server confirms; a pull
 * fetches ids and hard-deletes those rows here. Each direction has one skeleton, pushTableDeletes
 * and pullTableDeletes, which receives the steps for links or tags as functions. Removing links
 * takes the most steps: on a pull their tag links may first move to a surviving link, then the
 * rows go in one transaction, and the media files follow it. The skeletons log expected failures,
 * while a revoked workspace ends the run.
 */
#include "data/sync/soft_delete_sync.h"

#include "core/errors/error_text.h"
#include "core/errors/quillmere_api_exception.h"
#include "core/utils/app_logger.h"
#include "core/utils/media_file_resolver.h"
#include "data/database/app_database.h"
#include "data/database/connection/transaction.h"
#include "data/database/daos/sql_text.h"
#include "data/database/tables/column_def.h"
#include "data/database/tables/held_links.h"
#include "data/database/tables/held_tags.h"
#include "data/remote/mobile_link_remote_source.h"
#include "data/remote/mobile_tag_remote_source.h"
#include "data/sync/sync_record_readers.h"
#include "data/sync/tag_sync_helpers.h"
#include "data/sync/workspace_access_revoked.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <QFile>
#include <QSet>

namespace qm {

namespace {

const QString kTag = QStringLiteral("SoftDelete");
const QString kLinks = QStringLiteral("links");
const QString kTags = QStringLiteral("tags");

// One statement per id, the same text each time, so the connection prepares it once per batch.
std::vector<SqlStatement> perId(const QString& sql, const QStringList& ids) {
    std::vector<SqlStatement> statements;
    statements.reserve(size_t(ids.size()));
    for (const QString& id : ids)
        statements.push_back(SqlStatement{sql, sqlArgs(id)});
    return statements;
}

// Some remote sources carry the API error as the cause of their own NetworkException: a revocation anywhere
// in the chain ends the workspace's sync.
void rethrowIfRevoked(const std::exception_ptr& error, const QString& workspaceId) {
    // Returns normally for any other error, so the caller still has to log it or throw it on.
    if (isWorkspaceAccessRevokedAnywhere(error))
        throw WorkspaceAccessRevokedException(workspaceId);
}

void append(std::vector<SqlStatement>& to, std::vector<SqlStatement> from) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// Drops empty ids and repeats and keeps the order of first appearance: a, (empty), b, a becomes a,
// b.
QStringList distinct(const QStringList& ids) {
    QStringList out;
    QSet<QString> seen;
    for (const QString& id : ids) {
        if (!id.isEmpty() && !seen.contains(id)) {
            seen.insert(id);
            out.append(id);
        }
    }
    return out;
}

} // namespace

// Without a resolver a default one is made, so removeMediaFiles need not check for null. Until a
// signed-in check is set, noLongerSignedIn answers false and pushes are not held back by it.
SoftDeleteSync::SoftDeleteSync(AppDatabase& database, std::shared_ptr<MobileLinkRemoteSource> links,
                               std::shared_ptr<MobileTagRemoteSource> tags,
                               std::shared_ptr<MediaFileResolver> media)
    : m_db(database), m_links(std::move(links)), m_tags(std::move(tags)),
      m_media(media ? std::move(media) : std::make_shared<MediaFileResolver>()) {}

SoftDeleteSync::~SoftDeleteSync() = default;

// The steps capture this and use the database between waits, so the object must outlive the
// returned task. Tags start after the links are finished, even when the links' push ended in a
// logged failure.
QCoro::Task<void> SoftDeleteSync::pushLocalDeletes(QString userId, QString workspaceId) {
    AppLogger::log(QStringLiteral("Pushing local soft-deletes for user ") + userId +
                       QStringLiteral(" workspace ") + workspaceId,
                   kTag);
    LoadIds linkTombstones = [this, workspaceId] { return loadTombstoneIds(kLinks, workspaceId); };
    ApplyIds removeLinks = [this](QStringList ids) { return applyDeletedLinks(std::move(ids)); };
    // Captures the shared pointer itself, so the remote source lives as long as this step, which
    // the running pushTableDeletes holds.
    PushIds pushLinks = [links = m_links, workspaceId](QStringList ids) {
        return links->softDeleteBatch(std::move(ids), workspaceId);
    };
    co_await pushTableDeletes(std::move(linkTombstones), std::move(removeLinks), std::move(pushLinks), kLinks,
                              userId, workspaceId);
    LoadIds tagTombstones = [this, workspaceId] { return loadTombstoneIds(kTags, workspaceId); };
    ApplyIds removeTags = [this](QStringList ids) { return applyDeletedTags(std::move(ids)); };
    PushIds pushTags = [tags = m_tags, workspaceId](QStringList ids) {
        return tags->softDeleteBatch(std::move(ids), workspaceId);
    };
    co_await pushTableDeletes(std::move(tagTombstones), std::move(removeTags), std::move(pushTags), kTags,
                              userId, workspaceId);
    AppLogger::log(QStringLiteral("Local soft-delete push completed for workspace ") + workspaceId, kTag);
}

// Drops the answer, so a caller that moves a cursor needs pullRemoteDeletesApplied to learn of a
// logged failure.
QCoro::Task<void> SoftDeleteSync::pullRemoteDeletes(QString workspaceId) {
    co_await pullRemoteDeletesApplied(std::move(workspaceId));
}

QCoro::Task<bool> SoftDeleteSync::pullRemoteDeletesApplied(QString workspaceId) {
    AppLogger::log(QStringLiteral("Pulling remote soft-deletes for workspace ") + workspaceId, kTag);
    // Pulled links take the route that may carry their tag links to another link first; links
    // confirmed by a push are removed directly.
    ApplyIds applyLinks = [this](QStringList ids) { return applyPulledDeletedLinks(std::move(ids)); };
    FetchIds fetchLinks = [links = m_links, workspaceId] { return links->fetchDeletedIds(workspaceId); };
    const bool linksApplied =
        co_await pullTableDeletes(std::move(applyLinks), std::move(fetchLinks), kLinks, workspaceId);
    ApplyIds applyTags = [this](QStringList ids) { return applyDeletedTags(std::move(ids)); };
    FetchIds fetchTags = [tags = m_tags, workspaceId] { return tags->fetchDeletedIds(workspaceId); };
    const bool tagsApplied =
        co_await pullTableDeletes(std::move(applyTags), std::move(fetchTags), kTags, workspaceId);
    AppLogger::log(QStringLiteral("Remote soft-delete pull completed for workspace ") + workspaceId, kTag);
    // Both pulls have run by now: a logged failure for links does not keep the tags from being
    // pulled, but it still makes the answer false.
    const bool applied = linksApplied && tagsApplied;
    co_return applied;
}

QCoro::Task<void> SoftDeleteSync::applyRemoteDeletedIds(QStringList linkIds, QStringList categoryIds,
                                                        QStringList tagIds) {
    // There is no catch and no transaction around the three steps: a failure in one keeps the
    // later ones from starting and does not undo the earlier ones here.
    co_await applyPulledDeletedLinks(std::move(linkIds));
    co_await applyDeletedCategories(std::move(categoryIds));
    co_await applyDeletedTags(std::move(tagIds));
}

QCoro::Task<void> SoftDeleteSync::pushTableDeletes(LoadIds loadTombstones, ApplyIds removeLocally,
                                                   PushIds push, QString table, QString userId,
                                                   QString workspaceId) {
    try {
        // Held deletions were already left out by this read; they are read again below because the
        // set can grow during the wait.
        QStringList ids = co_await loadTombstones();
        if (ids.isEmpty())
            co_return;
        // The account may have changed since the read: a deletion held since for its own user is not this
        // run's to send, and once another account is signed in nothing is (the request would go in its
        // name). Both are asked after the last wait before the request.
        QCoro::Task<QSet<QString>> readHeld = table == kLinks ? HeldLinks::ids(m_db) : HeldTags::ids(m_db);
        const QSet<QString> heldNow = co_await std::move(readHeld);
        // With a, b and c loaded and b held in the meantime, a and c are sent. If nothing is left,
        // no request is made.
        ids.removeIf([&heldNow](const QString& id) { return heldNow.contains(id); });
        if (ids.isEmpty() || noLongerSignedIn(m_signedIn, userId))
            co_return;
        // Declared outside the inner try so that the local removal happens after it. An error from
        // the removal then reaches the outer catch and is not logged as a failed push.
        QStringList confirmed;
        try {
            confirmed = co_await push(ids);
        } catch (const QuillmereApiException& e) {
            const auto error = std::current_exception();
            // This throw is still inside the outer try, so the exception also passes through the
            // catch below before it can leave the method.
            rethrowIfRevoked(error, workspaceId);
            AppLogger::log(QStringLiteral("Failed to push local ") + table +
                               QStringLiteral(" soft-delete batch: ") + e.toString(),
                           kTag);
            // The tombstones stay untouched, so the next push reads and sends them again.
            co_return;
        }
        // Removes what the server confirmed, not what was sent: if a, b and c went out and a and c
        // came back, b keeps is_deleted = 1 and is offered again by the next push. An empty
        // confirmation removes nothing.
        co_await removeLocally(confirmed);
    } catch (...) {
        const auto error = std::current_exception();
        rethrowIfRevoked(error, workspaceId);
        // An expected failure is logged and the method ends normally, which lets the caller go on
        // with the next table. Anything else is thrown on unchanged.
        if (!isExpectedFailure(error))
            throw;
        AppLogger::log(QStringLiteral("Failed to iterate local ") + table + QStringLiteral(" deletes: ") +
                           errorText(error),
                       kTag);
    }
}

QCoro::Task<bool> SoftDeleteSync::pullTableDeletes(ApplyIds apply, FetchIds fetch, QString table,
                                                   QString workspaceId) {
    try {
        const QStringList ids = co_await fetch();
        co_await apply(ids);
        // Reached after the ids were both fetched and applied. An empty list from the server
        // counts as applied too.
        co_return true;
    } catch (...) {
        const auto error = std::current_exception();
        rethrowIfRevoked(error, workspaceId);
        if (!isExpectedFailure(error))
            throw;
        AppLogger::log(QStringLiteral("Failed to pull ") + table + QStringLiteral(" deletes: ") +
                           errorText(error),
                       kTag);
    }
    // Reached after a logged failure only; a revocation or an unexpected error has left by
    // exception.
    co_return false;
}

QCoro::Task<QStringList> SoftDeleteSync::loadTombstoneIds(QString table, QString workspaceId) {
    // `table` is one of the two constants above, never outside input.
    QString sql = QStringLiteral("SELECT id FROM ") + table +
                  QStringLiteral(" WHERE workspace_id = ? AND is_deleted = 1");
    // A deletion held for a user who is not signed in is that user's to send.
    sql += QStringLiteral(" AND ") + (table == kLinks ? HeldLinks::notHeld() : HeldTags::notHeld());
    SqlArgs args = sqlArgs(workspaceId);
    const SqlResult result = co_await m_db.select(std::move(sql), std::move(args));
    QStringList ids;
    for (size_t row = 0; row < result.rowCount(); ++row)
        ids.append(readText(result.at(row, 0)));
    co_return ids;
}

QCoro::Task<void> SoftDeleteSync::applyDeletedLinks(QStringList ids) {
    // Without this, a repeated id would have its media path collected twice and its deletes run
    // twice.
    ids = distinct(ids);
    if (ids.isEmpty())
        co_return;
    // The media paths are read in the same transaction as the delete, so a file is only removed for a row
    // that this call removed.
    auto body = [ids](QueryExecutor& tx) -> QCoro::Task<QStringList> {
        // Gives one result per id. A link without a media file, or one that is not stored here,
        // gives an empty result and adds no path.
        std::vector<SqlStatement> reads = perId(
            QStringLiteral("SELECT local_media_path FROM links WHERE id = ? AND local_media_path IS NOT NULL "
                           "AND local_media_path <> ''"),
            ids);
        const std::vector<SqlResult> found = co_await tx.runBatch(std::move(reads));
        QStringList paths;
        for (const SqlResult& result : found) {
            if (!result.isEmpty())
                paths.append(readText(result.at(0, 0)));
        }
        // Rows that point at a link go before the link itself, so no step in the batch leaves a
        // tag link, URL or locale text referring to a missing row.
        std::vector<SqlStatement> deletes;
        append(deletes, perId(QStringLiteral("DELETE FROM link_tags WHERE link_id = ?"), ids));
        append(deletes, perId(QStringLiteral("DELETE FROM extracted_urls WHERE link_id = ?"), ids));
        append(deletes, perId(QStringLiteral("DELETE FROM link_locale_texts WHERE link_id = ?"), ids));
        append(deletes, perId(QStringLiteral("DELETE FROM links WHERE id = ?"), ids));
        co_await tx.runBatch(std::move(deletes));
        co_return paths;
    };
    // The files are touched after the transaction has ended. A failed delete throws here and
    // leaves them in place, and removeMediaFiles can count the remaining rows without meeting the
    // ones just removed.
    QStringList mediaPaths = co_await m_db.transaction(std::move(body));
    co_await removeMediaFiles(std::move(mediaPaths));
}

QCoro::Task<void> SoftDeleteSync::applyPulledDeletedLinks(QStringList ids) {
    // Has to come first: the delete below removes the tag links and the stored content_hash that
    // this step compares.
    co_await carryTagsOfLinksFoldedElsewhere(distinct(ids));
    co_await applyDeletedLinks(std::move(ids));
}

// A fold is recognised by its hash. Say link A has hash h1 here, while the server's deleted copy
// of A carries h2: A was moved to another address before it went. If a live link B with h2 exists
// in the same workspace here, A's tag links are moved to B. In the other cases nothing is moved
// and the tag links go with A.
QCoro::Task<void> SoftDeleteSync::carryTagsOfLinksFoldedElsewhere(QStringList ids) {
    if (ids.isEmpty())
        co_return;
    // The ids travel as one JSON array in a single bound parameter, which json_each unpacks, so
    // the statement text stays the same for any number of ids.
    QJsonArray list;
    for (const QString& id : std::as_const(ids))
        list.append(id);
    // Only a link that carries tag links here has anything to carry; most deletes ask the server nothing.
    const SqlResult tagged = co_await m_db.select(
        QStringLiteral("SELECT id, IFNULL(content_hash, ''), workspace_id FROM links WHERE id IN (SELECT value FROM "
                       "json_each(?)) AND EXISTS (SELECT 1 FROM link_tags lt WHERE lt.link_id = links.id)"),
        sqlArgs(QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))));
    for (size_t row = 0; row < tagged.rowCount(); ++row) {
        const QString id = readText(tagged.at(row, 0));
        const QString hashHere = readText(tagged.at(row, 1));
        const QString workspaceId = readText(tagged.at(row, 2));
        // A failure to read it passes on: nothing is removed, and the next pull brings the delete again.
        const std::optional<OrderedJsonObject> last = co_await m_links->fetchById(id);
        // Without a server record, or with one that is not marked deleted, there is no sign of a
        // fold. The link itself is still removed by the caller afterwards.
        if (!last || !SyncRecordReaders::flag(last->value(QStringLiteral("is_deleted"))))
            continue;
        const QString hashThere = last->value(QStringLiteral("content_hash")).toString();
        // No hash, or the same hash as here, means an ordinary delete without a change of address.
        if (hashThere.isEmpty() || hashThere == hashHere)
            continue;
        // Several live links may share the hash. The expression synced_at IS NULL is 0 for a
        // synced row and 1 for an unsynced one, so synced rows come first, and the lowest rowid
        // decides among equals. The unary + does not change the comparison; it keeps SQLite from
        // using an index for the workspace term.
        const SqlResult survivor = co_await m_db.select(
            QStringLiteral("SELECT id FROM links WHERE content_hash = ? AND +workspace_id = ? AND is_deleted = 0 "
                           "AND id <> ? ORDER BY synced_at IS NULL, rowid LIMIT 1"),
            sqlArgs(hashThere, workspaceId, id));
        if (survivor.isEmpty())
            continue;
        const QString into = readText(survivor.at(0, 0));
        // Capturing by reference is enough because the task is awaited in the same statement, so
        // id and into outlive it.
        co_await m_db.transaction(
            [&](QueryExecutor& tx) -> QCoro::Task<void> { co_await repointLinkTagsForDedup(tx, id, into); });
        AppLogger::log(QStringLiteral("Link ") + id + QStringLiteral(" was deleted on the server under the address of ") +
                           into + QStringLiteral(", which it went into there — its tags follow it"),
                       kTag);
    }
}

QCoro::Task<void> SoftDeleteSync::applyDeletedTags(QStringList ids) {
    ids = distinct(ids);
    if (ids.isEmpty())
        co_return;
    // The tag links go before their tags, so none is left naming a tag that is already gone. The
    // links themselves stay.
    std::vector<SqlStatement> deletes = perId(QStringLiteral("DELETE FROM link_tags WHERE tag_id = ?"), ids);
    append(deletes, perId(QStringLiteral("DELETE FROM tags WHERE id = ?"), ids));
    co_await m_db.runBatch(std::move(deletes));
}

QCoro::Task<void> SoftDeleteSync::applyDeletedCategories(QStringList ids) {
    if (ids.isEmpty())
        co_return;
    // Reads the ids of the global catalogue in order to spare them: with c1 global and c2 in a
    // workspace, the ids c1 and c2 leave c2 to delete. An id that is not stored here passes the
    // filter, and its DELETE matches no row.
    QString sql = QStringLiteral("SELECT id FROM categories WHERE workspace_id IS NULL");
    const SqlResult catalogue = co_await m_db.select(std::move(sql));
    QSet<QString> global;
    for (size_t row = 0; row < catalogue.rowCount(); ++row)
        global.insert(readText(catalogue.at(row, 0)));
    QStringList remaining;
    for (const QString& id : std::as_const(ids)) {
        if (!global.contains(id))
            remaining.append(id);
    }
    remaining = distinct(remaining);
    if (remaining.isEmpty())
        co_return;
    std::vector<SqlStatement> deletes =
        perId(QStringLiteral("DELETE FROM categories WHERE id = ?"), remaining);
    co_await m_db.runBatch(std::move(deletes));
}

// Expects the deleted rows to be gone already; a row still present would count as a user of its
// own file and keep it on disk.
QCoro::Task<void> SoftDeleteSync::removeMediaFiles(QStringList storedPaths) {
    for (const QString& stored : std::as_const(storedPaths)) {
        // Two rows may share a file (a copied link); it goes only with the last of them.
        QString sql = QStringLiteral("SELECT COUNT(*) FROM links WHERE local_media_path = ?");
        SqlArgs args = sqlArgs(stored);
        const SqlResult users = co_await m_db.select(std::move(sql), std::move(args));
        if (readInteger(users.scalar()) > 0)
            continue;
        // The resolver refuses (and logs) any path outside the media and documents folders.
        const std::optional<QString> file = co_await m_media->resolveAbsolutePath(stored);
        if (!file)
            continue;
        // Two deleted links that shared a file bring its path twice: the first pass removes the
        // file, the second finds nothing and logs nothing. A file that cannot be removed is logged
        // and does not stop the remaining paths.
        if (QFile::exists(*file) && !QFile::remove(*file))
            AppLogger::log(QStringLiteral("Could not remove the media file of a deleted link: ") + stored,
                           kTag);
    }
}

} // namespace qm
